#include "player/main/option_warnings.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "player/player.h"
#include "player/text_fields.h"

namespace player {

namespace {

// The line as ParseEntry reads it (without its comment, cut to the parse's field) beside the
// same characters as they were written, for the warnings to quote.
class ReadLine {
 public:
  explicit ReadLine(std::string_view line) {
    const std::string_view kept = WithoutLeadingBlanks(line);
    upper_ = WithoutComment(kept);
    if (upper_.size() > EntryWidth) upper_.resize(EntryWidth);
    written_ = std::string(kept.substr(0, upper_.size()));
  }

  std::optional<size_t> find(std::string_view option) const {
    const size_t at = upper_.find(option);
    if (at == std::string::npos) return std::nullopt;
    return at;
  }
  bool has(std::string_view option) const { return find(option).has_value(); }
  // The character the program reads at `position`: past the line, its terminator.
  char at(size_t position) const { return position < upper_.size() ? upper_[position] : '\0'; }
  // The option at `optionAt` with what follows it up to a blank or the next option, as written.
  std::string quoted(size_t optionAt) const {
    const size_t end = written_.find_first_of(" \t/", optionAt + 1);
    return written_.substr(optionAt, end == std::string::npos ? std::string::npos : end - optionAt);
  }
  // The digits right after the option's letter.
  std::string digitsAfter(size_t optionAt) const {
    std::string digits;
    for (size_t position = optionAt + 2; at(position) >= '0' && at(position) <= '9'; ++position) {
      digits += at(position);
    }
    return digits;
  }
  bool startsWith(char c) const { return !upper_.empty() && upper_.front() == c; }

 private:
  std::string upper_;
  std::string written_;
};

// The digits as a number; a value too long for it counts as far past every range here.
int numberOf(const std::string& digits) {
  int value = 0;
  for (const char digit : digits) {
    value = value * 10 + (digit - '0');
    if (value > 99) return 100;
  }
  return value;
}

// How often /R's value plays what it repeats: the character's code minus 48, 0 endless, below 1
// once.
std::string timesOf(char value) {
  const int count = value - '0';
  if (count == 0) return "endlessly";
  if (count <= 1) return "once";
  return std::to_string(count) + " times";
}

// /R: one character.
void repeatWarning(const ReadLine& line, std::string_view what, std::vector<std::string>& out) {
  const std::optional<size_t> at = line.find("/R");
  if (!at || line.digitsAfter(*at).size() == 1) return;
  out.push_back(line.quoted(*at) + ": /r takes one digit (0 endless, 1 to 9 times), so the " +
                std::string(what) + " plays " + timesOf(line.at(*at + 2)));
}

void mapWarnings(const ReadLine& line, bool cmfSong, std::vector<std::string>& out) {
  const std::optional<size_t> map = line.find("/M");
  const std::optional<size_t> device = line.find("/D");
  const bool rhythmDevice = device && line.at(*device + 2) == '1';
  if (line.has("/B")) {
    if (map)
      out.push_back(line.quoted(*map) + " is not used beside /b: the bank's instruments play");
    return;
  }
  const std::string piano =
      rhythmDevice
          ? "every channel plays the one piano sound, and channel 9, the drums of a General "
            "MIDI song, only the top cymbal"
          : "every channel plays the one piano sound";
  if (map) {
    const char first = line.at(*map + 2);
    const char second = line.at(*map + 3);
    if ((first == 'G' && second == 'M') || (first == 'M' && second == 'T')) return;
    out.push_back(line.quoted(*map) + " is no instrument map (there are /mGM and /mMT): " + piano);
    return;
  }
  if (cmfSong) return;
  out.push_back("no /m: " + piano + ", unless the song brings its own instruments; add /mGM" +
                (rhythmDevice ? " /p9" : "") + " (or /mMT) for its instruments");
}

// /P: one or two digits, 0 to 15, read only beside a map.
void percussionWarning(const ReadLine& line, std::vector<std::string>& out) {
  const std::optional<size_t> at = line.find("/P");
  if (!at) return;
  const std::optional<size_t> map = line.find("/M");
  const bool mapChosen =
      line.has("/B") || (map && ((line.at(*map + 2) == 'G' && line.at(*map + 3) == 'M') ||
                                 (line.at(*map + 2) == 'M' && line.at(*map + 3) == 'T')));
  if (!mapChosen) {
    out.push_back(line.quoted(*at) +
                  " is read only beside /m or /b: no channel is the percussion "
                  "channel");
    return;
  }
  // As the program reads it: one digit, a second one if there is one, 0 unless 0 to 15.
  int taken = line.at(*at + 2) - '0';
  if (taken < 0 || taken > 9) taken = 0;
  const int second = line.at(*at + 3) - '0';
  if (second >= 0 && second <= 9) taken = 10 * taken + second;
  if (taken > 15) taken = 0;
  const std::string digits = line.digitsAfter(*at);
  if (!digits.empty() && numberOf(digits) == taken) return;
  out.push_back(line.quoted(*at) + ": the percussion channel is 0 to 15, so the program takes " +
                (taken == 0 ? std::string("none (/p0)") : "/p" + std::to_string(taken)));
}

// /V: one character, its code minus 48.
void boostWarning(const ReadLine& line, std::vector<std::string>& out) {
  const std::optional<size_t> at = line.find("/V");
  if (!at || line.digitsAfter(*at).size() == 1) return;
  const int taken = line.at(*at + 2) - '0';
  out.push_back(line.quoted(*at) + ": /v takes one digit, 0 to 9, so the program takes " +
                (taken < 0 ? std::string("no boost") : "/v as " + std::to_string(taken)));
}

// "entry 3", "entries 1, 2 and 5", "entries 1, 2, 3, 4 and 9 more".
std::string entriesText(const std::vector<size_t>& numbers) {
  constexpr size_t Named = 4;
  if (numbers.size() == 1) return "entry " + std::to_string(numbers.front());
  std::string text = "entries ";
  const size_t shown = numbers.size() > Named + 1 ? Named : numbers.size();
  for (size_t index = 0; index < shown; ++index) {
    if (index > 0) text += index + 1 == shown && shown == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[index]);
  }
  if (shown < numbers.size()) text += " and " + std::to_string(numbers.size() - shown) + " more";
  return text;
}

}  // namespace

