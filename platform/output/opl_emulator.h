#pragma once
// The OPL2 chip behind the AdLib card, as one of libadplug's emulators: Nuked OPL3 (the default),
// MAME's YM3812, DOSBox's and Ken Silverman's. Each behaves as a YM3812: the OPL3 cores stay in
// their OPL2-compatible state (the OPL3 register bank is never reached, so the OPL3 features stay
// off), and the wave-select enable bit of register 01h works as on the YM3812 for every core: while
// it is clear every operator plays a sine, whatever its E0h register holds, and once it is set the
// held waveforms sound again. Output is mono, 16-bit signed, at the rate the emulator was made for.
//
// Ken Silverman's emulator keeps its state in the library's globals, so only one "ken" emulator may
// exist at a time, and it takes an operator's waveform only at the operator's key-on.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace platform {

namespace opl_register {
inline constexpr uint8_t TestAndWaveSelect = 0x01;
inline constexpr uint8_t WaveSelectEnable = 0x20;  // bit of register 01h
inline constexpr uint8_t WaveformBase = 0xE0;      // E0h + operator offset
inline constexpr uint8_t WaveformLast = 0xF5;
}  // namespace opl_register

class OplEmulator {
 public:
  virtual ~OplEmulator() = default;
  // One register write: index then data, as the card's two ports deliver them.
  virtual void write(uint8_t reg, uint8_t value) = 0;
  // The next samples.size() samples of the chip's output.
  virtual void generate(std::span<int16_t> samples) = 0;
  virtual std::string_view name() const = 0;
  virtual uint32_t rate() const = 0;
};

// The emulators by their host option names, the default first.
inline constexpr std::string_view OplEmulatorNames[] = {"nuked", "mame", "dosbox", "ken"};

// What each emulator's output is scaled by, in dB, so that the same writes give the same level as
// the Nuked core: measured as the mean RMS difference over three corpus songs (docs/levels.md).
inline constexpr double OplEmulatorLevelDecibels[] = {0.0, -0.44, -0.28, -7.19};
inline constexpr std::string_view DefaultOplEmulator = OplEmulatorNames[0];

// Every sample times `level` (at most unity), rounded half away from zero as std::lround rounds.
void scaleSamples(std::span<int16_t> samples, double level);

// A fresh chip, as after power-on, producing `rate` samples per second; nullptr for an unknown name
// or a rate of 0 or beyond what an int holds.
std::unique_ptr<OplEmulator> makeOplEmulator(std::string_view name, uint32_t rate);

}  // namespace platform
