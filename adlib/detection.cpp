/*
 * Probes the chip at ioPort_ and brings it and the driver into a known state. Each open entry
 * notes the mode it was asked for, then runs the common open, which sets the port, probes the chip
 * and sets the chip-wide switches; on success the register shadow is saved in openedImage_. The
 * mode noted in openedPercussive_ is the one AdlibReset later goes back to. The probe zeroes the
 * registers, so any setting that must last is written after it.
 */
#include "adlib/detection.h"

#include "adlib/adlib.h"
#include "adlib/instruments.h"
#include "adlib/percussion.h"
#include "adlib/register_access.h"
#include "adlib/shared_voices.h"
#include "adlib/voices.h"
#include "platform/far_pointer.h"
#include "platform/machine.h"

namespace adlib {

// Two status reads decide, both masked to the top three bits: the first must give 0x00, the one
// after timer 1 has run 0xC0. A port that reads 0xFF throughout gives 0xE0 both times and fails.
int16_t Driver::AdlibDetect() {
  using namespace detection;
  const auto interruptsOff = holdInterrupts();
  // The delay selector is cleared with the shadow: the short waits apply from here on.
  registerShadow_.fill(0);
  for (unsigned reg = opl_register::First; reg <= opl_register::Last; ++reg) {
    WriteRegister(static_cast<uint8_t>(reg), 0, field::Plain);
  }
  WriteRegister(opl_register::TestAndWaveSelect, 0, field::TestBits);
  WriteRegister(opl_register::TimerControl, MaskBothTimers, field::Plain);
  WriteRegister(opl_register::TimerControl, ResetFlags, field::Plain);
  const uint8_t idle = machine_.in8(ioPort_);
  WriteRegister(opl_register::Timer1Count, ShortestTimer1Count, field::Plain);
  WriteRegister(opl_register::TimerControl, StartTimer1MaskTimer2, field::Plain);
  passTime(TimerWaitReads);
  const uint8_t ranOut = machine_.in8(ioPort_);
  WriteRegister(opl_register::TimerControl, MaskBothTimers, field::Plain);
  WriteRegister(opl_register::TimerControl, ResetFlags, field::Plain);
  const bool found = (ranOut & StatusFlags) == Timer1RanOut && (idle & StatusFlags) == IdleStatus;
  return found ? Success : Failure;
}

int16_t Driver::open(platform::FarPtr params) {
  // A missing parameter block keeps the port, as a port of zero or below does.
  if (!params.isNull()) {
    // The word is taken as signed, so 0x0388 sets the port, while 0x8000 and above come out
    // negative and keep the old one. This has to precede the probe, which reads ioPort_.
    const auto port = static_cast<int16_t>(machine_.memory().read16(params));
    if (port > 0) AdlibSetPort(static_cast<uint16_t>(port));
  }
  if (AdlibDetect() != Success) return Failure;
  if (AdlibSetMode(0) != Success) return Failure;
  AdlibSetCsm(0);
  AdlibSetNoteSelect(0);
  AdlibSetAmDepth(0);
  AdlibSetVibratoDepth(0);
  if (AdlibSetBendRange(detection::OpenBendRange) != Success) return Failure;
  AdlibSetWaveSelect(1);
  return Success;
}

int16_t Driver::AdlibOpenMelodic(platform::FarPtr params) {
  const auto interruptsOff = holdInterrupts();
  openedPercussive_ = false;
  shared_->active = false;
  if (open(params) != Success) return Failure;
  openedImage_ = registerShadow_;
  return Success;
}

int16_t Driver::AdlibOpenPercussive(platform::FarPtr params) {
  const auto interruptsOff = holdInterrupts();
  openedPercussive_ = true;
  shared_->active = false;
  // The common open selects melodic mode, so percussive mode takes a second switch, and the image
  // is saved after both.
  if (open(params) != Success || AdlibSetMode(1) != Success) return Failure;
  openedImage_ = registerShadow_;
  return Success;
}

int16_t Driver::openOwnVoicesMelodic(platform::FarPtr params) {
  const auto interruptsOff = holdInterrupts();
  if (AdlibOpenMelodic(params) != Success) return Failure;
  tellOwnVoiceChannels();
  return Success;
}

int16_t Driver::openOwnVoicesPercussive(platform::FarPtr params) {
  const auto interruptsOff = holdInterrupts();
  if (AdlibOpenPercussive(params) != Success) return Failure;
  tellOwnVoiceChannels();
  return Success;
}

void Driver::tellOwnVoiceChannels() {
  // All nine, in either mode: a CMF song may switch the mode, and voices 6 to 8 then play
  // channels 6 to 8.
  for (uint8_t voice = 0; voice <= LastMelodicVoice; ++voice) tellVoiceChannel(voice, voice);
}

int16_t Driver::AdlibReset() {
  const auto interruptsOff = holdInterrupts();
  bendRange_ = detection::OpenBendRange;
  keyedOperators_ = 0;
  // A mode switch gives the voices their default instruments, so this path returns the switch's
  // status and skips the reload below.
  if (percussiveMode_ != openedPercussive_) return AdlibSetMode(openedPercussive_ ? 1 : 0);
  voiceNote_.fill(0);
  voiceBend_.fill(BendCentre);
  int16_t status = Success;
  for (uint16_t voice = 0; voice <= maxVoice_ && status == Success; ++voice) {
    // AdlibSetInstrument clears the flag when the record equals the default, so a voice reloaded
    // here is passed over by the next reset.
    if (voiceOwnInstrument_[voice]) status = AdlibSetInstrument(voice, defaultInstrumentOf(voice));
  }
  return status;
}

}  // namespace adlib
