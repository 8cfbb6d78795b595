// Loads any bytes as a music image and runs the song to its end through a device that only counts
// its calls: the silent scan, then a real play from the timer interrupt and direct steps. The bytes
// around the image are poisoned for AddressSanitizer, so a read outside the image is a finding.

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "midi/loader.h"
#include "midi/midi.h"
#include "platform/hardware/pit.h"
#include "platform/machine.h"
#include "tests/support/counting_device.h"

namespace {

// The image lies in the middle of a region nothing else uses, at a nonzero offset in its paragraph.
constexpr platform::FarPtr ImageAddress{0x0005, 0x4000};
constexpr uint32_t Guard = 0x10000;  // poisoned bytes on each side of the image
// As long as the longest song the program reads (what conventional memory holds beside it).
constexpr uint32_t LargestImage = 496'848;
constexpr uint32_t InterruptsDriven = 256;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "midi_fuzz: %s\n", what);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > LargestImage) return 0;
  const auto length = static_cast<uint32_t>(size);
  platform::Machine machine;
  test_support::SlotCounts counts;
  midi::Library library(machine, test_support::countingDeviceTable(counts));

  auto region = machine.memory().bytes(
      {0, static_cast<uint16_t>(ImageAddress.segment - Guard / 16)}, 2 * Guard + LargestImage);
  uint8_t* const image = machine.memory().bytes(ImageAddress, 1).data();
  std::memcpy(image, data, size);
  ASAN_POISON_MEMORY_REGION(region.data(), static_cast<size_t>(image - region.data()));
  ASAN_POISON_MEMORY_REGION(image + size,
                            static_cast<size_t>(region.data() + region.size() - (image + size)));

  if (library.MidiOpen(0, 1, 0, 9, {}) != 0) finding("the counting device refused to open");
  library.MidiSkipTo(0xFFFFFFFF);
  const int16_t scanned = library.MidiPlay(ImageAddress, length);
  if (scanned >= 0) {
    if (scanned != 1 || library.info().stopped != 1)
      finding("the silent scan did not reach the end");
    const uint32_t songLength = library.info().songPosition;
    library.MidiSkipTo(0);
    library.MidiPlay(ImageAddress, length);
    for (uint32_t i = 0; i < InterruptsDriven && library.info().stopped == 0; ++i) {
      machine.advanceTo(machine.pit().nextExpiry());
    }
    // Every step dispatches at least one event, every event takes a byte or ends its track, and
    // each of the tracks may read the whole image (chunks can overlap).
    const uint64_t mostSteps =
        uint64_t{std::max<uint16_t>(library.info().trackCount, 1)} * (uint64_t{length} + 1);
    for (uint64_t steps = 0; library.info().stopped == 0; ++steps) {
      if (steps > mostSteps) finding("the song does not end");
      library.MidiStep();
    }
    if (library.info().songPosition != songLength)
      finding("the scan and the play disagree on the length");
    if (machine.pit().reload() != 0) finding("the timer is not back at its standard rate");
  }
  library.MidiClose();

  ASAN_UNPOISON_MEMORY_REGION(region.data(), region.size());
  return 0;
}
