/*
 * Turns the words before the DOS command tail into a HostOptions and writes the usage text, both
 * from one constant table. A table entry pairs an option's spelling and limits with a pointer to
 * the member it fills, and the type of that pointer decides how a value is parsed, which default
 * the usage prints and when the option counts as given. parseHostOptions reads words left to right
 * through setOption, then checks combinations, and leaves the rest as the program's tail. A
 * refusal travels back as a line of text, not as an exception; an empty string means success.
 */
#include "platform/host/host_options.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/host/render_each.h"
#include "platform/machine_config.h"

namespace platform::host {

namespace {

// The largest number below `limit` (positive), for a range whose upper end is excluded.
constexpr double below(double limit) {
  // For a positive finite double, the bit pattern taken as an integer grows with the value, so
  // subtracting one gives the next smaller double: 1e7 becomes about 9999999.999999998. Zero or a
  // negative limit would not step downwards this way.
  return std::bit_cast<double>(std::bit_cast<uint64_t>(limit) - 1);
}

// The order here is the order of the usage text. An entry without help is printed on the line of
// the nearest entry above that has one, as --version is beside --help, so the first entry must
// have help. The number entries need lowest and highest, both inclusive. Those bounded by
// below(1e7) leave {range} out of their needs text, which keeps that long fraction out of the
// refusal. An alias counts only as the sole argument, while a shortName counts anywhere among the
// host options.
constexpr HostOption Options[] = {
    {.name = "--headless",
     .target = SetsFlag{&HostOptions::headless},
     .help = "no window and no sound device; the clock runs in virtual time\n"
             "(without it, and without --render or --keys, PLOVEN opens a window)",
     .headless = true,
     .renderEach = AtRenderEach::Dropped},
    {.name = "--render",
     .argument = "FILE",
     .target = &HostOptions::renderFile,
     .needs = "a file name: --render=FILE.wav",
     .help = "headless, Enter pressed at the start, the sound written to FILE\n"
             "(.wav or .flac), a progress bar on standard error; ends with the list;\n"
             "--render=- writes WAV (FLAC with --flac) to standard output, and the\n"
             "program's own lines go to standard error",
     .headless = true,
     .renderEach = AtRenderEach::Refused},
    {.name = "--keys",
     .argument = "SCRIPT",
     .target = &HostOptions::keyScript,
     .needs = "a script: --keys='enter wait:5 alt-x'",
     .help = "headless, with input as steps separated by blanks: key names\n"
             "(enter, space, esc, tab, backspace, f1..f12, up, down, left, right,\n"
             "home, end, pgup, pgdn, ins, del, alt-x, ctrl-c, or one character),\n"
             "wait:SECONDS, click:X,Y, rclick:X,Y, hold:X,Y,SECONDS, shot:FILE.png",
     .headless = true,
     .renderEach = AtRenderEach::Refused},
    {.name = "--max-time",
     .argument = "SECONDS",
     .target = &HostOptions::maxTimeSeconds,
     .lowest = 0,
     .highest = below(1e7),
     .needs = "a number of seconds: --max-time=300",
     .help = "in headless runs, Alt-X after that much virtual time",
     .defaultText = "600,\n3 hours with --render; 0 turns the guard off"},
    {.name = "--start",
     .argument = "TIME",
     .target = &HostOptions::startSeconds,
     .lowest = 0,
     .highest = below(1e7),
     .clockTime = true,
     .needs = "a time in seconds or m:ss: --start=1:30",
     .help = "a render's file begins at that time of the list's sound (seconds or\n"
             "m:ss); the machine still plays from the start, so it is the same sound"},
    {.name = "--end",
     .argument = "TIME",
     .target = &HostOptions::endSeconds,
     .lowest = 0,
     .highest = below(1e7),
     .clockTime = true,
     .needs = "a time in seconds or m:ss: --end=2:00",
     .help = "a render's file ends at that time of the list's sound (seconds or m:ss)"},
    {.name = "--fade",
     .argument = "SECONDS",
     .target = &HostOptions::fadeSeconds,
     .lowest = 0,
     .highest = 86'400,
     .needs = "a number of seconds {range}: --fade=5",
     .help = "the sound fades out over the last SECONDS before --end, the time guard\n"
             "or Alt-X (which then ends the run once the fade is done); a list that\n"
             "plays to its end keeps its own ending"},
    {.name = "--stems",
     .argument = "DIR",
     .target = &HostOptions::stemsDir,
     .needs = "a folder: --stems=DIR",
     .help = "with --render, beside FILE one file per MIDI channel that sounds and\n"
             "per rhythm instrument, of FILE's kind, in DIR: they add up to FILE",
     .renderEach = AtRenderEach::Refused},
    {.name = "--screenshot",
     .argument = "FILE.png",
     .target = &HostOptions::screenshotFile,
     .needs = "a file name: --screenshot=FILE.png",
     .help = "the picture as it stood when the program returned to text mode",
     .renderEach = AtRenderEach::Refused},
    {.name = "--capture",
     .argument = "FILE.vgm",
     .target = &HostOptions::captureFile,
     .needs = "a file name: --capture=FILE.vgm",
     .help = "every OPL2 register write with its time, as a VGM (YM3812) log",
     .renderEach = AtRenderEach::Refused},
    {.name = "--adapter",
     .target = &HostOptions::adapter,
     .help = "the display adapter the BIOS reports"},
    {.name = "--no-mouse", .target = ClearsFlag{&HostOptions::mouse}, .help = "no mouse driver"},
    {.name = "--no-card",
     .target = ClearsFlag{&HostOptions::card},
     .help = "no AdLib card at 388h"},
    {.name = "--opl", .target = &HostOptions::opl, .help = "the OPL emulator"},
    {.name = "--rate",
     .argument = "HZ",
     .target = &HostOptions::sampleRate,
     .lowest = 8'000,
     .highest = 192'000,
     .needs = "a sample rate {range} Hz",
     .help = "output sample rate"},
    {.name = "--gain",
     .argument = "DB",
     .target = &HostOptions::gainDecibels,
     .lowest = -60,
     .highest = 40,
     .plusSign = true,
     .needs = "a level change {range} dB: --gain=-3",
     .help = "the level of the sound, renders and window, in dB"},
    {.name = "--normalize",
     .target = SetsFlag{&HostOptions::normalize},
     .help = "with --render: the render's loudness brought to -16 LUFS (EBU R128)\n"
             "without clipping, by rendering twice"},
    {.name = "--render-each",
     .argument = "DIR",
     .target = &HostOptions::renderEachDir,
     .needs = "a folder: --render-each=DIR",
     .help = "every entry of the list (or the one song) rendered to its own file\n"
             "in DIR, named after the song, each as its own run of its line",
     .headless = true,
     .renderEach = AtRenderEach::Own},
    {.name = "--jobs",
     .argument = "N",
     .target = &HostOptions::jobs,
     .lowest = 1,
     .highest = MaxJobs,
     .needs = "a whole number {range}",
     .help = "with --render-each, N songs at a time",
     .defaultText = "one per core",
     .renderEach = AtRenderEach::Own},
    {.name = "--flac",
     .target = SetsFlag{&HostOptions::flac},
     .help = "with --render-each, FLAC files in place of WAV; with --render=-, FLAC\n"
             "on standard output",
     .renderEach = AtRenderEach::Own,
     .aside = "a --render file's kind is its extension",
     .withStandardOutput = true},
    {.name = "--mute",
     .argument = "CH,...",
     .target = &HostOptions::muted,
     .lowest = 0,
     .highest = 15,
     .needs = "channels {range}, as the panel numbers them: --mute=0,9",
     .help = "those channels muted from the start, by the program's own click on\n"
             "each one's number (in renders and windows; needs the mouse)"},
    {.name = "--solo",
     .argument = "CH,...",
     .target = &HostOptions::soloed,
     .lowest = 0,
     .highest = 15,
     .needs = "channels {range}, as the panel numbers them: --solo=9",
     .help = "that channel soloed from the start, by the program's right-click;\n"
             "several channels: every other one muted by its click"},
    {.name = "--quiet",
     .shortName = "-q",
     .target = SetsFlag{&HostOptions::quiet},
     .help = "nothing on standard error but failures: no progress bar, summary,\n"
             "note or warning; the program's own lines only when the run failed"},
    {.name = "--verbose",
     .shortName = "-v",
     .target = SetsFlag{&HostOptions::verbose},
     .help = "before the run, what it reads, the devices its lines open, the OPL\n"
             "emulator, the rate and where the sound and logs go"},
    {.name = "--scale",
     .argument = "N",
     .target = &HostOptions::scale,
     .lowest = 1,
     .highest = 8,
     .needs = "a whole number {range}",
     .help = "window scale",
     .defaultText = "2, smaller on a small display"},
    {.name = "--fullscreen",
     .target = SetsFlag{&HostOptions::fullscreen},
     .help = "full-screen window"},
    {.name = "--help",
     .alias = "-h",
     .target = SetsFlag{&HostOptions::help},
     .help = "this text; the version"},
    {.name = "--version", .target = SetsFlag{&HostOptions::version}},
};

// Joins several lambdas into one object whose call operators overload each other, so that
// std::visit picks one by the type held in an option's target. Where a lambda naming the exact
// type and one taking const auto& both fit, the exact one wins, which lets the generic lambda
// serve as the fallback.
template <typename... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};
// Written out for Clang 14, which deduces no aggregate's template arguments (the fuzz build's).
template <typename... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

// Succeeds only when the whole text is one number: "12x" stops at the x and is refused, as are a
// leading blank or plus sign and a number too large for the type. After such a partial match
// `value` has already been changed, so callers pass a local variable and copy it out on success.
template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// Seconds written as minutes:seconds ("1:30", "2:05.5"); the seconds part below 60.
bool parseClockTime(std::string_view text, double& seconds) {
  // The caller has already found a colon in the text; the length test and the indexing below rely
  // on it.
  const size_t colon = text.find(':');
  unsigned minutes = 0;
  double rest = 0;
  // At least two characters must follow the colon, so "1:3" is refused and "1:30" passes. The
  // minus sign is tested separately because "1:-5" would otherwise parse as 55 seconds. Writing
  // !(rest < 60) instead of rest >= 60 also turns away "nan", which from_chars accepts for a
  // double.
  if (!parseNumber(text.substr(0, colon), minutes) || text.size() - colon < 3 ||
      text[colon + 1] == '-' || !parseNumber(text.substr(colon + 1), rest) || !(rest < 60)) {
    return false;
  }
  // Multiplying by 60.0 keeps the sum in double, so a huge count of minutes cannot wrap round and
  // is left for the caller's range check. "2:05.5" gives 2 * 60 + 5.5 = 125.5.
  seconds = minutes * 60.0 + rest;
  return true;
}

// A number as the usage and the refusals write it: 8000, -60, 12.5.
std::string numberText(double number) {
  // to_chars without a precision writes the shortest text that reads back as the same double,
  // which fits well within 32 characters. It adds no terminator, hence the string built from two
  // pointers.
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, number);
  return error == std::errc{} ? std::string(text, end) : std::string();
}

