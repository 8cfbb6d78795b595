#pragma once
// The panel's mouse zones: 70 rectangles, each with the input code a click on it gives, and beside
// them the 32 zones of the channels' labels and meters. Each zone is named here once; the panel's
// drawing, the button redraws and the table SetupZones writes to machine memory (five 16-bit words
// per zone) all read these records.

#include <array>
#include <cstddef>
#include <cstdint>

#include "player/player_state.h"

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
// The channels' zones are the program's own data, not records of the table in machine memory, so
// that the table and the memory left for songs stay as they are without them.
inline constexpr int ChannelZoneCount = 2 * ChannelCount;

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
// 5070..5085: a channel's label above its volume slider, or its meter: the left button mutes or
// unmutes the channel, the right one solos or unsolos it.
inline constexpr uint16_t ChannelFirst = 5070;
inline constexpr uint16_t ChannelLast = 5085;
inline constexpr uint16_t ZoneBase = 5000;  // a zone's index is its zone code minus this
}  // namespace input_code

// The styles DrawButton draws a button's bevel in.
namespace button_style {
inline constexpr int16_t Raised = 1;
inline constexpr int16_t Pressed = -1;
}  // namespace button_style

// The zones with a name of their own: the transport buttons under the info panel, the strip under
// the time box and the "ALT-X QUITS" text of the now-playing bar.
namespace zone {
inline constexpr ZoneRecord SkipButton{440, 185, 45, 25, input_code::SkipKey};
inline constexpr ZoneRecord PlayButton{488, 185, 45, 25, input_code::Enter};
inline constexpr ZoneRecord StopButton{536, 185, 45, 25, input_code::Escape};
inline constexpr ZoneRecord PauseButton{584, 185, 45, 25, input_code::Space};
inline constexpr ZoneRecord TimeStrip{445, 145, 60, 6, input_code::TimeStrip};
inline constexpr ZoneRecord QuitText{328, 9, 84, 10, input_code::AltX};

// The transport buttons as the info panel draws them, left to right.
inline constexpr std::array<ZoneRecord, 4> TransportButtons{SkipButton, PlayButton, StopButton,
                                                            PauseButton};
// The named zones in the table's order: they follow the 64 slider buttons.
inline constexpr std::array<ZoneRecord, 6> Named{SkipButton,  PlayButton, StopButton,
                                                 PauseButton, TimeStrip,  QuitText};
}  // namespace zone

// The two groups of channel sliders, volume and transposition: a column per channel with its
// label box, its track and, at its foot, an up and a down button whose zones give the group's
// codes (up: the first code plus the channel, down: 16 more).
struct SliderGroup {
  int16_t firstColumn;
  uint16_t firstCode;
};
inline constexpr SliderGroup VolumeSliders{14, input_code::VolumeFirst};
inline constexpr SliderGroup TransposeSliders{325, input_code::TransposeFirst};
inline constexpr std::array<SliderGroup, 2> SliderGroups{VolumeSliders, TransposeSliders};

inline constexpr int16_t SliderColumnSpacing = 19;
inline constexpr int16_t SliderColumnWidth = 17;
inline constexpr int16_t SliderUpRow = 320;
inline constexpr int16_t SliderDownRow = 330;
inline constexpr int16_t SliderButtonHeight = 8;
inline constexpr int16_t SliderZeroRow = 280;   // the track's row for the value 0
inline constexpr int16_t SliderLabelRow = 228;  // the label box with the channel's number
inline constexpr int16_t SliderLabelHeight = 14;

constexpr int16_t SliderColumn(const SliderGroup& group, int channel) {
  return static_cast<int16_t>(group.firstColumn + SliderColumnSpacing * channel);
}

constexpr ZoneRecord SliderButton(const SliderGroup& group, int channel, bool down) {
  const int code = group.firstCode + (down ? ChannelCount : 0) + channel;
  return {SliderColumn(group, channel), down ? SliderDownRow : SliderUpRow, SliderColumnWidth,
          SliderButtonHeight, static_cast<int16_t>(code)};
}

// The label box at the head of a channel's volume slider.
constexpr ZoneRecord ChannelLabel(int channel) {
  return {SliderColumn(VolumeSliders, channel), SliderLabelRow, SliderColumnWidth,
          SliderLabelHeight, static_cast<int16_t>(input_code::ChannelFirst + channel)};
}

// A channel's needle meter: two rows of eight boxes under the sliders.
constexpr ZoneRecord MeterBox(int channel) {
  return {static_cast<int16_t>(10 + 78 * (channel % 8)),
          static_cast<int16_t>(355 + 60 * (channel / 8)), 76, 55,
          static_cast<int16_t>(input_code::ChannelFirst + channel)};
}

// The table SetupZones fills: the slider buttons at the index of their code, then the named zones.
constexpr std::array<ZoneRecord, ZoneCount> MakeZoneTable() {
  std::array<ZoneRecord, ZoneCount> zones{};
  for (const SliderGroup& group : SliderGroups) {
    for (const bool down : {false, true}) {
      for (int channel = 0; channel < ChannelCount; ++channel) {
        const ZoneRecord button = SliderButton(group, channel, down);
        zones[static_cast<size_t>(button.code - input_code::ZoneBase)] = button;
      }
    }
  }
  constexpr size_t FirstNamed = ZoneCount - zone::Named.size();
  for (size_t index = 0; index < zone::Named.size(); ++index)
    zones[FirstNamed + index] = zone::Named[index];
  return zones;
}

// The zones a click is looked up in after the table: each channel's label, then each meter.
constexpr std::array<ZoneRecord, ChannelZoneCount> MakeChannelZones() {
  std::array<ZoneRecord, ChannelZoneCount> zones{};
  for (int channel = 0; channel < ChannelCount; ++channel) {
    zones[static_cast<size_t>(channel)] = ChannelLabel(channel);
    zones[static_cast<size_t>(ChannelCount + channel)] = MeterBox(channel);
  }
  return zones;
}

// DrawZoneButton finds a zone at the index its code gives: the slider buttons and the time strip.
static_assert(SliderGroups.size() * 2 * ChannelCount + zone::Named.size() == ZoneCount);
static_assert(MakeZoneTable()[input_code::TimeStrip - input_code::ZoneBase].code ==
              input_code::TimeStrip);

}  // namespace player
