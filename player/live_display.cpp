// The live display: once per pass the info block is copied and every value whose shown copy
// differs is redrawn; a pass with no change costs the copy and a few comparisons.

#include <algorithm>
#include <cstddef>
#include <string>

#include "graphics/graphics.h"
#include "midi/midi.h"
#include "platform/hardware/host_port.h"
#include "platform/machine.h"
#include "player/devices.h"
#include "player/player.h"

namespace player {

namespace {

using graphics::text_mode::Opaque;

constexpr int16_t TextColour = 12;
constexpr int16_t TextBackground = 8;
constexpr char TimePrefix = static_cast<char>(250);
constexpr size_t NameWidth = 20;
// "ROL-BASED MAP" and "CMF-BASED MAP" fill this width exactly.
constexpr size_t MapTextWidth = 13;
constexpr uint16_t CmfAndAdlibFlags = 0xC000;  // fileFlags bits 6 and 7 in the flags word
constexpr uint32_t PatchNamesOffset = 32;      // the names follow the table's 32-byte header
constexpr int SecondsPerTitle = 5;             // the title switches on the sixth change
constexpr std::string_view PercussionMapped = "PERCUSSION-MAPPED";

// The last two characters of "0" followed by the number: 7 gives "07", 12 gives "12".
std::string TwoDigitField(int32_t number) {
  const std::string text = "0" + std::to_string(number);
  // The "0" in front guarantees at least two characters, so the subtraction cannot wrap below
  // zero.
  return text.substr(text.size() - 2);
}

// Callers put blanks in front to align a number on the right: "  96" cut to 3 gives " 96".
std::string LastCharacters(const std::string& text, size_t count) {
  return text.size() <= count ? text : text.substr(text.size() - count);
}

// Also cuts text that is longer than `width`. The blanks matter because the text is drawn opaque:
// they cover what a longer earlier text left behind.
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
      // Percussion channel 0 stands for no mapping, so the row then keeps its own instrument name.
      return percussionChannel == 0 ? "TOP-CYMBAL" : PercussionMapped;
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
  // Without a patch map there is no table to read from.
  if (list_.PatchTable.isNull()) return "PIANO";
  // With 20-byte records, program 2 starts 32 + 40 = 72 bytes into the table.
  const uint32_t first =
      list_.PatchTable.linear() + PatchNamesOffset + uint32_t{program} * list_.PatchRecordSize;
  std::string name(NameWidth, '\0');
  for (uint32_t i = 0; i < NameWidth; ++i) {
    const uint32_t at = first + i;
    // Each byte gets its own segment and offset from the linear address, 0x12345 becoming
    // 1234:0005, so a name far into the table cannot run over the end of a segment.
    name[i] = static_cast<char>(machine_.memory().read8(
        {static_cast<uint16_t>(at & 0x0F), static_cast<uint16_t>(at >> 4)}));
  }
  return name;
}

void Player::UpdateDisplay() {
  // Must come first: everything below compares against this fresh copy.
  midi_.MidiGetInfo(playback_.Info);
  if (playback_.Info.stopped != 0 || !display_.ScreenReady) return;
  // Before any device was opened the library is not stopped, though nothing plays: the
  // placeholders stay until a song starts, as they do after a /D option.
  if (playback_.OpenedDevice < 0) return;
  graphics_.UseSegmentFont();

  UpdateTimeAndNames();

  if (playback_.Info.device != display_.ShownDevice) {
    // Takes over the number the library reports, replacing the -1 that ParseEntry leaves when a
    // line has no /D.
    list_.Device = static_cast<int16_t>(playback_.Info.device);
    const DeviceFacts* device = FactsOf(list_.Device);
    DrawDisplayText(std::string(device ? device->panelName : "DEV????"), 447, 43, 0, false);
    display_.ShownDevice = list_.Device;
  }

  // The shift moves bits 6 and 7 of the file flags to 14 and 15, and the mask drops the rest, so
  // other flags cause no redraw.
  const int32_t flags =
      (playback_.Info.fileFlags << 8 | playback_.Info.openFlags) & CmfAndAdlibFlags;
  // Four values share this one box, so a change in any of them rebuilds the whole text and all
  // four shown copies are stored together.
  if (list_.PatchMap != display_.ShownMap || flags != display_.ShownFlags ||
      playback_.Info.percussionChannel != display_.ShownPercussionMap ||
      list_.BankName != display_.ShownBank) {
    std::string text = "PIANO";
    if (list_.PatchMap >= 0) {
      text = MapName();
      const std::string percussion = "/P" + std::to_string(playback_.Info.percussionChannel);
      // A bank's file name may leave no room for the percussion channel.
      if (playback_.Info.percussionChannel != 0 &&
          text.size() + percussion.size() <= MapTextWidth) {
        text += percussion;
      }
    }
    // What the file is outranks the chosen map, and a met AdLib event outranks the CMF flag.
    if ((playback_.Info.fileFlags & midi::file_flags::AdlibEventMet) != 0) {
      text = "ROL-BASED MAP";
    } else if ((playback_.Info.fileFlags & midi::file_flags::Cmf) != 0) {
      text = "CMF-BASED MAP";
    }
    DrawDisplayText(Padded(text, MapTextWidth), 512, 43, 0, false);
    display_.ShownMap = list_.PatchMap;
    display_.ShownBank = list_.BankName;
    display_.ShownFlags = flags;
    display_.ShownPercussionMap = playback_.Info.percussionChannel;
  }

  // Tempo is in microseconds per quarter note: 500,000 gives 120 beats per minute. Zero is skipped
  // because it would be the divisor.
  if (playback_.Info.tempo != display_.ShownTempo && playback_.Info.tempo != 0) {
    DrawDisplayText(LastCharacters("  " + std::to_string(60'000'000 / playback_.Info.tempo), 3),
                    447, 83, 8, true);
    display_.ShownTempo = playback_.Info.tempo;
  }

  // Every form is six characters wide, so a new one covers the old: " 1 Trk", "12 Tks", "120Tks".
  if (playback_.Info.trackCount != display_.ShownTracks) {
    const std::string count = std::to_string(playback_.Info.trackCount);
    const std::string text =
        playback_.Info.trackCount > 99
            ? LastCharacters(count, 3) + "Tks"
            : LastCharacters(" " + count, 2) + (playback_.Info.trackCount > 1 ? " Tks" : " Trk");
    DrawDisplayText(text, 512, 83, 8, true);
    display_.ShownTracks = playback_.Info.trackCount;
  }

  if (playback_.Info.format != display_.ShownFormat) {
    DrawDisplayText(std::to_string(playback_.Info.format), 612, 83, 8, true);
    display_.ShownFormat = playback_.Info.format;
  }

  if (list_.LoopCount != display_.ShownLoop) {
    DrawDisplayText(LoopText(), 512, 123, 8, false);
    display_.ShownLoop = list_.LoopCount;
  }
  if (list_.RepeatCount != display_.ShownRepeat) {
    DrawDisplayText(RepeatText(), 572, 123, 8, false);
    display_.ShownRepeat = list_.RepeatCount;
  }

  // The meters move only when the song position does; while it stands still the needles stay where
  // they are.
  if (playback_.Info.songPosition == display_.ShownPosition) return;
  display_.ShownPosition = playback_.Info.songPosition;
  tellPosition();
  UpdateMeters();
}

void Player::UpdateTimeAndNames() {
  // Gathers every input of the shown time, so an unchanged set skips the 64-bit arithmetic.
  // ShownSeconds is among them, so a change made to it elsewhere forces a new calculation.
  DisplayState::TimeSource source{
      playback_.Info.songPosition, playback_.Info.division, playback_.Info.tempo,
      playback_.SongLength,        input_.TimeMode,         display_.ShownSeconds};
  if (source == display_.ShownTimeSource) return;
  int32_t seconds = 0;
  if (playback_.Info.division != 0) {
    // In 64 bits: the distance from a position to the end of a long song overflows 32.
    const int64_t position = static_cast<int32_t>(playback_.Info.songPosition);
    // TimeMode counts the time played; otherwise the time left to the end of the song is shown.
    const int64_t quarters =
        (input_.TimeMode ? position : int64_t{playback_.SongLength} - position) /
        playback_.Info.division;
    // Dividing by 10 and then by 100,000 turns microseconds into seconds: 240 quarters at tempo
    // 500,000 give 240 * 50,000 / 100,000 = 120.
    const int64_t wide = quarters * (playback_.Info.tempo / 10) / 100'000;
    seconds = static_cast<int32_t>(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX));
  }
  // Stores the new seconds, not the old ones, because the next pass builds its set from the
  // updated ShownSeconds and must find it equal.
  source.seconds = seconds;
  display_.ShownTimeSource = source;
  // Title and channel names are behind this return too, so they are refreshed only when the shown
  // second changes.
  if (seconds == display_.ShownSeconds) return;

