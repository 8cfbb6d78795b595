// ploven: the host program. It reads the host options, builds the emulated PC and the host that
// connects it to the world, and runs the player on it.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/firmware/dos.h"
#include "platform/hardware/host_port.h"
#include "platform/host/exit_reason.h"
#include "platform/host/headless/headless_host.h"
#include "platform/host/host_files.h"
#include "platform/host/host_options.h"
#include "platform/host/output_check.h"
#include "platform/host/program_output.h"
#include "platform/host/quit_fade.h"
#include "platform/host/render_each.h"
#include "platform/host/render_each_names.h"
#include "platform/host/render_session.h"
#include "platform/host/screenshot.h"
#include "platform/host/stem_files.h"
#include "platform/host/stop_signals.h"
#ifdef PLOVEN_WITH_WINDOW
#include "platform/host/window/display_connection.h"
#include "platform/host/window/window_host.h"
#endif
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "platform/machine_clock.h"
#include "platform/machine_config.h"
#include "platform/output/audio_file_writer.h"
#include "platform/output/gain_stage.h"
#include "platform/output/loudness_meter.h"
#include "player/devices.h"
#include "player/exit_message.h"
#include "player/main/channel_clicks.h"
#include "player/main/option_warnings.h"
#include "player/main/program.h"
#include "player/text_fields.h"

namespace {

using platform::host::HandedOver;
using platform::host::HeadlessHost;
using platform::host::HostOptions;

// Whether a run whose guard is `maxTimeSeconds` (0: none) may make more sound than a plain WAV
// holds. The guard's fade and the end of the song it cuts are allowed a minute.
bool mayPassPlainWav(double maxTimeSeconds, uint32_t rate) {
  if (maxTimeSeconds <= 0) return true;
  return (maxTimeSeconds + 60) * rate >
         static_cast<double>(platform::AudioFileWriter::WavSampleLimit);
}

// A closed standard descriptor would be taken by the first file opened, and the program's exit
// line would be written into it.
void openClosedStandardDescriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
      ::dup2(opened, descriptor);
      ::close(opened);
    }
  }
}

int refuse(const std::string& message) {
  std::fprintf(stderr, "ploven: %s\n", message.c_str());
  return 2;
}

// A line on standard error that tells no failure: a quiet run leaves it out.
void note(const HostOptions& options, const std::string& message) {
  if (!options.quiet) std::fprintf(stderr, "ploven: %s\n", message.c_str());
}

// What the program prints on standard output; one for the process, as standard output is.
platform::host::ProgramOutput programOutput;

platform::MachineConfig machineConfig(const HostOptions& options, const HandedOver& files) {
  platform::MachineConfig config;
  config.dos.commandTail = files.commandTail;
  config.dos.drives = files.folders.drives;
  config.dos.namedFiles = files.folders.namedFiles;
  config.dos.writtenFiles = files.writtenFiles;
  config.dos.writeOutput = [](std::string_view text) { programOutput.print(text); };
  config.adapter = options.adapter;
  config.mousePresent = options.mouse;
  config.adlibCardPresent = options.card;
  return config;
}

// What the run will read, found before it starts as the program will find it.
struct RunFiles {
  player::PlayListLines list;
  // Each file the host handed over, the response file and the song of every entry.
  std::vector<platform::host::RunInput> opened;
  // For each entry, the host file of its song; empty when there is none.
  std::vector<std::string> songPaths;
  // Not empty: no entry of the response file names a file the run can read, so it is no list (a
  // system file, say), told without a word of its text.
  std::string notAList;
};

