#include "platform/host/progress_channel.h"

#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace platform::host {

ProgressChannel ProgressChannel::fromEnvironment() {
  const char* named = std::getenv(ProgressChannelVariable);
  if (named == nullptr) return ProgressChannel();
  const std::string_view text(named);
  int descriptor = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), descriptor);
  if (error != std::errc{} || end != text.data() + text.size() || descriptor < 0) {
    return ProgressChannel();
  }
  return ProgressChannel(descriptor);
}

void ProgressChannel::report(int percent) {
  if (descriptor_ < 0 || percent == sent_) return;
  sent_ = percent;
  const std::string line = std::to_string(percent) + "\n";
  // A socket's send, not a write: a parent that has gone gives an error here, not SIGPIPE, and a
  // descriptor that is no socket gives ENOTSOCK and is written nothing.
  ssize_t sent = -1;
  do {
    sent = ::send(descriptor_, line.data(), line.size(), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(line.size())) descriptor_ = -1;
}

std::optional<int> lastReportedPercent(std::string_view received) {
  // The last complete line: a line still on its way is not yet a percentage.
  const size_t end = received.rfind('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view complete = received.substr(0, end);
  const size_t start = complete.rfind('\n');
  const std::string_view line = complete.substr(start == std::string_view::npos ? 0 : start + 1);
  int percent = 0;
  const auto [last, error] = std::from_chars(line.data(), line.data() + line.size(), percent);
  if (line.empty() || error != std::errc{} || last != line.data() + line.size() || percent < 0 ||
      percent > 100) {
    return std::nullopt;
  }
  return percent;
}

}  // namespace platform::host
