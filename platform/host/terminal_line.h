#pragma once
// Lines drawn in place on a terminal (a render's bar, --render-each's running songs) are cut to
// the terminal's width before they are drawn: a line that wrapped would leave its second row
// behind when the line is drawn again, and the rows counted for the next redraw would be wrong.

#include <cstdio>
#include <string>
#include <string_view>

namespace platform::host {

inline constexpr int DefaultTerminalColumns = 80;
// Columns a line drawn in place leaves free at its end: two for the "^C" the terminal echoes
// where the cursor stands when Ctrl-C is pressed, one for terminals that wrap at the last column.
inline constexpr int FreeColumnsAtLineEnd = 3;

// The width of the terminal `out` writes to; DefaultTerminalColumns when it cannot be told.
int terminalColumns(std::FILE* out);

// The columns `text` takes: a character each (UTF-8 sequences count once).
size_t textColumns(std::string_view text);

// `text` cut to at most `columns` characters, never inside a UTF-8 sequence.
std::string cutToColumns(std::string_view text, size_t columns);

// The room a line drawn in place may take on a terminal of `columns` columns.
size_t lineRoom(int columns);

}  // namespace platform::host