RunFiles readRunFiles(const HostOptions& options, const HandedOver& files) {
  RunFiles run;
  // Only the machine's files are read: it needs no adapter and no card.
  platform::MachineConfig config = machineConfig(options, files);
  config.adapter = platform::AdapterKind::None;
  config.adlibCardPresent = false;
  platform::Machine machine(config);
  run.list = player::ReadPlayList(machine);
  const platform::Dos& dos = machine.dos();
  for (const auto& [dosName, path] : files.folders.namedFiles) {
    const auto user = files.userNames.find(dosName);
    run.opened.push_back({user != files.userNames.end() ? user->second : dosName, path});
  }
  if (!run.list.responseFile.empty()) {
    const platform::ResolvedName resolved = dos.resolve(run.list.responseFile);
    if (resolved.error == platform::dos_error::None) {
      run.opened.push_back({run.list.responseFile, resolved.hostPath});
    }
  }
  size_t readable = 0;
  for (const std::string& name : run.list.songFiles) {
    const platform::ResolvedName resolved = dos.resolve(name);
    const bool found = resolved.error == platform::dos_error::None;
    if (found) run.opened.push_back({name, resolved.hostPath});
    run.songPaths.push_back(found ? resolved.hostPath : "");
    // Files that differ only in case are files all the same: the program tells which they are. A
    // host path handed over that names no file is none.
    if ((found && !files.hostProblems.contains(platform::dosUpperCase(name))) ||
        resolved.error == platform::dos_error::AmbiguousName) {
      ++readable;
    }
  }
  // The list the host wrote for several files is the user's own words: its entries that name no
  // file are skipped and told one by one.
  if (!run.list.responseFile.empty() && !files.listOfNamedFiles && !run.list.songFiles.empty() &&
      readable == 0) {
    const auto user = files.userNames.find(platform::dosUpperCase(run.list.responseFile));
    const std::string list = user != files.userNames.end() ? user->second : run.list.responseFile;
    const size_t count = run.list.songFiles.size();
    run.notAList = list + " is no list of songs: " +
                   (count == 1 ? std::string("its one entry names no file")
                               : "none of its " + std::to_string(count) + " entries names a file") +
                   " in the folders this run reaches (its own folder, the current folder, and " +
                   "the folder of each file named on the command line); nothing was played";
  }
  return run;
}

platform::host::RunContext runContext(const platform::Machine& machine, const HostOptions& options,
                                      const HandedOver& files) {
  return {machine.dos(),   files.commandTail, options.card,      options.adapter,
          files.userNames, files.listFolder,  files.hostProblems};
}

// After the program's exit line, a non-zero status told in words on standard error, from what the
// program reported of it on the host port.
void tellReason(const platform::Machine& machine, const HostOptions& options,
                const HandedOver& files) {
  const std::optional<platform::program::RunStatus>& reported = machine.hostPort().runStatus();
  if (!reported) return;
  const std::string reason =
      platform::host::exitReason(*reported, runContext(machine, options, files));
  if (!reason.empty()) std::fprintf(stderr, "ploven: %s\n", reason.c_str());
}

// Each entry the program skips, told on standard error as it is skipped (apart from a progress
// bar); `tell` false: nothing told (a measuring pass, whose run is made again).
void tellSkippedEntries(platform::Machine& machine, platform::host::RenderSession* sound, bool tell,
                        const HostOptions& options, const HandedOver& files) {
  if (!tell) {
    machine.setSkipListener(nullptr);
    return;
  }
  machine.setSkipListener(
      [&machine, sound, &options, &files](const platform::program::RunStatus& skipped) {
        const std::string line = "ploven: " + platform::host::skippedEntryReason(
                                                  skipped, runContext(machine, options, files));
        if (sound != nullptr) sound->entrySkipped(skipped.fileName);
        // A failure is told even with -q, which leaves the bar out.
        if (sound != nullptr && !options.quiet) {
          sound->note(line);
        } else {
          std::fprintf(stderr, "%s\n", line.c_str());
        }
      });
}

// Runs the player, then completes the run's files (also when the emulation itself failed) before
// anything more is printed: the program's exit line, the reason and the summary come after them.
// A failure of the host's own (a sound file, a log or a screenshot not written) ends with exit
// code 2; otherwise the program's exit code stands.
int runProgram(platform::Machine& machine, platform::host::RenderSession* sound,
               bool& screenshotFailed,
               const std::optional<platform::host::TextModeScreenshot>& screenshot,
               const HostOptions& options, const HandedOver& files, bool tellSkips = true) {
  if (sound != nullptr || options.quiet) programOutput.hold();
  tellSkippedEntries(machine, sound, tellSkips, options, files);
  int exitCode = 0;
  std::string hostFailure;
  bool played = false;
  try {
    exitCode = player::RunProgram(machine).exitCode;
    played = true;
  } catch (const platform::host::OutputFailure& failure) {
    // A file could not be written: the run ends here, with what reached the files completed.
    hostFailure = failure.what();
  } catch (const std::bad_alloc&) {
    // Left to main, whose unwinding removes every file not yet in place.
    machine.setDisplayObserver(nullptr);
    throw;
  } catch (const std::exception& failure) {
    hostFailure = std::string("the emulated PC failed: ") + failure.what();
  }
  machine.setDisplayObserver(nullptr);
  const std::string fileFailure = sound != nullptr ? sound->finish(played ? exitCode : 2) : "";
  if (options.quiet && played && exitCode == 0 && fileFailure.empty()) {
    programOutput.discard();
  } else {
    programOutput.release();
  }
  if (played) tellReason(machine, options, files);
  if (sound != nullptr) sound->tellSummary();
  if (!hostFailure.empty()) return refuse(hostFailure);
  if (!fileFailure.empty()) return refuse(fileFailure);
  if (screenshot && !screenshot->taken()) screenshotFailed = true;
  return screenshotFailed ? 2 : exitCode;
}

