/*
 * Writes chip registers one parameter at a time through registerShadow_, which holds the last
 * value sent to each. WriteRegister merges the new bits into the shadow, reports key-ons to
 * noteKeyedOperators and then sends index and data with a wait after each. Operator fields,
 * register images and the restoring of a card go through it. It takes no hold on interrupts of its
 * own.
 */
#include "adlib/register_access.h"

#include <algorithm>
#include <utility>

#include "adlib/adlib.h"
#include "adlib/field_writers.h"
#include "adlib/voices.h"
#include "platform/hardware/host_port.h"
#include "platform/machine.h"

namespace adlib {

namespace {
constexpr uint8_t FastestRelease = 0x0F;
constexpr uint8_t RhythmKeyBits = 0x1F;  // BDh: bass drum, snare, tom-tom, top cymbal, hi-hat
}  // namespace

void Driver::WriteRegister(uint8_t reg, uint8_t value, uint8_t field) {
  // The chip cannot be read back: the shadow supplies the bits that this field leaves alone.
  const uint8_t keep = FieldMask[field];
  // Total level keeps C0h, so a shadow of 4Ah and a value of 3Fh give 7Fh: the key scale bits
  // stay, and bits of the value outside the field are dropped.
  const auto merged = static_cast<uint8_t>((registerShadow_[reg] & keep) | (value & ~keep));
  registerShadow_[reg] = merged;
  noteKeyedOperators(reg, merged);
  const RegisterWaits waits = delaySelector() <= LongestShortDelay ? ShortWaits : LongWaits;
  machine_.out8(ioPort_, reg);
  passTime(waits.beforeData);
  machine_.out8(static_cast<uint16_t>(ioPort_ + 1), merged);
  passTime(waits.afterData);
}

void Driver::tellVoiceChannel(size_t voice, uint8_t channel) {
  const platform::HostMessage message =
      platform::HostMessage::voiceChannel(static_cast<uint8_t>(voice), channel);
  machine_.out8(platform::host_port::Command, static_cast<uint8_t>(message.command));
  for (const uint8_t byte : message.data) machine_.out8(platform::host_port::Data, byte);
}

void Driver::passTime(int statusReads) {
  machine_.readRepeatedly(ioPort_, statusReads);
}

int16_t Driver::WriteOperatorField(uint16_t voice, uint16_t values, uint8_t registerBase,
                                   uint8_t field) {
  // Both flags are taken and cleared before the range check, so a refused call does not leave them
  // for the next one.
  const bool skip1 = std::exchange(skipOperator1_, false);
  const bool skip2 = std::exchange(skipOperator2_, false);
  if (voice > maxVoice_) return Failure;
  const OperatorPair pair = operatorTable_[voice];
  if (!skip1 && (pair.operator1 & 0x80) == 0) {
    // The low byte belongs to operator 1 and the high byte to operator 2; for a single-operator
    // drum the high byte goes nowhere.
    WriteRegister(static_cast<uint8_t>(registerBase + OperatorOffset[pair.operator1]),
                  static_cast<uint8_t>(values), field);
  }
  if (!skip2 && (pair.operator2 & 0x80) == 0) {
    WriteRegister(static_cast<uint8_t>(registerBase + OperatorOffset[pair.operator2]),
                  static_cast<uint8_t>(values >> 8), field);
  }
  return Success;
}

int16_t Driver::AdlibSetPort(uint16_t port) {
  const auto interruptsOff = holdInterrupts();
  ioPort_ = port;
  return Success;
}

int16_t Driver::AdlibSetDelay(uint16_t value) {
  const auto interruptsOff = holdInterrupts();
  // The selector sits in the shadow's last byte, so a register image carries it along.
  registerShadow_[RegisterCount - 1] = static_cast<uint8_t>(value);
  return Success;
}

void Driver::AdlibRegisterImage(std::span<uint8_t, RegisterCount> buffer, uint16_t mode) {
  const auto interruptsOff = holdInterrupts();
  if (mode != 1) {
    std::copy(registerShadow_.begin(), registerShadow_.end(), buffer.begin());
    return;
  }
  std::copy(buffer.begin(), buffer.end(), registerShadow_.begin());
  for (unsigned reg = opl_register::First; reg <= opl_register::Last; ++reg) {
    // Rewrite keeps all eight bits of the shadow, so the 0 is ignored and the image's own byte
    // goes out.
    WriteRegister(static_cast<uint8_t>(reg), 0, field::Rewrite);
  }
}

void Driver::restoreOpenedCard() {
  const auto interruptsOff = holdInterrupts();
  // Each operator silenced as far as its level goes and released at the fastest rate, so that
  // its envelope has died away (2.4 ms) before the image gives it its level again.
  for (uint8_t offset : OperatorOffset) {
    WriteRegister(static_cast<uint8_t>(opl_register::Levels + offset), AttenuationMaximum,
                  field::TotalLevel);
    WriteRegister(static_cast<uint8_t>(opl_register::SustainRelease + offset), FastestRelease,
                  field::Release);
  }
  for (uint8_t channel = 0; channel <= LastChannelVoice; ++channel) {
    WriteRegister(static_cast<uint8_t>(opl_register::KeyBlockFNumberHigh + channel), 0,
                  field::KeyOn);
  }
  // The shadow still holds the depth and rhythm bits; only the five drum keys go up here.
  WriteRegister(
      opl_register::RhythmAndDepth,
      static_cast<uint8_t>(registerShadow_[opl_register::RhythmAndDepth] & ~RhythmKeyBits),
      field::Plain);
  AdlibRegisterImage(openedImage_, 1);
  voiceKey_.fill(NoKey);
  hastenedOperators_ = 0;  // the image gave every operator its rate
}

}  // namespace adlib