std::string valueText(AdapterKind kind) {
  // A kind that the table lacks gives an empty text, and hostUsage then prints no default for it.
  for (const AdapterName& adapter : AdapterNames) {
    if (adapter.kind == kind) return std::string(adapter.name);
  }
  return {};
}

// The words an option takes, for an option that takes one of a list.
std::vector<std::string_view> choicesOf(const HostOption& option) {
  std::vector<std::string_view> choices;
  // The choice rests on the member's type alone, not on the option's name. A second option stored
  // as a string_view would therefore be offered the OPL emulators too, and would need a type of
  // its own to have other words.
  if (std::holds_alternative<AdapterKind HostOptions::*>(option.target)) {
    for (const AdapterName& adapter : AdapterNames) choices.push_back(adapter.name);
  } else if (std::holds_alternative<std::string_view HostOptions::*>(option.target)) {
    choices.assign(OplEmulatorNames.begin(), OplEmulatorNames.end());
  }
  return choices;
}

// "a, b or c".
std::string listed(const std::vector<std::string_view>& words) {
  std::string text;
  for (size_t index = 0; index < words.size(); ++index) {
    // The separator goes before each word but the first, so one word stands alone, two give "a or
    // b" and three give "a, b or c".
    if (index > 0) text += index + 1 == words.size() ? " or " : ", ";
    text += words[index];
  }
  return text;
}

