/*
 * Reads the first melodic and first percussion bank of a WOPL file. readWopl works out the layout
 * from the version and bank counts, checks the file against it, then calls readInstrument for each
 * program and drum. That helper fills one slot of the bank and returns an empty string, or a
 * problem that readWopl turns into a refusal of the whole file.
 */
#include "adlib/banks/wopl_reader.h"

#include <string>

#include "adlib/banks/register_images.h"

namespace adlib::banks {

namespace {

uint16_t readBigEndian16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The five bytes follow the order of OperatorImages' fields, so they are taken as they come; the
// waveform is cut to two bits.
OperatorImages operatorAt(std::span<const uint8_t> instrument, size_t at) {
  return {instrument[at], instrument[at + 1], instrument[at + 2], instrument[at + 3],
          static_cast<uint8_t>(instrument[at + 4] & 0x03)};
}

// Fills instrument `index` of `bank` from a WOPL instrument, or says what is wrong with it.
std::string readInstrument(std::span<const uint8_t> instrument, size_t index, LoadedBank& bank) {
  BankInstrument& out = bank.instrument(index);
  // Bytes FFh F4h give -12. The range is tested before anything is written to the slot.
  const auto keyOffset = static_cast<int16_t>(readBigEndian16(instrument, wopl::KeyOffsetOffset));
  if (keyOffset < -NoteOffsetLimit || keyOffset > NoteOffsetLimit) {
    return instrumentLabel(index) + " moves its notes by " + std::to_string(keyOffset) +
           " semitones";
  }
  const InstrumentRecord record =
      recordOfImages(operatorAt(instrument, wopl::ModulatorOffset),
                     operatorAt(instrument, wopl::CarrierOffset), instrument[wopl::FeedbackOffset]);
  // Replaces the whole slot, a built-in drum's settings included, so the offset, fixed pitch and
  // name must be set after it.
  out = melodicInstrument(record);
  out.first.noteOffset = keyOffset;
  const uint8_t drumKey = instrument[wopl::DrumKeyOffset];
  // Melodic instruments ignore the drum key. A drum whose key is 0 stays without fixed pitch.
  if (index >= BankMelodicCount && drumKey != 0) {
    // The drum's own key, moved by its offset as any key is.
    const int played = drumKey + keyOffset;
    // Summed as int, so a result off the keyboard shows before the cast to a byte: key 38 with
    // offset -12 plays 26, key 10 with -12 is refused.
    if (played < 0 || played > MidiNoteMaximum) {
      return instrumentLabel(index) + " plays key " + std::to_string(played) +
             ", off MIDI's 0 to 127";
    }
    out.fixedPitch = true;
    out.fixedNote = static_cast<uint8_t>(played);
  }
  const auto name = instrument.subspan(wopl::NameOffset, NameCapacity);
  bank.setName(index, std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
  return {};
}

}  // namespace

bool isWopl(std::span<const uint8_t> bytes) {
  return hasSignature(bytes, wopl::Signature);
}

BankReading readWopl(std::span<const uint8_t> bytes) {
  if (!isWopl(bytes)) return BankReading::refused("no \"WOPL3-BANK\" signature");
  // The signature covers only 11 bytes; the version and counts read below need the whole header.
  if (bytes.size() < wopl::HeaderSize) {
    return BankReading::refused("cut short: " + std::to_string(bytes.size()) +
                                " bytes, less than its 19-byte header");
  }
  const uint16_t version =
      static_cast<uint16_t>(bytes[wopl::VersionOffset] | bytes[wopl::VersionOffset + 1] << 8);
  if (version < wopl::FirstVersion || version > wopl::LastVersion) {
    return BankReading::refused("version " + std::to_string(version) +
                                ", where PLOVEN reads versions 1 to 3");
  }
  const size_t melodicBanks = readBigEndian16(bytes, wopl::MelodicBanksOffset);
  const size_t percussionBanks = readBigEndian16(bytes, wopl::PercussionBanksOffset);
  if (melodicBanks == 0) return BankReading::refused("holds no melodic bank");
  const size_t banks = melodicBanks + percussionBanks;
  const size_t instrumentSize =
      wopl::InstrumentSize + (version >= wopl::FirstVersionWithDelays ? wopl::DelaysSize : 0);
  // The name table covers melodic and percussion banks together, so its size depends on both
  // counts. Version 1 has none, and its instruments start right after the header.
  const size_t melodicOffset =
      wopl::HeaderSize +
      (version >= wopl::FirstVersionWithBankNames ? banks * wopl::BankNameSize : 0);
  const size_t bankSize = wopl::InstrumentsPerBank * instrumentSize;
  // All banks must be present, even those not played. A version 3 file with one bank of each kind
  // has instruments from 19 + 2 · 34 = 87, banks of 128 · 66 = 8448 bytes, and a size of 16983.
  // The largest counts give about 1.1 billion, which a 32-bit size_t still holds.
  const size_t fileSize = melodicOffset + banks * bankSize;
  if (bytes.size() < fileSize) {
    return BankReading::refused("cut short: " + std::to_string(bytes.size()) + " bytes of the " +
                                std::to_string(fileSize) + " that its " +
                                std::to_string(melodicBanks) + " melodic and " +
                                std::to_string(percussionBanks) + " percussion banks take");
  }

  auto bank = std::make_unique<LoadedBank>();
  // Done before reading, so the drums stand when there is no percussion bank and are overwritten
  // one by one when there is.
  bank->takeBuiltInDrums();
  const auto instrumentAt = [&](size_t at) { return bytes.subspan(at, instrumentSize); };
  for (size_t program = 0; program < BankMelodicCount; ++program) {
    const std::string problem =
        readInstrument(instrumentAt(melodicOffset + program * instrumentSize), program, *bank);
    if (!problem.empty()) return BankReading::refused(problem);
  }
  if (percussionBanks > 0) {
    // Percussion follows every melodic bank, not just the one read. In the example above it starts
    // at 87 + 8448 = 8535, and the drum of key 35 at 8535 + 35 · 66 = 10845.
    const size_t percussionOffset = melodicOffset + melodicBanks * bankSize;
    for (size_t drum = 0; drum < BankDrumCount; ++drum) {
      const std::string problem =
          readInstrument(instrumentAt(percussionOffset + (FirstDrumKey + drum) * instrumentSize),
                         BankMelodicCount + drum, *bank);
      if (!problem.empty()) return BankReading::refused(problem);
    }
  }
  return {std::move(bank), {}};
}

}  // namespace adlib::banks
