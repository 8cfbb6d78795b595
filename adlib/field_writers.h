#pragma once
// The per-operator field writers and the chip-wide switches: which register, shift and field each
// one writes. The Driver entries of this unit (field_writers.cpp): AdlibSetAm to AdlibSetWaveform,
// AdlibSetFeedback, AdlibSetConnection, AdlibSetCsm, AdlibSetNoteSelect, AdlibSetAmDepth,
// AdlibSetVibratoDepth, AdlibSetWaveSelect.

#include <cstdint>

#include "adlib/register_access.h"

namespace adlib {

struct OperatorFieldWriter {
  uint8_t registerBase;
  uint8_t shift;  // each byte is shifted left by this, within 8 bits
  uint8_t field;
  bool bit7LeavesOperator;  // a byte with bit 7 set leaves its operator unchanged
};

namespace field_writer {
inline constexpr OperatorFieldWriter Am{opl_register::Characteristic, 7, field::Am, true};
inline constexpr OperatorFieldWriter Vibrato{opl_register::Characteristic, 6, field::Vibrato, true};
inline constexpr OperatorFieldWriter Sustaining{opl_register::Characteristic, 5, field::Sustaining,
                                                true};
inline constexpr OperatorFieldWriter Ksr{opl_register::Characteristic, 4, field::Ksr, true};
inline constexpr OperatorFieldWriter Multiple{opl_register::Characteristic, 0, field::Multiple,
                                              true};
inline constexpr OperatorFieldWriter Ksl{opl_register::Levels, 6, field::Ksl, true};
inline constexpr OperatorFieldWriter TotalLevel{opl_register::Levels, 0, field::TotalLevel, true};
inline constexpr OperatorFieldWriter Attack{opl_register::AttackDecay, 4, field::Attack, true};
inline constexpr OperatorFieldWriter Decay{opl_register::AttackDecay, 0, field::Decay, true};
inline constexpr OperatorFieldWriter SustainLevel{opl_register::SustainRelease, 4,
                                                  field::SustainLevel, true};
inline constexpr OperatorFieldWriter Release{opl_register::SustainRelease, 0, field::Release, true};
// Only bits 0-1 count, so a waveform byte never means "unchanged".
inline constexpr OperatorFieldWriter Waveform{opl_register::Waveform, 0, field::Waveform, false};
}  // namespace field_writer

// The channel-register writers reach voices 0 to 8 only, whatever the mode.
inline constexpr uint16_t LastChannelVoice = 8;

namespace chip_switch {
inline constexpr uint8_t CsmBit = 0x80;           // 08h
inline constexpr uint8_t NoteSelectBit = 0x40;    // 08h
inline constexpr uint8_t AmDepthBit = 0x80;       // BDh
inline constexpr uint8_t VibratoDepthBit = 0x40;  // BDh
inline constexpr uint8_t WaveSelectBit = 0x20;    // 01h
}  // namespace chip_switch

}  // namespace adlib
