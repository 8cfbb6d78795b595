/*
 * Finds a terminal's width and fits text to it, taking each byte that does not continue a UTF-8
 * sequence as one column.
 */
#include "platform/host/terminal_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace platform::host {

namespace {

bool continuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

int terminalColumns(std::FILE* out) {
  winsize size{};
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return DefaultTerminalColumns;
}

size_t textColumns(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !continuationByte(c); }));
}

std::string cutToColumns(std::string_view text, size_t columns) {
  size_t taken = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (continuationByte(text[at])) continue;
    // Stopping at the next character's first byte keeps the last one whole: "aéb" cut to 2 keeps
    // three bytes.
    if (taken == columns) return std::string(text.substr(0, at));
    ++taken;
  }
  return std::string(text);
}

size_t lineRoom(int columns) {
  // Never less than one: 80 columns give 77, 2 give 1.
  return static_cast<size_t>(std::max(1, columns - FreeColumnsAtLineEnd));
}

}  // namespace platform::host
