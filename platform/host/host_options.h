#pragma once
// The host command line: `ploven [host options] [--] tail...`. The host options come first; the
// rest becomes the DOS command tail the player parses (host files in it are handed over by
// host_files.h). Every option is one row of a table (hostOptionTable()) that the parser, the usage
// text, runsHeadless() and --render-each's hand-over to its children all read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/machine_config.h"
#include "platform/output/opl_emulator.h"

namespace platform::host {

struct HostOptions {
  bool headless = false;
  std::string renderFile;                // --render: headless, Enter at start, sound to this file
  std::optional<std::string> keyScript;  // --keys: a script, even an empty one, runs headless
  std::optional<double> maxTimeSeconds;  // --max-time; unset: the headless default guard
  std::optional<double> startSeconds;    // --start: a render's file begins there
  std::optional<double> endSeconds;      // --end: a render's file ends there
  double fadeSeconds = 0;                // --fade: a run cut short fades out over that long
  std::string screenshotFile;            // --screenshot
  std::string captureFile;               // --capture (VGM)
  std::string stemsDir;                  // --stems: a render's channels, each to a file in here
  AdapterKind adapter = AdapterKind::Vga;
  bool mouse = true;
  bool card = true;
  std::string_view opl = DefaultOplEmulator;  // --opl: the name of a row of OplCores
  uint32_t sampleRate = 44'100;
  double gainDecibels = 0;    // --gain
  bool normalize = false;     // --normalize: a render at NormalizedLoudness
  std::string renderEachDir;  // --render-each: every entry to its own file in this folder
  std::optional<int> jobs;    // --jobs; unset: one per core
  bool flac = false;          // --flac: --render-each writes FLAC files
  std::optional<int> scale;   // unset: the window host chooses
  bool fullscreen = false;
  bool quiet = false;       // -q: nothing on standard error but failures
  bool verbose = false;     // -v: what the run reads, plays on and writes, before it starts
  std::vector<int> muted;   // --mute: channels the program's own click mutes at the start
  std::vector<int> soloed;  // --solo: the channel it solos (several: every other one muted)
  bool help = false;
  bool version = false;
  std::vector<std::string> tail;  // the words after the host options

  // Whether one of the options that make a run headless was given.
  bool runsHeadless() const;
};

// The --render name that writes the sound to standard output.
inline constexpr std::string_view StandardOutputName = "-";
// How messages name it.
inline constexpr std::string_view StandardOutputText = "standard output";

// What --normalize brings a render's integrated loudness to, in LUFS (EBU R128).
inline constexpr double NormalizedLoudness = -16;

struct AdapterName {
  std::string_view name;  // as --adapter names it
  AdapterKind kind;
};
inline constexpr AdapterName AdapterNames[] = {
    {"vga", AdapterKind::Vga}, {"ega", AdapterKind::Ega}, {"none", AdapterKind::None}};

// What an option sets in HostOptions, and so how its value is read.
struct SetsFlag {
  bool HostOptions::*member;
};
struct ClearsFlag {
  bool HostOptions::*member;
};
using OptionTarget =
    std::variant<SetsFlag, ClearsFlag,                       // a switch, which takes no value
                 std::string HostOptions::*,                 // text that may not be empty
                 std::optional<std::string> HostOptions::*,  // text that may be empty
                 std::optional<double> HostOptions::*, double HostOptions::*,  // numbers in range
                 uint32_t HostOptions::*, std::optional<int> HostOptions::*,   // whole ones
                 std::vector<int> HostOptions::*,   // whole ones in range, separated by commas
                 AdapterKind HostOptions::*,        // of AdapterNames
                 std::string_view HostOptions::*>;  // of OplCores

// What --render-each does with an option given beside it.
enum class AtRenderEach {
  Passed,   // handed to every child
  Dropped,  // not handed on: the children render, which makes them headless already
  Own,      // one of --render-each's own, not handed on, and refused without --render-each
  Refused,  // the children write or read that themselves: refused beside --render-each
};

struct HostOption {
  std::string_view name{};       // "--rate"
  std::string_view alias{};      // a short name that counts only alone on the command line: "-h"
  std::string_view shortName{};  // a short name taken wherever the long one is: "-q"
  std::string_view argument{};   // the usage's word after "=" (a choice shows its choices instead)
  OptionTarget target{};
  double lowest = 0;  // a number's range, both ends included
  double highest = 0;
  bool plusSign = false;   // a number may carry a leading "+"
  bool clockTime = false;  // a number of seconds may also be written as minutes:seconds
  // The refusal of a value that is missing or malformed: "NAME needs ...", where "{range}" is
  // "from LOWEST to HIGHEST". A switch and a choice have refusals of their own.
  std::string_view needs{};
  // The usage's lines for the option, '\n' between them; empty: told on the line of the one before.
  std::string_view help{};
  // The default the usage names, where HostOptions{} does not hold it as a value.
  std::string_view defaultText{};
  bool headless = false;  // given, it makes the run headless
  AtRenderEach renderEach = AtRenderEach::Passed;
  std::string_view aside{};         // added to the refusal of one of --render-each's own without it
  bool withStandardOutput = false;  // one of --render-each's own that --render=- takes too
};

// Every host option, in the usage's order.
std::span<const HostOption> hostOptionTable();
// The option of that name (without its "=value"); nullptr for none.
const HostOption* findHostOption(std::string_view name);
// Whether `options` hold a value for `option` other than the one of HostOptions{}.
bool optionGiven(const HostOption& option, const HostOptions& options);

struct ParsedOptions {
  HostOptions options;
  std::vector<std::string> hostArguments;  // the host options as given, before the tail
  std::string error;                       // empty when the command line was understood
};

// `arguments` without the program name. "-h" alone is "--help".
ParsedOptions parseHostOptions(const std::vector<std::string>& arguments);

std::string hostUsage();
std::string versionText();

}  // namespace platform::host
