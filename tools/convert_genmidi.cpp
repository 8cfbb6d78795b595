// Converts a GENMIDI lump (the OPL2 General MIDI bank in the WAD files of Debian's freedoom
// package) into the driver's instrument records, written as C++ initialisers.
//
//   convert_genmidi [WAD [OUTPUT [BANK]]]
//
// WAD defaults to /usr/share/games/doom/freedoom2.wad, OUTPUT to standard output.
//
// OUTPUT (adlib/genmidi_instruments.inc) holds the patch tables' records: the first voice of each
// of the 128 melodic instruments, as the devices that give each channel one voice play it. Fine
// tuning, fixed notes and the base note offset have no place in an instrument record and are left
// out.
//
// BANK (adlib/genmidi_bank.inc), when given, holds the whole bank for the devices that share the
// voices among all channels: an InstrumentBank initialiser (adlib/genmidi_bank.h) with all 175
// instruments, their flags, fine tuning, fixed notes, both voices with their note offsets, and
// their names.

#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "adlib/adlib.h"
#include "adlib/banks/op2_reader.h"
#include "adlib/genmidi_bank.h"

namespace {

constexpr std::string_view DefaultWad = "/usr/share/games/doom/freedoom2.wad";
constexpr std::string_view LumpName = "GENMIDI";
constexpr std::string_view LumpSignature = adlib::banks::op2::Signature;
constexpr size_t MelodicInstruments = adlib::BankMelodicCount;
constexpr size_t GenmidiInstruments = adlib::banks::BankInstrumentCount;  // melodic, drums
constexpr size_t InstrumentSize = adlib::banks::op2::InstrumentSize;
constexpr size_t NameSize = adlib::banks::NameCapacity;
constexpr size_t DirectoryEntrySize = 16;
using adlib::banks::op2::FineTuneOffset;
using adlib::banks::op2::FirstVoiceOffset;
using adlib::banks::op2::FixedNoteOffset;
using adlib::banks::op2::FixedPitchFlag;
using adlib::banks::op2::FlagsOffset;
using adlib::banks::op2::NoteOffsetOffset;
using adlib::banks::op2::TwoVoicesFlag;
using adlib::banks::op2::VoiceSize;

uint32_t read32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

uint16_t read16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// The record of a voice, as the program's OP2 reader makes it.
adlib::InstrumentRecord voiceRecord(const uint8_t* voice) {
  return adlib::banks::op2VoiceRecord(std::span<const uint8_t, VoiceSize>(voice, VoiceSize));
}

std::string numbers(const adlib::InstrumentRecord::Operator& op) {
  std::string text = "{";
  for (size_t i = 0; i < op.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(op[i]);
  }
  return text + "}";
}

bool findLump(const std::vector<uint8_t>& wad, std::vector<uint8_t>& lump) {
  if (wad.size() < 12) return false;
  const std::string_view kind(reinterpret_cast<const char*>(wad.data()), 4);
  if (kind != "IWAD" && kind != "PWAD") return false;
  const uint32_t count = read32(wad, 4);
  const uint32_t directory = read32(wad, 8);
  for (uint32_t entry = 0; entry < count; ++entry) {
    const size_t at = directory + size_t{entry} * DirectoryEntrySize;
    if (at + DirectoryEntrySize > wad.size()) return false;
    std::string name(reinterpret_cast<const char*>(&wad[at + 8]), 8);
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    if (name != LumpName) continue;
    const uint32_t position = read32(wad, at);
    const uint32_t size = read32(wad, at + 4);
    if (size_t{position} + size > wad.size()) return false;
    lump.assign(wad.begin() + position, wad.begin() + position + size);
    return true;
  }
  return false;
}

// The name of instrument `index`, up to its first NUL.
std::string nameOf(const std::vector<uint8_t>& lump, size_t index) {
  const size_t names = LumpSignature.size() + GenmidiInstruments * InstrumentSize;
  std::string name(reinterpret_cast<const char*>(&lump[names + index * NameSize]), NameSize);
  name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
  return name;
}

const uint8_t* instrumentAt(const std::vector<uint8_t>& lump, size_t index) {
  return &lump[LumpSignature.size() + index * InstrumentSize];
}

std::string recordText(const adlib::InstrumentRecord& record, std::string_view indent) {
  return "{" + numbers(record.operator1) + ",\n" + std::string(indent) + " " +
         numbers(record.operator2) + ",\n" + std::string(indent) + " " +
         std::to_string(record.waveform1) + ", " + std::to_string(record.waveform2) + "}";
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

constexpr std::string_view Notice =
    "// (Copyright (c) 2001-2003 Contributors to the Freedoom project, BSD licence, see\n"
    "// /usr/share/doc/freedoom/copyright), converted by tools/convert_genmidi. Do not edit.\n";

std::string melodicText(const std::vector<uint8_t>& lump) {
  std::string out =
      "// The General MIDI instruments of the GENMIDI lump of Debian's freedoom package\n";
  out += Notice;
  for (size_t program = 0; program < MelodicInstruments; ++program) {
    out += "// " + std::to_string(program) + " " + nameOf(lump, program) + "\n" +
           recordText(voiceRecord(instrumentAt(lump, program) + FirstVoiceOffset), "") + ",\n";
  }
  return out;
}

std::string bankInstrumentText(const std::vector<uint8_t>& lump, size_t index) {
  const uint8_t* instrument = instrumentAt(lump, index);
  const uint16_t flags = read16(instrument + FlagsOffset);
  const auto voiceText = [](const uint8_t* voice) {
    const auto noteOffset = static_cast<int16_t>(read16(voice + NoteOffsetOffset));
    return "{" + recordText(voiceRecord(voice), "  ") + ",\n  " + std::to_string(noteOffset) + "}";
  };
  const std::string_view yesNo[] = {"false", "true"};
  std::string out = "// ";
  out += index < MelodicInstruments
             ? std::to_string(index)
             : "key " + std::to_string(adlib::FirstDrumKey + index - MelodicInstruments);
  out += " " + nameOf(lump, index) + "\n";
  out += "{" + std::string(yesNo[(flags & FixedPitchFlag) != 0]) + ", " +
         std::string(yesNo[(flags & TwoVoicesFlag) != 0]) + ", " +
         std::to_string(instrument[FixedNoteOffset]) + ", " +
         std::to_string(instrument[FineTuneOffset]) + ",\n " +
         voiceText(instrument + FirstVoiceOffset) + ",\n " +
         voiceText(instrument + FirstVoiceOffset + VoiceSize) + ",\n " +
         quoted(nameOf(lump, index)) + "},\n";
  return out;
}

// An InstrumentBank initialiser: the melodic instruments, then the drums.
std::string bankText(const std::vector<uint8_t>& lump) {
  std::string out =
      "// The whole GENMIDI bank of Debian's freedoom package: melodic instruments, then drums\n";
  out += Notice;
  out += "{{{\n";
  for (size_t index = 0; index < MelodicInstruments; ++index)
    out += bankInstrumentText(lump, index);
  out += "}},\n {{\n";
  for (size_t index = MelodicInstruments; index < GenmidiInstruments; ++index) {
    out += bankInstrumentText(lump, index);
  }
  return out + "}}}\n";
}

bool writeFile(const char* path, const std::string& text) {
  std::ofstream output(path);
  output << text;
  if (!output) {
    std::cerr << "convert_genmidi: cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string wadPath = argc > 1 ? argv[1] : std::string(DefaultWad);
  std::ifstream file(wadPath, std::ios::binary);
  if (!file) {
    std::cerr << "convert_genmidi: cannot read " << wadPath << "\n";
    return 1;
  }
  const std::vector<uint8_t> wad((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
  std::vector<uint8_t> lump;
  const size_t needed =
      LumpSignature.size() + GenmidiInstruments * InstrumentSize + GenmidiInstruments * NameSize;
  if (!findLump(wad, lump) || lump.size() < needed ||
      std::string_view(reinterpret_cast<const char*>(lump.data()), LumpSignature.size()) !=
          LumpSignature) {
    std::cerr << "convert_genmidi: no GENMIDI bank in " << wadPath << "\n";
    return 1;
  }

  if (argc <= 2) {
    std::cout << melodicText(lump);
    return 0;
  }
  if (!writeFile(argv[2], melodicText(lump))) return 1;
  if (argc > 3 && !writeFile(argv[3], bankText(lump))) return 1;
  return 0;
}
