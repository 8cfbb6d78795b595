#pragma once
// Bank files for tests: OP2, IBK, BNK, WOPL, TMB and Global Timbre Library files written from their
// published layouts (field by field, not by the program's readers), and the GENMIDI lump of
// Debian's freedoom package, which is an OP2 file.

#include <algorithm>
#include <array>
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

// A record with every field off its neighbours' values, so a field read from the wrong bits shows,
// and another; operator 2's feedback and connection are 0, as a register image cannot carry them.
inline constexpr adlib::InstrumentRecord TellingRecord = {
    {2, 5, 6, 11, 3, 1, 9, 4, 37, 1, 0, 1, 0}, {1, 12, 0, 7, 13, 0, 2, 14, 5, 0, 1, 0, 0}, 3, 2};
inline constexpr adlib::InstrumentRecord OtherRecord = {
    {0, 1, 3, 15, 5, 0, 1, 3, 15, 0, 0, 0, 1}, {0, 1, 0, 15, 7, 0, 2, 4, 0, 0, 0, 1, 0}, 0, 1};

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

// An operator's register images 20h, 40h, 60h, 80h.
inline std::array<uint8_t, 4> operatorImages(const adlib::InstrumentRecord::Operator& op) {
  using adlib::Parameter;
  const auto field = [&op](Parameter p) { return op[adlib::InstrumentRecord::index(p)]; };
  return {static_cast<uint8_t>(field(Parameter::Am) << 7 | field(Parameter::Vibrato) << 6 |
                               field(Parameter::Sustaining) << 5 | field(Parameter::Ksr) << 4 |
                               field(Parameter::Multiple)),
          static_cast<uint8_t>(field(Parameter::Ksl) << 6 | field(Parameter::TotalLevel)),
          static_cast<uint8_t>(field(Parameter::Attack) << 4 | field(Parameter::Decay)),
          static_cast<uint8_t>(field(Parameter::SustainLevel) << 4 | field(Parameter::Release))};
}

// The C0h image of a record: feedback, and connection as the chip's bit (1 = additive).
inline uint8_t feedbackImage(const adlib::InstrumentRecord& r) {
  using adlib::Parameter;
  return static_cast<uint8_t>(r.op1(Parameter::Feedback) << 1 | (1 - r.op1(Parameter::Connection)));
}

// An operator's five images 20h, 40h, 60h, 80h, E0h.
inline void appendOperatorImages(std::vector<uint8_t>& out,
                                 const adlib::InstrumentRecord::Operator& op, uint8_t waveform) {
  const std::array<uint8_t, 4> images = operatorImages(op);
  out.insert(out.end(), images.begin(), images.end());
  out.push_back(waveform);
}

// A CMF or SBI instrument's first 11 bytes, the register images of `r`: 20h, 40h, 60h, 80h, E0h of
// each operator (modulator first), then C0h; five bytes of zeros after them.
inline std::array<uint8_t, 16> sbiInstrument(const adlib::InstrumentRecord& r) {
  const auto mod = operatorImages(r.operator1);
  const auto car = operatorImages(r.operator2);
  return {mod[0],      car[0],      mod[1],           car[1], mod[2], car[2], mod[3], car[3],
          r.waveform1, r.waveform2, feedbackImage(r), 0,      0,      0,      0,      0};
}

struct NamedRecord {
  adlib::InstrumentRecord record{};
  std::string name;
};

// An IBK file: "IBK" 1Ah, 128 SBI instruments (those not in `instruments` all zero), 128 names of
// 9 bytes.
inline std::vector<uint8_t> ibkFile(const std::map<size_t, NamedRecord>& instruments) {
  std::vector<uint8_t> out{'I', 'B', 'K', 0x1A};
  for (size_t program = 0; program < 128; ++program) {
    const auto found = instruments.find(program);
    const std::array<uint8_t, 16> sbi = sbiInstrument(
        found != instruments.end() ? found->second.record : adlib::InstrumentRecord{});
    out.insert(out.end(), sbi.begin(), sbi.end());
  }
  for (size_t program = 0; program < 128; ++program) {
    const auto found = instruments.find(program);
    std::string name = found != instruments.end() ? found->second.name.substr(0, 8) : "";
    name.resize(9, '\0');
    out.insert(out.end(), name.begin(), name.end());
  }
  return out;
}

