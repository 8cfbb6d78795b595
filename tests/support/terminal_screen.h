#pragma once
// What a terminal of a given width shows of what a program wrote to it: printable characters,
// carriage return, line feed (as a new line), the cursor moved up (ESC [ n A) and the erasures of
// the rest of the line (ESC [ K) and of the screen below (ESC [ J). A character written past the
// last column wraps to the next row, as terminals do; the wraps are counted.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class TerminalScreen {
 public:
  explicit TerminalScreen(size_t columns) : columns_(columns), rows_(1) {}

  void write(std::string_view text) {
    for (size_t at = 0; at < text.size(); ++at) {
      const char c = text[at];
      if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        column_ = 0;
        moveTo(row_ + 1);
      } else if (c == '\x1b' && at + 1 < text.size() && text[at + 1] == '[') {
        size_t end = at + 2;
        int count = 0;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
          count = count * 10 + (text[end++] - '0');
        }
        if (end == text.size()) return;
        escape(text[end], count == 0 ? 1 : count);
        at = end;
      } else if (static_cast<unsigned char>(c) >= ' ') {
        if (column_ == columns_) {
          ++wraps_;
          column_ = 0;
          moveTo(row_ + 1);
        }
        std::string& row = rows_[row_];
        if (row.size() <= column_) row.resize(column_ + 1, ' ');
        row[column_++] = c;
      }
    }
  }

  // The rows, their trailing blanks removed, without the empty rows at the end.
  std::vector<std::string> rows() const {
    std::vector<std::string> shown;
    for (std::string row : rows_) {
      row.erase(row.find_last_not_of(' ') + 1);
      shown.push_back(row);
    }
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    return shown;
  }
  std::string text() const {
    std::string all;
    for (const std::string& row : rows()) all += row + "\n";
    return all;
  }
  int wraps() const { return wraps_; }

 private:
  void moveTo(size_t row) {
    row_ = row;
    if (rows_.size() <= row_) rows_.resize(row_ + 1);
  }

  void escape(char command, int count) {
    if (command == 'A') {
      row_ = row_ >= static_cast<size_t>(count) ? row_ - count : 0;
    } else if (command == 'K') {
      if (rows_[row_].size() > column_) rows_[row_].resize(column_);
    } else if (command == 'J') {
      if (rows_[row_].size() > column_) rows_[row_].resize(column_);
      rows_.resize(row_ + 1);
    }
  }

  size_t columns_;
  std::vector<std::string> rows_;
  size_t row_ = 0;
  size_t column_ = 0;
  int wraps_ = 0;
};

}  // namespace test_support
