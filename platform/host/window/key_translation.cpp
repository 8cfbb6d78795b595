/*
 * Turns an SDL key press into a character and scan code pair by table lookup. The modifiers are
 * first reduced to one of four shift states, which then selects a column of the row found for the
 * key. Letters are computed instead of looked up, and keypad keys either give their digit or
 * borrow the row of the edit key that shares their keycap. The tables are constant and nothing is
 * remembered between calls, so the result depends on the arguments alone. An empty result means
 * there is no keystroke to deliver.
 */
#include "platform/host/window/key_translation.h"

#include <array>

namespace platform::host {

namespace {

// What the BIOS stores for a key in each shift state. Alt wins over Ctrl, Ctrl over Shift, as in
// the keyboard interrupt. A scan code of 0 means the BIOS stores nothing. Gray edit keys give
// character 0 (not E0h), as the standard read function hands them to programs.
struct BiosKeyRow {
  SDL_Keycode key;
  KeyStroke plain;
  KeyStroke shifted;
  KeyStroke control;
  KeyStroke alt;
};

// Fills a table cell that has no keystroke; inState recognises it by its zero scan code and
// returns nothing.
constexpr KeyStroke None{0, 0};
// Builds a keystroke known by its scan code alone. The zero character is a valid result, so
// callers must test the scan code, not the character, to see whether a key exists.
constexpr KeyStroke Ext(uint8_t scanCode) {
  return {0, scanCode};
}

// Rows are found by the unshifted character, and the shifted character comes from the row and not
// from the host layout: '2' with Shift gives '@' even where the host prints something else there.
// The array size must match the number of rows, since missing rows would be zero-filled and so
// carry the key SDLK_UNKNOWN.
constexpr std::array<BiosKeyRow, 21> PunctuationAndDigitKeys{{
    {'1', {'1', 0x02}, {'!', 0x02}, None, Ext(0x78)},
    {'2', {'2', 0x03}, {'@', 0x03}, Ext(0x03), Ext(0x79)},
    {'3', {'3', 0x04}, {'#', 0x04}, None, Ext(0x7A)},
    {'4', {'4', 0x05}, {'$', 0x05}, None, Ext(0x7B)},
    {'5', {'5', 0x06}, {'%', 0x06}, None, Ext(0x7C)},
    {'6', {'6', 0x07}, {'^', 0x07}, {0x1E, 0x07}, Ext(0x7D)},
    {'7', {'7', 0x08}, {'&', 0x08}, None, Ext(0x7E)},
    {'8', {'8', 0x09}, {'*', 0x09}, None, Ext(0x7F)},
    {'9', {'9', 0x0A}, {'(', 0x0A}, None, Ext(0x80)},
    {'0', {'0', 0x0B}, {')', 0x0B}, None, Ext(0x81)},
    {'-', {'-', 0x0C}, {'_', 0x0C}, {0x1F, 0x0C}, Ext(0x82)},
    {'=', {'=', 0x0D}, {'+', 0x0D}, None, Ext(0x83)},
    {'[', {'[', 0x1A}, {'{', 0x1A}, {0x1B, 0x1A}, Ext(0x1A)},
    {']', {']', 0x1B}, {'}', 0x1B}, {0x1D, 0x1B}, Ext(0x1B)},
    {';', {';', 0x27}, {':', 0x27}, None, Ext(0x27)},
    {'\'', {'\'', 0x28}, {'"', 0x28}, None, Ext(0x28)},
    {'`', {'`', 0x29}, {'~', 0x29}, None, Ext(0x29)},
    {'\\', {'\\', 0x2B}, {'|', 0x2B}, {0x1C, 0x2B}, Ext(0x2B)},
    {',', {',', 0x33}, {'<', 0x33}, None, Ext(0x33)},
    {'.', {'.', 0x34}, {'>', 0x34}, None, Ext(0x34)},
    {'/', {'/', 0x35}, {'?', 0x35}, None, Ext(0x35)},
}};

// Keypad keys also reach the edit key rows here through KeypadKey::editKey, so a change to the
// Home row changes keypad 7 as well. The four keypad operators and keypad Enter have rows of their
// own because Num Lock does not affect them.
constexpr std::array<BiosKeyRow, 32> NamedKeys{{
    {SDLK_RETURN, {0x0D, scan::Enter}, {0x0D, scan::Enter}, {0x0A, scan::Enter}, Ext(scan::Enter)},
    {SDLK_KP_ENTER,
     {0x0D, scan::Enter},
     {0x0D, scan::Enter},
     {0x0A, scan::Enter},
     Ext(scan::Enter)},
    {SDLK_ESCAPE,
     {0x1B, scan::Escape},
     {0x1B, scan::Escape},
     {0x1B, scan::Escape},
     Ext(scan::Escape)},
    {SDLK_BACKSPACE,
     {0x08, scan::Backspace},
     {0x08, scan::Backspace},
     {0x7F, scan::Backspace},
     Ext(scan::Backspace)},
    {SDLK_TAB, {0x09, scan::Tab}, Ext(scan::Tab), Ext(0x94), Ext(0xA5)},
    {SDLK_SPACE, {' ', scan::Space}, {' ', scan::Space}, {' ', scan::Space}, {' ', scan::Space}},
    {SDLK_F1, Ext(0x3B), Ext(0x54), Ext(0x5E), Ext(0x68)},
    {SDLK_F2, Ext(0x3C), Ext(0x55), Ext(0x5F), Ext(0x69)},
    {SDLK_F3, Ext(0x3D), Ext(0x56), Ext(0x60), Ext(0x6A)},
    {SDLK_F4, Ext(0x3E), Ext(0x57), Ext(0x61), Ext(0x6B)},
    {SDLK_F5, Ext(0x3F), Ext(0x58), Ext(0x62), Ext(0x6C)},
    {SDLK_F6, Ext(0x40), Ext(0x59), Ext(0x63), Ext(0x6D)},
    {SDLK_F7, Ext(0x41), Ext(0x5A), Ext(0x64), Ext(0x6E)},
    {SDLK_F8, Ext(0x42), Ext(0x5B), Ext(0x65), Ext(0x6F)},
    {SDLK_F9, Ext(0x43), Ext(0x5C), Ext(0x66), Ext(0x70)},
    {SDLK_F10, Ext(0x44), Ext(0x5D), Ext(0x67), Ext(0x71)},
    {SDLK_F11, Ext(scan::F11), Ext(0x87), Ext(0x89), Ext(0x8B)},
    {SDLK_F12, Ext(scan::F12), Ext(0x88), Ext(0x8A), Ext(0x8C)},
    {SDLK_HOME, Ext(scan::Home), Ext(scan::Home), Ext(0x77), Ext(0x97)},
    {SDLK_UP, Ext(scan::Up), Ext(scan::Up), Ext(0x8D), Ext(0x98)},
    {SDLK_PAGEUP, Ext(scan::PageUp), Ext(scan::PageUp), Ext(0x84), Ext(0x99)},
    {SDLK_LEFT, Ext(scan::Left), Ext(scan::Left), Ext(0x73), Ext(0x9B)},
    {SDLK_RIGHT, Ext(scan::Right), Ext(scan::Right), Ext(0x74), Ext(0x9D)},
    {SDLK_END, Ext(scan::End), Ext(scan::End), Ext(0x75), Ext(0x9F)},
    {SDLK_DOWN, Ext(scan::Down), Ext(scan::Down), Ext(0x91), Ext(0xA0)},
    {SDLK_PAGEDOWN, Ext(scan::PageDown), Ext(scan::PageDown), Ext(0x76), Ext(0xA1)},
    {SDLK_INSERT, Ext(scan::Insert), Ext(scan::Insert), Ext(0x92), Ext(0xA2)},
    {SDLK_DELETE, Ext(scan::Delete), Ext(scan::Delete), Ext(0x93), Ext(0xA3)},
    {SDLK_KP_MINUS, {'-', 0x4A}, {'-', 0x4A}, None, None},
    {SDLK_KP_PLUS, {'+', 0x4E}, {'+', 0x4E}, None, None},
    {SDLK_KP_MULTIPLY, {'*', 0x37}, {'*', 0x37}, None, None},
    {SDLK_KP_DIVIDE, {'/', 0x35}, {'/', 0x35}, None, None},
}};

// The numeric keypad: a digit while Num Lock (or Shift, but not both) is on, else the edit key
// printed under the digit. Keypad 5 without Num Lock gives nothing.
struct KeypadKey {
  SDL_Keycode key;
  char digit;
  uint8_t scanCode;
  // Must name a key that has a row in NamedKeys, or SDLK_UNKNOWN, which has none and so yields no
  // keystroke.
  SDL_Keycode editKey;
};

constexpr std::array<KeypadKey, 11> KeypadKeys{{
    {SDLK_KP_7, '7', 0x47, SDLK_HOME},
    {SDLK_KP_8, '8', 0x48, SDLK_UP},
    {SDLK_KP_9, '9', 0x49, SDLK_PAGEUP},
    {SDLK_KP_4, '4', 0x4B, SDLK_LEFT},
    {SDLK_KP_5, '5', 0x4C, SDLK_UNKNOWN},
    {SDLK_KP_6, '6', 0x4D, SDLK_RIGHT},
    {SDLK_KP_1, '1', 0x4F, SDLK_END},
    {SDLK_KP_2, '2', 0x50, SDLK_DOWN},
    {SDLK_KP_3, '3', 0x51, SDLK_PAGEDOWN},
    {SDLK_KP_0, '0', 0x52, SDLK_INSERT},
    {SDLK_KP_PERIOD, '.', 0x53, SDLK_DELETE},
}};

enum class ShiftState { Plain, Shifted, Control, Alt };

// The order of the tests sets the priority: Ctrl+Shift+F1 ends as Control and gives scan code 5Eh,
// not the shifted 54h. Caps Lock and Num Lock are left out, as they matter just to letters and
// keypad digits, which look at the modifiers themselves.
ShiftState shiftStateOf(uint16_t modifiers) {
  // AltGr counts as the right Alt key of a US keyboard.
  if (modifiers & (KMOD_ALT | KMOD_MODE)) return ShiftState::Alt;
  if (modifiers & KMOD_CTRL) return ShiftState::Control;
  if (modifiers & KMOD_SHIFT) return ShiftState::Shifted;
  return ShiftState::Plain;
}

std::optional<KeyStroke> inState(const BiosKeyRow& row, ShiftState state) {
  KeyStroke key = row.plain;
  switch (state) {
    case ShiftState::Plain:
      key = row.plain;
      break;
    case ShiftState::Shifted:
      key = row.shifted;
      break;
    case ShiftState::Control:
      key = row.control;
      break;
    case ShiftState::Alt:
      key = row.alt;
      break;
  }
  // Ctrl+2 has character 0 but scan code 03h, so it passes here, while Ctrl+1 has scan code 0 and
  // is dropped.
  if (key.scanCode == 0) return std::nullopt;
  return key;
}

// Linear search that returns a pointer into the given array, or null when no row has the key. The
// array must outlive the pointer, as the constant tables do.
template <size_t N>
const BiosKeyRow* findRow(const std::array<BiosKeyRow, N>& rows, SDL_Keycode key) {
  for (const BiosKeyRow& row : rows) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// Expects `lower` within 'a' to 'z'; the arithmetic on the character relies on it.
std::optional<KeyStroke> letterKey(char lower, uint16_t modifiers, ShiftState state) {
  const uint8_t scanCode = scanCodeOfCharacter(lower);
  switch (state) {
    case ShiftState::Alt:
      return Ext(scanCode);
    case ShiftState::Control:
      // Ctrl with a letter gives its place in the alphabet: 'c' - 'a' + 1 = 3.
      return KeyStroke{static_cast<uint8_t>(lower - 'a' + 1), scanCode};
    case ShiftState::Shifted:
    case ShiftState::Plain:
      break;
  }
  // Caps Lock turns the case of letters only, and Shift turns it back.
  const bool upper = (state == ShiftState::Shifted) != ((modifiers & KMOD_CAPS) != 0);
  return KeyStroke{static_cast<uint8_t>(upper ? lower - 'a' + 'A' : lower), scanCode};
}

// Needs the raw modifiers besides the state, because Num Lock is not part of the state and Shift
// reverses it here.
std::optional<KeyStroke> keypadKey(const KeypadKey& pad, uint16_t modifiers, ShiftState state) {
  if (state == ShiftState::Alt) return std::nullopt;  // Alt with keypad digits types a code
  // Exactly one of the two must be on: Num Lock alone or Shift alone gives '7' on keypad 7, both
  // together give Home.
  const bool digits = ((modifiers & KMOD_NUM) != 0) != ((modifiers & KMOD_SHIFT) != 0);
  if (state == ShiftState::Plain || state == ShiftState::Shifted) {
    if (digits) return KeyStroke{static_cast<uint8_t>(pad.digit), pad.scanCode};
    // Shift has already been used up in choosing the edit key over the digit, so the edit key
    // counts as unshifted. Control keeps its state and skips the digit test: Ctrl with keypad 7
    // gives 77h, the Ctrl+Home code, whatever Num Lock says.
    state = ShiftState::Plain;
  }
  const BiosKeyRow* edit = findRow(NamedKeys, pad.editKey);
  // Keypad 5 ends here, since its edit key has no row.
  if (edit == nullptr) return std::nullopt;
  return inState(*edit, state);
}

}  // namespace

std::optional<KeyStroke> biosKeyFromSdl(SDL_Keycode key, uint16_t modifiers) {
  const ShiftState state = shiftStateOf(modifiers);
  // The range test comes before the cast, so a named key's large code is never cut down to a char
  // that looks like a letter.
  if (key >= 'a' && key <= 'z') return letterKey(static_cast<char>(key), modifiers, state);
  if (const BiosKeyRow* row = findRow(PunctuationAndDigitKeys, key)) return inState(*row, state);
  if (const BiosKeyRow* row = findRow(NamedKeys, key)) return inState(*row, state);
  // No key appears in more than one table, so the order of the lookups does not affect the result.
  for (const KeypadKey& pad : KeypadKeys) {
    if (pad.key == key) return keypadKey(pad, modifiers, state);
  }
  return std::nullopt;
}

}  // namespace platform::host
