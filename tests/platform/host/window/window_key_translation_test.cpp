/*
 * Feeds SDL key codes and modifier masks to biosKeyFromSdl and checks the character and scan code
 * that come back, or that nothing does. One test walks a table of expected pairs. The other
 * compares the result with what keyFromName gives for a script's name of the same key. Both turn
 * the two sides into text through describe before comparing, so a failure prints readable hex and
 * the row's own label.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/host/window/key_translation.h"

namespace platform::host {
namespace {

// One row of the table. `key` is the code SDL reports without modifiers applied, so a shifted
// letter is still written 'e' and the shift stands in `modifiers`. An empty `expected` means the
// key must give no keystroke at all.
struct KeyCase {
  const char* what;
  SDL_Keycode key;
  uint16_t modifiers;
  std::optional<KeyStroke> expected;
};

// Wraps the two bytes in an optional so that a character of 0 still counts as a keystroke: control
// 2 expects Pair(0, 0x03), which is not the same as Nothing.
constexpr std::optional<KeyStroke> Pair(uint8_t character, uint8_t scanCode) {
  return KeyStroke{character, scanCode};
}
constexpr std::optional<KeyStroke> Nothing = std::nullopt;

// The rows with several modifiers fix which one wins: alt over control, control over shift, and
// caps lock and shift cancelling out on letters. Control keeps the low five bits of a letter, so
// 'c' (0x63) gives 0x03. On the keypad digits shift reverses num lock: 2 with num lock and shift
// is the down arrow, with shift alone it is '2'. Function keys count up from a base for each
// modifier: F1 is 0x3B and F10 0x3B + 9 = 0x44, while shift starts at 0x54.
const KeyCase Cases[] = {
    {"letter", 'e', KMOD_NONE, Pair('e', 0x12)},
    {"shifted letter", 'e', KMOD_LSHIFT, Pair('E', 0x12)},
    {"caps lock letter", 'f', KMOD_CAPS, Pair('F', 0x21)},
    {"caps lock and shift", 'f', KMOD_CAPS | KMOD_RSHIFT, Pair('f', 0x21)},
    {"control letter", 'c', KMOD_LCTRL, Pair(0x03, 0x2E)},
    {"control beats shift", 'a', KMOD_LCTRL | KMOD_LSHIFT, Pair(0x01, 0x1E)},
    {"alt letter", 'x', KMOD_LALT, Pair(0, 0x2D)},
    {"right alt letter", 'x', KMOD_RALT, Pair(0, 0x2D)},
    {"altgr letter", 'x', KMOD_MODE, Pair(0, 0x2D)},
    {"alt beats control", 'x', KMOD_LALT | KMOD_LCTRL, Pair(0, 0x2D)},
    {"alt ignores caps lock", 'q', KMOD_LALT | KMOD_CAPS, Pair(0, 0x10)},
    {"num lock leaves letters alone", 'z', KMOD_NUM, Pair('z', 0x2C)},
    {"digit", '1', KMOD_NONE, Pair('1', 0x02)},
    {"shifted digit", '2', KMOD_LSHIFT, Pair('@', 0x03)},
    {"caps lock leaves digits alone", '9', KMOD_CAPS, Pair('9', 0x0A)},
    {"control 2 is NUL", '2', KMOD_LCTRL, Pair(0, 0x03)},
    {"control 6 is RS", '6', KMOD_LCTRL, Pair(0x1E, 0x07)},
    {"control 1 gives nothing", '1', KMOD_LCTRL, Nothing},
    {"alt digit", '1', KMOD_LALT, Pair(0, 0x78)},
    {"alt zero", '0', KMOD_LALT, Pair(0, 0x81)},
    {"alt minus", '-', KMOD_LALT, Pair(0, 0x82)},
    {"alt equals", '=', KMOD_LALT, Pair(0, 0x83)},
    {"punctuation", ';', KMOD_NONE, Pair(';', 0x27)},
    {"shifted punctuation", '/', KMOD_LSHIFT, Pair('?', 0x35)},
    {"shifted quote", '\'', KMOD_LSHIFT, Pair('"', 0x28)},
    {"control bracket is ESC", '[', KMOD_LCTRL, Pair(0x1B, 0x1A)},
    {"control backslash", '\\', KMOD_LCTRL, Pair(0x1C, 0x2B)},
    {"control minus", '-', KMOD_LCTRL, Pair(0x1F, 0x0C)},
    {"enter", SDLK_RETURN, KMOD_NONE, Pair(0x0D, 0x1C)},
    {"control enter is line feed", SDLK_RETURN, KMOD_LCTRL, Pair(0x0A, 0x1C)},
    {"keypad enter", SDLK_KP_ENTER, KMOD_NONE, Pair(0x0D, 0x1C)},
    {"space", SDLK_SPACE, KMOD_NONE, Pair(' ', 0x39)},
    {"shifted space", SDLK_SPACE, KMOD_LSHIFT, Pair(' ', 0x39)},
    {"escape", SDLK_ESCAPE, KMOD_NONE, Pair(0x1B, 0x01)},
    {"backspace", SDLK_BACKSPACE, KMOD_NONE, Pair(0x08, 0x0E)},
    {"control backspace is DEL", SDLK_BACKSPACE, KMOD_LCTRL, Pair(0x7F, 0x0E)},
    {"tab", SDLK_TAB, KMOD_NONE, Pair(0x09, 0x0F)},
    {"back tab", SDLK_TAB, KMOD_LSHIFT, Pair(0, 0x0F)},
    {"F1", SDLK_F1, KMOD_NONE, Pair(0, 0x3B)},
    {"F10", SDLK_F10, KMOD_NONE, Pair(0, 0x44)},
    {"shift F1", SDLK_F1, KMOD_LSHIFT, Pair(0, 0x54)},
    {"control F5", SDLK_F5, KMOD_RCTRL, Pair(0, 0x62)},
    {"alt F10", SDLK_F10, KMOD_LALT, Pair(0, 0x71)},
    {"F11", SDLK_F11, KMOD_NONE, Pair(0, 0x85)},
    {"alt F12", SDLK_F12, KMOD_LALT, Pair(0, 0x8C)},
    {"up", SDLK_UP, KMOD_NONE, Pair(0, 0x48)},
    {"shifted left", SDLK_LEFT, KMOD_LSHIFT, Pair(0, 0x4B)},
    {"control right", SDLK_RIGHT, KMOD_LCTRL, Pair(0, 0x74)},
    {"control home", SDLK_HOME, KMOD_LCTRL, Pair(0, 0x77)},
    {"page down", SDLK_PAGEDOWN, KMOD_NONE, Pair(0, 0x51)},
    {"delete", SDLK_DELETE, KMOD_NONE, Pair(0, 0x53)},
    {"arrows ignore num lock", SDLK_DOWN, KMOD_NUM, Pair(0, 0x50)},
    {"keypad digit with num lock", SDLK_KP_7, KMOD_NUM, Pair('7', 0x47)},
    {"keypad without num lock is an edit key", SDLK_KP_7, KMOD_NONE, Pair(0, 0x47)},
    {"shift turns num lock around", SDLK_KP_2, KMOD_NUM | KMOD_LSHIFT, Pair(0, 0x50)},
    {"shift gives keypad digits", SDLK_KP_2, KMOD_LSHIFT, Pair('2', 0x50)},
    {"keypad point", SDLK_KP_PERIOD, KMOD_NUM, Pair('.', 0x53)},
    {"keypad 5 without num lock", SDLK_KP_5, KMOD_NONE, Nothing},
    {"control keypad is control edit key", SDLK_KP_4, KMOD_LCTRL | KMOD_NUM, Pair(0, 0x73)},
    {"keypad minus", SDLK_KP_MINUS, KMOD_NONE, Pair('-', 0x4A)},
    {"keypad divide", SDLK_KP_DIVIDE, KMOD_NONE, Pair('/', 0x35)},
    {"a lone modifier", SDLK_LSHIFT, KMOD_LSHIFT, Nothing},
    {"caps lock itself", SDLK_CAPSLOCK, KMOD_NONE, Nothing},
    {"a key no PC keyboard has", SDLK_VOLUMEUP, KMOD_NONE, Nothing},
    {"a character outside the US layout", 0xE9, KMOD_NONE, Nothing},
};

// Gives "65 12" for an unshifted e and "nothing" for an empty optional, a word no hex pair can
// spell, so equal text means equal keystrokes. Five characters and the terminator fit the buffer
// easily.
std::string describe(const std::optional<KeyStroke>& key) {
  if (!key) return "nothing";
  char text[32];
  std::snprintf(text, sizeof text, "%02X %02X", key->character, key->scanCode);
  return text;
}

TEST(WindowKeyTranslation, GivesTheBiosPairOfAUsKeyboard) {
  for (const KeyCase& c : Cases) {
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(describe(biosKeyFromSdl(c.key, c.modifiers)), describe(c.expected)) << c.what;
  }
}

TEST(WindowKeyTranslation, AgreesWithTheKeyScriptNames) {
  // The keys the player acts on must reach it the same way from a window and from a key script.
  const struct {
    const char* name;
    SDL_Keycode key;
    uint16_t modifiers;
  } named[] = {{"enter", SDLK_RETURN, KMOD_NONE}, {"space", SDLK_SPACE, KMOD_NONE},
               {"esc", SDLK_ESCAPE, KMOD_NONE},   {"f1", SDLK_F1, KMOD_NONE},
               {"alt-x", 'x', KMOD_LALT},         {"e", 'e', KMOD_NONE},
               {"F", 'f', KMOD_LSHIFT},           {"alt-1", '1', KMOD_LALT},
               {"ctrl-c", 'c', KMOD_LCTRL},       {"f12", SDLK_F12, KMOD_NONE}};
  for (const auto& n : named) {
    // Neither side is a literal here, so this proves agreement alone. The table above fixes the
    // values themselves for names such as alt-x, which is 00 2D.
    EXPECT_EQ(describe(biosKeyFromSdl(n.key, n.modifiers)), describe(keyFromName(n.name)))
        << n.name;
  }
}

}  // namespace
}  // namespace platform::host
