/*
 * Switches the chip between nine melodic voices and six melodic voices plus five rhythm ones, and
 * finds the voice that a percussion key plays. The switch clears the note, level and bend of the
 * voices and sets maxVoice_ and operatorTable_ before it loads instruments, because operator
 * writes look both up.
 */
#include "adlib/percussion.h"

#include "adlib/instruments.h"
#include "adlib/register_access.h"
#include "adlib/voices.h"

namespace adlib {

int16_t Driver::AdlibSetMode(uint16_t percussive) {
  const auto interruptsOff = holdInterrupts();
  voiceNote_.fill(0);
  voiceLevels_.fill(0);
  voiceBend_.fill(BendCentre);
  percussiveMode_ = percussive != 0;
  maxVoice_ = LastMelodicVoice;
  operatorTable_ = MelodicOperators;
  // Only the rhythm bit of BDh changes: the depths and the five key bits keep their values.
  if (percussiveMode_) {
    maxVoice_ = LastRhythmVoice;
    operatorTable_ = PercussiveOperators;
    // Channels 6 to 8 lend their operators to the drums; a melodic key left down there would go on
    // holding them beside the rhythm key bits.
    for (uint16_t channel = BassDrumVoice; channel <= TomTomVoice; ++channel) {
      WriteRegister(static_cast<uint8_t>(opl_register::KeyBlockFNumberHigh + channel), 0,
                    field::KeyOn);
    }
    WriteRegister(opl_register::RhythmAndDepth, RhythmModeBit, field::RhythmMode);
  } else {
    WriteRegister(opl_register::RhythmAndDepth, 0, field::RhythmMode);
  }
  const uint16_t lastDefault = percussiveMode_ ? LastVoiceBesideRhythm : LastMelodicVoice;
  int16_t status = Success;
  for (uint16_t voice = 0; voice <= lastDefault && status == Success; ++voice) {
    status = AdlibSetInstrument(voice, DefaultInstrument);
  }
  if (percussiveMode_) {
    for (uint16_t voice = FirstRhythmVoice; voice <= LastRhythmVoice && status == Success;
         ++voice) {
      status = AdlibSetInstrument(voice, RhythmInstruments[voice - FirstRhythmVoice]);
    }
  }
  return status;
}

uint16_t Driver::MapPercussionKey(uint16_t note, uint16_t channel) const {
  // A percussion channel of 0 maps nothing.
  const midi::MidiInfo* song = info();
  if (percussiveMode_ && song != nullptr && channel != 0 && channel == song->percussionChannel &&
      note >= FirstMappedKey && note <= LastMappedKey) {
    // Key 38, for example, is entry 3, which is voice 7, the snare, in both built-in maps.
    return (*currentKeyMap_)[note - FirstMappedKey];
  }
  return channel;
}

}  // namespace adlib