  const std::string prefix = playback_.Info.division == 0 ? ""
                             : input_.TimeMode            ? " "
                                                          : std::string(1, TimePrefix);
  // 125 seconds are drawn as "02:05" after the prefix.
  DrawDisplayText(prefix + TwoDigitField(seconds / 60) + ":" + TwoDigitField(seconds % 60), 450,
                  123, 8, true);
  display_.ShownSeconds = seconds;
  if (++display_.TitleCounter > SecondsPerTitle) {
    display_.TitleCounter = 0;
    DrawTitle();
  }

  std::string field(NameWidth, '\0');
  const DeviceFacts* device = FactsOf(list_.Device);
  for (int channel = 0; channel < ChannelCount; ++channel) {
    // Two columns of eight rows: channel 10 is drawn at x 244, y 39 + 42 + 3 = 84.
    const auto x = static_cast<int16_t>(channel < 8 ? 39 : 244);
    const auto y = static_cast<int16_t>(39 + 21 * (channel % 8) + 3);
    const uint8_t program = playback_.Info.channelProgram[static_cast<size_t>(channel)];
    uint8_t& shown = display_.ShownProgram[static_cast<size_t>(channel)];
    if (program != shown && program != DisplayState::NoProgram) {
      // The order of the tests is the priority: rhythm instruments, then the percussion label,
      // then the patch name.
      if (channel > 5 && device && device->rhythmChannels) {
        field = PercussionName(channel, playback_.Info.percussionChannel);
      } else if (device && device->drumsOnPercussionChannel && channel != 0 &&
                 channel == playback_.Info.percussionChannel) {
        field = PercussionMapped;
      } else if ((playback_.Info.fileFlags &
                  (midi::file_flags::Cmf | midi::file_flags::AdlibEventMet)) == 0) {
        field = list_.PatchMap >= 0 ? PatchName(program) : "PIANO";
      }
      DrawDisplayText(Padded(field, NameWidth), x, y, 8, true);
      shown = program;
    }
    // Comes after the row's own name so that the label ends up on top. It is drawn once per change
    // of percussion channel, and channel 0 is left out because 0 means no mapping.
    if (channel == playback_.Info.percussionChannel &&
        playback_.Info.percussionChannel != display_.ShownPercussionName && channel != 0) {
      DrawDisplayText(Padded(std::string(PercussionMapped), NameWidth), x, y, 8, true);
      display_.ShownPercussionName = playback_.Info.percussionChannel;
    }
  }
}

void Player::UpdateMeters() {
  for (int channel = 0; channel < ChannelCount; ++channel) {
    const auto index = static_cast<size_t>(channel);
    int level = playback_.Info.channelLevel[index];
    // Volume is added only to a sounding channel, so a silent one rests at zero. The clamp keeps
    // the sum on the scale: 100 + 60 becomes 127.
    if (level > 0) level += playback_.Info.channelVolume[index];
    level = std::clamp(level, 0, 127);
    int& shown = display_.MeterLevel[index];
    if (shown > level) {
      HideCursor();
      // Needles fall at most 4 steps per call and stop at zero, while a rise below goes to the new
      // level at once.
      const int fallen = std::max(shown - 4, 0);
      // Needs the old level as well as the new one, so `shown` may change only after this call.
      moveNeedle(channel, shown, fallen);
      shown = fallen;
      ShowCursor();
    } else if (shown < level) {
      HideCursor();
      moveNeedle(channel, shown, level);
      shown = level;
      ShowCursor();
    }
  }
}

}  // namespace player