// A run the time guard ended says so: else a song that would play for hours (a slow tempo, a
// long rest) ends without a word of why.
void tellGuard(const HostOptions& options, double maxTimeSeconds) {
  const auto seconds = static_cast<long long>(maxTimeSeconds);
  char clock[32];
  std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  note(options, std::string("the time guard ended the run at ") + clock +
                    " of sound: the list plays longer (--max-time=SECONDS to change the guard, 0 "
                    "for none)");
}

// One headless run. With `meter` it is the first pass of a normalized render: the sound goes to
// the meter, and nothing is written (no sound file, log or screenshot).
int playHeadless(const HostOptions& options, const HandedOver& files,
                 std::vector<platform::host::ScriptStep> script, double gainDecibels,
                 platform::LoudnessMeter* meter) {
  if (meter != nullptr) {
    std::erase_if(script, [](const platform::host::ScriptStep& step) {
      return std::holds_alternative<platform::host::ShotStep>(step);
    });
  }
  platform::Machine machine(machineConfig(options, files));
  platform::host::HeadlessDevices devices;
  bool screenshotFailed = false;
  devices.takeScreenshot = [&machine, &screenshotFailed](const std::string& file) {
    if (!platform::host::saveScreenshot(machine, file)) screenshotFailed = true;
  };
  const double maxTimeSeconds = options.maxTimeSeconds.value_or(
      options.renderFile.empty() ? HeadlessHost::DefaultMaxTimeSeconds
                                 : HeadlessHost::DefaultRenderMaxTimeSeconds);
  std::unique_ptr<platform::host::RenderSession> sound;
  if (!options.renderFile.empty() || !options.captureFile.empty()) {
    // An unwritable file ends the run here, before anything plays.
    platform::host::RenderSettings settings{meter != nullptr ? "" : options.renderFile,
                                            meter != nullptr ? "" : options.captureFile,
                                            std::string(options.opl),
                                            options.sampleRate,
                                            gainDecibels,
                                            mayPassPlainWav(maxTimeSeconds, options.sampleRate),
                                            meter,
                                            options.flac,
                                            options.stemsDir};
    auto opened = platform::host::RenderSession::open(
        machine, settings,
        options.quiet ? platform::host::ProgressOutput::none()
                      : platform::host::ProgressOutput::standardError());
    if (!opened.session) return refuse(opened.error);
    sound = std::move(opened.session);
    sound->keepOnly(options.startSeconds.value_or(0), options.endSeconds);
    sound->fadeBefore(options.fadeSeconds, platform::clocksFromSeconds(maxTimeSeconds));
    devices.afterTimePassed = [&sound] { sound->pump(); };
  }
  // Past an excerpt's end the rest of the list would play for nothing: the run ends there as
  // Alt-X ends it, unless a log or a picture is still to take what comes after.
  const bool endsWithTheExcerpt =
      options.endSeconds && options.captureFile.empty() && options.screenshotFile.empty() &&
      std::none_of(script.begin(), script.end(), [](const platform::host::ScriptStep& step) {
        return std::holds_alternative<platform::host::ShotStep>(step);
      });
  devices.stopRequested = [&sound, endsWithTheExcerpt] {
    return platform::host::stopSignal() != 0 ||
           (endsWithTheExcerpt && sound && sound->excerptComplete());
  };
  platform::host::QuitFade quitFade(options.fadeSeconds);
  if (sound) quitFade.attach(sound->pipeline());
  devices.quitFade = &quitFade;
  HeadlessHost host(machine, std::move(script), maxTimeSeconds, devices);
  std::optional<platform::host::TextModeScreenshot> screenshot;
  if (!options.screenshotFile.empty() && meter == nullptr) {
    screenshot.emplace(options.screenshotFile);
    machine.setDisplayObserver(&*screenshot);
  }
  const int exitCode = runProgram(machine, sound.get(), screenshotFailed, screenshot, options,
                                  files, meter == nullptr);
  if (host.guardFired() && meter == nullptr) tellGuard(options, maxTimeSeconds);
  // A run ended by a signal says so, once its files are complete.
  if (const int signal = platform::host::stopSignal(); signal != 0 && exitCode != 2) {
    return 128 + signal;
  }
  return exitCode;
}

