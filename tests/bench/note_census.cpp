// note_census [SONG...]: what a listener hears of each song's notes on each device setting, as a
// markdown table. Every song is played as the player plays it (the map chosen, the device opened,
// the silent length scan, then the song from its timer interrupt) on a machine of its own, through
// the same sequencer, driver and card as the program, and its sound made by the Nuked core:
//
//   note-ons   the song's note-ons, on the channels the device gives a voice and on all; counted
//              by a run of the sequencer on a device that takes every call
//   attacks    key-on transitions in the card's register log once the song plays (a voice's key
//              bit or a rhythm instrument's bit going from 0 to 1, a retrigger's too: the Nuked
//              core attacks again even when the key-off came in the same sample)
//   unattacked note-ons on voiced channels that keyed nothing on: on devices 0 and 1 they only
//              retune their channel's sounding voice; beside them those on the percussion channel
//              of devices 2 and 3 whose key has no drum in the bank, which sound nowhere
//   stolen     notes cut short by stealing, as the driver counts them (devices 2 and 3; on 0 and
//              1 a channel owns its voice and nothing is stolen); beside it, seen from the card,
//              note-ons whose attack took a melodic voice that another note still kept keyed,
//              which counts too the notes whose envelope was already falling at its release rate
//              with the key down; and the drums that a drum of their group ended (a hi-hat)
//   silence    the longest run of 10 ms blocks under -60 dBFS RMS between the first and the last
//              block above it
//
// Without arguments it runs the corpus songs and the demo song for /d1 /mgm /p9 against
// /d3 /mgm /p9 and /d0 /mgm against /d2 /mgm /p9, and ends with the medians.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adlib/adlib.h"
#include "adlib/genmidi_bank.h"
#include "adlib/instruments.h"
#include "midi/midi.h"
#include "platform/firmware/dos.h"
#include "platform/hardware/adlib_card.h"
#include "platform/hardware/pit.h"
#include "platform/machine.h"
#include "platform/output/opl_emulator.h"
#include "platform/output/sound_renderer.h"
#include "player/main/composition.h"

namespace {

using midi::Slot;
using midi::SlotArguments;
using midi::SlotResult;

constexpr uint32_t Rate = 44'100;
constexpr size_t ChannelCount = 16;
constexpr size_t MelodicVoices = 9;
constexpr uint32_t BlockSamples = Rate / 100;  // 10 ms
constexpr double SilenceDb = -60;
constexpr double SongLimitSeconds = 1200;
constexpr int Workers = 4;

struct Setting {
  const char* name;
  uint16_t device;
  uint16_t percussionChannel;
  uint16_t lastVoicedChannel;  // channels 0 to this one have a voice or a rhythm instrument
  bool sharesVoices;
};

constexpr Setting D0{"/d0 /mgm", 0, 0, 8, false};
constexpr Setting D1{"/d1 /mgm /p9", 1, 9, 10, false};
constexpr Setting D2{"/d2 /mgm /p9", 2, 9, 15, true};
constexpr Setting D3{"/d3 /mgm /p9", 3, 9, 15, true};
// Each pair: the device as the program was designed, then the one that shares its voices.
constexpr std::array<Setting, 4> Settings{D1, D3, D0, D2};

const char* const DefaultSongs[] = {
    PLOVEN_CORPUS_DIR "/mid/GRABBAG.MID",
    PLOVEN_CORPUS_DIR "/mid/freedoom_e2m5.mid",
    PLOVEN_CORPUS_DIR "/mid/freedoom_shawn2.mid",
    PLOVEN_CORPUS_DIR "/mid/freedoom_victor.mid",
    PLOVEN_CORPUS_DIR "/mid/TEST16.MID",
    PLOVEN_CORPUS_DIR "/mid/busy_schedule.mid",
    PLOVEN_CORPUS_DIR "/mid/chemistry_lab.mid",
    PLOVEN_CORPUS_DIR "/mid/5432gone_redfarn.mid",
    PLOVEN_CORPUS_DIR "/mid/boogi_marabi_redfarn.mid",
    PLOVEN_SOURCE_DIR "/demo/ODETOJOY.MID",
};

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The card's key state, write by write, and the attacks it sees.
class KeyWatch final : public platform::OplWriteListener {
 public:
  struct Note {
    uint16_t channel = 0xFFFF;
    uint16_t key = 0xFFFF;
    friend bool operator==(const Note&, const Note&) = default;
  };

