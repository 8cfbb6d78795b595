// The live display: once per pass the info block is copied and every value whose shown copy
// differs is redrawn; a pass with no change costs the copy and a few comparisons.

#include <algorithm>
#include <cstddef>
#include <string>

#include "graphics/graphics.h"
#include "midi/midi.h"
#include "platform/machine.h"
#include "player/player.h"

namespace player {

namespace {

using graphics::text_mode::Opaque;

constexpr int16_t TextColour = 12;
constexpr int16_t TextBackground = 8;
constexpr char TimePrefix = static_cast<char>(250);
constexpr size_t NameWidth = 20;
constexpr size_t MapTextWidth = 13;
constexpr uint16_t CmfAndAdlibFlags = 0xC000;  // fileFlags bits 6 and 7 in the flags word
constexpr uint32_t PatchNamesOffset = 32;      // the names follow the table's 32-byte header
constexpr int SecondsPerTitle = 5;             // the title switches on the sixth change

// The last two characters of "0" followed by the number: 7 gives "07", 12 gives "12".
std::string TwoDigitField(int32_t number) {
  const std::string text = "0" + std::to_string(number);
  return text.substr(text.size() - 2);
}

std::string LastCharacters(const std::string& text, size_t count) {
  return text.size() <= count ? text : text.substr(text.size() - count);
}

std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string_view PercussionName(int channel, uint16_t percussionChannel) {
  switch (channel) {
    case 6:
      return "BASS DRUM";
    case 7:
      return "SNARE DRUM";
    case 8:
      return "TOM-TOM";
    case 9:
      return percussionChannel == 0 ? "TOP-CYMBAL" : "PERCUSSION-MAPPED";
    case 10:
      return "HI-HAT";
    default:
      return " ";
  }
}

}  // namespace

void Player::DrawDisplayText(std::string text, int16_t x, int16_t y, int16_t advance, bool hidden) {
  if (hidden) HideCursor();
  DrawPreparedText(Opaque, std::move(text), x, y, TextColour, TextBackground, advance);
  if (hidden) ShowCursor();
}

std::string Player::PatchName(uint8_t program) const {
  if (PatchTable.isNull()) return "PIANO";
  const uint32_t first =
      PatchTable.linear() + PatchNamesOffset + uint32_t{program} * PatchRecordSize;
  std::string name(NameWidth, '\0');
  for (uint32_t i = 0; i < NameWidth; ++i) {
    const uint32_t at = first + i;
    name[i] = static_cast<char>(machine_.memory().read8(
        {static_cast<uint16_t>(at & 0x0F), static_cast<uint16_t>(at >> 4)}));
  }
  return name;
}

void Player::UpdateDisplay() {
  midi_.MidiGetInfo(Info);
  if (Info.stopped != 0 || !ScreenReady) return;
  // Before any device was opened the library is not stopped, though nothing plays: the
  // placeholders stay until a song starts, as they do after a /D option.
  if (OpenedDevice < 0) return;
  graphics_.UseSegmentFont();

  UpdateTimeAndNames();

  if (Info.device != ShownDevice) {
    Device = static_cast<int16_t>(Info.device);
    DrawDisplayText(Device == 0   ? "ADLIB/M"
                    : Device == 1 ? "ADLIB/P"
                                  : "DEV????",
                    447, 43, 0, false);
    ShownDevice = Device;
  }

  const int32_t flags = (Info.fileFlags << 8 | Info.openFlags) & CmfAndAdlibFlags;
  if (PatchMap != ShownMap || flags != ShownFlags || Info.percussionChannel != ShownPercussionMap) {
    std::string text = "PIANO";
    if (PatchMap >= 0) {
      text = PatchMap == 0 ? "GM-L1 MAP" : "MT-32 MAP";
      if (Info.percussionChannel != 0) text += "/P" + std::to_string(Info.percussionChannel);
    }
    if ((Info.fileFlags & midi::file_flags::AdlibEventMet) != 0) {
      text = "ROL-BASED MAP";
    } else if ((Info.fileFlags & midi::file_flags::Cmf) != 0) {
      text = "CMF-BASED MAP";
    }
    DrawDisplayText(Padded(text, MapTextWidth), 512, 43, 0, false);
    ShownMap = PatchMap;
    ShownFlags = flags;
    ShownPercussionMap = Info.percussionChannel;
  }

  if (Info.tempo != ShownTempo && Info.tempo != 0) {
    DrawDisplayText(LastCharacters("  " + std::to_string(60'000'000 / Info.tempo), 3), 447, 83, 8,
                    true);
    ShownTempo = Info.tempo;
  }

  if (Info.trackCount != ShownTracks) {
    const std::string count = std::to_string(Info.trackCount);
    const std::string text = Info.trackCount > 99 ? LastCharacters(count, 3) + "Tks"
                                                  : LastCharacters(" " + count, 2) +
                                                        (Info.trackCount > 1 ? " Tks" : " Trk");
    DrawDisplayText(text, 512, 83, 8, true);
    ShownTracks = Info.trackCount;
  }

  if (Info.format != ShownFormat) {
    DrawDisplayText(std::to_string(Info.format), 612, 83, 8, true);
    ShownFormat = Info.format;
  }

  if (LoopCount != ShownLoop) {
    DrawDisplayText(LoopText(), 512, 123, 8, false);
    ShownLoop = LoopCount;
  }
  if (RepeatCount != ShownRepeat) {
    DrawDisplayText(RepeatText(), 572, 123, 8, false);
    ShownRepeat = RepeatCount;
  }

  if (Info.songPosition == ShownPosition) return;
  ShownPosition = Info.songPosition;
  TellHost(platform::HostMessage::position(Info.songPosition));
  UpdateMeters();
}

void Player::UpdateTimeAndNames() {
  int32_t seconds = 0;
  std::string prefix;
  if (Info.division != 0) {
    const auto position = static_cast<int32_t>(Info.songPosition);
    int32_t quarters = 0;
    if (!TimeMode) {
      quarters = (SongLength - position) / Info.division;
      prefix = std::string(1, TimePrefix);
    } else {
      quarters = position / Info.division;
      prefix = " ";
    }
    // Formed in 64 bits: a long song at a slow tempo overflows 32.
    const int64_t wide = int64_t{quarters} * (Info.tempo / 10) / 100'000;
    seconds = static_cast<int32_t>(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX));
  }
  if (seconds == ShownSeconds) return;

