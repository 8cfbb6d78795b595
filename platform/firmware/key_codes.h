#pragma once
// Keys as the PC BIOS gives them: a character code and a keyboard scan code. Keys that yield no
// character (function keys, arrows, Alt with a letter) give character 0 and their scan code.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct KeyStroke {
  uint8_t character = 0;
  uint8_t scanCode = 0;
  friend constexpr bool operator==(KeyStroke, KeyStroke) = default;
};

namespace scan {
inline constexpr uint8_t Escape = 0x01;
inline constexpr uint8_t Backspace = 0x0E;
inline constexpr uint8_t Tab = 0x0F;
inline constexpr uint8_t Enter = 0x1C;
inline constexpr uint8_t Space = 0x39;
inline constexpr uint8_t F1 = 0x3B;  // F1..F10 are 3Bh..44h
inline constexpr uint8_t F11 = 0x85;
inline constexpr uint8_t F12 = 0x86;
inline constexpr uint8_t Home = 0x47;
inline constexpr uint8_t Up = 0x48;
inline constexpr uint8_t PageUp = 0x49;
inline constexpr uint8_t Left = 0x4B;
inline constexpr uint8_t Right = 0x4D;
inline constexpr uint8_t End = 0x4F;
inline constexpr uint8_t Down = 0x50;
inline constexpr uint8_t PageDown = 0x51;
inline constexpr uint8_t Insert = 0x52;
inline constexpr uint8_t Delete = 0x53;
}  // namespace scan

// Alt-X, which the hosts press for the user: the guard of a headless run, a closed window.
inline constexpr KeyStroke AltXKey{0, 0x2D};

// The scan code of the key that types `character` on a US keyboard (either shift state), or 0.
uint8_t scanCodeOfCharacter(char character);

// The key a script or host names: "enter", "space", "esc", "tab", "backspace", "f1".."f12",
// "up", "down", "left", "right", "home", "end", "pgup", "pgdn", "ins", "del", "alt-x" (Alt with a
// letter or digit), "ctrl-c" (Ctrl with a letter), or a single printable character.
std::optional<KeyStroke> keyFromName(std::string_view name);

}  // namespace platform
