#pragma once
// OPL2 register access: the register map, the field masks through which a write changes only the
// bits of one parameter, and the operators of each voice. The Driver entries of this unit
// (register_access.cpp): WriteRegister, WriteOperatorField, AdlibSetPort, AdlibSetDelay,
// AdlibRegisterImage.

#include <array>
#include <cstdint>

namespace adlib {

namespace opl_register {
inline constexpr uint8_t TestAndWaveSelect = 0x01;
inline constexpr uint8_t Timer1Count = 0x02;
inline constexpr uint8_t TimerControl = 0x04;
inline constexpr uint8_t CsmAndNoteSelect = 0x08;
// Per operator, plus the operator's offset.
inline constexpr uint8_t Characteristic = 0x20;  // AM, vibrato, sustaining, KSR, multiple
inline constexpr uint8_t Levels = 0x40;          // KSL, total level
inline constexpr uint8_t AttackDecay = 0x60;
inline constexpr uint8_t SustainRelease = 0x80;
inline constexpr uint8_t Waveform = 0xE0;
// Per channel, plus the channel number 0 to 8.
inline constexpr uint8_t FNumberLow = 0xA0;
inline constexpr uint8_t KeyBlockFNumberHigh = 0xB0;
inline constexpr uint8_t FeedbackConnection = 0xC0;
inline constexpr uint8_t RhythmAndDepth = 0xBD;

inline constexpr uint8_t First = 0x01;
inline constexpr uint8_t Last = 0xF5;
}  // namespace opl_register

// Field numbers: each names the bits of one register that a write takes from the new value.
namespace field {
inline constexpr uint8_t Plain = 0;
inline constexpr uint8_t WaveSelectEnable = 1;
inline constexpr uint8_t TestBits = 2;
inline constexpr uint8_t Csm = 3;
inline constexpr uint8_t NoteSelect = 4;
inline constexpr uint8_t Am = 5;
inline constexpr uint8_t Vibrato = 6;
inline constexpr uint8_t Sustaining = 7;
inline constexpr uint8_t Ksr = 8;
inline constexpr uint8_t Multiple = 9;
inline constexpr uint8_t Ksl = 10;
inline constexpr uint8_t TotalLevel = 11;
inline constexpr uint8_t Attack = 12;
inline constexpr uint8_t Decay = 13;
inline constexpr uint8_t SustainLevel = 14;
inline constexpr uint8_t Release = 15;
inline constexpr uint8_t FNumberLow = 16;
inline constexpr uint8_t KeyOn = 17;
inline constexpr uint8_t Block = 18;
inline constexpr uint8_t FNumberHigh = 19;
inline constexpr uint8_t AmDepth = 20;
inline constexpr uint8_t VibratoDepth = 21;
inline constexpr uint8_t RhythmMode = 22;
inline constexpr uint8_t BassDrumKey = 23;  // then snare, tom-tom, top cymbal, hi-hat: 24 to 27
inline constexpr uint8_t Feedback = 28;
inline constexpr uint8_t Connection = 29;
inline constexpr uint8_t Waveform = 30;
inline constexpr uint8_t Rewrite = 31;
}  // namespace field

// For each field, the bits of the register that a write keeps from the shadow.
inline constexpr std::array<uint8_t, 32> FieldMask = {
    0x00, 0xDF, 0xE0, 0x7F, 0xBF, 0x7F, 0xBF, 0xDF, 0xEF, 0xF0, 0x3F, 0xC0, 0x0F, 0xF0, 0x0F, 0xF0,
    0x00, 0xDF, 0xE3, 0xFC, 0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE, 0xF1, 0xFE, 0xFC, 0xFF};

// Register offset of operator n.
inline constexpr std::array<uint8_t, 18> OperatorOffset = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                           0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                                                           0x10, 0x11, 0x12, 0x13, 0x14, 0x15};

// Any operator number with bit 7 set means the voice has no such operator.
inline constexpr uint8_t NoOperator = 0xFF;

struct OperatorPair {
  uint8_t operator1;  // the modulator
  uint8_t operator2;  // the carrier, or NoOperator
};

inline constexpr std::array<OperatorPair, 9> MelodicOperators = {
    {{0, 3}, {1, 4}, {2, 5}, {6, 9}, {7, 10}, {8, 11}, {12, 15}, {13, 16}, {14, 17}}};

// Voices 6 to 10 are the rhythm instruments: bass drum, snare, tom-tom, top cymbal, hi-hat.
inline constexpr std::array<OperatorPair, 11> PercussiveOperators = {{
    {0, 3},
    {1, 4},
    {2, 5},
    {6, 9},
    {7, 10},
    {8, 11},
    {12, 15},          // bass drum
    {16, NoOperator},  // snare drum
    {14, NoOperator},  // tom-tom
    {17, NoOperator},  // top cymbal
    {13, NoOperator},  // hi-hat
}};

// The status reads that pass the time of one register write: before and after the data write.
struct RegisterWaits {
  int beforeData;
  int afterData;
};
inline constexpr uint8_t LongestShortDelay = 8;  // selectors 0 to 8: the short waits
inline constexpr RegisterWaits ShortWaits = {6, 35};
inline constexpr RegisterWaits LongWaits = {12, 70};
inline constexpr uint8_t DelayAtLoad = 8;

}  // namespace adlib
