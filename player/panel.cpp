// The panel: the picture SetupScreen draws once, and the boxes, buttons and texts that are drawn
// again in place.

#include <cstddef>
#include <string>

#include "adlib/instruments.h"
#include "graphics/graphics.h"
#include "platform/firmware/bios_video.h"
#include "platform/firmware/dos.h"
#include "platform/firmware/mouse_driver.h"
#include "platform/machine.h"
#include "player/devices.h"
#include "player/player.h"
#include "player/text_fields.h"

namespace player {

namespace {

namespace colour {
inline constexpr int16_t Black = 0;
inline constexpr int16_t Blue = 1;
inline constexpr int16_t Green = 2;
inline constexpr int16_t Cyan = 3;
inline constexpr int16_t Red = 4;
inline constexpr int16_t LightGrey = 7;
inline constexpr int16_t LightGreen = 10;
inline constexpr int16_t DarkGrey = 8;
inline constexpr int16_t LightRed = 12;
inline constexpr int16_t White = 15;
}  // namespace colour

using graphics::raster_op::Replace;
using graphics::raster_op::Xor;
using graphics::text_mode::Opaque;
using graphics::text_mode::Transparent;

constexpr int16_t BevelLimit = 1000;  // bevels and styles from here on draw a plain black frame
// Longest text PrepareText keeps, marker included: a marked text of 120 characters yields 99.
constexpr size_t TextWorkArea = 100;
constexpr char SmallAlphabetMarker = '~';
constexpr int SmallAlphabetShift = 64;

constexpr char PlayTriangle = 16;
constexpr char LowerHalfBlock = static_cast<char>(220);
constexpr char SmallSquare = static_cast<char>(254);
constexpr char TimePrefix = static_cast<char>(250);

constexpr std::string_view VgaNeeded = "PLOVEN uses EGA/VGA graphics while playing MIDI files.\n";

constexpr std::string_view FirstTitle = "  PLOVEN 0.8 BETA  ";
// As long as the first line, so that each switch covers every letter of the other.
constexpr std::string_view SecondTitle = "SPACE PAUSE ESC NXT";
static_assert(SecondTitle.size() == FirstTitle.size());

// Right-aligned in two characters: " 0" .. "15".
std::string TwoDigits(int number) {
  // Only pads, never cuts: 7 becomes " 7", while 12 passes unchanged.
  std::string text = std::to_string(number);
  return text.size() < 2 ? " " + text : text;
}

}  // namespace

// The mouse driver counts hides, so each call needs its matching ShowCursor. Drawing under a
// visible pointer would be spoiled when the driver puts back the background it saved.
void Player::HideCursor() {
  MouseRegs unused;
  MouseCall(platform::mouse_function::HideCursor, {}, unused);
}

void Player::ShowCursor() {
  MouseRegs unused;
  MouseCall(platform::mouse_function::ShowCursor, {}, unused);
}

// Fills the box, then draws its edges, with x and y as screen coordinates and x2 and y2 as the
// last column and row inside it: x 5 and w 425 give x2 429. It repaints the whole area, so
// anything that stood in the box must be drawn again afterwards.
void Player::DrawPanel(int16_t x, int16_t y, int16_t w, int16_t h, int16_t bevel, int16_t density,
                       int16_t colourA, int16_t colourB) {
  const auto x2 = static_cast<int16_t>(x + w - 1);
  const auto y2 = static_cast<int16_t>(y + h - 1);
  // Stores the window current on entry in display_.FullScreen, and the last line restores it from
  // there. A caller that has narrowed the window would therefore change FullScreen too.
  graphics_.GetWindow(display_.FullScreen);
  graphics_.SetWindow({x, y, w, h});
  // A negative density means a solid fill with colourB, and colourA is then ignored.
  if (density < 0) {
    graphics_.FillWindow(Replace, colourB);
  } else {
    graphics_.DitherWindow(Replace, density, colourA, colourB);
  }
  int16_t light = colour::Black;
  int16_t dark = colour::Black;
  // A positive bevel looks raised, with white top and left edges and a dark grey shadow two pixels
  // thick. A negative one looks sunken, with two black pixels at the top and left and one white
  // pixel at the bottom and right. Zero and values from BevelLimit up keep both colours black.
  if (bevel != 0 && bevel < BevelLimit) {
    if (bevel > 0) {
      graphics_.DrawLine(Replace, colour::DarkGrey, x2 - 1, y, x2 - 1, y2);
      graphics_.DrawLine(Replace, colour::DarkGrey, x, y2 - 1, x2, y2 - 1);
      light = colour::White;
      dark = colour::DarkGrey;
    } else {
      graphics_.DrawLine(Replace, colour::Black, x, y + 1, x2, y + 1);
      graphics_.DrawLine(Replace, colour::Black, x + 1, y, x + 1, y2);
      light = colour::Black;
      dark = colour::White;
    }
  }
  // Drawn last, so that the outer frame covers the ends of the inner bevel lines.
  DrawFrame(x, y, x2, y2, light, dark);
  graphics_.SetWindow(display_.FullScreen);
}

// The dark lines come second and so own the two shared corners, top right and bottom left.
void Player::DrawFrame(int16_t x, int16_t y, int16_t x2, int16_t y2, int16_t light, int16_t dark) {
  graphics_.DrawLine(Replace, light, x, y, x2, y);
  graphics_.DrawLine(Replace, light, x, y, x, y2);
  graphics_.DrawLine(Replace, dark, x2, y, x2, y2);
  graphics_.DrawLine(Replace, dark, x, y2, x2, y2);
}

// Redraws only the edges, so a symbol on the button's face survives a change between raised and
// pressed. A positive style raises the button, a negative one presses it.
void Player::DrawButton(int16_t x, int16_t y, int16_t w, int16_t h, int16_t style) {
  HideCursor();
  const auto x2 = static_cast<int16_t>(x + w - 1);
  const auto y2 = static_cast<int16_t>(y + h - 1);
  int16_t light = colour::Black;
  int16_t dark = colour::Black;
  if (style > 0 && style < BevelLimit) {
    graphics_.DrawLine(Replace, colour::DarkGrey, x2 - 1, y, x2 - 1, y2);
    graphics_.DrawLine(Replace, colour::DarkGrey, x, y2 - 1, x2, y2 - 1);
    // Light grey, the face colour of the transport buttons, wipes the inner black lines that the
    // pressed state leaves at the top and left. The pressed branch wipes the raised state's inner
    // shadow in the same way.
    graphics_.DrawLine(Replace, colour::LightGrey, x, y + 1, x2, y + 1);
    graphics_.DrawLine(Replace, colour::LightGrey, x + 1, y, x + 1, y2);
    light = colour::White;
    dark = colour::DarkGrey;
  } else if (style < 0) {
    graphics_.DrawLine(Replace, colour::Black, x, y + 1, x2, y + 1);
    graphics_.DrawLine(Replace, colour::Black, x + 1, y, x + 1, y2);
    graphics_.DrawLine(Replace, colour::LightGrey, x2 - 1, y, x2 - 1, y2);
    graphics_.DrawLine(Replace, colour::LightGrey, x, y2 - 1, x2, y2 - 1);
    light = colour::Black;
    dark = colour::White;
  }
  DrawFrame(x, y, x2, y2, light, dark);
  ShowCursor();
}

void Player::DrawButton(const ZoneRecord& zone, int16_t style) {
  DrawButton(zone.x, zone.y, zone.width, zone.height, style);
}

// Turns a text into the characters to draw. An empty text becomes "?" in the caller's string as
// well, which also makes front() valid below. A text that is only the marker comes out empty.
std::string Player::PrepareText(std::string& text) {
  if (text.empty()) text = "?";
  std::string copy = text.substr(0, TextWorkArea);
  if (copy.front() != SmallAlphabetMarker) return copy;
  copy.erase(0, 1);
  for (char& c : copy) {
    c = UpperCase(c);
    const auto code = static_cast<uint8_t>(c);
    // Only codes 65 to 96 move, so digits and blanks keep theirs. "~VU" becomes codes 150 and 149,
    // from 86 and 85.
    if (code >= 65 && code <= 96) c = static_cast<char>(code + SmallAlphabetShift);
  }
  return copy;
}

// Gives the distance from the box's left edge, not a screen position. For 19 glyphs each 8 wide in
// a box of 190 it is 95 - 76 = 19; a text wider than the box gives a negative offset.
int16_t Player::CenterOffset(std::string_view text, int16_t boxWidth) {
  int sum = 0;
  for (char c : text) sum += graphics_.GlyphWidth(static_cast<uint8_t>(c));
  return static_cast<int16_t>(boxWidth / 2 - sum / 2);
}

// Takes the text by value, so the "?" that PrepareText may store stays in this copy.
int16_t Player::DrawPreparedText(int16_t mode, std::string text, int16_t x, int16_t y, int16_t fg,
                                 int16_t bg, int16_t advance) {
  return graphics_.DrawText(mode, PrepareText(text), x, y, fg, bg, advance);
}

bool Player::SetupScreen() {
  if (graphics_.IsVgaActive() != 0) {
    input_.VideoModeInUse = platform::video_mode::Vga640x480;
  } else if (graphics_.IsEgaActive() != 0) {
    input_.VideoModeInUse = platform::video_mode::Ega640x350;
  } else {
    // Nothing has been drawn and no mode set at this point, so the message still goes to the
    // ordinary text screen.
    machine_.dos().print(VgaNeeded);
    return false;
  }
  display_.FullScreen = {0, 0, 640, 480};
  graphics_.SetVideoMode(input_.VideoModeInUse);
  // The layout needs 480 rows, since the meters' panel reaches row 474. The logical screen
  // therefore has that height in the 350-line EGA mode too.
  graphics_.SetLogicalScreen(640, 480);
  graphics_.BlankScreen(1);
  graphics_.DitherWindow(Replace, 2, colour::Green, colour::Blue);
  graphics_.UseSegmentFont();
  DrawTitle();
  DrawNowPlaying("");
  DrawMeters();
  DrawNameList(0);
  DrawInfoPanel();
  DrawControls();
  graphics_.BlankScreen(0);
  // DrawMeters has already drawn the needles from entry 0 of this table. That entry must be {0, 0}
  // before this fill as well as after it, or a later XOR would not remove those lines.
  FillNeedleTable();
  display_.ScreenReady = true;
  MouseRegs regs;
  MouseCall(platform::mouse_function::Reset, {}, regs);
  // Column 516 and row 202 put the pointer close to the single triangle drawn at 509, 191.
  MouseCall(platform::mouse_function::SetPosition, {0, 0, 516, 202}, regs);
  return true;
}

void Player::DrawTitle() {
  if (!display_.TitleFramed) {
    HideCursor();
    DrawPanel(435, 2, 200, 24, 1, -1, colour::Black, colour::LightGrey);
    DrawPanel(440, 5, 190, 18, -1, -1, colour::LightRed, colour::DarkGrey);
    ShowCursor();
    display_.TitleFramed = true;
  }
  // Each call shows one line and flips the flag, so repeated calls alternate the two. The frame is
  // drawn only once, and opaque text replaces the old line without clearing the box.
  const std::string_view line = display_.SecondTitleNext ? SecondTitle : FirstTitle;
  display_.SecondTitleNext = !display_.SecondTitleNext;
  const auto x = static_cast<int16_t>(440 + CenterOffset(line, 190));
  HideCursor();
  graphics_.DrawText(Opaque, line, x, 7, colour::LightRed, colour::DarkGrey, 0);
  ShowCursor();
}

void Player::DrawNowPlaying(std::string_view name) {
  HideCursor();
  DrawPanel(5, 2, 425, 24, 1, -1, colour::Black, colour::LightGrey);
  DrawPanel(10, 5, 415, 18, -1, -1, colour::LightRed, colour::DarkGrey);
  // A blank rather than an empty string, which PrepareText would turn into "?".
  std::string text = " ";
  if (!name.empty()) {
    // The name fills exactly 27 characters, so the text after it stays in place. Even a one-letter
    // name reaches 27 with the 26 blanks added, and a longer one is cut.
    text =
        "NOW PLAYING " + (std::string(name) + std::string(26, ' ')).substr(0, 27) + "ALT-X QUITS";
  }
  DrawPreparedText(Transparent, text, 15, 7, colour::LightRed, colour::DarkGrey, 0);
  ShowCursor();
}

// Mode 0 also draws the surrounding panels; other modes repaint just the channel cells. Since the
// cells are wiped, the record of what they show is reset first, so that it doesn't claim names
// that are gone.
void Player::DrawNameList(int16_t mode) {
  display_.ShownProgram.fill(DisplayState::NoProgram);
  display_.ShownPercussionName = DisplayState::NotShown;
  HideCursor();
  if (mode == 0) {
    DrawPanel(5, 30, 425, 185, -1, 3, colour::LightGrey, colour::Cyan);
    DrawPanel(10, 35, 415, 175, 1, -1, colour::Black, colour::LightGrey);
  }
  for (int channel = 0; channel < ChannelCount; ++channel) {
    // Channels 0 to 7 fill the left column and the rest the right one. Channel 10 lands at x 220,
    // y 39 + 21 * 2 = 81.
    const auto x = static_cast<int16_t>(channel < 8 ? 15 : 220);
    const auto y = static_cast<int16_t>(39 + 21 * (channel % 8));
    DrawPanel(x, y, 200, 20, -1, -1, colour::LightRed, colour::DarkGrey);
    graphics_.DrawText(Opaque, TwoDigits(channel), x, static_cast<int16_t>(y + 3), colour::LightRed,
                       colour::DarkGrey, 8);
  }
  ShowCursor();
}

// Both forms are six characters long for counts 0 to 9 and above, so an opaque redraw leaves
// nothing of the old text.
std::string Player::LoopText() const {
  return list_.LoopCount < 10 ? "LOOP " + std::to_string(list_.LoopCount) : "LOOP >";
}

// Six characters in either form: 3 gives "RPT 03", while 10 and more, the endless 32767 included,
// give "REPEAT".
std::string Player::RepeatText() const {
  if (list_.RepeatCount >= 10) return "REPEAT";
  const std::string digits = " 0" + std::to_string(list_.RepeatCount);
  return "RPT" + digits.substr(digits.size() - 3);
}

void Player::DrawInfoPanel() {
  HideCursor();
  DrawPanel(435, 30, 200, 185, -1, 3, colour::LightGrey, colour::Cyan);
  DrawPanel(440, 35, 190, 145, 1, -1, colour::Black, colour::LightGrey);
  graphics_.UseSegmentFont();
  const auto box = [this](int16_t x, int16_t y, int16_t w, int16_t h) {
    DrawPanel(x, y, w, h, -1, -1, colour::LightRed, colour::DarkGrey);
  };
  const auto text = [this](std::string_view line, int16_t x, int16_t y, int16_t mode,
                           int16_t advance) {
    graphics_.DrawText(mode, line, x, y, colour::LightRed, colour::DarkGrey, advance);
  };
  box(445, 40, 60, 20);
  // A device without facts gives null here and is shown as "UNKNOWN".
  const DeviceFacts* device = FactsOf(list_.Device);
  text(device ? device->panelName : "UNKNOWN", 447, 43, Opaque, 0);
  box(510, 40, 115, 20);
  // The two trailing blanks bring the text to nine characters, the length of the built-in map
  // names, so each fully covers the other.
  text(list_.PatchMap >= 0 ? MapName() : "UNKNOWN  ", 512, 43, Opaque, 0);
  box(445, 80, 60, 20);
  text("480 BPM", 447, 83, Transparent, 8);
  box(510, 80, 55, 20);
  text("16 Tks", 512, 83, Opaque, 0);
  box(570, 80, 55, 20);
  text("TYPE-1", 572, 83, Opaque, 8);
  box(445, 120, 60, 20);
  // The prefix is made a string first, because adding a char to a literal would offset a pointer
  // instead of joining text.
  text(std::string(1, TimePrefix) + "00:00", 450, 123, Opaque, 8);
  const auto raisedBox = [this](const ZoneRecord& zone) {
    DrawPanel(zone.x, zone.y, zone.width, zone.height, 1, -1, colour::Black, colour::LightGrey);
  };
  raisedBox(zone::TimeStrip);
  box(510, 120, 55, 20);
  text(LoopText(), 512, 123, Opaque, 8);
  box(570, 120, 55, 20);
  text(RepeatText(), 572, 123, Opaque, 8);
  for (const ZoneRecord& button : zone::TransportButtons) raisedBox(button);

  // The symbols are glyphs of the ROM font. The segment font is selected again afterwards because
  // DrawControls and other methods draw without choosing a font.
  graphics_.UseRomFont();
  const auto symbol = [this](std::string_view glyphs, int16_t x, int16_t y) {
    graphics_.DrawText(Transparent, glyphs, x, y, colour::DarkGrey, colour::LightGrey, 8);
  };
  // Two triangles 8 pixels apart form one double arrow on the first button.
  symbol(std::string(1, PlayTriangle), 456, 191);
  symbol(std::string(1, PlayTriangle), 464, 191);
  symbol(std::string(1, PlayTriangle), 509, 191);
  symbol(std::string(1, LowerHalfBlock), 554, 186);
  symbol(std::string(2, SmallSquare), 599, 190);
  graphics_.UseSegmentFont();
  ShowCursor();
}

void Player::DrawControls() {
  HideCursor();
  DrawPanel(5, 220, 630, 125, -1, 3, colour::LightGrey, colour::Cyan);
  DrawPanel(10, 225, 310, 116, 1, 4, colour::LightGrey, colour::DarkGrey);
  DrawPanel(322, 225, 310, 116, 1, 4, colour::LightGrey, colour::DarkGrey);
  for (const SliderGroup& group : SliderGroups) {
    for (int channel = 0; channel < ChannelCount; ++channel) {
      const int16_t x = SliderColumn(group, channel);
      DrawPanel(x, SliderLabelRow, SliderColumnWidth, SliderLabelHeight, -1, -1, colour::LightGrey,
                colour::DarkGrey);
      // Starting 2 pixels left of the column lets two characters at an advance of 8 span x - 2 to
      // x + 13.
      graphics_.DrawText(Transparent, TwoDigits(channel), static_cast<int16_t>(x - 2),
                         SliderLabelRow, colour::Green, colour::DarkGrey, 8);
    }
  }
  for (const SliderGroup& group : SliderGroups) {
    for (int channel = 0; channel < ChannelCount; ++channel) {
      const int16_t x = SliderColumn(group, channel);
      DrawPanel(x, 244, SliderColumnWidth, 75, -1, -1, colour::LightGrey, colour::DarkGrey);
      // Marks the slider's zero position. It has to follow DrawPanel, whose fill would erase it.
      graphics_.DrawLine(Replace, colour::Green, x + 2, SliderZeroRow, x + 15, SliderZeroRow);
    }
  }
  const auto sliderButton = [this](const ZoneRecord& zone) {
    DrawPanel(zone.x, zone.y, zone.width, zone.height, 1, 4, colour::LightGrey, colour::DarkGrey);
  };
  for (const SliderGroup& group : SliderGroups) {
    for (int channel = 0; channel < ChannelCount; ++channel) {
      sliderButton(SliderButton(group, channel, false));
      sliderButton(SliderButton(group, channel, true));
    }
  }
  ShowCursor();
}

void Player::DrawChannelLabel(int channel) {
  // Green as drawn at the start; red while muted, as a slider's values below 0 are, and while
  // another channel is soloed too, since the mute comes back with the solo's end; light green for
  // the channel soloed and black, dimmed, for the others it silences.
  const auto index = static_cast<size_t>(channel);
  // The order of the tests decides: a channel that is both soloed and muted shows light green, and
  // a muted one stays red during another's solo.
  const int16_t ink = playback_.SoloChannel == channel     ? colour::LightGreen
                      : playback_.ChannelMuted[index]      ? colour::Red
                      : playback_.SoloChannel != NoChannel ? colour::Black
                                                           : colour::Green;
  const ZoneRecord label = ChannelLabel(channel);
  HideCursor();
  // The text is transparent, so the panel is filled again to remove the number in its former
  // colour.
  DrawPanel(label.x, label.y, label.width, label.height, -1, -1, colour::LightGrey,
            colour::DarkGrey);
  graphics_.DrawText(Transparent, TwoDigits(channel), static_cast<int16_t>(label.x - 2), label.y,
                     ink, colour::DarkGrey, 8);
  ShowCursor();
}

Player::MeterOrigin Player::Meter(int channel) {
  const ZoneRecord box = MeterBox(channel);
  return {box.x, box.y};
}

// The needle runs from a fixed pivot at 38, 35 in the meter to a tip measured from 5, 15. dy is
// subtracted because screen rows grow downwards: level 96 has the offset 32, 8 and so puts the tip
// at 37, 7. The level indexes the table and must be 0 to 127.
graphics::LineEnds Player::needleEnds(int channel, int level) {
  const MeterOrigin at = Meter(channel);
  const DisplayState::NeedleOffset tip = display_.NeedleTable[static_cast<size_t>(level)];
  return {static_cast<int16_t>(at.x + 38), static_cast<int16_t>(at.y + 35),
          static_cast<int16_t>(at.x + 5 + tip.dx), static_cast<int16_t>(at.y + 15 - tip.dy)};
}

// XOR makes drawing and erasing the same call: a second one with the same level restores the
// picture. A different level would leave the old needle and add another.
void Player::DrawNeedle(int channel, int level) {
  const graphics::LineEnds needle = needleEnds(channel, level);
  graphics_.DrawLine(Xor, colour::LightGrey, needle.x1, needle.y1, needle.x2, needle.y2);
}

void Player::moveNeedle(int channel, int from, int to) {
  const DisplayState::NeedleOffset out = display_.NeedleTable[static_cast<size_t>(from)];
  const DisplayState::NeedleOffset in = display_.NeedleTable[static_cast<size_t>(to)];
  // Compares tips, not levels, since several levels share one. Going from 20 to 64 changes
  // nothing, as both have the offset 0, 0.
  if (out.dx == in.dx && out.dy == in.dy) return;
  // Out and in at once: the two lines share the pixels near the pivot, which stay as they are.
  graphics_.moveXorLine(colour::LightGrey, needleEnds(channel, from), needleEnds(channel, to));
}

void Player::DrawMeters() {
  HideCursor();
  DrawPanel(5, 350, 630, 125, -1, 3, colour::LightGrey, colour::Cyan);
  for (int channel = 0; channel < ChannelCount; ++channel) {
    const ZoneRecord box = MeterBox(channel);
    DrawPanel(box.x, box.y, box.width, box.height, 1, 4, colour::LightGrey, colour::DarkGrey);
  }
  graphics::WindowRect saved;
  graphics_.GetWindow(saved);
  for (int channel = 0; channel < ChannelCount; ++channel) {
    const MeterOrigin at = Meter(channel);
    const auto xc = static_cast<int16_t>(at.x + 38);
    const auto yc = static_cast<int16_t>(at.y + 22);
    // The two windows clip one ellipse into a black left part and a red right part, with column 55
    // left empty between them. Both end at row 19, above the centre at row 22, so only the upper
    // arc appears.
    graphics_.SetWindow({static_cast<int16_t>(at.x + 4), static_cast<int16_t>(at.y + 5), 51, 15});
    graphics_.DrawEllipseClipped(Replace, colour::Black, xc, yc, 32, 12);
    graphics_.SetWindow({static_cast<int16_t>(at.x + 56), static_cast<int16_t>(at.y + 5), 68, 15});
    graphics_.DrawEllipseClipped(Replace, colour::Red, xc, yc, 32, 12);
  }
  graphics_.SetWindow(saved);
  for (int channel = 0; channel < ChannelCount; ++channel) {
    const MeterOrigin at = Meter(channel);
    // Bevel 0 gives this plate a plain black frame. Its top row, 35, is the row of the needle's
    // pivot.
    DrawPanel(at.x + 1, at.y + 35, 74, 19, 0, 3, colour::LightGrey, colour::DarkGrey);
  }
  for (int channel = 0; channel < ChannelCount; ++channel) {
    const MeterOrigin at = Meter(channel);
    graphics_.UseProportionalFont();
    DrawPreparedText(Transparent, "~VU", at.x + 30, at.y + 19, colour::Black, colour::DarkGrey, 0);
    graphics_.UseSegmentFont();
    graphics_.DrawText(Transparent, "CH " + std::to_string(channel), at.x + 20, at.y + 39,
                       colour::Black, colour::DarkGrey, 8);
  }
  // Needles come last because they are XORed onto the finished picture; painting under one later
  // would keep it from being erased cleanly. Level 0 is then the first level to move from.
  for (int channel = 0; channel < ChannelCount; ++channel) DrawNeedle(channel, 0);
  ShowCursor();
}

void Player::FillNeedleTable() {
  for (int level = 0; level < 128; ++level) {
    DisplayState::NeedleOffset& tip = display_.NeedleTable[static_cast<size_t>(level)];
    if (level < 64) {
      tip = {0, 0};
      continue;
    }
    const int swing = level - 64;
    tip.dx = static_cast<int16_t>(swing);
    // Integer steps trace a flattened arc. The tip climbs to 5 at level 79, stays at 8 from 80 to
    // 112, then falls from 6 at 113 to 1 at 127, where 12 * 63 / 32 is 23. Levels below 64 rest at
    // 0, 0.
    tip.dy = static_cast<int16_t>(level <= 79    ? 12 * swing / 32
                                  : level <= 112 ? 8
                                                 : 24 - 12 * swing / 32);
  }
}

std::string Player::MapName() const {
  switch (list_.PatchMap) {
    case adlib::patch_map::GeneralMidi:
      return "GM-L1 MAP";
    case adlib::patch_map::Mt32:
      return "MT-32 MAP";
    default:
      // Any other map goes by the name of its bank. DrawInfoPanel handles negative map numbers
      // itself and doesn't ask for a name then.
      return list_.BankName;
  }
}

}  // namespace player