// The gain that brings a measured render to the normalized loudness; where that takes a peak past
// the output's ceiling, the peak limit holds it there.
double normalizingGain(const HostOptions& options, const platform::LoudnessMeter& meter) {
  const double loudness = meter.integratedLoudness();
  if (!std::isfinite(loudness) || meter.peak() == 0) return 0;
  const double wanted = platform::host::NormalizedLoudness - loudness;
  const bool limit = meter.peak() * std::pow(10.0, wanted / 20) > platform::GainStage::PeakCeiling;
  char measured[160];
  std::snprintf(measured, sizeof measured,
                "measured %.1f LUFS; rendering again at %+.1f dB for %.0f LUFS%s", loudness, wanted,
                platform::host::NormalizedLoudness,
                limit ? ", its highest peaks held at -1 dBFS" : "");
  note(options, measured);
  return wanted;
}

int runHeadless(const HostOptions& options, const HandedOver& files,
                std::vector<platform::host::ScriptStep> script) {
  // The channels are muted and soloed before anything plays, then a render starts playing at
  // once: Enter comes before the script's own steps.
  std::vector<platform::host::ScriptStep> steps;
  for (const player::ChannelClick& click :
       player::muteAndSoloClicks(options.muted, options.soloed)) {
    const platform::host::ScriptStep step =
        platform::host::ClickStep{click.x, click.y, click.buttons};
    steps.push_back(step);
  }
  if (!options.renderFile.empty()) {
    steps.emplace_back(platform::host::KeyStep{*platform::keyFromName("enter")});
  }
  std::move(script.begin(), script.end(), std::back_inserter(steps));
  script = std::move(steps);
  double gainDecibels = options.gainDecibels;
  if (options.normalize) {
    // The render is deterministic, so a first pass measures exactly what the second one writes.
    platform::LoudnessMeter meter(options.sampleRate);
    const int measured = playHeadless(options, files, script, 0, &meter);
    if (platform::host::stopSignal() != 0 || measured == 2) return measured;
    gainDecibels = normalizingGain(options, meter);
  }
  return playHeadless(options, files, std::move(script), gainDecibels, nullptr);
}

// Every entry of the list the command tail names (or the one song it names) to its own file, each
// rendered by a run of its own.
int runRenderEach(const HostOptions& options, const HandedOver& files, RunFiles run,
                  const std::vector<std::string>& hostArguments) {
  if (const std::string problem = platform::host::prepareOutputFolder(options.renderEachDir);
      !problem.empty()) {
    return refuse("--render-each: " + problem);
  }
  player::PlayListLines& list = run.list;
  // Every entry's file, checked against every file the entries read, before any child starts.
  std::vector<platform::host::NamedOutput> outputs;
  for (const std::string& name :
       platform::host::outputNames(list.entries, options.flac ? ".flac" : ".wav")) {
    outputs.push_back({"--render-each",
                       (std::filesystem::path(options.renderEachDir) / name).string(),
                       platform::host::OutputKind::Sound});
  }
  if (const std::string refusal = platform::host::checkOutputs(outputs, options.tail, run.opened);
      !refusal.empty()) {
    return refuse(refusal);
  }
  if (list.status != 0) {
    // The list cannot be read: the program's own exit message says so, as a run of it would.
    std::fputs(player::ExitMessage(list.status, list.fileName).c_str(), stdout);
    return player::ExitCode(list.status);
  }
  if (list.repeatCount != 1) {
    note(options,
         "the list's /R is not applied: each entry is rendered once to its own file (an entry's "
         "own /R repeats it within its file)");
  }
  platform::host::RenderEachRun each;
  each.directory = options.renderEachDir;
  // Each child hands its own line over again: it gets the host files, not this run's drives.
  for (const std::string& entry : list.entries) {
    each.childLines.push_back(platform::host::hostLine(files, entry));
  }
  // The longest songs start first. The length scan runs in each child's machine, so the parent
  // goes by the song file's size, which is quick to get and grows with a song's events.
  std::vector<uint64_t> sizes;
  for (const std::string& entry : list.entries) {
    std::error_code unknown;
    const std::optional<std::string> song = platform::host::hostSongPath(files, entry);
    const uintmax_t size = song ? std::filesystem::file_size(*song, unknown) : 0;
    sizes.push_back(unknown ? 0 : size);
  }
  each.startOrder = platform::host::longestFirst(sizes);
  each.entries = std::move(list.entries);
  each.childOptions = platform::host::childOptions(hostArguments);
  each.jobs = options.jobs.value_or(platform::host::availableCores());
  each.flac = options.flac;
  return platform::host::renderEach(each, stderr, isatty(fileno(stderr)) != 0);
}

