#include "adlib/genmidi_bank.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/adlib/adlib_fixture.h"

namespace adlib::test {
namespace {

// An instrument as the GENMIDI lump of freedoom 0.12.1 stores it: its 36 bytes in hexadecimal and
// its name. `program` is a melodic program, or -1 with the drum's key.
struct LumpCase {
  int program;
  int drumKey;
  std::string_view bytes;
  std::string_view name;
};

// clang-format off
const LumpCase LumpCases[] = {
    {0, 0, "000080001090f600001c0a10a1f500800000000000000000003f0000000000003f000000",
     "Acoustic Grand Piano"},
    // Two voices that differ in the carrier's attack.
    {4, 0, "040080001090f60040170810a1f50080000000001091f6004017081091f5008000000000",
     "Electric Piano 1"},
    // An octave down, operator 1 on waveform 2.
    {5, 0, "0000800011e1630200001710927200000000f4ff00000000003f0000000000003f000000",
     "Electric Piano 2"},
    {127, 0, "0000800000fa6f00000b3000f68f00000000f4ff00000000003f0000000000003f000000",
     "Gunshot"},
    {-1, 35, "0100801500c9190000010000f79701000000000000000000003f0000000000003f000000",
     "Acoustic Bass Drum"},
    {-1, 37, "0100803004a1210000090c02fafa00000000000000000000003f0000000000003f000000",
     "Side Stick"},
    // A drum slot the bank leaves silent: not fixed, both voices at the lowest level.
    {-1, 67, "0000800000000000003f0000000000003f00000000000000003f0000000000003f000000",
     "Null Instrument"},
    {-1, 81, "010080043c73b100000a1a31c4f300400000000000000000003f0000000000003f000000",
     "Open Triangle"},
};
// clang-format on

std::vector<uint8_t> fromHex(std::string_view hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// The registers of voice 0 that a 16-byte GENMIDI voice sets: 20h, 60h, 80h and E0h of each
// operator come as they are (the waveform within the chip's 2 bits), 40h joins the KSL byte's
// bits 6-7 with the level byte's bits 0-5, C0h takes the feedback and connection bits.
struct VoiceRegisters {
  int reg;
  int value;
};

std::vector<VoiceRegisters> registersOf(const uint8_t* voice) {
  std::vector<VoiceRegisters> expected;
  for (const auto& [offset, operatorRegister] : {std::pair{0, 0x00}, std::pair{7, 0x03}}) {
    const uint8_t* op = voice + offset;
    expected.push_back({0x20 + operatorRegister, op[0]});
    expected.push_back({0x60 + operatorRegister, op[1]});
    expected.push_back({0x80 + operatorRegister, op[2]});
    expected.push_back({0xE0 + operatorRegister, op[3] & 0x03});
    expected.push_back({0x40 + operatorRegister, (op[4] & 0xC0) | (op[5] & 0x3F)});
  }
  expected.push_back({0xC0, voice[6] & 0x0F});
  return expected;
}

class GenmidiBankTable : public AdlibTest {
 protected:
  void SetUp() override { openMelodic(); }

  // Loads `voice` into voice 0 and checks the chip's registers against the lump's voice.
  void expectVoiceSets(const BankVoice& voice, const uint8_t* lumpVoice) {
    ASSERT_EQ(driver.AdlibSetInstrument(0, voice.record), 0);
    const std::array<uint8_t, RegisterCount> chip = registers();
    for (const VoiceRegisters& expected : registersOf(lumpVoice)) {
      EXPECT_EQ(chip[expected.reg], expected.value) << std::hex << "register " << expected.reg;
    }
    EXPECT_EQ(voice.noteOffset, static_cast<int16_t>(lumpVoice[14] | lumpVoice[15] << 8));
  }
};

TEST_F(GenmidiBankTable, EntriesMatchTheLump) {
  for (const LumpCase& c : LumpCases) {
    SCOPED_TRACE(std::string(c.name));
    const std::vector<uint8_t> lump = fromHex(c.bytes);
    ASSERT_EQ(lump.size(), 36u);
    const BankInstrument& instrument =
        c.program >= 0 ? GenmidiBank.melodic.at(static_cast<size_t>(c.program))
                       : GenmidiBank.drums.at(static_cast<size_t>(c.drumKey - FirstDrumKey));
    const int flags = lump[0] | lump[1] << 8;
    EXPECT_EQ(instrument.fixedPitch, (flags & 0x01) != 0);
    EXPECT_EQ(instrument.twoVoices, (flags & 0x04) != 0);
    EXPECT_EQ(instrument.fineTune, lump[2]);
    EXPECT_EQ(instrument.fixedNote, lump[3]);
    EXPECT_EQ(instrument.name, c.name);
    {
      SCOPED_TRACE("first voice");
      expectVoiceSets(instrument.first, &lump[4]);
    }
    {
      SCOPED_TRACE("second voice");
      expectVoiceSets(instrument.second, &lump[20]);
    }
  }
}

}  // namespace
}  // namespace adlib::test
