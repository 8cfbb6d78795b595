#include "platform/host/render_each_display.h"

#include <algorithm>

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
    running_.clear();
    redraw(true);
  }
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void RenderEachDisplay::redraw(bool now) {
  if (!terminal_ || (!changed_ && !now)) return;
  const auto time = std::chrono::steady_clock::now();
  if (!now && time - lastDraw_ < RedrawInterval) return;
  lastDraw_ = time;
  changed_ = false;
  // Back to the first running line; the finished lines go there, the running ones below them.
  if (drawnLines_ > 0) std::fprintf(out_, "\x1b[%dA", drawnLines_);
  for (const std::string& line : pending_) std::fprintf(out_, "\r\x1b[K%s\n", line.c_str());
  pending_.clear();
  for (const Running& song : running_) {
    const int filled = std::clamp(song.percent, 0, 100) * BarCells / 100;
    const std::string bar =
        std::string(static_cast<size_t>(filled), '#') + std::string(BarCells - filled, '.');
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(time - song.start).count();
    std::fprintf(out_, "\r\x1b[K%-*s [%s] %3d%% %4llds\n", static_cast<int>(NameColumns),
                 song.name.substr(0, NameColumns).c_str(), bar.c_str(), song.percent,
                 static_cast<long long>(seconds));
  }
  // Whatever the block held before and holds no more.
  std::fputs("\x1b[J", out_);
  drawnLines_ = static_cast<int>(running_.size());
  std::fflush(out_);
}

}  // namespace platform::host