  void onOplWrite(const platform::OplWrite& write) override {
    if (write.reg >= 0xB0 && write.reg < 0xB0 + MelodicVoices) {
      const size_t voice = write.reg - 0xB0u;
      const bool on = (write.value & 0x20) != 0;
      if (on && !voiceKeyed_[voice]) attack(voice);
      voiceKeyed_[voice] = on;
    } else if (write.reg == 0xBD) {
      const uint8_t keys = (write.value & 0x20) != 0 ? write.value & 0x1F : 0;
      for (size_t bit = 0; bit < 5; ++bit) {
        const bool on = (keys >> bit & 1) != 0, was = (rhythmKeys_ >> bit & 1) != 0;
        if (on && !was) attack(MelodicVoices + bit);
      }
      rhythmKeys_ = keys;
    }
  }

  // Counting starts with the song: detection, reset and the scan write no attacks of a note.
  void startCounting() { counting_ = true; }

  // Around one NoteOn call: whether it keyed anything on, and whether it took a melodic voice that
  // another note still held keyed.
  void beforeNoteOn(Note note) {
    current_ = note;
    keyedBefore_ = voiceKeyed_;
    attacksBefore_ = attacks;
    taken_ = false;
  }
  bool afterNoteOnAttacked() {
    current_.reset();
    return attacks > attacksBefore_;
  }
  bool tookAHeldVoice() const { return taken_; }

  uint64_t attacks = 0;

 private:
  void attack(size_t voice) {
    if (!counting_) return;
    ++attacks;
    if (voice >= MelodicVoices || !current_) return;
    if (keyedBefore_[voice] && owner_[voice] != *current_) taken_ = true;
    owner_[voice] = *current_;
  }

  bool counting_ = false;
  std::array<bool, MelodicVoices> voiceKeyed_{};
  uint8_t rhythmKeys_ = 0;
  std::array<Note, MelodicVoices> owner_{};
  std::optional<Note> current_;
  std::array<bool, MelodicVoices> keyedBefore_{};
  uint64_t attacksBefore_ = 0;
  bool taken_ = false;
};

// The sound's 10 ms blocks: the first and last above the threshold and the longest run under it
// between them.
class SilenceMeter final : public platform::SampleSink {
 public:
  void consume(std::span<const int16_t> samples) override {
    for (const int16_t sample : samples) {
      sum_ += static_cast<double>(sample) * sample;
      if (++filled_ == BlockSamples) endBlock();
    }
  }
  double longestSeconds() const { return static_cast<double>(longest_) * BlockSamples / Rate; }

 private:
  void endBlock() {
    const double rms = std::sqrt(sum_ / BlockSamples) / 32768.0;
    const bool sounds = rms > 0 && 20 * std::log10(rms) >= SilenceDb;
    if (sounds) {
      if (heard_) longest_ = std::max(longest_, quietRun_);
      heard_ = true;
      quietRun_ = 0;
    } else if (heard_) {
      ++quietRun_;
    }
    sum_ = 0;
    filled_ = 0;
  }