// Said when an allocation fails: the run ends there.
constexpr const char* NoMemory =
    "not enough memory for this run (is there a memory limit?): it "
    "stopped there";

// The start of the refusal when no window opens; ./dev play renders instead when it reads it.
[[maybe_unused]] constexpr const char* NoWindow = "no window could be opened";

#ifdef PLOVEN_WINDOW_PROGRAM
// The window host and SDL2 live in a program of their own beside this one, so that a run without
// a window does not load the window system's many libraries at every start. A window run becomes
// that program, with the same arguments; it reads them again as this one did.
int becomeWindowProgram(char** argv) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return refuse(std::string(NoWindow) + ": this program's own folder is unknown");
  const std::filesystem::path program = self.parent_path() / PLOVEN_WINDOW_PROGRAM;
  ::execv(program.c_str(), argv);
  return refuse(std::string(NoWindow) + ": " + program.string() + ": " + std::strerror(errno));
}
#endif

#ifdef PLOVEN_WITH_WINDOW
std::vector<platform::host::WindowOptions::Click> windowClicks(const HostOptions& options) {
  std::vector<platform::host::WindowOptions::Click> clicks;
  for (const player::ChannelClick& click :
       player::muteAndSoloClicks(options.muted, options.soloed)) {
    clicks.push_back({click.x, click.y, click.buttons});
  }
  return clicks;
}

int runWindow(const HostOptions& options, const HandedOver& files) {
  // Signals end a window run as they end a headless one, before SDL could take them.
  platform::host::catchStopSignals();
  if (!platform::host::displayAvailable()) {
    return refuse(std::string(NoWindow) + ": " +
                  platform::host::missingDisplayReason(std::getenv("DISPLAY"),
                                                       std::getenv("WAYLAND_DISPLAY")));
  }
  platform::Machine machine(machineConfig(options, files));
  std::unique_ptr<platform::host::RenderSession> capture;
  if (!options.captureFile.empty()) {
    platform::host::RenderSettings settings;
    settings.captureFile = options.captureFile;
    auto opened = platform::host::RenderSession::open(machine, settings);
    if (!opened.session) return refuse(opened.error);
    capture = std::move(opened.session);
  }
  std::optional<platform::host::TextModeScreenshot> screenshot;
  if (!options.screenshotFile.empty()) {
    screenshot.emplace(options.screenshotFile);
    machine.setDisplayObserver(&*screenshot);
  }
  std::unique_ptr<platform::host::WindowHost> host;
  try {
    host = std::make_unique<platform::host::WindowHost>(
        machine, platform::host::WindowOptions{.scale = options.scale,
                                               .fullscreen = options.fullscreen,
                                               .sampleRate = options.sampleRate,
                                               .opl = std::string(options.opl),
                                               .gainDecibels = options.gainDecibels,
                                               .fadeSeconds = options.fadeSeconds,
                                               .startClicks = windowClicks(options)});
  } catch (const std::exception& failure) {
    machine.setDisplayObserver(nullptr);
    if (capture) capture->finish(2);
    return refuse(std::string(NoWindow) + ": " + failure.what());
  }
  bool screenshotFailed = false;
  const int exitCode =
      runProgram(machine, capture.get(), screenshotFailed, screenshot, options, files);
  const bool displayLost = host->displayLost();
  host.reset();
  if (displayLost) {
    return refuse("the connection to the display was lost; the run was ended as Alt-X ends it");
  }
  if (const int signal = platform::host::stopSignal(); signal != 0 && exitCode != 2) {
    return 128 + signal;
  }
  return exitCode;
}
#endif

