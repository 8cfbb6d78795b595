#pragma once
// What a host plugs into the machine: how the main program's waiting turns into time, and where
// keys and mouse events come from. The headless host advances virtual time and reads a key script;
// the window host runs in real time and reads the window's events.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

class Machine;

// What a poll or a port read of the main program costs in machine time, in 8253 input clocks.
// Only the hosts turn these into time; nothing inside an interrupt handler costs any.
enum class MainProgramCost : uint64_t {
  PortRead = 1,       // about a microsecond on the ISA bus
  KeyboardPoll = 60,  // about 50 microseconds for a BIOS keyboard call
  MouseCall = 60,     // likewise for a mouse driver call
  // One pass of a loop that watches a byte in memory that only an interrupt changes (the BIOS
  // tick count), and does nothing else.
  MemoryPoll = 1,
};

class MainProgramTime {
 public:
  virtual ~MainProgramTime() = default;
  // The main program spent `clocks` of machine time on a poll or a port read.
  virtual void spend(Machine& machine, uint64_t clocks) = 0;
  // The same, told what the time went on, so that a host in virtual time can see a polling loop.
  virtual void charge(Machine& machine, MainProgramCost cost) {
    spend(machine, static_cast<uint64_t>(cost));
  }
  // `count` charges of `cost` one after another (a delay loop of port reads), taken at once where
  // nothing could happen between them; then the clocks between two of them. Nothing charged
  // where the host cannot tell: the caller charges them one by one.
  virtual std::optional<uint64_t> chargeAtOnce(Machine&, MainProgramCost, int) {
    return std::nullopt;
  }
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Called on every keyboard service call, and on every mouse status read (function 3).
  virtual void beforeKeyboardService(Machine& machine) = 0;
  virtual void beforeMouseService(Machine& machine) = 0;
};

// How an entry's playing began: a new entry of the list, or the same entry from its start again
// (a loop of its /R count). Hosts count songs and loops apart by it.
enum class EntryStart : uint8_t { NewEntry, Loop };

// Where a host shows how far a long run has come (the render host's progress bar). The player
// reports each entry it starts, with the length its silent scan measured, and its position, on the
// host port (platform/hardware/host_port.h), which decodes them into these calls.
class ProgressMonitor {
 public:
  virtual ~ProgressMonitor() = default;
  virtual void entryStarted(std::string_view name, uint32_t lengthTicks, EntryStart start) = 0;
  virtual void entryPosition(uint32_t positionTicks) = 0;
  // The tempo in force at the position told next and after it, until another is told: told
  // before an entry's first position and before each position where the tempo changed.
  virtual void entryPace(uint32_t /*microsecondsPerQuarter*/, uint16_t /*ticksPerQuarter*/) {}
  // The main loop has ended: what follows is the shut-down of a run that has done its work.
  virtual void runEnded() {}
};

// Who wants to know which MIDI channel each melodic voice of the card serves (a render's stems).
// The driver tells it on the host port whenever that changes, before the voice's first write for
// its new channel; `channel` counts from 0.
class VoiceChannelObserver {
 public:
  virtual ~VoiceChannelObserver() = default;
  virtual void voiceServes(uint8_t voice, uint8_t channel) = 0;
};

// Who wants to know when the program sets a video mode: a screenshot of the picture as it stood
// when the program returned to text mode, a window that closes then.
class DisplayObserver {
 public:
  virtual ~DisplayObserver() = default;
  virtual void beforeModeSet(Machine& machine, uint8_t mode) = 0;
};

// A machine nobody drives: time stands still and no input arrives (tests that drive the clock).
class StillTime final : public MainProgramTime {
 public:
  void spend(Machine&, uint64_t) override {}
};

class NoInput final : public InputSource {
 public:
  void beforeKeyboardService(Machine&) override {}
  void beforeMouseService(Machine&) override {}
};

class NoDisplayObserver final : public DisplayObserver {
 public:
  void beforeModeSet(Machine&, uint8_t) override {}
};

class NoProgress final : public ProgressMonitor {
 public:
  void entryStarted(std::string_view, uint32_t, EntryStart) override {}
  void entryPosition(uint32_t) override {}
};

}  // namespace platform
