/*
 * Unpacks an OP2 file into a bank. readOp2 checks signature and size once, then walks the
 * instruments: it takes the flags and pitch fields itself and passes both voices to
 * op2VoiceRecord, which has operatorOf split each operator's bytes into parameters. A fixed note
 * or note offset out of range refuses the whole file, and the partly filled bank is freed with its
 * pointer.
 */
#include "adlib/banks/op2_reader.h"

#include <string>

namespace adlib::banks {

namespace {

// Needs two bytes from `at` on; it does not check. The low byte comes first: 34h 12h gives 1234h.
uint16_t read16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Shifts bind tighter than `&`, so `characteristic >> 5 & 1` is bit 5 alone. A characteristic of
// A1h gives Am 1, Vibrato 0, Sustaining 1, Ksr 0 and Multiple 1. Connection is stored inverted
// from bit 0 of the C0h image: an image of 07h gives Feedback 3 and Connection 0. The waveform,
// op[3], is left to op2VoiceRecord, as the record keeps it outside the operators.
InstrumentRecord::Operator operatorOf(std::span<const uint8_t> op, uint8_t feedbackImage,
                                      bool isModulator) {
  // Zeroed first, so a carrier's Feedback and Connection stay 0.
  InstrumentRecord::Operator out{};
  const auto set = [&out](Parameter parameter, int value) {
    out[InstrumentRecord::index(parameter)] = static_cast<uint8_t>(value);
  };
  const uint8_t characteristic = op[0];
  const uint8_t attackDecay = op[1];
  const uint8_t sustainRelease = op[2];
  const uint8_t keyScale = op[4];
  const uint8_t level = op[5];
  set(Parameter::Ksl, keyScale >> 6);
  set(Parameter::Multiple, characteristic & 0x0F);
  set(Parameter::Attack, attackDecay >> 4);
  set(Parameter::SustainLevel, sustainRelease >> 4);
  set(Parameter::Sustaining, characteristic >> 5 & 1);
  set(Parameter::Decay, attackDecay & 0x0F);
  set(Parameter::Release, sustainRelease & 0x0F);
  set(Parameter::TotalLevel, level & 0x3F);
  set(Parameter::Am, characteristic >> 7);
  set(Parameter::Vibrato, characteristic >> 6 & 1);
  set(Parameter::Ksr, characteristic >> 4 & 1);
  // Feedback and connection belong to the channel; the record keeps them with operator 1.
  if (isModulator) {
    set(Parameter::Feedback, feedbackImage >> 1 & 0x07);
    set(Parameter::Connection, 1 - (feedbackImage & 1));
  }
  return out;
}

}  // namespace

bool isOp2(std::span<const uint8_t> bytes) {
  return hasSignature(bytes, op2::Signature);
}

InstrumentRecord op2VoiceRecord(std::span<const uint8_t, op2::VoiceSize> voice) {
  const std::span<const uint8_t> modulator = voice.subspan(op2::ModulatorOffset, 6);
  const std::span<const uint8_t> carrier = voice.subspan(op2::CarrierOffset, 6);
  // The carrier's 0 is a placeholder: operatorOf reads the image only for a modulator.
  return {operatorOf(modulator, voice[op2::FeedbackOffset], true), operatorOf(carrier, 0, false),
          static_cast<uint8_t>(modulator[3] & 0x03), static_cast<uint8_t>(carrier[3] & 0x03)};
}

BankReading readOp2(std::span<const uint8_t> bytes) {
  if (!isOp2(bytes)) return BankReading::refused("no \"#OPL_II#\" signature");
  if (bytes.size() < op2::FileSize) {
    return BankReading::refused("cut short: " + std::to_string(bytes.size()) + " bytes of the " +
                                std::to_string(op2::FileSize) +
                                " that 175 instruments and their names take");
  }
  auto bank = std::make_unique<LoadedBank>();
  for (size_t index = 0; index < BankInstrumentCount; ++index) {
    const std::span<const uint8_t> instrument =
        bytes.subspan(op2::Signature.size() + index * op2::InstrumentSize, op2::InstrumentSize);
    BankInstrument& out = bank->instrument(index);
    const uint16_t flags = read16(instrument, op2::FlagsOffset);
    out.fixedPitch = (flags & op2::FixedPitchFlag) != 0;
    out.twoVoices = (flags & op2::TwoVoicesFlag) != 0;
    out.fineTune = instrument[op2::FineTuneOffset];
    out.fixedNote = instrument[op2::FixedNoteOffset];
    // The note counts only with the fixed pitch flag; without it, a byte above 127 is stored and
    // does not refuse the file.
    if (out.fixedPitch && out.fixedNote > MidiNoteMaximum) {
      return BankReading::refused(instrumentLabel(index) + " has fixed note " +
                                  std::to_string(out.fixedNote) + ", beyond MIDI's 127");
    }
    // Both voices are read and checked whatever the two-voices flag says, so a bad offset in an
    // unused second voice still refuses the file.
    for (size_t v = 0; v < 2; ++v) {
      const auto voice =
          instrument.subspan(op2::FirstVoiceOffset + v * op2::VoiceSize).first<op2::VoiceSize>();
      BankVoice& into = v == 0 ? out.first : out.second;
      into.record = op2VoiceRecord(voice);
      // The cast restores the sign: bytes F4h FFh read as 65524 and become -12.
      into.noteOffset = static_cast<int16_t>(read16(voice, op2::NoteOffsetOffset));
      if (into.noteOffset < -NoteOffsetLimit || into.noteOffset > NoteOffsetLimit) {
        return BankReading::refused(instrumentLabel(index) + " moves its notes by " +
                                    std::to_string(into.noteOffset) + " semitones");
      }
    }
    const auto name = bytes.subspan(op2::NamesOffset + index * NameCapacity, NameCapacity);
    bank->setName(index, std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
  }
  return {std::move(bank), {}};
}

}  // namespace adlib::banks
