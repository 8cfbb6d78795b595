#pragma once
// What the player's tests drive the program with: a machine on virtual time in a folder of its
// own, a script of keys and mouse actions, and songs built in code.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adlib/adlib.h"
#include "graphics/graphics.h"
#include "midi/midi.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "player/player.h"
#include "tools/song_builder/song_builder.h"

namespace player::testing {

// Every poll and port read of the main program moves the clock by its cost, so that the timer
// interrupt runs inline, as in the headless host.
class VirtualTime final : public platform::MainProgramTime {
 public:
  void spend(platform::Machine& machine, uint64_t clocks) override { machine.advanceBy(clocks); }
};

// Keys and mouse actions at points of virtual time, carried out when the program next asks the
// keyboard or the mouse. A click holds its buttons for one mouse status read and then lets go.
class Script final : public platform::InputSource {
 public:
  Script& key(std::string_view name);
  Script& wait(double seconds);
  Script& click(int16_t x, int16_t y, uint16_t buttons = 1);
  Script& hold(int16_t x, int16_t y, double seconds, uint16_t buttons = 1);
  Script& action(std::function<void(platform::Machine&)> step);
  // Alt-X once this much virtual time has passed, so that a run that would go on for ever ends.
  Script& quitAfter(double seconds);
  bool guardFired() const { return guardFired_; }

  void beforeKeyboardService(platform::Machine& machine) override { runDueSteps(machine); }
  void beforeMouseService(platform::Machine& machine) override;

 private:
  struct Step {
    uint64_t at;
    std::function<void(platform::Machine&)> run;
  };
  void runDueSteps(platform::Machine& machine);

  std::vector<Step> steps_;
  size_t next_ = 0;
  uint64_t scriptTime_ = 0;
  uint64_t guardAt_ = UINT64_MAX;
  bool guardFired_ = false;
  bool clickHeld_ = false;
  int clickReadsLeft_ = 0;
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

// What the player told the host about its songs: every start, with the measured length, and the
// last position.
class RecordingProgress final : public platform::ProgressMonitor {
 public:
  struct Start {
    std::string name;
    uint32_t lengthTicks;
    platform::EntryStart start;
  };
  void entryStarted(std::string_view name, uint32_t lengthTicks,
                    platform::EntryStart start) override {
    starts.push_back({std::string(name), lengthTicks, start});
  }
  void entryPosition(uint32_t positionTicks) override { position = positionTicks; }
  std::vector<std::string> names() const;

  std::vector<Start> starts;
  uint32_t position = 0;
};

struct RunOptions {
  platform::AdapterKind adapter = platform::AdapterKind::Vga;
  bool mouse = true;
  bool card = true;
  // PlayerRig only: ZOBRIK-MIDI drives a LevelRecorder instead of the AdLib driver.
  bool recordLevels = false;
};

// One run of the program in a temporary folder that is its DOS current directory and root.
class ProgramRun {
 public:
  explicit ProgramRun(std::string commandTail, RunOptions options = {});
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  void writeFile(const std::string& name, std::span<const uint8_t> bytes);
  void writeFile(const std::string& name, std::string_view text);
  const std::filesystem::path& folder() const { return folder_; }

  // The machine is built on first use, so that a test can write its files first.
  platform::Machine& machine();
  Script& script() { return script_; }

  // Runs the program to its end; its exit code.
  int run();
  const std::string& output() const { return output_; }
  std::vector<std::string> outputLines() const;

 private:
  std::string commandTail_;
  RunOptions options_;
  std::filesystem::path folder_;
  std::string output_;
  VirtualTime time_;
  Script script_;
  std::unique_ptr<platform::Machine> machine_;
};

// A player on a machine in a folder of its own, whose libraries and state stay open to the test:
// run as a whole (without the exit message), or its routines called one by one.
class PlayerRig {
 public:
  explicit PlayerRig(std::string commandTail = "", RunOptions options = {});
  ~PlayerRig();
  PlayerRig(const PlayerRig&) = delete;
  PlayerRig& operator=(const PlayerRig&) = delete;

  void writeFile(const std::string& name, std::span<const uint8_t> bytes);
  void writeFile(const std::string& name, std::string_view text);

  const std::filesystem::path& folder() const { return folder_; }
  platform::Machine& machine() { return *machine_; }
  midi::Library& midi() { return *midi_; }
  graphics::Graphics& graphics() { return *graphics_; }
  Player& player() { return *player_; }
  Script& script() { return script_; }
  RecordingProgress& progress() { return progress_; }
  LevelRecorder& levels() { return levels_; }

  // Start-up, main loop and shut-down; the run's status.
  int16_t run() { return player_->Run(); }
  // The picture the adapter shows now.
  platform::RgbFrame screen() { return machine_->adapter()->render(); }

 private:
  std::filesystem::path folder_;
  VirtualTime time_;
  Script script_;
  RecordingProgress progress_;
  LevelRecorder levels_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<adlib::Driver> adlib_;
  std::unique_ptr<midi::Library> midi_;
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
