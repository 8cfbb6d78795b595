#include "platform/host/host_options.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/host/render_each.h"
#include "platform/machine_config.h"

namespace platform::host {

namespace {

struct OplName {
  std::string_view name;
  OplEmulatorKind kind;
};
constexpr OplName OplNames[] = {{"nuked", OplEmulatorKind::Nuked},
                                {"mame", OplEmulatorKind::Mame},
                                {"dosbox", OplEmulatorKind::Dosbox},
                                {"ken", OplEmulatorKind::Ken}};

template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

bool parseSeconds(std::string_view text, double& seconds) {
  if (!parseNumber(text, seconds)) return false;
  return seconds >= 0 && seconds < 1e7;
}

}  // namespace

const char* oplEmulatorName(OplEmulatorKind kind) {
  for (const OplName& entry : OplNames) {
    if (entry.kind == kind) return entry.name.data();
  }
  return "?";
}

ParsedOptions parseHostOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  HostOptions& options = parsed.options;
  size_t index = 0;
  if (arguments.size() == 1 && arguments.front() == "-h") {
    options.help = true;
    return parsed;
  }
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };

  for (; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (argument == "--") {
      ++index;
      break;
    }
    if (!argument.starts_with("--")) break;

    const size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const bool hasValue = equals != std::string_view::npos;
    const std::string_view value = hasValue ? argument.substr(equals + 1) : std::string_view{};
    auto needsValue = [&]() { return !hasValue || value.empty(); };
    auto flag = [&](bool& target) {
      if (hasValue) return false;
      target = true;
      return true;
    };

    if (name == "--headless") {
      if (!flag(options.headless)) return fail("--headless takes no value");
    } else if (name == "--fullscreen") {
      if (!flag(options.fullscreen)) return fail("--fullscreen takes no value");
    } else if (name == "--help") {
      if (!flag(options.help)) return fail("--help takes no value");
    } else if (name == "--version") {
      if (!flag(options.version)) return fail("--version takes no value");
    } else if (name == "--no-mouse") {
      if (hasValue) return fail("--no-mouse takes no value");
      options.mouse = false;
    } else if (name == "--no-card") {
      if (hasValue) return fail("--no-card takes no value");
      options.card = false;
    } else if (name == "--render") {
      if (needsValue()) return fail("--render needs a file name: --render=FILE.wav");
      options.renderFile = value;
    } else if (name == "--keys") {
      if (!hasValue) return fail("--keys needs a script: --keys='enter wait:5 alt-x'");
      options.keyScript = value;
    } else if (name == "--screenshot") {
      if (needsValue()) return fail("--screenshot needs a file name: --screenshot=FILE.png");
      options.screenshotFile = value;
    } else if (name == "--capture") {
      if (needsValue()) return fail("--capture needs a file name: --capture=FILE.vgm");
      options.captureFile = value;
    } else if (name == "--max-time") {
      double seconds = 0;
      if (needsValue() || !parseSeconds(value, seconds)) {
        return fail("--max-time needs a number of seconds: --max-time=300");
      }
      options.maxTimeSeconds = seconds;
    } else if (name == "--adapter") {
      if (value == "vga") {
        options.adapter = AdapterKind::Vga;
      } else if (value == "ega") {
        options.adapter = AdapterKind::Ega;
      } else if (value == "none") {
        options.adapter = AdapterKind::None;
      } else {
        return fail("--adapter must be vga, ega or none");
      }
    } else if (name == "--opl") {
      bool known = false;
      for (const OplName& entry : OplNames) {
        if (value == entry.name) {
          options.opl = entry.kind;
          known = true;
        }
      }
      if (!known) return fail("--opl must be nuked, mame, dosbox or ken");
    } else if (name == "--rate") {
      uint32_t rate = 0;
      if (needsValue() || !parseNumber(value, rate) || rate < 8'000 || rate > 192'000) {
        return fail("--rate needs a sample rate from 8000 to 192000 Hz");
      }
      options.sampleRate = rate;
    } else if (name == "--gain") {
      double decibels = 0;
      const std::string_view number = value.starts_with('+') ? value.substr(1) : value;
      if (needsValue() || !parseNumber(number, decibels) || decibels < -60 || decibels > 40) {
        return fail("--gain needs a level change from -60 to 40 dB: --gain=-3");
      }
      options.gainDecibels = decibels;
    } else if (name == "--normalize") {
      if (!flag(options.normalize)) return fail("--normalize takes no value");
    } else if (name == "--render-each") {
      if (needsValue()) return fail("--render-each needs a folder: --render-each=DIR");
      options.renderEachDir = value;
    } else if (name == "--jobs") {
      int jobs = 0;
      if (needsValue() || !parseNumber(value, jobs) || jobs < 1 || jobs > MaxJobs) {
        return fail("--jobs needs a whole number from 1 to " + std::to_string(MaxJobs));
      }
      options.jobs = jobs;
    } else if (name == "--flac") {
      if (!flag(options.flac)) return fail("--flac takes no value");
    } else if (name == "--scale") {
      int scale = 0;
      if (needsValue() || !parseNumber(value, scale) || scale < 1 || scale > 8) {
        return fail("--scale needs a whole number from 1 to 8");
      }
      options.scale = scale;
    } else {
      return fail("unknown option " + std::string(name) + " (see ploven --help)");
    }
  }

  if (options.normalize && options.renderFile.empty()) {
    return fail("--normalize works on a render: add --render=FILE.wav");
  }
  if (options.normalize && options.gainDecibels != 0) {
    return fail("--normalize chooses the gain itself: give --gain or --normalize, not both");
  }
  parsed.hostArguments.assign(arguments.begin(), arguments.begin() + static_cast<long>(index));
  if (std::string conflict = renderEachConflict(options); !conflict.empty()) {
    return fail(std::move(conflict));
  }
  options.tail.assign(arguments.begin() + static_cast<ptrdiff_t>(index), arguments.end());
  return parsed;
}

