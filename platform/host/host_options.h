#pragma once
// The host command line: `ploven [host options] [--] tail...`. The host options come first; the
// rest becomes the DOS command tail the player parses (host files in it are handed over by
// host_files.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine_config.h"

namespace platform::host {

enum class OplEmulatorKind { Nuked, Mame, Dosbox, Ken };

struct HostOptions {
  bool headless = false;
  std::string renderFile;                // --render: headless, Enter at start, sound to this file
  std::optional<std::string> keyScript;  // --keys: a script, even an empty one, runs headless
  std::optional<double> maxTimeSeconds;  // --max-time; unset: the headless default guard
  std::string screenshotFile;            // --screenshot
  std::string captureFile;               // --capture (VGM)
  AdapterKind adapter = AdapterKind::Vga;
  bool mouse = true;
  bool card = true;
  OplEmulatorKind opl = OplEmulatorKind::Nuked;
  uint32_t sampleRate = 44'100;
  double gainDecibels = 0;    // --gain
  bool normalize = false;     // --normalize: a render at NormalizedLoudness
  std::string renderEachDir;  // --render-each: every entry to its own file in this folder
  std::optional<int> jobs;    // --jobs; unset: one per core
  bool flac = false;          // --flac: --render-each writes FLAC files
  std::optional<int> scale;   // unset: the window host chooses
  bool fullscreen = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> tail;  // the words after the host options

  bool runsHeadless() const {
    return headless || !renderFile.empty() || keyScript.has_value() || !renderEachDir.empty();
  }
};

// What --normalize brings a render's integrated loudness to, in LUFS (EBU R128).
inline constexpr double NormalizedLoudness = -16;

struct ParsedOptions {
  HostOptions options;
  std::vector<std::string> hostArguments;  // the host options as given, before the tail
  std::string error;                       // empty when the command line was understood
};

// `arguments` without the program name. "-h" alone is "--help".
ParsedOptions parseHostOptions(const std::vector<std::string>& arguments);

std::string hostUsage();
std::string versionText();

const char* oplEmulatorName(OplEmulatorKind kind);

}  // namespace platform::host
