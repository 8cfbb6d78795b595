#pragma once
// The sequencer: one step dispatches every event that is due now, from whichever tracks they are
// on, and returns the ticks until the next one. It decodes the events in place from the image and
// reaches the sound hardware only through the device table.

#include <cstdint>

#include "midi/library_state.h"
#include "midi/timer.h"

namespace midi {

inline constexpr uint16_t PausePollTicks = 100;

// Runs one step. Called from the timer interrupt, or by MidiPlay with interrupts disabled.
StepResult MidiStep(LibraryState& state);

// value + the channel's volume offset, clamped to 0..127.
uint8_t AdjustLevel(const LibraryState& state, uint8_t channel, uint8_t value);
// note + the channel's transposition, clamped to 0..127.
uint8_t AdjustNote(const LibraryState& state, uint8_t channel, uint8_t note);

}  // namespace midi
