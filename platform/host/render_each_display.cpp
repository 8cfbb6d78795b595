/*
 * Keeps the running songs and the finished lines still to be printed, and draws both as a block
 * that each redraw overwrites. On a terminal the calls about a song only change this state and
 * mark it changed; redraw() does the output, and summary() forces a last one. Elsewhere finished
 * lines are printed at once and redraw() does nothing.
 */
#include "platform/host/render_each_display.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/host/terminal_line.h"

namespace platform::host {

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);

}  // namespace

void RenderEachDisplay::started(size_t entry, std::string name) {
  running_.push_back({entry, std::move(name), 0, std::chrono::steady_clock::now()});
  changed_ = true;
}

void RenderEachDisplay::progressed(size_t entry, int percent) {
  for (Running& song : running_) {
    if (song.entry == entry && song.percent != percent) {
      song.percent = percent;
      changed_ = true;
    }
  }
}

void RenderEachDisplay::finished(size_t entry, std::string line) {
  // An entry that failed before it was started has no running line; its report is still shown.
  std::erase_if(running_, [entry](const Running& song) { return song.entry == entry; });
  if (terminal_) {
    pending_.push_back(std::move(line));
    changed_ = true;
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
  }
}

void RenderEachDisplay::summary(const std::string& line) {
  if (terminal_) {
    // With no running songs left, the forced redraw prints the pending lines and erases the block,
    // so the summary follows them directly.
    running_.clear();
    redraw(true);
  }
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void RenderEachDisplay::redraw(bool now) {
  if (!terminal_ || (!changed_ && !now)) return;
  const auto time = std::chrono::steady_clock::now();
  // Returning before `changed_` is cleared leaves the change for a later call to draw.
  if (!now && time - lastDraw_ < RedrawInterval) return;
  lastDraw_ = time;
  changed_ = false;
  // Back to the first running line; the finished lines go there, the running ones below them.
  if (drawnLines_ > 0) std::fprintf(out_, "\x1b[%dA", drawnLines_);
  // A finished line may wrap: what the block held is cleared first, not row by row.
  if (!pending_.empty()) std::fputs("\r\x1b[J", out_);
  for (const std::string& line : pending_) std::fprintf(out_, "%s\n", line.c_str());
  pending_.clear();
  const size_t room = lineRoom(columns_ > 0 ? columns_ : terminalColumns(out_));
  for (const Running& song : running_) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(time - song.start).count();
    char figures[32];
    std::snprintf(figures, sizeof figures, "] %3d%% %4llds", song.percent,
                  static_cast<long long>(seconds));
    // The bar gives way to the name's column, the name to the figures.
    const size_t fixed = NameColumns + std::string_view(" [").size() + std::strlen(figures);
    // The figures usually take 12 cells, so `fixed` is 38: a room of 60 gives a bar of 22 cells,
    // 11 of them filled at 50%. A room of 40 would leave 2, so the bar stays at 8 and the name
    // shrinks to 18.
    const int cells = static_cast<int>(std::clamp<long long>(
        static_cast<long long>(room) - static_cast<long long>(fixed), ShortestBarCells, BarCells));
    const int filled = std::clamp(song.percent, 0, 100) * cells / 100;
    const std::string bar =
        std::string(static_cast<size_t>(filled), '#') + std::string(cells - filled, '.');
    const std::string tail = " [" + bar + figures;
    const size_t nameRoom = room > tail.size() ? room - tail.size() : 0;
    std::string name = cutToColumns(song.name, std::min(NameColumns, nameRoom));
    // The subtraction is unsigned, so the cut name must not be wider than its room.
    name.append(std::min(NameColumns, nameRoom) - textColumns(name), ' ');
    std::fprintf(out_, "\r\x1b[K%s\n", cutToColumns(name + tail, room).c_str());
  }
  // Whatever the block held before and holds no more.
  std::fputs("\x1b[J", out_);
  // The next redraw moves up by this count, which holds only while each song takes one row.
  drawnLines_ = static_cast<int>(running_.size());
  std::fflush(out_);
}

}  // namespace platform::host