std::string hostUsage() {
  return R"(Usage: ploven [host options] [--] file.mid /dn [/mx] [/pn] [/rn] [/vn]
       ploven [host options] [--] @list.rsp [/rn]

Everything after the host options is the DOS command tail; ploven with an empty tail prints the
player's own usage. A host file named there (or in a response file named there) reaches the
program as its own name, after a drive letter for its folder (D:, E:, ...) unless it lies in the
current directory, so any path keeps the line within the program's 79 characters. Two or more
files before the options play as a list, each with those options:
       ploven [host options] [--] FILE... /dn [/mx] [/pn] [/rn] [/vn]
After the program's exit line, a line on standard error tells what a non-zero status means.

Host options:
  --headless             no window and no sound device; the clock runs in virtual time
                         (without it, and without --render or --keys, PLOVEN opens a window)
  --render=FILE          headless, Enter pressed at the start, the sound written to FILE
                         (.wav or .flac), a progress bar on standard error; ends with the list
  --keys=SCRIPT          headless, with input as steps separated by blanks: key names
                         (enter, space, esc, tab, backspace, f1..f12, up, down, left, right,
                         home, end, pgup, pgdn, ins, del, alt-x, ctrl-c, or one character),
                         wait:SECONDS, click:X,Y, rclick:X,Y, hold:X,Y,SECONDS, shot:FILE.png
  --max-time=SECONDS     in headless runs, Alt-X after that much virtual time (default 600,
                         3 hours with --render; 0 turns the guard off)
  --screenshot=FILE.png  the picture as it stood when the program returned to text mode
  --capture=FILE.vgm     every OPL2 register write with its time, as a VGM (YM3812) log
  --adapter=vga|ega|none the display adapter the BIOS reports (default vga)
  --no-mouse             no mouse driver
  --no-card              no AdLib card at 388h
  --opl=nuked|mame|dosbox|ken
                         the OPL emulator (default nuked)
  --rate=HZ              output sample rate (default 44100)
  --gain=DB              the level of the sound, renders and window, in dB (default 0)
  --normalize            with --render: the render's loudness brought to -16 LUFS (EBU R128)
                         without clipping, by rendering twice
  --render-each=DIR      every entry of the list (or the one song) rendered to its own file
                         in DIR, named after the song, each as its own run of its line
  --jobs=N               with --render-each, N songs at a time (default one per core)
  --flac                 with --render-each, FLAC files in place of WAV
  --scale=N              window scale (default 2, smaller on a small display)
  --fullscreen           full-screen window
  --help (-h), --version this text; the version
)";
}

std::string versionText() {
  return "ploven 0.8 (BETA)\n";
}

}  // namespace platform::host
