#include "platform/host/render_progress.h"

#include <algorithm>

namespace platform::host {

void RenderProgress::entryStarted(std::string_view name, uint32_t lengthTicks) {
  ++entries_;
  if (!terminal_) return;
  endBar();
  // The file's own name, without the DOS path before it.
  if (const size_t last = name.find_last_of("\\/:"); last != std::string_view::npos) {
    name = name.substr(last + 1);
  }
  name_ = std::string(name.substr(0, NameColumns));
  lengthTicks_ = lengthTicks;
  barOpen_ = true;
  drawnPermille_ = -1;
  draw(0);
}

void RenderProgress::entryPosition(uint32_t positionTicks) {
  if (barOpen_) draw(positionTicks);
}

void RenderProgress::finish(const std::string& summary) {
  endBar();
  std::fprintf(out_, "%s\n", summary.c_str());
  std::fflush(out_);
}

void RenderProgress::draw(uint32_t positionTicks) {
  // A song of no length is done as soon as it starts.
  const uint64_t done = lengthTicks_ == 0 ? 1 : std::min(positionTicks, lengthTicks_);
  const uint64_t whole = lengthTicks_ == 0 ? 1 : lengthTicks_;
  const int permille = static_cast<int>(done * 1000 / whole);
  if (permille == drawnPermille_) return;  // the main loop reports far more often than it moves
  drawnPermille_ = permille;
  const int filled = permille * BarCells / 1000;
  const std::string bar =
      std::string(static_cast<size_t>(filled), '#') + std::string(BarCells - filled, '.');
  std::fprintf(out_, "\r%-*s [%s] %3d%%", static_cast<int>(NameColumns), name_.c_str(), bar.c_str(),
               permille / 10);
  // A finished entry's line is complete, so that whatever the program prints next starts afresh.
  if (permille == 1000) endBar();
  std::fflush(out_);
}

void RenderProgress::endBar() {
  if (!barOpen_) return;
  std::fputc('\n', out_);
  barOpen_ = false;
}

}  // namespace platform::host
