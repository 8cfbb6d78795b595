#include "tests/support/played_song.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/far_pointer.h"
#include "platform/firmware/dos.h"
#include "platform/machine.h"
#include "player/devices.h"
#include "player/main/composition.h"
#include "player/player.h"
#include "tests/support/register_log.h"

namespace test_support {

std::vector<uint8_t> corpusFile(const std::string& name) {
  std::ifstream in(std::string(PLOVEN_CORPUS_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

PlayedSong playOnMachine(std::vector<uint8_t> image, uint16_t device, uint16_t percussionChannel) {
  auto machine = std::make_unique<platform::Machine>();
  RegisterLog cardLog(*machine->adlibCard());
  player::SoundLibraries sound(*machine);
  midi::Library& library = sound.midi;
  PlayedSong played;
  played.image = std::move(image);
  const auto length = static_cast<uint32_t>(played.image.size());
  // A 64 KB block, or as much as a longer image needs.
  const platform::FarPtr at{
      0, machine->dos().allocate(std::max<uint32_t>(0x1000, (length + 15) / 16))};
  std::copy(played.image.begin(), played.image.end(), machine->memory().bytes(at, length).begin());
  const platform::FarPtr params{0, machine->dos().allocate(1)};
  machine->memory().write16(params, 0xFFFF);  // keep the driver's port

  played.openStatus = library.MidiOpen(device, 1, 0, percussionChannel, params);
  if (played.openStatus != 0) return played;
  played.patchTable = library.MidiDeviceControl(0);
  const uint64_t start = machine->clock().now();
  played.playStatus = library.MidiPlay(at, length);
  if (played.playStatus != 0) return played;
  // Small steps, so the stopping interrupt is found to within a tenth of a millisecond.
  const uint64_t limit = start + platform::clocksFromSeconds(600);
  while (library.info().stopped == 0 && machine->clock().now() < limit) machine->advanceBy(100);
  played.stopped = library.info().stopped != 0;
  played.playClocks = machine->clock().now() - start;
  played.info = library.info();
  played.writes = cardLog.writes();
  played.notesCutShort = sound.adlib.notesCutShort();
  // The player lets a song ring out only on the devices that do; elsewhere it silences the card
  // at the song's end.
  const player::DeviceFacts* facts = player::FactsOf(played.info.device);
  if (played.stopped && facts != nullptr && facts->ringsOut) {
    library.releaseHeldNotes();
    played.ringMilliseconds = sound.adlib.ringOutMilliseconds(player::LongestRingMilliseconds);
  }
  return played;
}

}  // namespace test_support