std::string needsRefusal(const HostOption& option) {
  std::string needs(option.needs);
  // The limits are put into the text here so that they stand in the table once. For --fade,
  // "{range}" (7 characters) is replaced and the line reads "--fade needs a number of seconds from
  // 0 to 86400: --fade=5".
  if (const size_t range = needs.find("{range}"); range != std::string::npos) {
    needs.replace(range, 7,
                  "from " + numberText(option.lowest) + " to " + numberText(option.highest));
  }
  return std::string(option.name) + " needs " + needs;
}

// Reads `value` (absent when the option was given without "=") into `options`; the refusal in
// one line, or empty.
std::string setOption(const HostOption& option, std::optional<std::string_view> value,
                      HostOptions& options) {
  // Three cases are kept apart: no "=" at all (value absent), "--name=" (present but empty) and a
  // real value. Most options that take a value refuse the first two alike.
  const bool filled = value && !value->empty();
  const auto flag = [&](bool HostOptions::*member, bool state) {
    // Even an empty value is refused, so "--quiet=" fails where "--quiet" works.
    if (value) return std::string(option.name) + " takes no value";
    options.*member = state;
    return std::string();
  };
  // Shared by the number options. It parses into a local and writes the target last, so a refused
  // value leaves the option as it was.
  const auto number = [&]<typename Number>(Number& target) {
    std::string_view text = value.value_or("");
    // from_chars knows no plus sign, so "+3" would fail without this; options without plusSign go
    // on refusing it.
    if (option.plusSign && text.starts_with('+')) text.remove_prefix(1);
    Number read{};
    // A colon is read as m:ss only for options marked clockTime. For the others, "1:30" goes to
    // parseNumber, which stops at the colon and refuses it.
    const bool clock = option.clockTime && text.find(':') != std::string_view::npos;
    bool parsed = false;
    if constexpr (std::is_same_v<Number, double>) {
      parsed = clock ? parseClockTime(text, read) : parseNumber(text, read);
    } else {
      parsed = !clock && parseNumber(text, read);
    }
    // The negated comparisons are deliberate in effect: "nan" parses as a double but fails both >=
    // and <=, so it is refused here, where plain < and > tests would let it through. Infinity
    // falls to the upper limit.
    if (!filled || !parsed || !(read >= option.lowest) || !(read <= option.highest)) {
      return needsRefusal(option);
    }
    target = read;
    return std::string();
  };
  // Compares exactly, including case. An absent value equals no name, so the option given without
  // "=" ends in the same refusal as an unknown word.
  const auto choice = [&]<typename Choice>(Choice& target, const auto& choices) {
    for (const auto& known : choices) {
      if (value == known.name) {
        if constexpr (std::is_same_v<Choice, AdapterKind>) {
          target = known.kind;
        } else {
          // The view is taken from the table's name, not from the argument, so it does not depend
          // on how long the caller keeps the command line.
          target = known.name;
        }
        return std::string();
      }
    }
    return std::string(option.name) + " must be " + listed(choicesOf(option));
  };
  return std::visit(
      Overloaded{
          [&](SetsFlag target) { return flag(target.member, true); },
          [&](ClearsFlag target) { return flag(target.member, false); },
          [&](std::string HostOptions::*member) {
            if (!filled) return needsRefusal(option);
            options.*member = *value;
            return std::string();
          },
          [&](std::optional<std::string> HostOptions::*member) {
            // Only a missing "=" is refused here: an empty value is stored and counts as given,
            // unlike for the plain string members above.
            if (!value) return needsRefusal(option);
            options.*member = std::string(*value);
            return std::string();
          },
          [&](std::optional<double> HostOptions::*member) {
            double read = 0;
            // The optional is filled only after a successful read, so it stays unset when the
            // option is refused and later checks can tell "not given" from zero.
            std::string refusal = number(read);
            if (refusal.empty()) options.*member = read;
            return refusal;
          },
          [&](std::optional<int> HostOptions::*member) {
            int read = 0;
            std::string refusal = number(read);
            if (refusal.empty()) options.*member = read;
            return refusal;
          },
          [&](std::vector<int> HostOptions::*member) {
            // Collected apart and moved in at the end, so a bad item late in the list changes
            // nothing, and giving the option again replaces the earlier list instead of adding to
            // it.
            std::vector<int> channels;
            std::string_view rest = value.value_or("");
            if (rest.empty()) return needsRefusal(option);
            for (;;) {
              const size_t comma = rest.find(',');
              int channel = 0;
              // An empty item fails in parseNumber, so "0,,9" and a trailing comma as in "0," are
              // both refused.
              if (!parseNumber(rest.substr(0, comma), channel) || channel < option.lowest ||
                  channel > option.highest) {
                return needsRefusal(option);
              }
              // Repeats are dropped and the first position kept: "0,9,0" gives 0 and 9. The help
              // describes a mute as a click on the channel's number, which toggles, so a channel
              // listed twice would matter.
              if (std::find(channels.begin(), channels.end(), channel) == channels.end()) {
                channels.push_back(channel);
              }
              if (comma == std::string_view::npos) break;
              rest.remove_prefix(comma + 1);
            }
            options.*member = std::move(channels);
            return std::string();
          },
          [&](double HostOptions::*member) { return number(options.*member); },
          [&](uint32_t HostOptions::*member) { return number(options.*member); },
          [&](AdapterKind HostOptions::*member) { return choice(options.*member, AdapterNames); },
          [&](std::string_view HostOptions::*member) { return choice(options.*member, OplCores); },
      },
      option.target);
}

