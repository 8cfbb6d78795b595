/*
 * Turns the text of a key script into typed steps, or into an error message and no steps at all.
 * Words are cut at whitespace, so no step, not even a file name, can hold a blank. Each word is
 * tried against the step prefixes first and as a key name last, and the first one that does not
 * parse ends the work. Nothing is carried out here.
 */
#include "platform/host/headless/key_script.h"

#include <charconv>
#include <sstream>
#include <system_error>

namespace platform::host {

namespace {

bool parseDouble(std::string_view text, double& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "2.5s"; the range check also refuses the "nan" and
  // "inf" that from_chars accepts.
  return error == std::errc{} && end == text.data() + text.size() && value >= 0 && value < 1e7;
}

bool parseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size() && value >= 0 && value < 4096;
}

std::vector<std::string_view> splitCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // After the last comma the count is npos less start, which substr cuts to the text's end.
    // Empty parts are kept: "20,,5" gives three, and the number parsers refuse the empty one.
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

}  // namespace

ParsedScript parseKeyScript(std::string_view script) {
  ParsedScript parsed;
  std::istringstream words{std::string(script)};
  std::string word;
  auto fail = [&](const std::string& why) {
    parsed.error = "--keys: " + why;
    // Steps read before the bad word are dropped, so a caller never gets half a script.
    parsed.steps.clear();
    return parsed;
  };
  while (words >> word) {
    const std::string_view step = word;
    if (step.starts_with("wait:")) {
      double seconds = 0;
      if (!parseDouble(step.substr(5), seconds)) return fail("wait needs seconds: wait:2.5");
      parsed.steps.emplace_back(WaitStep{seconds});
    } else if (step.starts_with("click:") || step.starts_with("rclick:")) {
      const bool right = step.front() == 'r';
      // Skips the prefix: "rclick:516,202" loses 7 characters and leaves "516,202".
      const auto parts = splitCommas(step.substr(right ? 7 : 6));
      int x = 0;
      int y = 0;
      if (parts.size() != 2 || !parseInt(parts[0], x) || !parseInt(parts[1], y)) {
        return fail("a click needs a position: click:516,202");
      }
      parsed.steps.emplace_back(ClickStep{x, y, static_cast<uint16_t>(right ? 2 : 1)});
    } else if (step.starts_with("hold:")) {
      const auto parts = splitCommas(step.substr(5));
      int x = 0;
      int y = 0;
      double seconds = 0;
      if (parts.size() != 3 || !parseInt(parts[0], x) || !parseInt(parts[1], y) ||
          !parseDouble(parts[2], seconds)) {
        return fail("hold needs a position and seconds: hold:20,320,1.5");
      }
      parsed.steps.emplace_back(HoldStep{x, y, seconds});
    } else if (step.starts_with("shot:")) {
      // Five characters are the bare prefix.
      if (step.size() == 5) return fail("shot needs a file name: shot:panel.png");
      parsed.steps.emplace_back(ShotStep{std::string(step.substr(5))});
    } else if (const auto key = keyFromName(step)) {
      parsed.steps.emplace_back(KeyStep{*key});
    } else {
      return fail("unknown key or step \"" + word + "\"");
    }
  }
  return parsed;
}

}  // namespace platform::host