// A BNK file of `instruments` in data order, with the name list sorted by name as the composer
// keeps it: the header, the names right after it, then the data.
inline std::vector<uint8_t> bnkFile(const std::vector<NamedRecord>& instruments) {
  const auto put16 = [](std::vector<uint8_t>& out, size_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
  };
  const auto put32 = [&put16](std::vector<uint8_t>& out, size_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
  };
  const size_t count = instruments.size();
  std::vector<uint8_t> out{1, 0, 'A', 'D', 'L', 'I', 'B', '-'};
  put16(out, count);
  put16(out, count);
  put32(out, 28);
  put32(out, 28 + 12 * count);
  out.resize(28, 0);
  std::vector<size_t> byName(count);
  for (size_t i = 0; i < count; ++i) byName[i] = i;
  std::sort(byName.begin(), byName.end(),
            [&](size_t a, size_t b) { return instruments[a].name < instruments[b].name; });
  for (const size_t index : byName) {
    put16(out, index);
    out.push_back(1);
    std::string name = instruments[index].name.substr(0, 8);
    name.resize(9, '\0');
    out.insert(out.end(), name.begin(), name.end());
  }
  for (const NamedRecord& instrument : instruments) {
    out.push_back(0);
    out.push_back(0);
    const adlib::InstrumentRecord& r = instrument.record;
    out.insert(out.end(), r.operator1.begin(), r.operator1.end());
    out.insert(out.end(), r.operator2.begin(), r.operator2.end());
    out.push_back(r.waveform1);
    out.push_back(r.waveform2);
  }
  return out;
}

inline void appendBigEndian16(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

inline void appendLittleEndian(std::vector<uint8_t>& out, uint32_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i) & 0xFF));
}

struct WoplInstrumentFields {
  adlib::InstrumentRecord first{};   // the first voice's operators and C0h image
  adlib::InstrumentRecord second{};  // the second voice's, or a four-operator one's other pair
  int16_t keyOffset = 0;             // the first voice's
  uint8_t drumKey = 0;
  uint8_t flags = 0;  // bit 0 four operators, bit 1 two voices, bit 2 blank
  std::string name;   // at most 32 bytes are written
};

// A bank of 128 WOPL instruments by index; those not in it all zero.
using WoplBankFields = std::map<size_t, WoplInstrumentFields>;

// A WOPL file of `version` (1 to 3 lay out differently): the header, the banks' names and numbers
// from version 2, then the melodic banks' instruments and the percussion banks'. Every field the
// reader should pass over holds a value of its own, so reading it in place of another shows.
inline std::vector<uint8_t> woplFile(uint16_t version, const std::vector<WoplBankFields>& melodic,
                                     const std::vector<WoplBankFields>& percussion) {
  std::vector<uint8_t> out{'W', 'O', 'P', 'L', '3', '-', 'B', 'A', 'N', 'K', 0};
  appendLittleEndian(out, version, 2);
  appendBigEndian16(out, static_cast<int>(melodic.size()));
  appendBigEndian16(out, static_cast<int>(percussion.size()));
  out.push_back(0x03);  // deep tremolo and vibrato
  out.push_back(0x02);  // a volume model
  std::vector<const WoplBankFields*> banks;
  for (const WoplBankFields& bank : melodic) banks.push_back(&bank);
  for (const WoplBankFields& bank : percussion) banks.push_back(&bank);
  if (version >= 2) {
    for (size_t b = 0; b < banks.size(); ++b) {
      std::string name = "bank " + std::to_string(b);
      name.resize(32, '\0');
      out.insert(out.end(), name.begin(), name.end());
      out.push_back(static_cast<uint8_t>(b));  // LSB
      out.push_back(0x7F);                     // MSB
    }
  }
  for (const WoplBankFields* bank : banks) {
    for (size_t index = 0; index < 128; ++index) {
      const auto found = bank->find(index);
      const WoplInstrumentFields instrument =
          found != bank->end() ? found->second : WoplInstrumentFields{};
      std::string name = instrument.name.substr(0, 32);
      name.resize(32, '\0');
      out.insert(out.end(), name.begin(), name.end());
      appendBigEndian16(out, instrument.keyOffset);
      appendBigEndian16(out, 24);  // the second voice's key offset
      out.push_back(0xFD);         // a velocity offset
      out.push_back(0x05);         // the second voice's detune
      out.push_back(instrument.drumKey);
      out.push_back(instrument.flags);
      out.push_back(feedbackImage(instrument.first));
      out.push_back(feedbackImage(instrument.second));
      // Carrier before modulator, for each voice.
      appendOperatorImages(out, instrument.first.operator2, instrument.first.waveform2);
      appendOperatorImages(out, instrument.first.operator1, instrument.first.waveform1);
      appendOperatorImages(out, instrument.second.operator2, instrument.second.waveform2);
      appendOperatorImages(out, instrument.second.operator1, instrument.second.waveform1);
      if (version >= 3) {
        appendBigEndian16(out, 1200);  // the delay while the key is on, in milliseconds
        appendBigEndian16(out, 300);   // and after it is off
      }
    }
  }
  return out;
}