// The default the usage names: the value of HostOptions{} where it holds one.
std::string defaultOf(const HostOption& option) {
  // Reading the defaults from a fresh HostOptions keeps the usage in step with the struct. Flags,
  // strings, lists and optionals hold no value worth printing there, so they fall to the last
  // lambda and its defaultText, which may be empty.
  const HostOptions defaults;
  return std::visit(
      Overloaded{
          [&](double HostOptions::*member) { return numberText(defaults.*member); },
          [&](uint32_t HostOptions::*member) { return std::to_string(defaults.*member); },
          [&](AdapterKind HostOptions::*member) { return valueText(defaults.*member); },
          [&](std::string_view HostOptions::*member) { return std::string(defaults.*member); },
          [&](const auto&) { return std::string(option.defaultText); },
      },
      option.target);
}

// "--name=ARGUMENT", "--name=a|b|c", "--name (-h)".
std::string usageName(const HostOption& option) {
  std::string name(option.name);
  if (!option.alias.empty()) name += " (" + std::string(option.alias) + ")";
  if (!option.shortName.empty()) name += " (" + std::string(option.shortName) + ")";
  std::string argument(option.argument);
  // Options with a list of words have no argument name in the table, so the words themselves form
  // it. An option with neither, such as a flag, gets no "=".
  for (const std::string_view choice : choicesOf(option)) {
    if (!argument.empty()) argument += '|';
    argument += choice;
  }
  if (!argument.empty()) name += "=" + argument;
  return name;
}

