#pragma once
// The OPL2 chip behind the AdLib card, as one of libadplug's emulators: Nuked OPL3 (the default),
// MAME's YM3812, DOSBox's and Ken Silverman's. Each behaves as a YM3812: the OPL3 cores stay in
// their OPL2-compatible state (the OPL3 register bank is never reached, so the OPL3 features stay
// off), and the wave-select enable bit of register 01h works as on the YM3812 for every core: while
// it is clear every operator plays a sine, whatever its E0h register holds, and once it is set the
// held waveforms sound again. Output is mono, 16-bit signed, at the rate the emulator was made for.
//
// Ken Silverman's emulator takes an operator's waveform only at the operator's key-on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/output/sample_sink.h"

class Copl;  // libadplug's chip

namespace platform {

namespace opl_register {
inline constexpr uint8_t TestAndWaveSelect = 0x01;
inline constexpr uint8_t WaveSelectEnable = 0x20;  // bit of register 01h
inline constexpr uint8_t CompositeSineAndNoteSelect = 0x08;
inline constexpr uint8_t CompositeSineBit = 0x80;  // bit of register 08h
inline constexpr uint8_t AttackDecayBase = 0x60;   // 60h + operator offset
inline constexpr uint8_t FNumberLowBase = 0xA0;    // A0h + voice
inline constexpr uint8_t KeyBlockBase = 0xB0;      // B0h + voice: key, block, F-number's high bits
inline constexpr uint8_t KeyOnBit = 0x20;          // bit of B0h to B8h
inline constexpr uint8_t RhythmAndDepth = 0xBD;
inline constexpr uint8_t RhythmModeBit = 0x20;  // bits of register BDh
inline constexpr uint8_t RhythmKeyBits = 0x1F;
inline constexpr uint8_t WaveformBase = 0xE0;  // E0h + operator offset
inline constexpr uint8_t WaveformLast = 0xF5;
inline constexpr int VoiceCount = 9;
}  // namespace opl_register

class OplEmulator {
 public:
  virtual ~OplEmulator() = default;
  // One register write: index then data, as the card's two ports deliver them.
  virtual void write(uint8_t reg, uint8_t value) = 0;
  // The next samples.size() samples of the chip's output.
  virtual void generate(std::span<int16_t> samples) = 0;
  // `samples` of silence were made in the chip's place while it stood still (see SoundRenderer).
  virtual void silenceMadeWithout(size_t /*samples*/) {}
  // The largest magnitude any of its samples can have.
  virtual int loudestSample() const { return LoudestMagnitude; }
  virtual std::string_view name() const = 0;
  virtual uint32_t rate() const = 0;
};

// A fresh libadplug chip and how many interleaved channels its update() delivers; of a stereo core
// only the left one is kept, which in the OPL2-compatible state carries the same signal as the
// right.
struct OplChip {
  std::unique_ptr<Copl> chip;
  int channels = 1;
};

// The adapters: each makes its core's chip, producing `rate` samples per second, 16-bit.
OplChip makeNukedChip(int rate);
OplChip makeMameChip(int rate);
OplChip makeDosboxChip(int rate);
OplChip makeKenChip(int rate);

struct OplCore {
  std::string_view name;  // as --opl names it
  // What the core's output is scaled by, in dB, so that the same writes give the same level as
  // the Nuked core: measured as the mean RMS difference over three corpus songs (docs/levels.md).
  double levelDecibels;
  // The core keeps its state in the library's globals, so a second live chip would change the
  // first one's sound: only one emulator of it may exist at a time.
  bool oneAtATime;
  OplChip (*makeChip)(int rate);
};

// The emulators, the default first.
inline constexpr OplCore OplCores[] = {
    {"nuked", 0.0, false, makeNukedChip},
    {"mame", -0.44, false, makeMameChip},
    {"dosbox", -0.28, false, makeDosboxChip},
    {"ken", -7.19, true, makeKenChip},
};
inline constexpr const OplCore& DefaultOplCore = OplCores[0];
inline constexpr std::string_view DefaultOplEmulator = DefaultOplCore.name;

// The cores' names, in the table's order.
inline constexpr auto OplEmulatorNames = [] {
  std::array<std::string_view, std::size(OplCores)> names{};
  for (size_t index = 0; index < names.size(); ++index) names[index] = OplCores[index].name;
  return names;
}();

// The core of that name; nullptr for an unknown one.
constexpr const OplCore* findOplCore(std::string_view name) {
  for (const OplCore& core : OplCores) {
    if (core.name == name) return &core;
  }
  return nullptr;
}

// Every sample times `level` (at most unity), rounded half away from zero as std::lround rounds.
// The level is held as a 32-bit fixed-point multiplier in two 16-bit halves, so that a sample's
// product takes 16-bit multiplies only, as many samples to an instruction as the machine's vectors
// hold (sixteen with AVX2). The multiplier nearest the level is checked against the product of
// every sample, worked out in double precision, once when the scale is made; should it miss one,
// the 65,536 products are kept and looked up instead.
class SampleScale {
 public:
  explicit SampleScale(double level);
  void apply(std::span<int16_t> samples) const;
  // The largest magnitude of a scaled sample.
  int loudest() const;
  // `sample` times the multiplier `high` * 2^16 + `low` over 2^32, rounded half away from zero.
  static int16_t fixedProduct(int16_t sample, uint16_t high, uint16_t low);

 private:
  uint16_t multiplierHigh_ = 0;  // the level times 2^32: its high and low 16 bits
  uint16_t multiplierLow_ = 0;
  std::vector<int16_t> products_;  // of sample s at s + 32,768; empty while the multiplier serves
};

// A fresh chip, as after power-on, producing `rate` samples per second; nullptr for an unknown
// name, a rate of 0 or beyond what an int holds, or a core that allows one emulator at a time while
// one lives.
std::unique_ptr<OplEmulator> makeOplEmulator(std::string_view name, uint32_t rate);

}  // namespace platform
