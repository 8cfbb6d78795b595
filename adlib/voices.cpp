#include "adlib/voices.h"

#include <algorithm>

#include "adlib/adlib.h"
#include "adlib/field_writers.h"
#include "adlib/percussion.h"
#include "adlib/register_access.h"

namespace adlib {

int16_t Driver::AdlibNoteOn(uint16_t channel, uint16_t note) {
  const auto interruptsOff = holdInterrupts();
  if (channel > maxVoice_) return Failure;
  const uint16_t voice = MapPercussionKey(note, channel);
  const auto semitone =
      static_cast<uint16_t>(std::clamp(static_cast<int>(note) - NoteOffset, 0, SemitoneCount - 1));
  // No key off comes first: a voice still sounding glides to the new pitch without a new attack.
  if (percussiveMode_ && voice > LastChannelVoice) {
    SetKey(voice, true);  // the top cymbal and hi-hat take their pitch from channels 8 and 7
  } else {
    SetVoicePitch(voice, semitone, KeyOnAfter, voiceBend_[voice], bendRange_);
  }
  voiceNote_[voice] = semitone;
  voiceKey_[voice] = note;
  return Success;
}

int16_t Driver::AdlibNoteOff(uint16_t channel, uint16_t note) {
  const auto interruptsOff = holdInterrupts();
  if (channel > maxVoice_) return Failure;
  const uint16_t voice = MapPercussionKey(note, channel);
  // A rhythm voice is released by any note-off that reaches it; a melodic voice only by the one
  // that ends the note it plays, so that a legato line keeps its next note.
  const bool rhythmVoice = percussiveMode_ && voice >= FirstRhythmVoice;
  if (!rhythmVoice && note != voiceKey_[voice]) return Success;
  return SetKey(voice, false);
}

int16_t Driver::AdlibPitchBend(uint16_t channel, uint16_t value) {
  const auto interruptsOff = holdInterrupts();
  if (channel > maxVoice_ || value > BendMaximum) return Failure;
  voiceBend_[channel] = value;
  return SetVoicePitch(channel, voiceNote_[channel], PitchOnly, value, bendRange_);
}

int16_t Driver::AdlibSetLevel(uint16_t channel, uint16_t note, uint16_t level) {
  const auto interruptsOff = holdInterrupts();
  if (channel > maxVoice_) return Failure;
  const uint16_t voice = MapPercussionKey(note, channel);
  const int scale = std::min(level, LevelMaximum);
  // A record's total level above 63 (a byte that left the operator alone) counts as silent.
  const auto scaled = [scale](uint8_t own) {
    const int headroom = AttenuationMaximum - std::min(own, AttenuationMaximum);
    return static_cast<uint8_t>(AttenuationMaximum - (scale * headroom + 64) / 128);
  };
  const uint8_t level1 = scaled(static_cast<uint8_t>(voiceLevels_[voice]));
  const uint8_t level2 = scaled(static_cast<uint8_t>(voiceLevels_[voice] >> 8));
  uint8_t value1 = level1;
  uint8_t value2 = level2;
  if (percussiveMode_ && voice > BassDrumVoice) {
    value2 = OperatorLeftAlone;  // the single-operator rhythm voices
  } else if (voiceConnection_[voice] != 1) {
    value1 = OperatorLeftAlone;  // additive: operator 1 is heard as it is
  }
  return AdlibSetTotalLevel(voice, static_cast<uint16_t>(value2 << 8 | value1));
}

int16_t Driver::AdlibSetBendRange(uint16_t semitones) {
  const auto interruptsOff = holdInterrupts();
  if (semitones > LargestBendRange) return Failure;
  bendRange_ = semitones;
  return Success;
}

int16_t Driver::SetVoicePitch(uint16_t voice, uint16_t semitone, uint16_t keyMode, uint16_t bend,
                              uint16_t range) {
  if (voice > LastChannelVoice) return Failure;
  if (keyMode == KeyOffFirst) SetKey(voice, false);
  // In 1/256 semitone, signed 16-bit as the chip's driver has always computed it.
  auto pitch = static_cast<int16_t>(semitone * 256);
  if (bend != BendCentre) {
    const int bendTerm = ((static_cast<int>(bend) - BendCentre) >> 5) * static_cast<int>(range);
    pitch = static_cast<int16_t>(pitch + bendTerm);
  }
  writeSixteenths(voice, (pitch + 8) >> 4);
  if (keyMode == KeyOnAfter) SetKey(voice, true);
  return Success;
}

void Driver::writeSixteenths(uint16_t voice, int sixteenths) {
  const ChipPitch pitch = chipPitchOf(sixteenths);
  WriteFNumber(voice, pitch.fnumber);
  WriteBlock(voice, pitch.block);
}

int16_t Driver::WriteFNumber(uint16_t voice, uint16_t fnumber) {
  if (voice > LastChannelVoice) return Failure;
  WriteRegister(static_cast<uint8_t>(opl_register::FNumberLow + voice),
                static_cast<uint8_t>(fnumber), field::FNumberLow);
  WriteRegister(static_cast<uint8_t>(opl_register::KeyBlockFNumberHigh + voice),
                static_cast<uint8_t>(fnumber >> 8), field::FNumberHigh);
  return Success;
}

int16_t Driver::WriteBlock(uint16_t voice, uint16_t block) {
  if (voice > LastChannelVoice) return Failure;
  WriteRegister(static_cast<uint8_t>(opl_register::KeyBlockFNumberHigh + voice),
                static_cast<uint8_t>(block << 2), field::Block);
  return Success;
}

int16_t Driver::SetKey(uint16_t voice, bool on) {
  if (voice > maxVoice_) return Failure;
  if (percussiveMode_ && voice >= FirstRhythmVoice) {
    if (voice > LastRhythmVoice) return Failure;
    const auto rhythm = static_cast<uint8_t>(voice - FirstRhythmVoice);
    WriteRegister(opl_register::RhythmAndDepth,
                  on ? static_cast<uint8_t>(BassDrumKeyBit >> rhythm) : 0,
                  static_cast<uint8_t>(field::BassDrumKey + rhythm));
    return Success;
  }
  if (voice > LastChannelVoice) return Failure;
  WriteRegister(static_cast<uint8_t>(opl_register::KeyBlockFNumberHigh + voice), on ? KeyOnBit : 0,
                field::KeyOn);
  return Success;
}

}  // namespace adlib
