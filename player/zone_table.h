#pragma once
// The mouse zones: 70 rectangles of the panel, each with the input code a click on it gives. The
// table lives in machine memory as five 16-bit words per zone.

#include <array>
#include <cstddef>
#include <cstdint>

namespace player {

struct ZoneRecord {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
  int16_t code;
};
static_assert(sizeof(ZoneRecord) == 10);
static_assert(offsetof(ZoneRecord, x) == 0);
static_assert(offsetof(ZoneRecord, y) == 2);
static_assert(offsetof(ZoneRecord, width) == 4);
static_assert(offsetof(ZoneRecord, height) == 6);
static_assert(offsetof(ZoneRecord, code) == 8);

inline constexpr int ZoneCount = 70;

// The input codes the main loop acts on: a character (upper-cased), 1000 plus the scan code of a
// key that gives no character, or the code of a zone.
namespace input_code {
inline constexpr uint16_t None = 0;
inline constexpr uint16_t Enter = 13;
inline constexpr uint16_t Escape = 27;
inline constexpr uint16_t Space = 32;
inline constexpr uint16_t ScrollKey = 69;   // E
inline constexpr uint16_t SkipKey = 70;     // F
inline constexpr uint16_t BackKey = 66;     // B
inline constexpr uint16_t RestartKey = 82;  // R
inline constexpr uint16_t ExtendedBase = 1000;
inline constexpr uint16_t AltX = 1045;
inline constexpr uint16_t Home = 1071;
inline constexpr uint16_t F1 = 1059;
inline constexpr uint16_t VolumeFirst = 5000;  // 5000..5015 up, 5016..5031 down
inline constexpr uint16_t VolumeLast = 5031;
inline constexpr uint16_t TransposeFirst = 5032;  // 5032..5047 up, 5048..5063 down
inline constexpr uint16_t TransposeLast = 5063;
inline constexpr uint16_t TimeStrip = 5068;
inline constexpr uint16_t ZoneBase = 5000;  // a zone's index is its zone code minus this
}  // namespace input_code

// The table SetupZones fills: sliders, transport buttons, the time strip and "ALT-X QUITS".
constexpr std::array<ZoneRecord, ZoneCount> MakeZoneTable() {
  std::array<ZoneRecord, ZoneCount> zones{};
  for (int i = 0; i < 16; ++i) {
    const auto code = [](int index) { return static_cast<int16_t>(input_code::ZoneBase + index); };
    const auto volumeX = static_cast<int16_t>(14 + 19 * i);
    const auto transposeX = static_cast<int16_t>(325 + 19 * i);
    zones[static_cast<size_t>(i)] = {volumeX, 320, 17, 8, code(i)};
    zones[static_cast<size_t>(i + 16)] = {volumeX, 330, 17, 8, code(i + 16)};
    zones[static_cast<size_t>(i + 32)] = {transposeX, 320, 17, 8, code(i + 32)};
    zones[static_cast<size_t>(i + 48)] = {transposeX, 330, 17, 8, code(i + 48)};
  }
  zones[64] = {440, 185, 45, 25, input_code::SkipKey};
  zones[65] = {488, 185, 45, 25, input_code::Enter};
  zones[66] = {536, 185, 45, 25, input_code::Escape};
  zones[67] = {584, 185, 45, 25, input_code::Space};
  zones[68] = {445, 145, 60, 6, input_code::TimeStrip};
  zones[69] = {328, 9, 84, 10, input_code::AltX};
  return zones;
}

}  // namespace player
