#pragma once
// The render host's progress on standard error: on a terminal, one bar per entry (its file name and
// its position against the length the silent scan measured), redrawn in place as it moves and
// ended with the line when it is full; elsewhere nothing until the final summary line.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/host_interface.h"

namespace platform::host {

class RenderProgress final : public ProgressMonitor {
 public:
  static constexpr int BarCells = 40;
  static constexpr size_t NameColumns = 16;

  RenderProgress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  void entryStarted(std::string_view name, uint32_t lengthTicks) override;
  void entryPosition(uint32_t positionTicks) override;

  // Ends the last bar and prints `summary` as a line of its own.
  void finish(const std::string& summary);

  int entriesStarted() const { return entries_; }

 private:
  void draw(uint32_t positionTicks);
  void endBar();

  std::FILE* out_;
  bool terminal_;
  int entries_ = 0;
  bool barOpen_ = false;
  std::string name_;
  uint32_t lengthTicks_ = 0;
  int drawnPermille_ = -1;
};

}  // namespace platform::host
