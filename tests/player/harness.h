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

// A song as a Standard MIDI File. Events are given with their delta times; every track gets its
// end-of-track event.
struct MidiEvent {
  uint32_t delta;
  std::vector<uint8_t> bytes;
};
using MidiTrack = std::vector<MidiEvent>;
std::vector<uint8_t> StandardMidiFile(uint16_t format, uint16_t division,
                                      const std::vector<MidiTrack>& tracks);
// One note of `ticks` on channel 0 with velocity 100, at a division of 96.
std::vector<uint8_t> OneNoteSong(uint32_t ticks = 96);
// A tempo meta event.
MidiEvent Tempo(uint32_t delta, uint32_t microsecondsPerQuarter);

struct RunOptions {
  platform::AdapterKind adapter = platform::AdapterKind::Vga;
  bool mouse = true;
  bool card = true;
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

// A player that is not run: its routines are called one by one on a machine in a folder of its own.
class PlayerRig {
 public:
  explicit PlayerRig(RunOptions options = {});
  ~PlayerRig();
  PlayerRig(const PlayerRig&) = delete;
  PlayerRig& operator=(const PlayerRig&) = delete;

  void writeFile(const std::string& name, std::span<const uint8_t> bytes);
  void writeFile(const std::string& name, std::string_view text);

  platform::Machine& machine() { return *machine_; }
  midi::Library& midi() { return *midi_; }
  graphics::Graphics& graphics() { return *graphics_; }
  Player& player() { return *player_; }
  Script& script() { return script_; }

 private:
  std::filesystem::path folder_;
  VirtualTime time_;
  Script script_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<adlib::Driver> adlib_;
  std::unique_ptr<midi::Library> midi_;
  std::unique_ptr<graphics::Graphics> graphics_;
  std::unique_ptr<Player> player_;
};

}  // namespace player::testing
