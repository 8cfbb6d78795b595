// The ring of a song's end: the operators its key-ons made heard, the slowest release among them
// as the register shadow gives it, and the releases hastened so that the ring ends in time.

#include "adlib/release_time.h"

#include <algorithm>

#include "adlib/adlib.h"
#include "adlib/field_writers.h"
#include "adlib/percussion.h"
#include "adlib/register_access.h"
#include "adlib/voices.h"

namespace adlib {

namespace {

constexpr uint8_t ConnectionBit = 0x01;  // C0h..C8h: set for additive, both operators heard
constexpr uint8_t KeyScaleRateBit = 0x10;
constexpr uint8_t ReleaseBits = 0x0F;
constexpr uint8_t BlockShift = 2;
constexpr uint8_t BlockBits = 0x07;
constexpr uint8_t FNumberHighBits = 0x03;
// The single operators of the snare, tom-tom, top cymbal and hi-hat, in the order of their key
// bits from bit 3 down to bit 0.
constexpr std::array<uint8_t, 4> SingleRhythmOperators = {16, 14, 17, 13};

uint32_t bit(uint8_t operatorNumber) {
  return uint32_t{1} << operatorNumber;
}

// The channel (0..8) whose pitch registers an operator takes.
uint16_t channelOf(uint8_t operatorNumber) {
  return static_cast<uint16_t>(operatorNumber / 6 * 3 + operatorNumber % 6 % 3);
}

}  // namespace

void Driver::noteKeyedOperators(uint8_t reg, uint8_t value) {
  const auto heardOf = [this](uint16_t channel) {
    const OperatorPair pair = MelodicOperators[channel];
    const bool additive =
        (registerShadow_[opl_register::FeedbackConnection + channel] & ConnectionBit) != 0;
    return bit(pair.operator2) | (additive ? bit(pair.operator1) : 0);
  };
  if (reg >= opl_register::KeyBlockFNumberHigh &&
      reg <= opl_register::KeyBlockFNumberHigh + LastChannelVoice) {
    if ((value & KeyOnBit) != 0)
      keyedOperators_ |= heardOf(reg - opl_register::KeyBlockFNumberHigh);
  } else if (reg == opl_register::RhythmAndDepth && (value & RhythmModeBit) != 0) {
    if ((value & BassDrumKeyBit) != 0) keyedOperators_ |= heardOf(BassDrumVoice);
    for (size_t drum = 0; drum < SingleRhythmOperators.size(); ++drum) {
      if ((value & (BassDrumKeyBit >> (drum + 1))) != 0)
        keyedOperators_ |= bit(SingleRhythmOperators[drum]);
    }
  }
}

uint32_t Driver::ringOutMilliseconds(uint32_t cap) {
  const auto interruptsOff = holdInterrupts();
  const bool noteSelect =
      (registerShadow_[opl_register::CsmAndNoteSelect] & chip_switch::NoteSelectBit) != 0;
  const uint64_t capMicroseconds = uint64_t{cap} * 1000;
  uint64_t longest = 0;
  for (uint8_t op = 0; op < OperatorOffset.size(); ++op) {
    if ((keyedOperators_ & bit(op)) == 0) continue;
    const uint16_t channel = channelOf(op);
    const uint8_t pitchHigh = registerShadow_[opl_register::KeyBlockFNumberHigh + channel];
    const auto fNumber = static_cast<uint16_t>((pitchHigh & FNumberHighBits) << 8 |
                                               registerShadow_[opl_register::FNumberLow + channel]);
    const uint8_t keyScale = KeyScaleNumber(
        static_cast<uint8_t>(pitchHigh >> BlockShift & BlockBits), fNumber, noteSelect);
    const uint8_t offset = OperatorOffset[op];
    const auto releaseRegister = static_cast<uint8_t>(opl_register::SustainRelease + offset);
    const bool keyScaleRate =
        (registerShadow_[opl_register::Characteristic + offset] & KeyScaleRateBit) != 0;
    const auto own = static_cast<uint8_t>(registerShadow_[releaseRegister] & ReleaseBits);
    uint8_t rate = own;
    while (ReleaseMicroseconds(rate, keyScale, keyScaleRate) > capMicroseconds) ++rate;
    if (rate != own) {
      if ((hastenedOperators_ & bit(op)) == 0) ownRelease_[op] = own;
      hastenedOperators_ |= bit(op);
      WriteRegister(releaseRegister, rate, field::Release);
    }
    longest = std::max(longest, ReleaseMicroseconds(rate, keyScale, keyScaleRate));
  }
  return static_cast<uint32_t>(longest / 1000 + (longest % 1000 != 0 ? 1 : 0));
}

void Driver::endRing() {
  const auto interruptsOff = holdInterrupts();
  for (uint8_t op = 0; op < OperatorOffset.size(); ++op) {
    if ((hastenedOperators_ & bit(op)) == 0) continue;
    WriteRegister(static_cast<uint8_t>(opl_register::SustainRelease + OperatorOffset[op]),
                  ownRelease_[op], field::Release);
  }
  hastenedOperators_ = 0;
}

}  // namespace adlib