// Every output the run would write, checked before anything is opened.
std::string checkOutputs(const HostOptions& options, const RunFiles& run,
                         const std::vector<platform::host::ScriptStep>& steps) {
  using platform::host::OutputKind;
  std::vector<platform::host::NamedOutput> outputs;
  if (!options.renderFile.empty() && options.renderFile != platform::host::StandardOutputName) {
    outputs.push_back({"--render", options.renderFile, OutputKind::Sound});
  }
  if (!options.captureFile.empty()) {
    outputs.push_back({"--capture", options.captureFile, OutputKind::Capture});
  }
  for (size_t stem = 0; !options.stemsDir.empty() && stem < platform::StemCount; ++stem) {
    outputs.push_back({"--stems",
                       platform::host::stemFilePath(
                           options.stemsDir, stem,
                           platform::host::stemExtension(options.renderFile, options.flac)),
                       OutputKind::Sound});
  }
  if (!options.screenshotFile.empty()) {
    outputs.push_back({"--screenshot", options.screenshotFile, OutputKind::Picture});
  }
  for (const platform::host::ScriptStep& step : steps) {
    if (const auto* shot = std::get_if<platform::host::ShotStep>(&step)) {
      outputs.push_back({"shot:", shot->file, OutputKind::Picture});
    }
  }
  return platform::host::checkOutputs(outputs, options.tail, run.opened);
}

