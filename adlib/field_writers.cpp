/*
 * Turns parameter calls into register writes. Each per-operator setter passes its constant
 * descriptor to writeFields, which splits the value word into one byte per operator, the low byte
 * for operator 1, shifts both into place and hands them to WriteOperatorField. Feedback and
 * connection belong to a channel and go straight to WriteRegister, as do the chip-wide switches
 * through writeSwitch. The per-operator setters hold interrupts around the whole call because
 * writeFields leaves the skip flags in members of the driver.
 */
#include "adlib/field_writers.h"

#include "adlib/adlib.h"

namespace adlib {

int16_t Driver::writeFields(const OperatorFieldWriter& writer, uint16_t voice, uint16_t values) {
  auto byte1 = static_cast<uint8_t>(values);
  auto byte2 = static_cast<uint8_t>(values >> 8);
  if (writer.bit7LeavesOperator) {
    // Bit 7 has to be read before the shift, which can push it out. For Attack, with a shift of 4,
    // the word 0x800F skips operator 2 and gives operator 1 the byte 0xF0.
    skipOperator1_ = (byte1 & 0x80) != 0;
    skipOperator2_ = (byte2 & 0x80) != 0;
  }
  byte1 = static_cast<uint8_t>(byte1 << writer.shift);
  byte2 = static_cast<uint8_t>(byte2 << writer.shift);
  return WriteOperatorField(voice, static_cast<uint16_t>(byte2 << 8 | byte1), writer.registerBase,
                            writer.field);
}

// The shift by 7 leaves just bit 0 of each byte: 0x0001 becomes 0x80 for operator 1 and 0 for
// operator 2.
int16_t Driver::AdlibSetAm(uint16_t voice, uint16_t values) {
  const auto interruptsOff = holdInterrupts();
  return writeFields(field_writer::Am, voice, values);
}

int16_t Driver::AdlibSetVibrato(uint16_t voice, uint16_t values) {
  const auto interruptsOff = holdInterrupts();
  return writeFields(field_writer::Vibrato, voice, values);
}

int16_t Driver::AdlibSetSustaining(uint16_t voice, uint16_t values) {
  const auto interruptsOff = holdInterrupts();
  return writeFields(field_writer::Sustaining, voice, values);
}

int16_t Driver::AdlibSetKsr(uint16_t voice, uint16_t values) {
  const auto interruptsOff = holdInterrupts();
  return writeFields(field_writer::Ksr, voice, values);
}

int16_t Driver::AdlibSetMultiple(uint16_t voice, uint16_t values) {
  const auto interruptsOff = holdInterrupts();
  return writeFields(field_writer::Multiple, voice, values);
}

int16_t Driver::AdlibSetKsl(uint16_t voice, uint16_t values) {
  const auto interruptsOff = holdInterrupts();
  return writeFields(field_writer::Ksl, voice, values);
}

int16_t Driver::AdlibSetTotalLevel(uint16_t voice, uint16_t values) {
  const auto interruptsOff = holdInterrupts();
  return writeFields(field_writer::TotalLevel, voice, values);
}

int16_t Driver::AdlibSetAttack(uint16_t voice, uint16_t values) {
  const auto interruptsOff = holdInterrupts();
  return writeFields(field_writer::Attack, voice, values);
}

int16_t Driver::AdlibSetDecay(uint16_t voice, uint16_t values) {
  const auto interruptsOff = holdInterrupts();
  return writeFields(field_writer::Decay, voice, values);
}

int16_t Driver::AdlibSetSustainLevel(uint16_t voice, uint16_t values) {
  const auto interruptsOff = holdInterrupts();
  return writeFields(field_writer::SustainLevel, voice, values);
}

int16_t Driver::AdlibSetRelease(uint16_t voice, uint16_t values) {
  const auto interruptsOff = holdInterrupts();
  return writeFields(field_writer::Release, voice, values);
}

int16_t Driver::AdlibSetWaveform(uint16_t voice, uint16_t values) {
  const auto interruptsOff = holdInterrupts();
  return writeFields(field_writer::Waveform, voice, values);
}

int16_t Driver::AdlibSetFeedback(uint16_t voice, uint16_t value) {
  const auto interruptsOff = holdInterrupts();
  // The voice is added to the register base, so a larger one would address a register outside the
  // nine channels. When a full record is loaded the word also carries operator 2's byte, which the
  // cast drops: 0x0507 is written as 0x0E.
  if (voice > LastChannelVoice) return Failure;
  WriteRegister(static_cast<uint8_t>(opl_register::FeedbackConnection + voice),
                static_cast<uint8_t>(value << 1), field::Feedback);
  return Success;
}

int16_t Driver::AdlibSetConnection(uint16_t voice, uint16_t value) {
  const auto interruptsOff = holdInterrupts();
  // AdlibSetInstrument goes on to the next parameter even when this refuses the voice.
  if (voice > LastChannelVoice) return Failure;
  // Parameter 1 (frequency modulation) is register bit 0 clear.
  WriteRegister(static_cast<uint8_t>(opl_register::FeedbackConnection + voice),
                static_cast<uint8_t>(value ^ 1), field::Connection);
  return Success;
}

// Any nonzero word turns the switch on. The result is Success in either case, so open has nothing
// to test in these calls.
int16_t Driver::writeSwitch(uint8_t reg, uint8_t bit, uint8_t field, uint16_t on) {
  const auto interruptsOff = holdInterrupts();
  WriteRegister(reg, on != 0 ? bit : 0, field);
  return Success;
}

int16_t Driver::AdlibSetCsm(uint16_t on) {
  return writeSwitch(opl_register::CsmAndNoteSelect, chip_switch::CsmBit, field::Csm, on);
}

// Shares register 08h with the CSM switch; the field argument tells the two bits apart.
int16_t Driver::AdlibSetNoteSelect(uint16_t on) {
  return writeSwitch(opl_register::CsmAndNoteSelect, chip_switch::NoteSelectBit, field::NoteSelect,
                     on);
}

int16_t Driver::AdlibSetAmDepth(uint16_t on) {
  return writeSwitch(opl_register::RhythmAndDepth, chip_switch::AmDepthBit, field::AmDepth, on);
}

int16_t Driver::AdlibSetVibratoDepth(uint16_t on) {
  return writeSwitch(opl_register::RhythmAndDepth, chip_switch::VibratoDepthBit,
                     field::VibratoDepth, on);
}

// Shares register 01h with the test bits, which AdlibDetect clears under a field of their own.
int16_t Driver::AdlibSetWaveSelect(uint16_t on) {
  return writeSwitch(opl_register::TestAndWaveSelect, chip_switch::WaveSelectBit,
                     field::WaveSelectEnable, on);
}

}  // namespace adlib
