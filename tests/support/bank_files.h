#pragma once
// Bank files for tests: an OP2 file written from its published layout (field by field, not by the
// program's reader), and the GENMIDI lump of Debian's freedoom package, which is an OP2 file.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "adlib/adlib.h"

namespace test_support {

inline constexpr std::string_view FreedoomWad = "/usr/share/games/doom/freedoom2.wad";

struct Op2VoiceFields {
  adlib::InstrumentRecord record{};
  int16_t noteOffset = 0;
};

struct Op2InstrumentFields {
  uint16_t flags = 0;  // bit 0 fixed pitch, bit 2 two voices
  uint8_t fineTune = 128;
  uint8_t fixedNote = 0;
  Op2VoiceFields first;
  Op2VoiceFields second;
  std::string name;  // at most 32 bytes are written
};

namespace op2_layout {
inline constexpr size_t Instruments = 175;
inline constexpr size_t InstrumentSize = 36;
inline constexpr size_t NameSize = 32;
inline constexpr size_t Size = 8 + Instruments * (InstrumentSize + NameSize);
}  // namespace op2_layout

// One operator's six bytes: 20h, 60h, 80h, E0h images, the KSL bits as in 40h, the level.
inline void appendOp2Operator(std::vector<uint8_t>& out,
                              const adlib::InstrumentRecord::Operator& op, uint8_t waveform) {
  using adlib::Parameter;
  const auto field = [&op](Parameter p) { return op[adlib::InstrumentRecord::index(p)]; };
  out.push_back(static_cast<uint8_t>(field(Parameter::Am) << 7 | field(Parameter::Vibrato) << 6 |
                                     field(Parameter::Sustaining) << 5 |
                                     field(Parameter::Ksr) << 4 | field(Parameter::Multiple)));
  out.push_back(static_cast<uint8_t>(field(Parameter::Attack) << 4 | field(Parameter::Decay)));
  out.push_back(
      static_cast<uint8_t>(field(Parameter::SustainLevel) << 4 | field(Parameter::Release)));
  out.push_back(waveform);
  out.push_back(static_cast<uint8_t>(field(Parameter::Ksl) << 6));
  out.push_back(field(Parameter::TotalLevel));
}

inline void appendOp2Voice(std::vector<uint8_t>& out, const Op2VoiceFields& voice) {
  using adlib::Parameter;
  const adlib::InstrumentRecord& r = voice.record;
  appendOp2Operator(out, r.operator1, r.waveform1);
  out.push_back(
      static_cast<uint8_t>(r.op1(Parameter::Feedback) << 1 | (1 - r.op1(Parameter::Connection))));
  appendOp2Operator(out, r.operator2, r.waveform2);
  out.push_back(0);
  out.push_back(static_cast<uint8_t>(voice.noteOffset & 0xFF));
  out.push_back(static_cast<uint8_t>(voice.noteOffset >> 8 & 0xFF));
}

// An OP2 file: "#OPL_II#", 175 instruments (those not in `instruments` all zero, connection 1),
// then the names.
inline std::vector<uint8_t> op2File(const std::map<size_t, Op2InstrumentFields>& instruments) {
  std::vector<uint8_t> out{'#', 'O', 'P', 'L', '_', 'I', 'I', '#'};
  Op2InstrumentFields silent;
  silent.first.record.operator1[adlib::InstrumentRecord::index(adlib::Parameter::Connection)] = 1;
  silent.second = silent.first;
  const auto of = [&](size_t index) -> const Op2InstrumentFields& {
    const auto found = instruments.find(index);
    return found != instruments.end() ? found->second : silent;
  };
  for (size_t index = 0; index < op2_layout::Instruments; ++index) {
    const Op2InstrumentFields& instrument = of(index);
    out.push_back(static_cast<uint8_t>(instrument.flags & 0xFF));
    out.push_back(static_cast<uint8_t>(instrument.flags >> 8));
    out.push_back(instrument.fineTune);
    out.push_back(instrument.fixedNote);
    appendOp2Voice(out, instrument.first);
    appendOp2Voice(out, instrument.second);
  }
  for (size_t index = 0; index < op2_layout::Instruments; ++index) {
    std::string name = of(index).name.substr(0, op2_layout::NameSize);
    name.resize(op2_layout::NameSize, '\0');
    out.insert(out.end(), name.begin(), name.end());
  }
  return out;
}

// The lump `name` of a WAD file; empty when the file or the lump is missing.
inline std::vector<uint8_t> wadLump(std::string_view wadPath, std::string_view name) {
  std::ifstream file{std::string(wadPath), std::ios::binary};
  const std::vector<uint8_t> wad((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
  const auto read32 = [&wad](size_t at) {
    return uint32_t{wad[at]} | uint32_t{wad[at + 1]} << 8 | uint32_t{wad[at + 2]} << 16 |
           uint32_t{wad[at + 3]} << 24;
  };
  if (wad.size() < 12) return {};
  const uint32_t count = read32(4);
  const uint32_t directory = read32(8);
  for (uint32_t entry = 0; entry < count; ++entry) {
    const size_t at = directory + size_t{entry} * 16;
    if (at + 16 > wad.size()) return {};
    std::string lumpName(reinterpret_cast<const char*>(&wad[at + 8]), 8);
    lumpName.resize(std::min(lumpName.find('\0'), lumpName.size()));
    if (lumpName != name) continue;
    const uint32_t position = read32(at);
    const uint32_t size = read32(at + 4);
    if (size_t{position} + size > wad.size()) return {};
    return {wad.begin() + position, wad.begin() + position + size};
  }
  return {};
}

}  // namespace test_support
