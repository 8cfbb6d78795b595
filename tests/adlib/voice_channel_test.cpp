// What the driver tells the host of the channel each voice serves: once at the open of devices 0
// and 1, and on devices 2 and 3 each time a note takes a voice from another channel, before the
// note's first write to that voice.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hardware/opl_write_listener.h"
#include "tests/adlib/adlib_fixture.h"

namespace adlib::test {
namespace {

// The card's writes and the host port's voice channels in the one order they came.
struct Event {
  bool told;    // a voice channel, else a register write
  int voice;    // of the message, or the voice whose register was written (-1: chip-wide)
  int channel;  // of the message
  int reg;
};

// The voice whose register `reg` is; -1 for a chip-wide one.
int voiceOfRegister(int reg) {
  for (const int base : {0xA0, 0xB0, 0xC0}) {
    if (reg >= base && reg < base + 9) return reg - base;
  }
  for (const int base : {0x20, 0x40, 0x60, 0x80, 0xE0}) {
    const int offset = reg - base;
    if (offset >= 0 && offset <= 0x15 && offset % 8 < 6) return offset / 8 * 3 + offset % 8 % 3;
  }
  return -1;
}

class EventLog final : public platform::OplWriteListener, public platform::VoiceChannelObserver {
 public:
  void onOplWrite(const platform::OplWrite& write) override {
    events.push_back({false, voiceOfRegister(write.reg), -1, write.reg});
  }
  void voiceServes(uint8_t voice, uint8_t channel) override {
    events.push_back({true, voice, channel, -1});
  }
  std::vector<Event> events;
};

class VoiceChannelTest : public AdlibTest {
 protected:
  VoiceChannelTest() {
    card().addListener(&log);
    machine.setVoiceChannelObserver(&log);
  }
  ~VoiceChannelTest() override {
    machine.setVoiceChannelObserver(nullptr);
    card().removeListener(&log);
  }

  // The channels told, voice by voice, as "voice>channel".
  std::vector<std::string> told() const {
    std::vector<std::string> messages;
    for (const Event& event : log.events) {
      if (event.told)
        messages.push_back(std::to_string(event.voice) + ">" + std::to_string(event.channel));
    }
    return messages;
  }

  void openShared(bool percussive) {
    info.percussionChannel = 9;
    const platform::FarPtr params = parameterBlock(-1);
    ASSERT_EQ(percussive ? driver.openSharedPercussive(params) : driver.openSharedMelodic(params),
              0);
    ASSERT_EQ(driver.sharedReset(), 0);
    log.events.clear();
  }

  void noteOn(uint16_t channel, uint16_t note) {
    ASSERT_EQ(driver.sharedSetLevel(channel, note, 127), 0);
    ASSERT_EQ(driver.sharedNoteOn(channel, note), 0);
  }

  EventLog log;
};

TEST_F(VoiceChannelTest, DevicesZeroAndOneTellAtOpenThatEachVoiceServesItsOwnChannel) {
  const std::vector<std::string> ownChannels = {"0>0", "1>1", "2>2", "3>3", "4>4",
                                                "5>5", "6>6", "7>7", "8>8"};
  for (const bool percussive : {false, true}) {
    log.events.clear();
    const midi::MidiDevice device = percussive ? driver.percussiveDevice() : driver.melodicDevice();
    const midi::DeviceSlot open = device[midi::Slot::Open];
    ASSERT_EQ(open.routine(open.driver, {.pointer = parameterBlock(-1)}).value, 0);
    EXPECT_EQ(told(), ownChannels) << (percussive ? "device 1" : "device 0");
    // Notes change nothing: each channel has its voice.
    log.events.clear();
    ASSERT_EQ(driver.AdlibNoteOn(3, 60), 0);
    ASSERT_EQ(driver.AdlibNoteOff(3, 60), 0);
    EXPECT_TRUE(told().empty());
  }
}

// A voice that channel 0 held passes to channel 1: the message comes first, before any write to
// the voice, the key's going up for the new note included.
TEST_F(VoiceChannelTest, ASharedVoiceTakenByAnotherChannelIsToldBeforeItsFirstWrite) {
  for (const bool percussive : {false, true}) {
    openShared(percussive);
    const int voices = percussive ? 6 : 9;
    for (int note = 0; note < voices; ++note) noteOn(0, static_cast<uint16_t>(48 + note));
    for (int voice = 0; voice < voices; ++voice) {
      EXPECT_EQ(told()[static_cast<size_t>(voice)], std::to_string(voice) + ">0");
    }
    EXPECT_EQ(told().size(), static_cast<size_t>(voices)) << "none for the rhythm voices";
    // Every voice sounds: channel 1's note takes one of channel 0's, still keyed.
    log.events.clear();
    noteOn(1, 72);
    std::optional<size_t> message;
    for (size_t index = 0; index < log.events.size(); ++index) {
      if (log.events[index].told) message = index;
    }
    ASSERT_TRUE(message.has_value());
    const Event moved = log.events[*message];
    EXPECT_EQ(moved.channel, 1);
    for (size_t index = 0; index < *message; ++index) {
      EXPECT_NE(log.events[index].voice, moved.voice)
          << std::hex << "register " << log.events[index].reg << " written before the message";
    }
    EXPECT_EQ(told().size(), 1u);
    // The same note again restarts on the voice that already serves the channel: nothing told.
    log.events.clear();
    noteOn(1, 72);
    EXPECT_TRUE(told().empty());
    // A drum of the percussion channel plays on a rhythm voice on device 3: nothing told.
    if (percussive) {
      log.events.clear();
      noteOn(9, 36);
      EXPECT_TRUE(told().empty());
    }
  }
}

}  // namespace
}  // namespace adlib::test
