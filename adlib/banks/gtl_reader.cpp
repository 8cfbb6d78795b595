/*
 * Turns a timbre library, an index of patch, bank and offset followed by the timbres, into a
 * LoadedBank. gtlIndexProblem walks the index and checks that it ends and that each offset leaves
 * room for a length word; with no signature looked for, this check is also the format test.
 * readGtl must run it first, since indexEnd and the entry loop trust its result. Each timbre's
 * register images then become an instrument that replaces a default program or a built-in drum.
 */
#include "adlib/banks/gtl_reader.h"

#include "adlib/banks/register_images.h"
#include "adlib/instruments.h"

namespace adlib::banks {

namespace {

uint16_t read16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t read32(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t{read16(bytes, at)} | uint32_t{read16(bytes, at + 2)} << 16;
}

// Reads two bytes, so the caller must first know that both are inside the file.
bool endsIndex(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] == gtl::EndOfIndex && bytes[at + 1] == gtl::EndOfIndex;
}

// The offset of the first byte after the index's end mark; the index must be well formed.
size_t indexEnd(std::span<const uint8_t> bytes) {
  size_t at = 0;
  while (!endsIndex(bytes, at)) at += gtl::EntrySize;
  // No bounds are tested on the way, so this may run only after gtlIndexProblem has found nothing.
  return at + gtl::EndOfIndexSize;
}

OperatorImages operatorAt(std::span<const uint8_t> timbre, size_t at) {
  // The fifth byte is cut to its low two bits, so 06h becomes 02h and no value above 3 gets
  // through.
  return {timbre[at], timbre[at + 1], timbre[at + 2], timbre[at + 3],
          static_cast<uint8_t>(timbre[at + 4] & 0x03)};
}

}  // namespace

std::string gtlIndexProblem(std::span<const uint8_t> bytes) {
  size_t at = 0;
  // The size is tested before endsIndex reads. `at` moves on only when a whole entry remains, so
  // it never passes the end and the subtraction cannot wrap.
  while (bytes.size() - at >= gtl::EndOfIndexSize && !endsIndex(bytes, at) &&
         bytes.size() - at >= gtl::EntrySize) {
    at += gtl::EntrySize;
  }
  // The loop stops at the mark or for want of bytes, and this tells which; an empty file lands
  // here too.
  if (bytes.size() - at < gtl::EndOfIndexSize || !endsIndex(bytes, at)) {
    return "its index has no end mark (FFh FFh) within the file's " + std::to_string(bytes.size()) +
           " bytes";
  }
  if (at == 0) return "its index holds no timbre";
  const size_t end = at + gtl::EndOfIndexSize;
  for (size_t entry = 0; entry < at; entry += gtl::EntrySize) {
    const uint32_t offset = read32(bytes, entry + gtl::EntryTimbreOffset);
    // An offset below `end` would point into the index itself. The test against the size comes
    // before the subtraction, which would otherwise wrap, and the last one leaves room for the
    // length word readGtl reads.
    if (offset < end || offset > bytes.size() || bytes.size() - offset < sizeof(uint16_t)) {
      return "index entry " + std::to_string(entry / gtl::EntrySize) + " points at byte " +
             std::to_string(offset) + ", outside the timbres (bytes " + std::to_string(end) +
             " to " + std::to_string(bytes.size()) + ")";
    }
  }
  return {};
}

bool isGtl(std::span<const uint8_t> bytes) {
  return gtlIndexProblem(bytes).empty();
}

BankReading readGtl(std::span<const uint8_t> bytes) {
  if (std::string problem = gtlIndexProblem(bytes); !problem.empty()) {
    return BankReading::refused(std::move(problem));
  }
  auto bank = std::make_unique<LoadedBank>();
  bank->takeBuiltInDrums();
  for (BankInstrument& instrument : bank->instruments.melodic) {
    instrument = melodicInstrument(DefaultInstrument);
  }
  const size_t end = indexEnd(bytes);
  // `end` lies past the mark, so the mark's size is added to stop the loop before the mark is read
  // as an entry.
  for (size_t entry = 0; entry + gtl::EndOfIndexSize < end; entry += gtl::EntrySize) {
    const uint8_t patch = bytes[entry + gtl::EntryPatchOffset];
    const uint8_t bankNumber = bytes[entry + gtl::EntryBankOffset];
    const uint32_t offset = read32(bytes, entry + gtl::EntryTimbreOffset);
    const std::string label = "the timbre of bank " + std::to_string(bankNumber) + " patch " +
                              std::to_string(patch) + " at byte " + std::to_string(offset);
    const uint16_t length = read16(bytes, offset);
    // The length counts its own two bytes, as the timbre's span starts at the length word.
    if (length < gtl::TwoOperatorTimbreSize) {
      return BankReading::refused(label + " is " + std::to_string(length) +
                                  " bytes long, shorter than two operators' 14");
    }
    if (bytes.size() - offset < length) {
      return BankReading::refused(label + " (" + std::to_string(length) +
                                  " bytes) reaches past the file's " +
                                  std::to_string(bytes.size()) + " bytes");
    }
    const std::span<const uint8_t> timbre = bytes.subspan(offset, length);
    // The byte is signed: F4h moves the notes down 12 semitones.
    const auto transpose = static_cast<int8_t>(timbre[gtl::TransposeOffset]);
    if (transpose < -NoteOffsetLimit) {
      return BankReading::refused(label + " moves its notes by " + std::to_string(transpose) +
                                  " semitones");
    }
    BankInstrument instrument = melodicInstrument(
        recordOfImages(operatorAt(timbre, gtl::ModulatorOffset),
                       operatorAt(timbre, gtl::CarrierOffset), timbre[gtl::FeedbackOffset]));
    instrument.first.noteOffset = transpose;
    // Entries of other banks, or with a patch out of range, pass the same checks and are then left
    // out. A repeated patch takes the later timbre.
    if (bankNumber == gtl::MelodicBank && patch < BankMelodicCount) {
      bank->instruments.melodic[patch] = instrument;
    } else if (bankNumber == gtl::DrumBank && patch >= FirstDrumKey && patch <= LastDrumKey) {
      // Here the patch number is the drum's key, so FirstDrumKey goes to element 0; keys the
      // library lacks keep the built-in drum.
      bank->instruments.drums[patch - FirstDrumKey] = instrument;
    }
  }
  return {std::move(bank), {}};
}

}  // namespace adlib::banks
