#pragma once
// ZOBRIK-MIDI: the playback library between the player and the FM driver. The player hands it a
// whole MIDI or CMF file in memory; the library loads it, runs the sequencer from the timer
// interrupt and hands every musical event to the current device through the device table.
//
// Every entry is called from the main program, never from an interrupt. One Library per program.

#include <cstdint>
#include <memory>

#include "midi/device_table.h"
#include "midi/library_state.h"
#include "midi/midi_info.h"
#include "midi/song_context.h"
#include "midi/timer.h"
#include "platform/far_pointer.h"

namespace platform {
class Machine;
}

namespace midi {

class Library {
 public:
  // The library with its device table and where the events that reach no slot go. The program's
  // composition fills them from the AdLib driver; tests may give devices of their own.
  Library(platform::Machine& machine, const MidiDeviceTable& devices, EventHooks hooks = {});
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  int16_t MidiOpen(uint16_t device, uint16_t interruptDriven, int16_t fixedPrograms,
                   uint16_t percussionChannel, platform::FarPtr deviceParams);
  // `image` is the first byte of the file in machine memory and `length` its size in bytes, which
  // may pass 64 KB (the image is then addressed across segments); the library never reads outside
  // it.
  int16_t MidiPlay(platform::FarPtr image, uint32_t length);
  int16_t MidiStop();
  int16_t MidiClose();
  int16_t MidiCloseAtExit();
  int16_t MidiPause();
  int16_t MidiResume();
  int16_t MidiGetInfo(MidiInfo& dest);
  uint32_t MidiDeviceControl(uint16_t request);
  int16_t MidiSetChannelVolume(uint16_t channel, int16_t offset);
  int16_t MidiSetChannelTranspose(uint16_t channel, int16_t offset);
  int16_t MidiSkipTo(uint32_t target);
  // Sends a note-off for every note that is keyed, as its own note-off would: the notes a song
  // leaves held at its end, so that they ring out.
  void releaseHeldNotes();

  // For tests and the display: the library's own block (not a copy) and its other state.
  const MidiInfo& info() const { return state_.info; }
  bool isOpen() const { return state_.isOpen != 0; }
  const LibraryState& state() const { return state_; }
  // One sequencer step, as the timer interrupt runs it, with interrupts disabled (benchmarks).
  StepResult MidiStep();

 private:
  int16_t startSong(platform::FarPtr image, uint32_t length);
  int16_t pollSong();

  LibraryState state_;
  // The exit list may outlive the library; its routine reaches the library through here.
  std::shared_ptr<Library*> self_;
};

}  // namespace midi
