// Converts the 128 melodic instruments of a GENMIDI lump (the OPL2 General MIDI bank in the WAD
// files of Debian's freedoom package) into the driver's instrument records, written as C++
// initialisers for adlib/genmidi_instruments.inc.
//
//   convert_genmidi [WAD [OUTPUT]]
//
// WAD defaults to /usr/share/games/doom/freedoom2.wad, OUTPUT to standard output. Only the first
// voice of each instrument is taken: the driver plays one voice per channel. Fine tuning, fixed
// notes and the base note offset have no place in an instrument record and are left out.

#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "adlib/adlib.h"

namespace {

constexpr std::string_view DefaultWad = "/usr/share/games/doom/freedoom2.wad";
constexpr std::string_view LumpName = "GENMIDI";
constexpr std::string_view LumpSignature = "#OPL_II#";
constexpr size_t GenmidiInstruments = 175;  // 128 melodic, then 47 percussion
constexpr size_t MelodicInstruments = 128;
constexpr size_t InstrumentSize = 36;
constexpr size_t NameSize = 32;
constexpr size_t DirectoryEntrySize = 16;

// One operator of a GENMIDI voice: register images 20h, 60h, 80h, E0h, then KSL (40h bits 6-7, in
// place) and the total level (40h bits 0-5).
struct GenmidiOperator {
  uint8_t characteristic;
  uint8_t attackDecay;
  uint8_t sustainRelease;
  uint8_t waveform;
  uint8_t keyScale;
  uint8_t level;
};

// Offsets within an instrument: flags, fine tuning and fixed note take 4 bytes; the first voice
// follows with its modulator, the C0h image and its carrier.
constexpr size_t ModulatorOffset = 4;
constexpr size_t FeedbackOffset = 10;
constexpr size_t CarrierOffset = 11;

uint32_t read32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

GenmidiOperator operatorAt(const uint8_t* bytes) {
  return {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]};
}

adlib::InstrumentRecord::Operator convert(const GenmidiOperator& op, uint8_t feedbackImage,
                                          bool isModulator) {
  using adlib::Parameter;
  adlib::InstrumentRecord::Operator out{};
  const auto set = [&out](Parameter parameter, int value) {
    out[adlib::InstrumentRecord::index(parameter)] = static_cast<uint8_t>(value);
  };
  set(Parameter::Ksl, op.keyScale >> 6);
  set(Parameter::Multiple, op.characteristic & 0x0F);
  set(Parameter::Attack, op.attackDecay >> 4);
  set(Parameter::SustainLevel, op.sustainRelease >> 4);
  set(Parameter::Sustaining, op.characteristic >> 5 & 1);
  set(Parameter::Decay, op.attackDecay & 0x0F);
  set(Parameter::Release, op.sustainRelease & 0x0F);
  set(Parameter::TotalLevel, op.level & 0x3F);
  set(Parameter::Am, op.characteristic >> 7);
  set(Parameter::Vibrato, op.characteristic >> 6 & 1);
  set(Parameter::Ksr, op.characteristic >> 4 & 1);
  // Feedback and connection belong to the channel; the record keeps them with operator 1.
  if (isModulator) {
    set(Parameter::Feedback, feedbackImage >> 1 & 0x07);
    set(Parameter::Connection, 1 - (feedbackImage & 1));
  }
  return out;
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

  std::ostringstream out;
  out << "// The General MIDI instruments of the GENMIDI lump of Debian's freedoom package\n"
         "// (Copyright (c) 2001-2003 Contributors to the Freedoom project, BSD licence, see\n"
         "// /usr/share/doc/freedoom/copyright), converted by tools/convert_genmidi. Do not "
         "edit.\n";
  const size_t names = LumpSignature.size() + GenmidiInstruments * InstrumentSize;
  for (size_t program = 0; program < MelodicInstruments; ++program) {
    const uint8_t* instrument = &lump[LumpSignature.size() + program * InstrumentSize];
    std::string name(reinterpret_cast<const char*>(&lump[names + program * NameSize]), NameSize);
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    const adlib::InstrumentRecord record{
        convert(operatorAt(instrument + ModulatorOffset), instrument[FeedbackOffset], true),
        convert(operatorAt(instrument + CarrierOffset), 0, false),
        static_cast<uint8_t>(instrument[ModulatorOffset + 3] & 0x03),
        static_cast<uint8_t>(instrument[CarrierOffset + 3] & 0x03)};
    out << "// " << program << " " << name << "\n"
        << "{" << numbers(record.operator1) << ",\n " << numbers(record.operator2) << ",\n "
        << int{record.waveform1} << ", " << int{record.waveform2} << "},\n";
  }

  if (argc > 2) {
    std::ofstream output(argv[2]);
    output << out.str();
    if (!output) {
      std::cerr << "convert_genmidi: cannot write " << argv[2] << "\n";
      return 1;
    }
  } else {
    std::cout << out.str();
  }
  return 0;
}
