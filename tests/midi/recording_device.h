#pragma once
// Helpers of the midi tests: a device that records every slot call as text, a fixture with a
// machine and a library on that device, and the placing of an image in machine memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "midi/midi.h"
#include "platform/machine.h"
#include "tools/song_builder/song_builder.h"

namespace midi_test {

// Records "NoteOn(0, 72)" for record 0 and "[1] NoteOn(0, 72)" for record 1.
class RecordingDevice {
 public:
  explicit RecordingDevice(platform::InterruptFlag& flag) : flag_(flag) {}

  midi::MidiDeviceTable table();
  void note(std::string text) { calls.push_back(std::move(text)); }
  // The calls since the last take, and a fresh log.
  std::vector<std::string> take();

  std::vector<std::string> calls;
  // Whether every call so far but Open came with interrupts disabled.
  bool allWithInterruptsDisabled = true;

  midi::SlotResult openResult{0, false};
  midi::SlotResult controlResult{0x12345678, false};
  uint16_t firstChannelWithoutVoice = 16;  // SetLevel refuses from this channel on

 private:
  struct Record {
    RecordingDevice* device;
    int number;
  };
  template <midi::Slot slot>
  static midi::SlotResult record(void* record, const midi::SlotArguments& arguments);

  platform::InterruptFlag& flag_;
  Record records_[2]{{this, 0}, {this, 1}};
};

// Where tests put images unless they say otherwise: a nonzero offset within the paragraph.
inline constexpr platform::FarPtr ImageAddress{0x0003, 0x2000};
// The window offset of the image's first byte at ImageAddress.
inline constexpr uint16_t ImageStart = 3;

// Copies `bytes` into machine memory at `at`, followed by bytes that decode as note-ons on channel
// 15, so that a read beyond the image would show as a device call.
void placeImage(platform::Machine& machine, const std::vector<uint8_t>& bytes,
                platform::FarPtr at = ImageAddress);

// Moves the machine clock to each of the next `count` timer interrupts.
void runInterrupts(platform::Machine& machine, uint32_t count);

class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest();

  int16_t open(uint16_t interruptDriven = 1) {
    return library.MidiOpen(0, interruptDriven, 0, 9, platform::FarPtr{0x0100, 0x3000});
  }
  // Places the image and plays it.
  int16_t play(const std::vector<uint8_t>& bytes, platform::FarPtr at = ImageAddress) {
    placeImage(machine, bytes, at);
    image = at;
    length = static_cast<uint32_t>(bytes.size());
    return library.MidiPlay(at, length);
  }
  // Runs the steps from the interrupt until the song stops (or `limit` interrupts).
  void playToEnd(uint32_t limit = 1'000'000);
  const midi::MidiInfo& info() const { return library.info(); }
  uint16_t countdown() const { return library.state().timer.TimerCountdown(); }

  platform::Machine machine;
  RecordingDevice device{machine.cpu()};
  midi::Library library;
  platform::FarPtr image{};
  uint32_t length = 0;
};

}  // namespace midi_test
