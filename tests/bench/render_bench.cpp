// The whole program against the physical limit: for each OPL emulator and song, the CPU time of
// `ploven --render` per second of sound beside that of libadplug's bare emulator fed the same
// register writes (read back from the run's own --capture log) on the same samples. Rounds are
// interleaved, so that a busy moment of the machine falls on both alike; medians are reported.
// Where Debian's adplay is installed, it plays the same log to a WAV file with the same core in
// the same rounds, as a player built on the bare emulator would.
//
// Use: render_bench, with PLOVEN_BENCH_ROUNDS rounds (default 5).

#include <adplug/opl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/output/opl_emulator.h"

extern char** environ;

namespace {

constexpr int Rate = 44'100;

struct Song {
  const char* file;  // in the corpus
  std::vector<std::string> options;
};

const Song Songs[] = {
    {"cmf/2.CMF", {"/d0"}},
    {"cmf/MICHAELD.CMF", {"/d0"}},
    {"mid/GRABBAG.MID", {"/d1", "/mgm", "/p9"}},
};
struct AdplayName {
  std::string_view core;
  const char* emulator;
};
// adplay's names for the program's cores; a core it lacks gets no adplay figure.
constexpr AdplayName AdplayNames[] = {
    {"nuked", "nuked"}, {"mame", "satoh"}, {"dosbox", "woody"}, {"ken", "ken"}};

// adplay's arguments for the same core, or none; its stereo cores make only stereo.
std::vector<std::string> adplayArguments(const platform::OplCore& core, const std::string& log,
                                         const std::string& wav) {
  const auto known = std::find_if(std::begin(AdplayNames), std::end(AdplayNames),
                                  [&](const AdplayName& name) { return name.core == core.name; });
  if (known == std::end(AdplayNames)) return {};
  const bool stereo = core.makeChip(Rate).channels == 2;
  return {"-q",      "-o",
          "-O",      "disk",
          "-d",      wav,
          "-e",      known->emulator,
          "--16bit", stereo ? "--stereo" : "--mono",
          "-f",      std::to_string(Rate),
          log};
}

struct Write {
  uint64_t sample;
  uint8_t reg;
  uint8_t value;
};

struct Capture {
  std::vector<Write> writes;
  uint64_t samples = 0;
};

uint32_t read32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// The writes of a VGM log as the program's VgmWriter makes them (YM3812 writes and waits).
Capture readCapture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  Capture capture;
  if (bytes.size() < 0x40) return capture;
  size_t at = 0x34 + read32(bytes, 0x34);
  uint64_t sample = 0;
  while (at < bytes.size()) {
    const uint8_t command = bytes[at++];
    if (command == 0x5A && at + 2 <= bytes.size()) {
      capture.writes.push_back({sample, bytes[at], bytes[at + 1]});
      at += 2;
    } else if (command == 0x61 && at + 2 <= bytes.size()) {
      sample += bytes[at] | (bytes[at + 1] << 8);
      at += 2;
    } else if (command == 0x62) {
      sample += 735;
    } else if (command == 0x63) {
      sample += 882;
    } else if ((command & 0xF0) == 0x70) {
      sample += (command & 0x0F) + 1u;
    } else {
      break;  // 66h, the end
    }
  }
  capture.samples = sample;
  return capture;
}

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The bare emulator, as a player of the log would drive it: each stretch between two writes in
// one update() call.
double bareSeconds(const platform::OplCore& core, const Capture& capture,
                   std::vector<short>& buffer) {
  const double start = processSeconds();
  std::unique_ptr<Copl> chip = core.makeChip(Rate).chip;  // as the program makes it
  chip->init();
  uint64_t made = 0;
  const auto makeTo = [&](uint64_t sample) {
    while (made < sample) {
      const int count = static_cast<int>(std::min<uint64_t>(sample - made, buffer.size() / 2));
      chip->update(buffer.data(), count);
      made += static_cast<uint64_t>(count);
    }
  };
  for (const Write& write : capture.writes) {
    makeTo(write.sample);
    chip->write(write.reg, write.value);
  }
  makeTo(capture.samples);
  return processSeconds() - start;
}

