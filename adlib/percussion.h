#pragma once
// Percussion mode: six melodic voices and the five rhythm instruments that the chip builds from the
// operators of its channels 6, 7 and 8, and the key maps that send the percussion channel's notes
// to them. The Driver entries of this unit (percussion.cpp): AdlibSetMode, MapPercussionKey.

#include <array>
#include <cstdint>

#include "adlib/adlib.h"

namespace adlib {

inline constexpr uint16_t LastMelodicVoice = 8;
inline constexpr uint16_t LastVoiceBesideRhythm = 5;  // percussive mode's melodic voices 0 to 5
inline constexpr uint16_t BassDrumVoice = 6;
inline constexpr uint16_t SnareDrumVoice = 7;
inline constexpr uint16_t TomTomVoice = 8;
inline constexpr uint16_t TopCymbalVoice = 9;
inline constexpr uint16_t HiHatVoice = 10;
inline constexpr uint16_t FirstRhythmVoice = BassDrumVoice;
inline constexpr uint16_t LastRhythmVoice = HiHatVoice;

inline constexpr uint8_t RhythmModeBit = 0x20;  // BDh

// Loaded into voices 6 to 10 by every switch to rhythm mode. Only the bass drum has an operator 2.
inline constexpr std::array<InstrumentRecord, 5> RhythmInstruments = {{
    {{0, 0, 0, 10, 4, 0, 8, 12, 11, 0, 0, 0, 1}, {0, 0, 0, 13, 4, 0, 6, 15, 0, 0, 0, 0, 1}, 0, 0},
    {{0, 12, 0, 15, 11, 0, 8, 5, 0, 0, 0, 0, 0}, {}, 0, 0},
    {{0, 4, 0, 15, 11, 0, 7, 5, 0, 0, 0, 0, 0}, {}, 0, 0},
    {{0, 1, 0, 15, 11, 0, 5, 5, 0, 0, 0, 0, 0}, {}, 0, 0},
    {{0, 1, 0, 15, 11, 0, 7, 5, 10, 0, 0, 0, 0}, {}, 0, 0},
}};

// The rhythm voice of each note 35 to 81 on the percussion channel.
inline constexpr uint16_t FirstMappedKey = 35;
inline constexpr uint16_t LastMappedKey = 81;

// clang-format off
inline constexpr KeyMap KeyMapGM = {
    6, 6, 8, 7, 8, 7, 8, 10,  // notes 35 to 42
    8, 10, 8, 10, 8, 8, 9, 8,  // notes 43 to 50
    9, 9, 9, 10, 9, 9, 9, 8,  // notes 51 to 58
    9, 8, 8, 8, 8, 8, 10, 10,  // notes 59 to 66
    7, 7, 8, 10, 10, 9, 10, 9,  // notes 67 to 74
    8, 8, 8, 8, 8, 10, 10,  // notes 75 to 81
};

inline constexpr KeyMap KeyMapMT32 = {
    6, 6, 10, 7, 10, 7, 6, 10,  // notes 35 to 42
    6, 10, 8, 10, 8, 8, 9, 8,  // notes 43 to 50
    9, 10, 10, 10, 10, 10, 10, 10,  // notes 51 to 58
    10, 8, 8, 10, 8, 8, 8, 8,  // notes 59 to 66
    8, 8, 10, 10, 10, 10, 10, 10,  // notes 67 to 74
    10, 10, 10, 10, 10, 10, 10,  // notes 75 to 81
};
// clang-format on

}  // namespace adlib
