#pragma once
// Card detection and the Open slots: the chip is cleared, its timer 1 is run once and the status
// must show it idle before and run out after. The Driver entries of this unit (detection.cpp):
// AdlibDetect, AdlibOpenMelodic, AdlibOpenPercussive.

#include <cstdint>

namespace adlib::detection {

inline constexpr uint8_t MaskBothTimers = 0x60;
inline constexpr uint8_t ResetFlags = 0x80;
inline constexpr uint8_t ShortestTimer1Count = 0xFF;  // runs out after one 80 µs step
inline constexpr uint8_t StartTimer1MaskTimer2 = 0x21;
inline constexpr int TimerWaitReads = 500;

inline constexpr uint8_t StatusFlags = 0xE0;
inline constexpr uint8_t IdleStatus = 0x00;
inline constexpr uint8_t Timer1RanOut = 0xC0;  // interrupt and timer 1 flags

inline constexpr uint16_t OpenBendRange = 1;

}  // namespace adlib::detection
