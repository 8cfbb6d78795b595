// The about box: drawn over the sliders while the music and the live display go on, and closed
// by any key or click with the sliders restored as they were.

#include <array>
#include <cstddef>
#include <string_view>

#include "graphics/graphics.h"
#include "platform/far_pointer.h"
#include "platform/firmware/dos.h"
#include "platform/firmware/mouse_driver.h"
#include "platform/machine.h"
#include "player/player.h"

namespace player {

namespace {

constexpr int16_t AllPlanes = 0x0F;
constexpr int16_t LightGrey = 7;
constexpr int16_t DarkGrey = 8;
constexpr int16_t LightGreen = 10;

constexpr std::array<std::string_view, 6> AboutText{
    "PLOVEN IS TELVORN'S INTERACTIVE MIDI PLAYBACK SEQUENCER WHICH DEMOS",
    "HIS TANDIL (EGA AND VGA GRAPHICS LIBRARY) AND ZOBRIK-MIDI (MIDI PLAYBACK).",
    "ALSO AVAILABLE IS ZOBRIK-DSP (DIGITAL RECORD/PLAYBACK). THESE LIBRARIES ARE",
    "100% ASSEMBLY AND CAN BE USED BY MOST DOS COMPILERS WITHOUT MODIFICATION.",
    "",
    "FOR INFORMATION ON USING THIS DEMO. ZOBRIK SUPPORT IS DEVICE-INDEPENDENT!",
};

}  // namespace

void Player::ShowAbout() {
  platform::Dos& dos = machine_.dos();
  const uint16_t buffer = dos.allocate((AboutBufferBytes + 15) / 16);
  if (buffer == 0) return;
  const platform::FarPtr image{0, buffer};

  graphics::WindowRect saved;
  graphics_.GetWindow(saved);
  graphics_.SetWindow({5, 220, 630, 125});
  HideCursor();
  graphics_.SaveImage(AllPlanes, 5, 220, 634, 344, image);
  DrawPanel(10, 225, 622, 115, 1, 4, LightGrey, DarkGrey);    // raised, light grey
  DrawPanel(14, 228, 613, 109, -1, -1, LightGrey, DarkGrey);  // sunken, dark grey
  for (size_t line = 0; line < AboutText.size(); ++line) {
    // The blank line stays blank: handed to the text preparation it would show a "?".
    if (AboutText[line].empty()) continue;
    DrawPreparedText(graphics::text_mode::Transparent, std::string(AboutText[line]), 18,
                     static_cast<int16_t>(238 + 14 * line), LightGreen, DarkGrey, 8);
  }
  ShowCursor();

  for (;;) {
    UpdateDisplay();
    const uint16_t key = ReadKey(false);
    MouseRegs status;
    MouseCall(platform::mouse_function::GetStatus, {}, status);
    if (key != input_code::None || status.bx != 0) break;
  }

  HideCursor();
  graphics_.RestoreImage(graphics::raster_op::Replace, 5, 220, image);
  ShowCursor();
  graphics_.SetWindow(saved);
  dos.release(buffer);
}

}  // namespace player