bool isCmfFile(const std::string& path) {
  // Only a regular file is looked into: a FIFO would wait for a writer.
  std::error_code unknown;
  if (path.empty() || !std::filesystem::is_regular_file(path, unknown)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char magic[4] = {};
  const bool read = std::fread(magic, 1, sizeof magic, file) == sizeof magic;
  std::fclose(file);
  return read && std::string_view(magic, sizeof magic) == "CTMF";
}

// What the run's options will do that the user probably did not mean, before it starts.
void tellWarnings(const HostOptions& options, const HandedOver& files, const RunFiles& run,
                  bool scriptGiven) {
  if (options.quiet) return;
  const std::string_view tail = files.commandTail;
  const std::string commandLine(tail.substr(0, tail.find_first_of(std::string_view("\0\r", 2))));
  std::vector<player::WarnedEntry> entries;
  std::string listName;
  if (!run.list.responseFile.empty()) {
    const auto user = files.userNames.find(platform::dosUpperCase(run.list.responseFile));
    listName = user != files.userNames.end() ? user->second : run.list.responseFile;
    for (size_t index = 0; index < run.list.entries.size(); ++index) {
      entries.push_back({run.list.entries[index],
                         index < run.songPaths.size() && isCmfFile(run.songPaths[index])});
    }
  }
  const bool cmfSong = listName.empty() && !run.songPaths.empty() && isCmfFile(run.songPaths[0]);
  std::vector<std::string> warnings = player::runWarnings(commandLine, cmfSong, listName, entries);
  // The host options end at the first word that is not one: one written after the song is the
  // program's own text (where a path in it may even read as the program's /options).
  for (size_t index = 1; index < options.tail.size(); ++index) {
    const std::string& word = options.tail[index];
    if (!word.starts_with("--") ||
        platform::host::findHostOption(word.substr(0, word.find('='))) == nullptr) {
      continue;
    }
    warnings.push_back(word + " after " + options.tail.front() +
                       " is the program's own text, not a host option: host "
                       "options go before the song (ploven " +
                       word + " " + options.tail.front() + " ...)");
  }
  if (options.headless && !scriptGiven && options.renderFile.empty() && !options.tail.empty()) {
    warnings.push_back(
        "--headless without --keys presses nothing: the program waits for Enter until the time "
        "guard ends it, and no song is read or played; give --keys='enter ...' or "
        "--render=FILE.wav");
  }
  for (const std::string& warning : warnings) {
    std::fprintf(stderr, "ploven: warning: %s\n", warning.c_str());
  }
}

// What -v tells before the run: the files it reads, the device each line opens, the emulator, the
// rate and where the sound and the logs go.
void tellRun(const HostOptions& options, const RunFiles& run) {
  if (!options.verbose) return;
  // Each file once, by the name it was first given (the user's before the program's).
  std::vector<std::filesystem::path> told;
  for (const platform::host::RunInput& input : run.opened) {
    if (std::find(told.begin(), told.end(), input.file) != told.end()) continue;
    told.push_back(input.file);
    std::fprintf(stderr, "ploven: reads %s from %s\n", input.shown.c_str(),
                 input.file.string().c_str());
  }
  for (const std::string& entry : run.list.entries) {
    const std::string line = player::WithoutComment(entry);
    const size_t option = line.find("/D");
    std::string device = "the device opened before it";
    if (option != std::string::npos) {
      const int number = option + 2 < line.size() ? line[option + 2] - '0' : -1;
      const player::DeviceFacts* facts = player::FactsOf(number);
      device = "device " + std::to_string(number) +
               (facts != nullptr ? " (" + std::string(facts->panelName) + ")" : " (none such)");
    }
    std::fprintf(stderr, "ploven: plays %s on %s\n", entry.c_str(), device.c_str());
  }
  std::string sound = "OPL emulator " + std::string(options.opl) + " at " +
                      std::to_string(options.sampleRate) + " Hz";
  if (options.gainDecibels != 0) sound += ", gain " + std::to_string(options.gainDecibels) + " dB";
  if (!options.renderFile.empty()) {
    sound += ", sound to " + (options.renderFile == platform::host::StandardOutputName
                                  ? std::string(platform::host::StandardOutputText)
                                  : options.renderFile);
  }
  if (!options.captureFile.empty()) sound += ", register log to " + options.captureFile;
  std::fprintf(stderr, "ploven: %s\n", sound.c_str());
}

int runPloven(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const platform::host::ParsedOptions parsed = platform::host::parseHostOptions(arguments);
  if (!parsed.error.empty()) return refuse(parsed.error);
  const HostOptions& options = parsed.options;
  if (options.help) {
    std::fputs(platform::host::hostUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(platform::host::versionText().c_str(), stdout);
    return 0;
  }
  if (options.renderFile == platform::host::StandardOutputName) {
    if (isatty(STDOUT_FILENO) != 0) {
      return refuse(
          "--render=- writes the sound to standard output, which is a terminal here: pipe it "
          "(| aplay) or send it to a file (> song.wav)");
    }
    programOutput.toStandardError();
  }
  if ((!options.muted.empty() || !options.soloed.empty()) && !options.mouse) {
    return refuse(
        "--mute and --solo click the channels for the program: they need its mouse "
        "(leave out --no-mouse)");
  }
  std::error_code error;
  const HandedOver files =
      platform::host::handOverHostFiles(options.tail, std::filesystem::current_path(error));
  if (!files.error.empty()) return refuse(files.error);
  RunFiles run = readRunFiles(options, files);
  if (!run.notAList.empty()) return refuse(run.notAList);
  if (!options.renderEachDir.empty()) {
    return runRenderEach(options, files, std::move(run), parsed.hostArguments);
  }
  platform::host::ParsedScript script =
      platform::host::parseKeyScript(options.keyScript.value_or(""));
  if (!script.error.empty()) return refuse(script.error);
  if (const std::string refusal = checkOutputs(options, run, script.steps); !refusal.empty()) {
    return refuse(refusal);
  }
  // An empty tail only prints the program's usage: no window is needed for that.
  [[maybe_unused]] const bool wantsWindow = !options.runsHeadless() && !options.tail.empty();
#if !defined(PLOVEN_WITH_WINDOW) && defined(PLOVEN_WINDOW_PROGRAM)
  // The window program reads the same command line and tells what follows itself, once.
  if (wantsWindow) return becomeWindowProgram(argv);
#endif
  tellWarnings(options, files, run, options.keyScript.has_value());
  tellRun(options, run);
#ifdef PLOVEN_WITH_WINDOW
  if (wantsWindow) return runWindow(options, files);
#endif
  platform::host::catchStopSignals();
  return runHeadless(options, files, std::move(script.steps));
}
}  // namespace

int main(int argc, char** argv) {
  openClosedStandardDescriptors();
  // A reader that has gone (a closed pipe, a `| tee` ended by the same Ctrl-C) makes a write fail
  // with EPIPE instead of ending the run before its files are complete.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return runPloven(argc, argv);
  } catch (const std::bad_alloc&) {
    // The run's files were unwound with it: one not yet in its target's place is removed.
    return refuse(NoMemory);
  }
}
