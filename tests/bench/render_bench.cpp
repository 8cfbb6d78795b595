// The whole program against the physical limit: for each OPL emulator, song and device, `ploven
// --render` beside libadplug's bare emulator fed the same register writes (read back from the run's
// own --capture log) on the same samples, in two figures:
//   instructions  of the whole process from start to exit, counted by valgrind (cachegrind without
//                 its cache model, which counts what callgrind counts at half its cost): the same
//                 on every run and every machine, so a change of a few percent shows;
//   CPU time      per second of sound, in interleaved rounds so that a busy moment of the machine
//                 falls on both alike; medians.
// Where Debian's adplay is installed, it plays the same log to a WAV file with the same core in
// the same rounds, as a player built on the bare emulator would.
//
// Use: render_bench, with PLOVEN_BENCH_ROUNDS rounds (default 5) and PLOVEN_BENCH_JOBS counts at a
// time (default: one per core); PLOVEN_BENCH_INSTRUCTIONS=0 leaves the counts out.
// render_bench --bare CORE LOG plays the log on the bare emulator and exits: the process counted.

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
#include <optional>
#include <string>
#include <vector>

#include "platform/output/opl_emulator.h"

extern char** environ;

namespace {

constexpr int Rate = 44'100;

constexpr const char* Songs[] = {"cmf/2.CMF", "cmf/MICHAELD.CMF", "mid/GRABBAG.MID",
                                 "mid/freedoom_e2m5.mid"};  // in the corpus

struct Device {
  const char* label;
  std::vector<std::string> options;
};
const Device Devices[] = {
    {"/d0", {"/d0"}},
    {"/d1 /mgm /p9", {"/d1", "/mgm", "/p9"}},
    {"/d2", {"/d2"}},
    {"/d3", {"/d3"}},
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
void playBare(const platform::OplCore& core, const Capture& capture, std::vector<short>& buffer) {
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
}

double bareSeconds(const platform::OplCore& core, const Capture& capture,
                   std::vector<short>& buffer) {
  const double start = processSeconds();
  playBare(core, capture, buffer);
  return processSeconds() - start;
}

// Starts a program (looked for on the PATH) with its output thrown away; nullopt on failure.
std::optional<pid_t> start(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::nullopt;
  return child;
}

bool succeeded(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a program and returns its CPU time (user and system), or a negative number on failure.
double childSeconds(const std::string& program, const std::vector<std::string>& arguments) {
  const std::optional<pid_t> child = start(program, arguments);
  if (!child) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(*child, &status, 0, &usage) != *child || !succeeded(status)) return -1;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One process to count, where valgrind leaves its count, and what the process writes (removed
// once it is counted: every count running at once would otherwise keep its whole render).
struct Counted {
  std::vector<std::string> command;
  std::string countFile;
  std::string written;
  std::optional<uint64_t> instructions;
};

// The "summary:" line of a cachegrind output file: the instructions of the whole process.
std::optional<uint64_t> readSummary(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("summary: ", 0) == 0) return std::stoull(line.substr(9));
  }
  return std::nullopt;
}

// Counts every process under valgrind, `jobs` at a time: the counts do not depend on what else
// runs, so they need not take turns as the CPU-time rounds do.
void countAll(std::vector<Counted*>& all, int jobs) {
  std::map<pid_t, Counted*> running;
  size_t next = 0;
  while (next < all.size() || !running.empty()) {
    while (next < all.size() && static_cast<int>(running.size()) < jobs) {
      Counted& counted = *all[next++];
      std::vector<std::string> arguments = {"--tool=cachegrind", "--cache-sim=no",
                                            "--cachegrind-out-file=" + counted.countFile};
      arguments.insert(arguments.end(), counted.command.begin(), counted.command.end());
      if (const std::optional<pid_t> child = start("valgrind", arguments)) {
        running[*child] = &counted;
      }
    }
    int status = 0;
    const pid_t done = wait(&status);
    if (done < 0) break;
    const auto found = running.find(done);
    if (found == running.end()) continue;
    if (succeeded(status)) found->second->instructions = readSummary(found->second->countFile);
    std::filesystem::remove(found->second->countFile);
    if (!found->second->written.empty()) std::filesystem::remove(found->second->written);
    running.erase(found);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int environmentNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : fallback;
}

// One song on one device with one core.
struct Run {
  const char* song = nullptr;
  const Device* device = nullptr;
  const platform::OplCore* core = nullptr;
  std::string log;  // its own --capture
  Capture capture;
  std::vector<std::string> arguments;  // of the render, but for its file
  std::vector<double> bare;
  std::vector<double> ploven;
  std::vector<std::string> adplayArguments;
  std::vector<double> adplay;
  Counted bareCount;
  Counted plovenCount;

  double soundSeconds() const { return static_cast<double>(capture.samples) / Rate; }
  std::optional<double> instructionRatio() const {
    if (!bareCount.instructions || !plovenCount.instructions) return std::nullopt;
    return static_cast<double>(*plovenCount.instructions) /
           static_cast<double>(*bareCount.instructions);
  }
};

std::vector<std::string> renderTo(const Run& run, const std::string& wav) {
  std::vector<std::string> arguments = {"--render=" + wav};
  arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
  return arguments;
}

int playLog(const char* coreName, const char* log) {
  const platform::OplCore* core = platform::findOplCore(coreName);
  if (core == nullptr) return 2;
  std::vector<short> buffer(2 * 4096);
  playBare(*core, readCapture(log), buffer);
  return 0;
}

void printInstructionTable(const std::vector<Run>& runs) {
  std::printf("\nInstructions of ploven --render / the bare emulator fed the run's own writes:\n");
  std::printf("  %-22s %-13s", "song", "device");
  for (const platform::OplCore& core : platform::OplCores) {
    std::printf(" %7.*s", static_cast<int>(core.name.size()), core.name.data());
  }
  std::printf("\n");
  std::map<std::string_view, double> worst;
  for (size_t at = 0; at < runs.size(); at += std::size(platform::OplCores)) {
    std::printf("  %-22s %-13s", runs[at].song, runs[at].device->label);
    for (size_t core = 0; core < std::size(platform::OplCores); ++core) {
      const Run& run = runs[at + core];
      if (const std::optional<double> ratio = run.instructionRatio()) {
        std::printf(" %7.3f", *ratio);
        worst[run.core->name] = std::max(worst[run.core->name], *ratio);
      } else {
        std::printf(" %7s", "-");
      }
    }
    std::printf("\n");
  }
  std::printf("  %-36s", "the highest");
  for (const platform::OplCore& core : platform::OplCores) std::printf(" %7.3f", worst[core.name]);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--bare") == 0) return playLog(argv[2], argv[3]);
  const int rounds = std::max(environmentNumber("PLOVEN_BENCH_ROUNDS", 5), 1);
  const int jobs = std::max(
      environmentNumber("PLOVEN_BENCH_JOBS", static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN))), 1);
  const bool withCounts = environmentNumber("PLOVEN_BENCH_INSTRUCTIONS", 1) != 0 &&
                          childSeconds("valgrind", {"--version"}) >= 0;
  const bool withAdplay = childSeconds("adplay", {"--version"}) >= 0;
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("ploven-render-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  const std::string wav = (scratch / "song.wav").string();

  std::vector<Run> runs;
  for (const char* song : Songs) {
    for (const Device& device : Devices) {
      for (const platform::OplCore& core : platform::OplCores) {
        Run& run = runs.emplace_back();
        run.song = song;
        run.device = &device;
        run.core = &core;
        run.arguments = {"--opl=" + std::string(core.name),
                         std::string(PLOVEN_CORPUS_DIR) + "/" + song};
        run.arguments.insert(run.arguments.end(), device.options.begin(), device.options.end());
        const std::string name = std::to_string(runs.size());
        run.log = (scratch / ("log-" + name + ".vgm")).string();
        std::vector<std::string> capturing = renderTo(run, wav);
        capturing.insert(capturing.begin(), "--capture=" + run.log);
        if (childSeconds(PLOVEN_BINARY, capturing) < 0) {
          std::fprintf(stderr, "render_bench: %s %s did not render\n", song, device.label);
          return 1;
        }
        run.capture = readCapture(run.log);
        run.adplayArguments = adplayArguments(core, run.log, wav);
        run.bareCount.command = {argv[0], "--bare", std::string(core.name), run.log};
        run.bareCount.countFile = (scratch / ("bare-" + name + ".count")).string();
        run.plovenCount.written = (scratch / ("count-" + name + ".wav")).string();
        run.plovenCount.command = renderTo(run, run.plovenCount.written);
        run.plovenCount.command.insert(run.plovenCount.command.begin(), PLOVEN_BINARY);
        run.plovenCount.countFile = (scratch / ("ploven-" + name + ".count")).string();
      }
    }
  }

  if (withCounts) {
    std::printf("render_bench: counting instructions, %d processes at a time\n", jobs);
    std::fflush(stdout);
    // Nuked's runs first, each core's longest songs first, so that the last ones to finish are
    // short.
    std::vector<Run*> order;
    for (Run& run : runs) order.push_back(&run);
    std::stable_sort(order.begin(), order.end(), [](const Run* a, const Run* b) {
      const bool aNuked = a->core == &platform::DefaultOplCore;
      const bool bNuked = b->core == &platform::DefaultOplCore;
      if (aNuked != bNuked) return aNuked;
      return a->capture.samples > b->capture.samples;
    });
    std::vector<Counted*> counts;
    for (Run* run : order) {
      counts.push_back(&run->plovenCount);
      counts.push_back(&run->bareCount);
    }
    countAll(counts, jobs);
  }

  std::vector<short> buffer(2 * 4096);
  std::printf("render_bench: %d interleaved rounds of every song on every device and emulator\n",
              rounds);
  std::fflush(stdout);
  // Every run writes a new file, as a render of a new song does: replacing the last run's file
  // would charge the run with the file system freeing that file and, on ext4, flushing the new
  // one at the rename or truncation that replaces it.
  const auto fresh = [&wav] { std::filesystem::remove(wav); };
  // A run that fails (a full disk, say) is left out of the medians, and told.
  int failures = 0;
  const auto keep = [&failures](std::vector<double>& times, double seconds) {
    if (seconds >= 0) {
      times.push_back(seconds);
    } else {
      ++failures;
    }
  };
  for (int round = 0; round < rounds; ++round) {
    for (Run& run : runs) {
      run.bare.push_back(bareSeconds(*run.core, run.capture, buffer));
      fresh();
      keep(run.ploven, childSeconds(PLOVEN_BINARY, renderTo(run, wav)));
      fresh();
      if (withAdplay && !run.adplayArguments.empty()) {
        keep(run.adplay, childSeconds("adplay", run.adplayArguments));
      }
    }
  }
  if (failures > 0) std::printf("render_bench: %d timed runs failed and are left out\n", failures);
  std::filesystem::remove_all(scratch);

  std::printf(
      "\nPer run: instructions in millions, CPU per second of sound (medians), the ratios "
      "to the bare emulator fed the run's own writes:\n");
  std::printf("  %-22s %-13s %-7s %7s %9s %9s %6s %8s %8s %6s", "song", "device", "core", "sound s",
              "bare Mi", "ploven Mi", "ratio", "bare ms", "ploven", "ratio");
  if (withAdplay) std::printf(" %8s %6s", "adplay", "ratio");
  std::printf("\n");
  std::map<std::string_view, std::vector<double>> ratios;
  std::map<std::string_view, std::vector<double>> adplayRatios;
  for (const Run& run : runs) {
    const double seconds = run.soundSeconds();
    const double bare = median(run.bare) * 1000 / seconds;
    const double ploven = median(run.ploven) * 1000 / seconds;
    ratios[run.core->name].push_back(ploven / bare);
    std::printf("  %-22s %-13s %-7.*s %7.1f", run.song, run.device->label,
                static_cast<int>(run.core->name.size()), run.core->name.data(), seconds);
    if (const std::optional<double> ratio = run.instructionRatio()) {
      std::printf(" %9.1f %9.1f %6.3f", static_cast<double>(*run.bareCount.instructions) / 1e6,
                  static_cast<double>(*run.plovenCount.instructions) / 1e6, *ratio);
    } else {
      std::printf(" %9s %9s %6s", "-", "-", "-");
    }
    std::printf(" %8.2f %8.2f %6.2f", bare, ploven, ploven / bare);
    if (!run.adplay.empty()) {
      const double adplay = median(run.adplay) * 1000 / seconds;
      adplayRatios[run.core->name].push_back(adplay / bare);
      std::printf(" %8.2f %6.2f", adplay, adplay / bare);
    }
    std::printf("\n");
  }
  if (withCounts) {
    printInstructionTable(runs);
  } else {
    std::printf(
        "\n(no instruction counts: valgrind is not installed or PLOVEN_BENCH_INSTRUCTIONS=0)\n");
  }
  std::printf("\nCPU time, ploven / bare, per emulator (median of the runs):");
  for (const platform::OplCore& core : platform::OplCores) {
    std::printf("  %.*s %.2f", static_cast<int>(core.name.size()), core.name.data(),
                median(ratios[core.name]));
  }
  std::printf("\n");
  if (withAdplay) {
    std::printf("CPU time, adplay / bare, per emulator (median of the runs):");
    for (const platform::OplCore& core : platform::OplCores) {
      const auto values = adplayRatios.find(core.name);
      if (values != adplayRatios.end()) {
        std::printf("  %.*s %.2f", static_cast<int>(core.name.size()), core.name.data(),
                    median(values->second));
      }
    }
    std::printf("\n");
  } else {
    std::printf("(adplay is not installed: apt-get install adplay for its figures beside these)\n");
  }
  return 0;
}
