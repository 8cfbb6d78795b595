#pragma once
// Most bank formats keep an instrument as the register images the chip is given: per operator the
// 20h (AM, vibrato, sustaining, KSR, multiple), 40h (KSL, total level), 60h (attack, decay), 80h
// (sustain level, release) and E0h (waveform) bytes, and the channel's C0h byte (feedback,
// connection). The CMF decoding turns them into a record, so every format reads them alike.

#include <array>
#include <cstdint>

#include "adlib/instruments.h"

namespace adlib::banks {

struct OperatorImages {
  uint8_t characteristic;  // 20h
  uint8_t levels;          // 40h
  uint8_t attackDecay;     // 60h
  uint8_t sustainRelease;  // 80h
  uint8_t waveform;        // E0h; the OPL2 takes its two low bits
};

// The record of a modulator, a carrier and the C0h image; operator 2's feedback and connection are
// 0, as no register image carries them.
constexpr InstrumentRecord recordOfImages(const OperatorImages& modulator,
                                          const OperatorImages& carrier, uint8_t feedback) {
  const std::array<uint8_t, CmfInstrumentSize> cmf = {modulator.characteristic,
                                                      carrier.characteristic,
                                                      modulator.levels,
                                                      carrier.levels,
                                                      modulator.attackDecay,
                                                      carrier.attackDecay,
                                                      modulator.sustainRelease,
                                                      carrier.sustainRelease,
                                                      modulator.waveform,
                                                      carrier.waveform,
                                                      feedback};
  InstrumentRecord record{};
  decodeCmfInstrument(cmf, record);
  return record;
}

}  // namespace adlib::banks
