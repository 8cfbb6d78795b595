#pragma once
// Readable names for the cases of a parameterised test, where GoogleTest would show the case's
// bytes. A name holds letters, digits and underscores only, and is short: ctest pads every line of
// its report to its longest test name, so that one long name widens them all.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/machine_config.h"

namespace test_support {

// The longest name of a parameterised test's case, and of a whole test as ctest names it
// (Instance/Suite.Test/Case); tests/integration checks every test program against them.
inline constexpr size_t LongestCaseName = 32;
inline constexpr size_t LongestTestName = 100;

// A description as a name: each run of other characters becomes one underscore.
inline std::string caseName(std::string_view words) {
  std::string name;
  for (const char c : words) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// The name generator for a table of cases that each carry a description, `what`.
struct NamedByWhat {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return caseName(info.param.what);
  }
};

inline std::string adapterName(platform::AdapterKind kind) {
  switch (kind) {
    case platform::AdapterKind::Vga:
      return "Vga";
    case platform::AdapterKind::Ega:
      return "Ega";
    case platform::AdapterKind::None:
      return "NoAdapter";
  }
  return "UnknownAdapter";
}

// A video mode as the BIOS numbers it, in hexadecimal: "mode_12h".
inline std::string modeName(unsigned mode) {
  constexpr std::string_view Digits = "0123456789ABCDEF";
  std::string name = "mode_";
  if (mode >= 16) name += Digits[(mode / 16) % 16];
  name += Digits[mode % 16];
  return name + "h";
}

}  // namespace test_support