// Runs a program (looked for on the PATH) and returns its CPU time (user and system), or a
// negative number on failure.
double childSeconds(const char* program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double plovenSeconds(const std::vector<std::string>& arguments) {
  return childSeconds(PLOVEN_BINARY, arguments);
}

bool adplayInstalled() {
  return childSeconds("adplay", {"--version"}) >= 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main() {
  int rounds = 5;
  if (const char* fromEnvironment = std::getenv("PLOVEN_BENCH_ROUNDS")) {
    rounds = std::max(std::atoi(fromEnvironment), 1);
  }
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("ploven-render-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  const std::string wav = (scratch / "song.wav").string();
  const bool withAdplay = adplayInstalled();

  struct Measured {
    const platform::OplCore* core = nullptr;
    Capture capture;
    std::vector<std::string> arguments;
    std::vector<double> bare;
    std::vector<double> ploven;
    std::vector<std::string> adplayArguments;
    std::vector<double> adplay;
  };
  std::map<std::pair<std::string, std::string>, Measured> runs;
  for (const Song& song : Songs) {
    for (const platform::OplCore& core : platform::OplCores) {
      Measured& run = runs[{song.file, std::string(core.name)}];
      run.core = &core;
      const std::string path = std::string(PLOVEN_CORPUS_DIR) + "/" + song.file;
      run.arguments = {"--render=" + wav, "--opl=" + std::string(core.name), path};
      run.arguments.insert(run.arguments.end(), song.options.begin(), song.options.end());
      const std::string vgm = (scratch / ("log-" + std::to_string(runs.size()) + ".vgm")).string();
      std::vector<std::string> capturing = run.arguments;
      capturing.insert(capturing.begin(), "--capture=" + vgm);
      if (plovenSeconds(capturing) < 0) {
        std::fprintf(stderr, "render_bench: %s did not render\n", song.file);
        return 1;
      }
      run.capture = readCapture(vgm);
      run.adplayArguments = adplayArguments(core, vgm, wav);
    }
  }
  std::vector<short> buffer(2 * 4096);
  std::printf("render_bench: %d interleaved rounds of every song on every emulator\n", rounds);
  // Every run writes a new file, as a render of a new song does: replacing the last run's file
  // would charge the run with the file system freeing that file and, on ext4, flushing the new
  // one at the rename or truncation that replaces it.
  const auto fresh = [&wav] { std::filesystem::remove(wav); };
  for (int round = 0; round < rounds; ++round) {
    for (auto& [key, run] : runs) {
      run.bare.push_back(bareSeconds(*run.core, run.capture, buffer));
      fresh();
      run.ploven.push_back(plovenSeconds(run.arguments));
      fresh();
      if (withAdplay && !run.adplayArguments.empty()) {
        run.adplay.push_back(childSeconds("adplay", run.adplayArguments));
      }
    }
  }
  std::filesystem::remove_all(scratch);

  std::printf("\nCPU per second of sound, medians (the bare emulator fed the run's own writes):\n");
  std::printf("  %-18s %-7s %8s %12s %12s %7s", "song", "core", "sound s", "bare ms/s",
              "ploven ms/s", "ratio");
  if (withAdplay) std::printf(" %12s %7s", "adplay ms/s", "ratio");
  std::printf("\n");
  std::map<std::string, std::vector<double>> ratios;
  std::map<std::string, std::vector<double>> adplayRatios;
  for (const Song& song : Songs) {
    for (const platform::OplCore& oplCore : platform::OplCores) {
      const std::string core(oplCore.name);
      const Measured& run = runs[{song.file, core}];
      const double seconds = static_cast<double>(run.capture.samples) / Rate;
      const double bare = median(run.bare) * 1000 / seconds;
      const double ploven = median(run.ploven) * 1000 / seconds;
      ratios[core].push_back(ploven / bare);
      std::printf("  %-18s %-7s %8.1f %12.2f %12.2f %7.2f", song.file, core.c_str(), seconds, bare,
                  ploven, ploven / bare);
      if (!run.adplay.empty()) {
        const double adplay = median(run.adplay) * 1000 / seconds;
        adplayRatios[core].push_back(adplay / bare);
        std::printf(" %12.2f %7.2f", adplay, adplay / bare);
      }
      std::printf("\n");
    }
  }
  std::printf("\nploven / bare, per emulator (median of the songs):");
  for (const platform::OplCore& core : platform::OplCores) {
    const std::string name(core.name);
    std::printf("  %s %.2f", name.c_str(), median(ratios[name]));
  }
  std::printf("\n");
  if (withAdplay) {
    std::printf("adplay / bare, per emulator (median of the songs):");
    for (const platform::OplCore& core : platform::OplCores) {
      const auto values = adplayRatios.find(std::string(core.name));
      if (values != adplayRatios.end()) {
        std::printf("  %s %.2f", values->first.c_str(), median(values->second));
      }
    }
    std::printf("\n");
  } else {
    std::printf("(adplay is not installed: apt-get install adplay for its figures beside these)\n");
  }
  return 0;
}
