#pragma once
// The channel on which a --render-each child tells its parent how far its render has come, apart
// from anything it shows a person: a stream socket that the parent hands the child as descriptor
// ProgressChannelDescriptor and names in the child's environment (ProgressChannelVariable). The
// child sends a line each time the percentage of its entry changes, the one its progress bar
// shows ("42\n"); a new entry, or a loop of one, starts again at its own percentage. A descriptor
// that is no socket is left alone, so a variable left over in a user's environment sends nothing.

#include <optional>
#include <string_view>

namespace platform::host {

inline constexpr const char* ProgressChannelVariable = "PLOVEN_PROGRESS_FD";
inline constexpr int ProgressChannelDescriptor = 3;

// The child's end. It does not own the descriptor, which lives as long as the process.
class ProgressChannel {
 public:
  // The channel the environment names; one that sends nothing when it names none.
  static ProgressChannel fromEnvironment();

  explicit ProgressChannel(int descriptor = -1) : descriptor_(descriptor) {}

  // Sends `percent` unless it was the last one sent. A channel whose parent has gone sends no
  // more, and the render goes on.
  void report(int percent);

 private:
  int descriptor_;
  int sent_ = -1;
};

// The parent's end: the newest percentage in what a child has sent so far, if it sent one.
std::optional<int> lastReportedPercent(std::string_view received);

}  // namespace platform::host