struct TmbInstrumentFields {
  adlib::InstrumentRecord record{};
  int8_t transpose = 0;  // a drum's key
  int8_t velocity = 0;
};

// A TMB file: 256 instruments of 13 bytes (128 melodic, then 128 drums by key), those not in
// `instruments` all zero.
inline std::vector<uint8_t> tmbFile(const std::map<size_t, TmbInstrumentFields>& instruments) {
  std::vector<uint8_t> out;
  for (size_t index = 0; index < 256; ++index) {
    const auto found = instruments.find(index);
    const TmbInstrumentFields instrument =
        found != instruments.end() ? found->second : TmbInstrumentFields{};
    const std::array<uint8_t, 16> sbi = sbiInstrument(instrument.record);
    out.insert(out.end(), sbi.begin(), sbi.begin() + 11);
    out.push_back(static_cast<uint8_t>(instrument.transpose));
    out.push_back(static_cast<uint8_t>(instrument.velocity));
  }
  return out;
}

struct GtlTimbreFields {
  uint8_t patch = 0;
  uint8_t bank = 0;
  adlib::InstrumentRecord record{};
  int8_t transpose = 0;
  bool fourOperators = false;
  adlib::InstrumentRecord secondPair{};  // a four-operator timbre's operators 3 and 4
};

// A Global Timbre Library: the index of `timbres` in their order, its end mark, then the timbres
// one after another in the same order.
inline std::vector<uint8_t> gtlFile(const std::vector<GtlTimbreFields>& timbres) {
  std::vector<uint8_t> out;
  size_t offset = timbres.size() * 6 + 2;
  for (const GtlTimbreFields& timbre : timbres) {
    out.push_back(timbre.patch);
    out.push_back(timbre.bank);
    appendLittleEndian(out, static_cast<uint32_t>(offset), 4);
    offset += timbre.fourOperators ? 25 : 14;
  }
  out.push_back(0xFF);
  out.push_back(0xFF);
  for (const GtlTimbreFields& timbre : timbres) {
    const adlib::InstrumentRecord& r = timbre.record;
    appendLittleEndian(out, timbre.fourOperators ? 25 : 14, 2);
    out.push_back(static_cast<uint8_t>(timbre.transpose));
    appendOperatorImages(out, r.operator1, r.waveform1);
    // Bit 7 is the second pair's connection in a four-operator timbre.
    out.push_back(static_cast<uint8_t>(feedbackImage(r) | (timbre.fourOperators ? 0x80 : 0)));
    appendOperatorImages(out, r.operator2, r.waveform2);
    if (timbre.fourOperators) {
      const adlib::InstrumentRecord& pair = timbre.secondPair;
      appendOperatorImages(out, pair.operator1, pair.waveform1);
      out.push_back(0);
      appendOperatorImages(out, pair.operator2, pair.waveform2);
    }
  }
  return out;
}

}  // namespace test_support
