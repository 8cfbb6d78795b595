#pragma once
// The control changes that the shared-voice devices act on, their defaults, and the level curve of
// channel volume and expression.

#include <array>
#include <cstdint>

namespace adlib {

namespace controller {
inline constexpr uint8_t DataEntry = 6;
inline constexpr uint8_t Volume = 7;
inline constexpr uint8_t Expression = 11;
inline constexpr uint8_t DataEntryFine = 38;
inline constexpr uint8_t SustainPedal = 64;
inline constexpr uint8_t NonRegisteredFine = 98;
inline constexpr uint8_t NonRegistered = 99;
inline constexpr uint8_t RegisteredFine = 100;
inline constexpr uint8_t Registered = 101;
// A CMF file switches the card's rhythm mode with this controller: nonzero on, zero off.
inline constexpr uint8_t CmfRhythmMode = 0x67;
inline constexpr uint8_t AllSoundOff = 120;
inline constexpr uint8_t ResetAllControllers = 121;
inline constexpr uint8_t AllNotesOff = 123;
// Omni and mono/poly changes end every note as all notes off does.
inline constexpr uint8_t OmniOff = 124;
inline constexpr uint8_t PolyOn = 127;
}  // namespace controller

inline constexpr uint8_t PedalDownFrom = 64;
inline constexpr uint16_t NoParameter = 0x3FFF;  // 127/127: data entry changes nothing
inline constexpr uint16_t BendRangeParameter = 0;

inline constexpr uint8_t DefaultVolume = 100;
inline constexpr uint8_t DefaultExpression = 127;
inline constexpr uint8_t DefaultBendSemitones = 2;
inline constexpr uint8_t LargestBendSemitones = 24;

// Channel volume and expression each attenuate by 40·log10(127/value) dB, in the chip's 0.75 dB
// steps of total level to the nearest step; 63 steps (the most the chip has) stand for silence.
// clang-format off
inline constexpr std::array<uint8_t, 128> ControllerAttenuation = {
    63, 63, 63, 63, 63, 63, 63, 63, 63, 61, 59, 57, 55, 53, 51, 49,  // 0 to 15
    48, 47, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 33,  // 16 to 31
    32, 31, 31, 30, 29, 29, 28, 27, 27, 26, 26, 25, 25, 24, 24, 23,  // 32 to 47
    23, 22, 22, 21, 21, 20, 20, 19, 19, 19, 18, 18, 17, 17, 17, 16,  // 48 to 63
    16, 16, 15, 15, 14, 14, 14, 13, 13, 13, 13, 12, 12, 12, 11, 11,  // 64 to 79
    11, 10, 10, 10, 10, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7,  // 80 to 95
    6, 6, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 4, 3, 3,  // 96 to 111
    3, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 0, 0, 0,  // 112 to 127
};
// clang-format on

}  // namespace adlib
