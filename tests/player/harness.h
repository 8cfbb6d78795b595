#pragma once
// What the player's tests drive the program with: a machine on the headless host in a folder of
// its own, a script of keys and mouse actions, and songs built in code.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adlib/adlib.h"
#include "graphics/graphics.h"
#include "midi/midi.h"
#include "platform/hardware/rgb_frame.h"
#include "platform/host/headless/headless_host.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "player/main/composition.h"
#include "player/player.h"
#include "tests/support/scratch_folder.h"
#include "tools/song_builder/song_builder.h"

namespace player::testing {

// The longest song the whole program reads: conventional memory after its own blocks (the fonts,
// the patch tables, the image buffer, the zone table and the device parameter), less the about
// box's buffer. A change to the program's memory shows here and in the reason line it explains.
inline constexpr uint32_t LongestSong = 496'848;

// The steps of a run, carried out by the headless host as it carries out the program's own key
// script: each when the program next asks the keyboard or the mouse, a key once the one before it
// was read, a click held for one mouse status read.
class Script {
 public:
  Script(platform::Machine& machine, platform::host::HeadlessHost& host)
      : machine_(machine), host_(host) {}

  Script& key(std::string_view name);
  Script& wait(double seconds);
  Script& click(int16_t x, int16_t y, uint16_t buttons = 1);
  // The left button held at (x, y) for `seconds`.
  Script& hold(int16_t x, int16_t y, double seconds);
  Script& action(std::function<void(platform::Machine&)> step);
  // Alt-X once this much virtual time has passed, so that a run that would go on for ever ends.
  Script& quitAfter(double seconds);
  bool guardFired() const { return host_.guardFired(); }

 private:
  platform::Machine& machine_;
  platform::host::HeadlessHost& host_;
};

// `quarters` notes of a quarter each on `channel` at the default 120 BPM of a division of 96, so
// that the song position moves every half second; appended to `track`.
song_builder::Track& AddNotes(song_builder::Track& track, int quarters, uint8_t channel = 0,
                              uint8_t velocity = 100);
// A format 0 song of such notes.
std::vector<uint8_t> NotesSong(int quarters, uint8_t channel = 0, uint8_t velocity = 100);

// A device 0 whose Open succeeds and whose SetLevel slot records its calls, so that a test can
// count the level changes the player sends.
struct LevelRecorder {
  struct Call {
    uint16_t channel;
    uint16_t level;
  };
  std::vector<Call> calls;
  std::vector<uint16_t> levelsOf(uint16_t channel) const;
  midi::MidiDeviceTable deviceTable();
};

// What the player told the host about its songs: every start, with the measured length, every
// position with the pace in force at it as a host that forgets the pace with each entry knows it,
// and the last position.
class RecordingProgress final : public platform::ProgressMonitor {
 public:
  struct Start {
    std::string name;
    uint32_t lengthTicks;
    platform::EntryStart start;
  };
  struct Pace {
    uint32_t microsecondsPerQuarter;
    uint16_t ticksPerQuarter;
  };
  struct Position {
    size_t entry;  // counted from 0 in the order started
    uint32_t ticks;
    std::optional<Pace> pace;  // none when no pace was told since the entry started
  };
  void entryStarted(std::string_view name, uint32_t lengthTicks,
                    platform::EntryStart start) override {
    starts.push_back({std::string(name), lengthTicks, start});
    pace_.reset();
  }
  void entryPosition(uint32_t positionTicks) override {
    position = positionTicks;
    positions.push_back({starts.empty() ? 0 : starts.size() - 1, positionTicks, pace_});
  }
  void entryPace(uint32_t microsecondsPerQuarter, uint16_t ticksPerQuarter) override {
    pace_ = Pace{microsecondsPerQuarter, ticksPerQuarter};
    ++pacesTold;
  }
  std::vector<std::string> names() const;

  std::vector<Start> starts;
  std::vector<Position> positions;
  int pacesTold = 0;
  uint32_t position = 0;

 private:
  std::optional<Pace> pace_;
};

struct RunOptions {
  platform::AdapterKind adapter = platform::AdapterKind::Vga;
  bool mouse = true;
  bool card = true;
  // PlayerRig only: ZOBRIK-MIDI drives a LevelRecorder instead of the AdLib driver.
  bool recordLevels = false;
};

// A machine on the headless host in a folder of its own, which is its DOS current directory and
// root; what the program prints goes to `output`.
class HeadlessMachine {
 public:
  HeadlessMachine(std::string commandTail, const RunOptions& options,
                  std::function<void(std::string_view)> output);
  HeadlessMachine(const HeadlessMachine&) = delete;
  HeadlessMachine& operator=(const HeadlessMachine&) = delete;
  ~HeadlessMachine();

  void writeFile(const std::string& name, std::span<const uint8_t> bytes) {
    folder_.write(name, bytes);
  }
  void writeFile(const std::string& name, std::string_view text) { folder_.write(name, text); }
  const std::filesystem::path& folder() const { return folder_.root(); }

  platform::Machine& machine() { return *machine_; }
  Script& script() { return script_; }
  // The picture the adapter shows now.
  platform::RgbFrame screen();

 private:
  test_support::ScratchFolder folder_;
  std::unique_ptr<platform::Machine> machine_;  // the I/O bus alone is megabytes: not on the stack
  platform::host::HeadlessHost host_;
  Script script_;
};

// One run of the whole program, exit message and all.
class ProgramRun : public HeadlessMachine {
 public:
  explicit ProgramRun(std::string commandTail, RunOptions options = {});

  // Runs the program to its end; its exit code.
  int run();
  const std::string& output() const { return output_; }
  std::vector<std::string> outputLines() const;

 private:
  std::string output_;
};

// A player on a headless machine whose libraries stay open to the test: run as a whole (without
// the exit message), or its routines called one by one.
class PlayerRig : public HeadlessMachine {
 public:
  explicit PlayerRig(std::string commandTail = "", RunOptions options = {});
  ~PlayerRig();

  midi::Library& midi() { return *midi_; }
  graphics::Graphics& graphics() { return *graphics_; }
  Player& player() { return *player_; }
  RecordingProgress& progress() { return progress_; }
  LevelRecorder& levels() { return levels_; }

  // Start-up, main loop and shut-down; the run's status.
  int16_t run() { return player_->Run(); }

 private:
  RecordingProgress progress_;
  LevelRecorder levels_;
  std::unique_ptr<SoundLibraries> sound_;
  std::unique_ptr<adlib::Driver> idleDriver_;  // the Player's driver while levels are recorded
  std::unique_ptr<midi::Library> recordingMidi_;
  midi::Library* midi_ = nullptr;
  std::unique_ptr<graphics::Graphics> graphics_;
  std::unique_ptr<Player> player_;
};

// Whether `frame` shows `text` in the segment font at (x, y), in `colour` (light red unless told)
// on dark grey, as the player's boxes draw it: the text is drawn on a machine of the same adapter
// and the cells compared.
bool ShowsText(const platform::RgbFrame& frame, std::string_view text, int16_t x, int16_t y,
               int16_t advance = 8, int16_t colour = 12);

// Whether the rectangle (x, y, w, h) is the same in both frames.
bool SameArea(const platform::RgbFrame& a, const platform::RgbFrame& b, int x, int y, int w, int h);

// The colour of a palette index as the adapter shows it after the BIOS mode set.
uint32_t PaletteColour(int index, platform::AdapterKind adapter = platform::AdapterKind::Vga);

}  // namespace player::testing
