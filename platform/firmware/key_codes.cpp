/*
 * Translates characters and key names into BIOS key strokes. keyFromName takes a single character
 * as it stands, then tries the name table, F1 to F10, and the Alt and Ctrl prefixes, in that
 * order. The character cases share scanCodeOfCharacter, whose 0 means that no key types the
 * character.
 */
#include "platform/firmware/key_codes.h"

#include <array>
#include <cctype>
#include <string>

namespace platform {

namespace {

// A run of neighbouring keys with consecutive scan codes. Both strings must have the same length,
// since one index serves both: 'c' is at index 3 of the last row, so its code is 2Bh + 3 = 2Eh.
struct KeyRow {
  uint8_t firstScan;
  std::string_view plain;
  std::string_view shifted;
};

constexpr std::array<KeyRow, 4> UsKeyboardRows{{
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
}};

// Names are stored in lower case because the lookup lowers its input first. F11 and F12 are listed
// here as their codes do not continue the F1 to F10 run.
struct NamedKey {
  std::string_view name;
  KeyStroke key;
};

constexpr std::array<NamedKey, 17> NamedKeys{{
    {"enter", {0x0D, scan::Enter}},
    {"space", {0x20, scan::Space}},
    {"esc", {0x1B, scan::Escape}},
    {"tab", {0x09, scan::Tab}},
    {"backspace", {0x08, scan::Backspace}},
    {"up", {0, scan::Up}},
    {"down", {0, scan::Down}},
    {"left", {0, scan::Left}},
    {"right", {0, scan::Right}},
    {"home", {0, scan::Home}},
    {"end", {0, scan::End}},
    {"pgup", {0, scan::PageUp}},
    {"pgdn", {0, scan::PageDown}},
    {"ins", {0, scan::Insert}},
    {"del", {0, scan::Delete}},
    {"f11", {0, scan::F11}},
    {"f12", {0, scan::F12}},
}};

std::string lowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

uint8_t scanCodeOfCharacter(char character) {
  if (character == ' ') return scan::Space;
  for (const KeyRow& row : UsKeyboardRows) {
    for (size_t i = 0; i < row.plain.size(); ++i) {
      if (row.plain[i] == character || row.shifted[i] == character) {
        return static_cast<uint8_t>(row.firstScan + i);
      }
    }
  }
  return 0;
}

std::optional<KeyStroke> keyFromName(std::string_view name) {
  // Case is kept here: "a" and "A" share scan code 1Eh but give characters 61h and 41h.
  if (name.size() == 1) {
    const uint8_t scanCode = scanCodeOfCharacter(name[0]);
    if (scanCode == 0) return std::nullopt;
    return KeyStroke{static_cast<uint8_t>(name[0]), scanCode};
  }
  const std::string lower = lowerCase(name);
  for (const NamedKey& named : NamedKeys) {
    if (named.name == lower) return named.key;
  }
  // At most two digits get through, so stoi can neither fail nor overflow. "f10" gives 3Bh + 9 =
  // 44h; "f0" and "f13" fall through to no key.
  if (lower.size() >= 2 && lower[0] == 'f' && lower.size() <= 3) {
    const std::string digits = lower.substr(1);
    if (digits.find_first_not_of("0123456789") == std::string::npos) {
      const int number = std::stoi(digits);
      if (number >= 1 && number <= 10)
        return KeyStroke{0, static_cast<uint8_t>(scan::F1 + number - 1)};
    }
  }
  if (lower.size() == 5 && lower.starts_with("alt-")) {
    const uint8_t scanCode = scanCodeOfCharacter(lower[4]);
    if (scanCode == 0) return std::nullopt;
    // Alt with a digit row key gives scan codes 78h..83h; with a letter, the letter's scan code.
    if (scanCode >= 0x02 && scanCode <= 0x0D)
      return KeyStroke{0, static_cast<uint8_t>(scanCode + 0x76)};
    return KeyStroke{0, scanCode};
  }
  if (lower.size() == 6 && lower.starts_with("ctrl-") &&
      std::isalpha(static_cast<unsigned char>(lower[5]))) {
    // Ctrl turns a letter into its place in the alphabet: "ctrl-c" gives character 3 with scan
    // code 2Eh.
    return KeyStroke{static_cast<uint8_t>(lower[5] - 'a' + 1), scanCodeOfCharacter(lower[5])};
  }
  return std::nullopt;
}

}  // namespace platform