  double sum_ = 0;
  uint32_t filled_ = 0;
  bool heard_ = false;
  uint64_t quietRun_ = 0;
  uint64_t longest_ = 0;
};

// The song's image in the machine's memory, and the device parameter word.
struct LoadedSong {
  platform::FarPtr image;
  uint32_t length;
  platform::FarPtr parameters;
};

LoadedSong load(platform::Machine& machine, const std::vector<uint8_t>& bytes) {
  const auto length = static_cast<uint32_t>(bytes.size());
  const platform::FarPtr image{0, machine.dos().allocate(static_cast<uint16_t>(length / 16 + 2))};
  std::ranges::copy(bytes, machine.memory().bytes(image, length).begin());
  const platform::FarPtr parameters{0, machine.dos().allocate(1)};
  machine.memory().write16(parameters, 0xFFFF);  // the card at its usual port
  return {image, length, parameters};
}

// Interrupt by interrupt until the song stops; the renderer, if any, keeps up with the clock.
void runUntilStopped(platform::Machine& machine, const midi::Library& library,
                     platform::SoundRenderer* renderer = nullptr) {
  const uint64_t limit = machine.clock().now() + platform::clocksFromSeconds(SongLimitSeconds);
  while (library.info().stopped == 0 && machine.clock().now() < limit) {
    machine.advanceTo(std::min(machine.pit().nextExpiry(), limit));
    if (renderer) renderer->keepUpWith(machine.clock().now());
  }
}

struct NoteOnCounts {
  std::array<uint64_t, ChannelCount> perChannel{};
  std::array<uint64_t, ChannelCount> withoutDrum{};  // keys outside the bank's drums
};

// The song's note-ons per channel: the sequencer on a device that takes every call.
NoteOnCounts noteOnsOf(const std::vector<uint8_t>& bytes) {
  NoteOnCounts counts;
  const midi::SlotRoutine takes = [](void*, const SlotArguments&) { return SlotResult{}; };
  const midi::SlotRoutine noteOn = [](void* into, const SlotArguments& arguments) {
    NoteOnCounts& counted = *static_cast<NoteOnCounts*>(into);
    const size_t channel = arguments.first & 0x0F;
    ++counted.perChannel[channel];
    if (arguments.second < adlib::FirstDrumKey || arguments.second > adlib::LastDrumKey)
      ++counted.withoutDrum[channel];
    return SlotResult{};
  };
  midi::MidiDevice device;
  for (midi::DeviceSlot& slot : device.slots) slot = {takes, nullptr};
  device[Slot::NoteOn] = {noteOn, &counts};
  midi::MidiDeviceTable table{};
  table.fill(device);

  platform::Machine machine;
  midi::Library library(machine, table, {});
  const LoadedSong song = load(machine, bytes);
  library.MidiOpen(0, 1, 0, 0, song.parameters);
  library.MidiPlay(song.image, song.length);
  runUntilStopped(machine, library);
  return counts;
}

struct Census {
  uint64_t voicedNoteOns = 0;
  uint64_t noteOns = 0;
  uint64_t attacks = 0;
  uint64_t attackedCalls = 0;  // NoteOn calls on voiced channels that keyed something on
  uint64_t unattacked = 0;     // voiced note-ons that keyed nothing on
  uint64_t withoutDrum = 0;    // percussion keys with no drum in the bank
  uint64_t stolen = 0;         // seen from the card
  uint64_t driverStolen = 0;   // the driver's count
  uint64_t endedByGroup = 0;   // drums a drum of their group ended
  double longestSilence = 0;
  int16_t status = 0;
};

// The NoteOn slot of a device, seen by the key watch around the driver's own routine.
struct NoteOnTap {
  midi::DeviceSlot driverSlot;
  KeyWatch* watch;
  const Setting* setting;
  Census* census;
};

SlotResult tappedNoteOn(void* tapped, const SlotArguments& arguments) {
  NoteOnTap& tap = *static_cast<NoteOnTap*>(tapped);
  tap.watch->beforeNoteOn({arguments.first, arguments.second});
  const SlotResult result = tap.driverSlot.routine(tap.driverSlot.driver, arguments);
  const bool attacked = tap.watch->afterNoteOnAttacked();
  if (arguments.first <= tap.setting->lastVoicedChannel && attacked) ++tap.census->attackedCalls;
  if (tap.watch->tookAHeldVoice()) ++tap.census->stolen;
  return result;
}

Census takeCensus(const std::vector<uint8_t>& bytes, const Setting& setting) {
  Census census;
  const NoteOnCounts noteOns = noteOnsOf(bytes);
  for (size_t channel = 0; channel < ChannelCount; ++channel) {
    census.noteOns += noteOns.perChannel[channel];
    if (channel <= setting.lastVoicedChannel) census.voicedNoteOns += noteOns.perChannel[channel];
  }
  if (setting.sharesVoices) census.withoutDrum = noteOns.withoutDrum[setting.percussionChannel];

  platform::Machine machine;
  KeyWatch watch;
  machine.adlibCard()->addListener(&watch);
  // The sound from the first write on: what the open, the reset and the scan leave in the chip
  // (the instruments of the programs met) is what the song starts with.
  SilenceMeter meter;
  platform::SoundRenderer renderer(platform::makeOplEmulator("nuked", Rate), meter, 0);
  machine.adlibCard()->addListener(&renderer);
  adlib::Driver driver(machine);
  midi::MidiDeviceTable table = player::AdlibDevices(driver);
  NoteOnTap tap{table[setting.device][Slot::NoteOn], &watch, &setting, &census};
  if (tap.driverSlot.routine != nullptr) table[setting.device][Slot::NoteOn] = {tappedNoteOn, &tap};
  midi::Library library(machine, table, player::AdlibHooks(driver));
  driver.connect(&library.state().song);

  // As the player: the map is asked for while the /m option is read, before /d opens the device.
  const LoadedSong song = load(machine, bytes);
  library.MidiDeviceControl(adlib::patch_map::GeneralMidi);
  census.status =
      library.MidiOpen(setting.device, 1, 0, setting.percussionChannel, song.parameters);
  if (census.status != 0) return census;
  library.MidiSkipTo(0xFFFFFFFF);
  census.status = library.MidiPlay(song.image, song.length);
  if (census.status < 0) return census;
  runUntilStopped(machine, library, &renderer);
  library.MidiSkipTo(0);

  watch.startCounting();
  census.status = library.MidiPlay(song.image, song.length);
  if (census.status < 0) return census;
  runUntilStopped(machine, library, &renderer);
  // The last notes' release.
  renderer.renderUpTo(machine.clock().now() + platform::clocksFromSeconds(2));
  machine.adlibCard()->removeListener(&renderer);
  machine.adlibCard()->removeListener(&watch);

  census.attacks = watch.attacks;
  census.unattacked = census.voicedNoteOns - census.attackedCalls;
  census.driverStolen = driver.notesCutShort();
  census.endedByGroup = driver.drumsEndedByTheirGroup();
  census.longestSilence = meter.longestSeconds();
  return census;
}

double percent(uint64_t part, uint64_t whole) {
  return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::ranges::sort(values);
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string unattacked(const Census& census) {
  std::string text = std::to_string(census.unattacked);
  if (census.withoutDrum != 0) text += " (" + std::to_string(census.withoutDrum) + ")";
  return text;
}

// The driver's count with its share of the note-ons, the count seen from the card, and the drums
// their group ended.
std::string stealing(const Census& census) {
  char text[96];
  std::snprintf(text, sizeof text, "%llu (%.2f%%); card %llu; group %llu",
                static_cast<unsigned long long>(census.driverStolen),
                percent(census.driverStolen, census.noteOns),
                static_cast<unsigned long long>(census.stolen),
                static_cast<unsigned long long>(census.endedByGroup));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> songs(argv + 1, argv + argc);
  if (songs.empty()) songs.assign(std::begin(DefaultSongs), std::end(DefaultSongs));

  struct Row {
    std::string song;
    const Setting* setting;
    std::vector<uint8_t> bytes;
    Census census;
  };
  std::vector<Row> rows;
  for (const std::string& song : songs) {
    for (const Setting& setting : Settings)
      rows.push_back(
          {std::filesystem::path(song).filename().string(), &setting, fileBytes(song), {}});
  }
  // Four songs at a time, each on a machine of its own.
  std::atomic<size_t> next = 0;
  std::vector<std::thread> workers;
  for (int worker = 0; worker < Workers; ++worker) {
    workers.emplace_back([&] {
      for (size_t at = next++; at < rows.size(); at = next++)
        rows[at].census = takeCensus(rows[at].bytes, *rows[at].setting);
    });
  }
  for (std::thread& worker : workers) worker.join();

  std::printf(
      "| song | device | note-ons voiced / all | attacks | attacks / "
      "note-ons | voiced note-ons unattacked (no drum for the key) | cut short by stealing | "
      "longest silence |\n"
      "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: |\n");
  std::array<std::vector<double>, midi::DeviceCount> attackShare, stolenShare;
  for (const Row& row : rows) {
    const Census& census = row.census;
    const Setting& setting = *row.setting;
    if (census.status < 0) {
      std::printf("| %s | %s | refused (status %d) | | | | | |\n", row.song.c_str(), setting.name,
                  census.status);
      continue;
    }
    attackShare[setting.device].push_back(percent(census.attacks, census.noteOns));
    if (setting.sharesVoices)
      stolenShare[setting.device].push_back(percent(census.driverStolen, census.noteOns));
    std::printf("| %s | %s | %llu / %llu | %llu | %.1f%% | %s | %s | %.1f s |\n", row.song.c_str(),
                setting.name, static_cast<unsigned long long>(census.voicedNoteOns),
                static_cast<unsigned long long>(census.noteOns),
                static_cast<unsigned long long>(census.attacks),
                percent(census.attacks, census.noteOns), unattacked(census).c_str(),
                setting.sharesVoices ? stealing(census).c_str() : "-", census.longestSilence);
  }
  std::printf(
      "\nMedians over the songs:\n\n| device | attacks / note-ons | cut short by stealing |\n"
      "| --- | ---: | ---: |\n");
  for (const Setting& setting : Settings) {
    char stolen[16] = "-";
    if (setting.sharesVoices)
      std::snprintf(stolen, sizeof stolen, "%.2f%%", median(stolenShare[setting.device]));
    std::printf("| %s | %.1f%% | %s |\n", setting.name, median(attackShare[setting.device]),
                stolen);
  }
  return 0;
}