constexpr std::string_view UsageHead =
    R"(Usage: ploven [host options] [--] file.mid /dn [/mx] [/bFILE] [/pn] [/rn] [/vn]
       ploven [host options] [--] @list.rsp [/rn]

Everything after the host options is the DOS command tail; ploven with an empty tail prints the
player's own usage. A host file named there (or in a response file named there) reaches the
program as its own name, after a drive letter for its folder (D:, E:, ...) unless it lies in the
current directory, so any path keeps the line within the program's 79 characters. A response
file's names are looked for in its own folder first, then in the current folder. Two or more
files before the options play as a list, each with those options:
       ploven [host options] [--] FILE... /dn [/mx] [/bFILE] [/pn] [/rn] [/vn]
A list of two or more entries plays on past a song it cannot play (missing, a folder, too long,
damaged), told on standard error as it is skipped; the run then ends with the first one's status.
/bFILE plays the instrument bank FILE (DMX .OP2, Creative .IBK, AdLib .BNK) in place of the /m
map; a host path after /b is handed over as a song's is.
After the program's exit line, a line on standard error tells what a non-zero status means.

The device (/dn, required): /d0 the AdLib card's nine voices, one for each of channels 0-8;
/d1 six voices for channels 0-5 and the five rhythm instruments on 6-10; /d2 the nine voices
shared by all 16 channels; /d3 six voices shared by all channels, and the rhythm instruments
for the percussion channel (/p).