  DrawDisplayText(prefix + TwoDigitField(seconds / 60) + ":" + TwoDigitField(seconds % 60), 450,
                  123, 8, true);
  ShownSeconds = seconds;
  if (++TitleCounter > SecondsPerTitle) {
    TitleCounter = 0;
    DrawTitle();
  }

  std::string field(NameWidth, '\0');
  for (int channel = 0; channel < ChannelCount; ++channel) {
    const auto x = static_cast<int16_t>(channel < 8 ? 39 : 244);
    const auto y = static_cast<int16_t>(39 + 21 * (channel % 8) + 3);
    const uint8_t program = Info.channelProgram[static_cast<size_t>(channel)];
    uint8_t& shown = ShownProgram[static_cast<size_t>(channel)];
    if (program != shown && program != NoProgram) {
      if (channel > 5 && Device == 1) {
        field = PercussionName(channel, Info.percussionChannel);
      } else if ((Info.fileFlags & (midi::file_flags::Cmf | midi::file_flags::AdlibEventMet)) ==
                 0) {
        field = PatchMap >= 0 ? PatchName(program) : "PIANO";
      }
      DrawDisplayText(Padded(field, NameWidth), x, y, 8, true);
      shown = program;
    }
    if (channel == Info.percussionChannel && Info.percussionChannel != ShownPercussionName &&
        channel != 0) {
      DrawDisplayText(Padded("PERCUSSION-MAPPED", NameWidth), x, y, 8, true);
      ShownPercussionName = Info.percussionChannel;
    }
  }
}

void Player::UpdateMeters() {
  for (int channel = 0; channel < ChannelCount; ++channel) {
    const auto index = static_cast<size_t>(channel);
    int level = Info.channelLevel[index];
    if (level > 0) level += Info.channelVolume[index];
    level = std::clamp(level, 0, 127);
    int& shown = MeterLevel[index];
    if (shown > level) {
      HideCursor();
      DrawNeedle(channel, shown);
      shown = std::max(shown - 4, 0);
      DrawNeedle(channel, shown);
      ShowCursor();
    } else if (shown < level) {
      HideCursor();
      DrawNeedle(channel, shown);
      DrawNeedle(channel, level);
      shown = level;
      ShowCursor();
    }
  }
}

}  // namespace player
