#pragma once
// The headless host's input: a script of steps separated by blanks. Key names (see keyFromName),
// wait:SECONDS, click:X,Y and rclick:X,Y (a button held for one mouse status read, then let go),
// hold:X,Y,SECONDS (the left button held that long), shot:FILE.png (a picture of the screen).
// A script built in code may also call its owner back at a point of the run (tests look at the
// screen and the machine there).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/firmware/key_codes.h"

namespace platform::host {

struct KeyStep {
  KeyStroke key;
};
struct WaitStep {
  double seconds;
};
struct ClickStep {
  int x;
  int y;
  uint16_t buttons;  // 1 left, 2 right
};
struct HoldStep {
  int x;
  int y;
  double seconds;
};
struct ShotStep {
  std::string file;
};
struct CallStep {
  std::function<void()> call;
};

using ScriptStep = std::variant<KeyStep, WaitStep, ClickStep, HoldStep, ShotStep, CallStep>;

struct ParsedScript {
  std::vector<ScriptStep> steps;
  std::string error;  // empty when every step was understood
};

ParsedScript parseKeyScript(std::string_view script);

}  // namespace platform::host