Keys in the window: Enter play, Space pause, Esc next song, F skip four beats ahead, B go back
four beats (both keep going while held), R or Home start the song again, F1 about, Alt-X fade
out and quit (E scrolls an EGA's view). A click on a channel's number over its volume slider, or
on its meter, mutes or unmutes it; a right-click solos it or ends the solo.

Host options:
)";

// A name must be shorter than this to share a line with its help, which leaves at least one blank
// between them. "--help (-h), --version" has 22 characters and just fits.
constexpr size_t UsageNameWidth = 23;  // the option names' column, after two blanks

}  // namespace

// The span refers to the constant table, so it stays valid for the whole run.
std::span<const HostOption> hostOptionTable() {
  return Options;
}

// Matches the long name only, without its "=" part; short names and aliases are handled in
// parseHostOptions. The pointer leads into the constant table, and null means no such option.
const HostOption* findHostOption(std::string_view name) {
  for (const HostOption& option : Options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Judged from the resulting values, since parsing keeps no record of what was typed. An option
// given with its default value therefore counts as not given.
bool optionGiven(const HostOption& option, const HostOptions& options) {
  const HostOptions defaults;
  return std::visit(
      Overloaded{
          [&](SetsFlag target) { return options.*target.member; },
          [&](ClearsFlag target) { return !(options.*target.member); },
          [&](std::string HostOptions::*member) { return !(options.*member).empty(); },
          [&](const auto& member) { return options.*member != defaults.*member; },
      },
      option.target);
}

// Which options imply a headless run is marked in the table, so a new one needs its headless field
// set and no change here. At present --headless, --render, --keys and --render-each carry it.
bool HostOptions::runsHeadless() const {
  for (const HostOption& option : Options) {
    if (option.headless && optionGiven(option, *this)) return true;
  }
  return false;
}

ParsedOptions parseHostOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  HostOptions& options = parsed.options;
  // Returns a copy of the result with the error set. The options read up to that point remain in
  // it, so a caller has to look at error before using them.
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  // An alias works only when it is the whole command line. In "-h song.mid" the loop below does
  // not know -h, so it and everything after it go to the DOS program. This return also skips the
  // checks between options and leaves the tail empty.
  if (arguments.size() == 1) {
    for (const HostOption& option : Options) {
      if (!option.alias.empty() && arguments.front() == option.alias) {
        setOption(option, std::nullopt, options);
        return parsed;
      }
    }
  }

  size_t index = 0;
  // Stops with index at the first word of the tail. From there on nothing is read as a host
  // option, so in "song.mid /d0 -q" the -q reaches the program.
  for (; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (argument == "--") {
      // Steps over the "--" so that it does not reach the program; it stays among hostArguments.
      // It lets a tail begin with a word that would otherwise be taken for a host option.
      ++index;
      break;
    }
    // The whole word must match, so "-qv" is not two options: it ends the host options and starts
    // the tail.
    const auto shortForm =
        std::find_if(std::begin(Options), std::end(Options), [&](const HostOption& each) {
          return !each.shortName.empty() && each.shortName == argument;
        });
    if (shortForm != std::end(Options)) {
      // The result can be dropped because the entries with a shortName are flags, and a flag
      // without a value is never refused. A short name on an option that needs a value would lose
      // its refusal here.
      setOption(*shortForm, std::nullopt, options);
      continue;
    }
    if (!argument.starts_with("--")) break;

    // The first "=" splits the word, so a value may hold more of them: "--render=a=b.wav" names
    // the file a=b.wav.
    const size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const std::optional<std::string_view> value = equals == std::string_view::npos
                                                      ? std::nullopt
                                                      : std::optional(argument.substr(equals + 1));
    const HostOption* option = findHostOption(name);
    if (option == nullptr)
      return fail("unknown option " + std::string(name) + " (see ploven --help)");
    if (std::string refusal = setOption(*option, value, options); !refusal.empty()) {
      return fail(std::move(refusal));
    }
  }

  // The checks between options wait until all words are read, so the order in which options are
  // given does not matter. The first check that fails gives the one message the user sees.
  if (options.normalize && options.renderFile.empty()) {
    return fail("--normalize works on a render: add --render=FILE.wav");
  }
  if ((options.startSeconds || options.endSeconds) && options.renderFile.empty() &&
      options.renderEachDir.empty()) {
    return fail("--start and --end cut a render: add --render=FILE.wav");
  }
  // Equal times are refused as well, since the excerpt would be empty. Both are printed in seconds
  // however they were typed: --start=2:00 with --end=90 gives "--start=120 s is not before
  // --end=90 s".
  if (options.startSeconds && options.endSeconds && *options.startSeconds >= *options.endSeconds) {
    return fail("--start=" + numberText(*options.startSeconds) + " s is not before --end=" +
                numberText(*options.endSeconds) + " s: the excerpt would hold nothing");
  }
  if (options.quiet && options.verbose) return fail("give -q or -v, not both");
  // With --render-each this check stays silent, and the combination is left to renderEachConflict
  // further down.
  if (!options.stemsDir.empty() && options.renderFile.empty() && options.renderEachDir.empty()) {
    return fail("--stems splits a render into its channels: add --render=FILE.wav");
  }
  // The lookup result is used without a null test. That relies on opl naming an entry of the core
  // table, which setOption ensures for a given value; the default in HostOptions has to do so too.
  if (!options.stemsDir.empty() && findOplCore(options.opl)->oneAtATime) {
    return fail("--stems needs a chip of its own for each voice, and the " +
                std::string(options.opl) + " OPL emulator allows one at a time: choose another");
  }
  // Tests the value and not whether --gain was typed, so --gain=0 passes beside --normalize.
  if (options.normalize && options.gainDecibels != 0) {
    return fail("--normalize chooses the gain itself: give --gain or --normalize, not both");
  }
  // Holds the words before the tail as typed, including a "--" if there was one. It is filled
  // before the last check, so a --render-each conflict is the one error that returns with it set.
  parsed.hostArguments.assign(arguments.begin(), arguments.begin() + static_cast<long>(index));
  if (std::string conflict = renderEachConflict(options); !conflict.empty()) {
    return fail(std::move(conflict));
  }
  options.tail.assign(arguments.begin() + static_cast<ptrdiff_t>(index), arguments.end());
  return parsed;
}

std::string hostUsage() {
  std::string usage(UsageHead);
  const std::string indent(2 + UsageNameWidth, ' ');
  for (size_t index = 0; index < std::size(Options); ++index) {
    const HostOption& option = Options[index];
    if (option.help.empty()) continue;  // told on the line of the one before
    std::string name = usageName(option);
    // Gathers the entries without help that follow directly, so their names share this line; the
    // outer loop then skips them.
    for (size_t next = index + 1; next < std::size(Options) && Options[next].help.empty(); ++next) {
      name += ", " + usageName(Options[next]);
    }
    std::string help(option.help);
    // The default is appended before the text is split into lines, so a defaultText may hold a
    // line break of its own, as that of --max-time does.
    if (const std::string byDefault = defaultOf(option); !byDefault.empty()) {
      help += " (default " + byDefault + ")";
    }
    usage += "  " + name;
    if (name.size() < UsageNameWidth) {
      usage += std::string(UsageNameWidth - name.size(), ' ');
    } else {
      // A name too long for its column stands on a line of its own, and the help starts below it
      // at the usual indent.
      usage += "\n" + indent;
    }
    // The first line of help gets no indent because the padding or the break above has already put
    // it in its column. Without a further newline, end is the text's size, start passes it and the
    // loop ends.
    for (size_t start = 0; start < help.size();) {
      const size_t end = std::min(help.find('\n', start), help.size());
      if (start > 0) usage += indent;
      usage += help.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  return usage;
}

std::string versionText() {
  return "ploven 0.8 (BETA)\n";
}

}  // namespace platform::host
