#pragma once
// The text rules the player applies to its lines and names: blanks are spaces and tabs, and only
// the letters a to z have an upper case.

#include <string>
#include <string_view>

namespace player {

constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

inline std::string WithoutTrailingBlanks(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

inline std::string_view WithoutLeadingBlanks(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return text.substr(start);
}

constexpr char UpperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline void UpperCase(std::string& text) {
  for (char& c : text) c = UpperCase(c);
}

// A line without its comment: the text before a ";" that is not the first character, trailing
// blanks removed, upper-cased.
inline std::string WithoutComment(std::string_view line) {
  const size_t semicolon = line.find(';');
  std::string kept = WithoutTrailingBlanks(
      semicolon != std::string_view::npos && semicolon >= 1 ? line.substr(0, semicolon) : line);
  UpperCase(kept);
  return kept;
}

// The DOS command tail as the program takes it: up to the first NUL or carriage return, without
// its leading blanks, upper-cased.
inline std::string CommandLine(std::string_view tail) {
  const size_t end = tail.find_first_of(std::string_view("\0\r", 2));
  std::string line(WithoutLeadingBlanks(tail.substr(0, end)));
  UpperCase(line);
  return line;
}

}  // namespace player