std::vector<std::string> lineWarnings(std::string_view text, bool cmfSong) {
  const ReadLine line(text);
  std::vector<std::string> warnings;
  if (line.startsWith('@')) {
    // Only /R counts on the "@" line.
    std::string unused;
    for (const std::string_view option : {"/D", "/M", "/P", "/V", "/B"}) {
      if (const std::optional<size_t> at = line.find(option)) {
        unused += (unused.empty() ? "" : " ") + line.quoted(*at);
      }
    }
    if (!unused.empty()) {
      warnings.push_back("only /r counts after @LIST: " + unused +
                         " is not used (each entry of the list has its own options)");
    }
    repeatWarning(line, "list", warnings);
    return warnings;
  }
  // A line without options is not parsed for them.
  if (!line.has("/")) return warnings;
  mapWarnings(line, cmfSong, warnings);
  percussionWarning(line, warnings);
  repeatWarning(line, "entry", warnings);
  boostWarning(line, warnings);
  return warnings;
}

std::vector<std::string> runWarnings(std::string_view commandLine, bool cmfSong,
                                     std::string_view listName,
                                     const std::vector<WarnedEntry>& entries) {
  std::vector<std::string> warnings = lineWarnings(commandLine, cmfSong);
  if (listName.empty()) return warnings;
  // Each warning once, with every entry it concerns, in the order they first come.
  std::vector<std::pair<std::string, std::vector<size_t>>> told;
  for (size_t index = 0; index < entries.size(); ++index) {
    for (std::string& warning : lineWarnings(entries[index].line, entries[index].cmfSong)) {
      auto found = std::find_if(told.begin(), told.end(),
                                [&](const auto& each) { return each.first == warning; });
      if (found == told.end()) {
        told.emplace_back(std::move(warning), std::vector<size_t>{index + 1});
      } else {
        found->second.push_back(index + 1);
      }
    }
  }
  for (const auto& [warning, numbers] : told) {
    warnings.push_back(std::string(listName) + ", " + entriesText(numbers) + ": " + warning);
  }
  return warnings;
}

}  // namespace player
