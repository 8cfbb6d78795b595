// The cost of the card's sound. A corpus song is played once on a machine (sequencer, timer,
// driver, card) to record its register writes with their clocks; then, for the same writes and the
// same number of samples:
//   Bare      the libadplug emulator alone, fed at precomputed sample positions;
//   Renderer  the same emulator behind SoundRenderer, into memory;
//   Machine   the whole run again: sequencer and timer on the emulated PC, the card, the renderer
//             and a WAV file, the clock moved and the sound pumped a keyboard poll at a time, as
//             the render host does it.
// At the end the times are compared with the bare emulator's.

#include <adplug/opl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adlib/adlib.h"
#include "adlib/instruments.h"
#include "midi/midi.h"
#include "platform/firmware/dos.h"
#include "platform/hardware/pit.h"
#include "platform/machine.h"
#include "platform/output/audio_file_writer.h"
#include "platform/output/opl_emulator.h"
#include "platform/output/sound_renderer.h"
#include "player/main/composition.h"
#include "tests/support/register_log.h"

namespace {

using platform::OplWrite;

constexpr uint32_t Rate = 44'100;
constexpr int Repetitions = 5;  // the comparison takes each one's median

struct Song {
  const char* file;
  uint16_t device;  // 0 melodic, 1 percussive
  bool generalMidi;
};

const Song Songs[] = {
    {"mid/GRABBAG.MID", 1, true},  // /D1 /MGM /P9
    {"cmf/2.CMF", 0, false},       // /D0
};

// A machine playing one song from its timer interrupt, as the player starts it.
class SongMachine {
 public:
  // With `keepLog` the card's writes are kept from the start, detection and reset included.
  SongMachine(const Song& song, bool keepLog) : sound_(machine_), library_(sound_.midi) {
    if (keepLog) log_.emplace(*machine_.adlibCard());
    const platform::FarPtr params{0, machine_.dos().allocate(1)};
    machine_.memory().write16(params, 0xFFFF);  // the card at its usual port
    library_.MidiOpen(song.device, 1, 0, 9, params);
    if (song.generalMidi) library_.MidiDeviceControl(adlib::patch_map::GeneralMidi);

    std::ifstream in(std::string(PLOVEN_CORPUS_DIR) + "/" + song.file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto paragraphs = static_cast<uint32_t>(bytes.size() / 16 + 2);
    const platform::FarPtr image{0, machine_.dos().allocate(paragraphs)};
    std::ranges::copy(bytes,
                      machine_.memory().bytes(image, static_cast<uint32_t>(bytes.size())).begin());
    library_.MidiPlay(image, static_cast<uint32_t>(bytes.size()));
  }

  platform::Machine& machine() { return machine_; }
  const std::vector<OplWrite>& writes() const { return log_->writes(); }
  bool playing() { return library_.info().stopped == 0; }
  void nextInterrupt() { machine_.advanceTo(machine_.pit().nextExpiry()); }

 private:
  platform::Machine machine_;
  player::SoundLibraries sound_;
  midi::Library& library_;
  std::optional<test_support::RegisterLog> log_;
};

struct WriteLog {
  std::vector<OplWrite> writes;
  uint64_t endClock = 0;
  uint64_t samples = 0;
};

WriteLog recordWrites(const Song& song) {
  SongMachine player(song, true);
  while (player.playing()) player.nextInterrupt();
  WriteLog log;
  log.writes = player.writes();
  log.endClock = player.machine().clock().now();
  log.samples = platform::SampleClock(Rate, 0).sampleAt(log.endClock);
  return log;
}

struct MemorySink final : platform::SampleSink {
  void consume(std::span<const int16_t> samples) override {
    std::copy(samples.begin(), samples.end(), samples_.begin() + static_cast<ptrdiff_t>(filled_));
    filled_ += samples.size();
  }
  std::vector<int16_t> samples_;
  size_t filled_ = 0;
};

void reportSamples(benchmark::State& state, uint64_t samples) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samples));
  state.counters["song_seconds"] = static_cast<double>(samples) / Rate;
}

void Bare(benchmark::State& state, const Song&, const WriteLog& log) {
  std::vector<uint64_t> at;
  const platform::SampleClock timing(Rate, 0);
  for (const OplWrite& write : log.writes) at.push_back(timing.sampleAt(write.clock));
  const auto channels = static_cast<size_t>(platform::DefaultOplCore.makeChip(Rate).channels);
  std::vector<short> interleaved(channels * (log.samples + 1), 1);
  for (auto _ : state) {
    platform::OplChip chip = platform::DefaultOplCore.makeChip(Rate);
    chip.chip->init();
    uint64_t made = 0;
    for (size_t i = 0; i < log.writes.size(); ++i) {
      if (at[i] > made) {
        chip.chip->update(interleaved.data() + channels * made, static_cast<int>(at[i] - made));
        made = at[i];
      }
      chip.chip->write(log.writes[i].reg, log.writes[i].value);
    }
    chip.chip->update(interleaved.data() + channels * made, static_cast<int>(log.samples - made));
    benchmark::DoNotOptimize(interleaved.data());
  }
  reportSamples(state, log.samples);
}

void Renderer(benchmark::State& state, const Song&, const WriteLog& log) {
  MemorySink sink;
  sink.samples_.assign(log.samples, 1);
  for (auto _ : state) {
    sink.filled_ = 0;
    platform::SoundRenderer renderer(platform::makeOplEmulator(platform::DefaultOplEmulator, Rate),
                                     sink, 0);
    for (const OplWrite& write : log.writes) renderer.onOplWrite(write);
    renderer.renderUpTo(log.endClock);
    benchmark::DoNotOptimize(sink.samples_.data());
  }
  reportSamples(state, log.samples);
}

void Machine(benchmark::State& state, const Song& song, const WriteLog& log) {
  // The process's own name: two benchmark runs on one machine must not write one file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("ploven-sound-bench-" + std::to_string(::getpid()) + ".wav"))
                               .string();
  for (auto _ : state) {
    SongMachine player(song, false);
    platform::AudioFileWriter::Opened file = platform::AudioFileWriter::open(path, Rate);
    platform::SoundRenderer renderer(platform::makeOplEmulator(platform::DefaultOplEmulator, Rate),
                                     *file.writer, 0);
    player.machine().adlibCard()->addListener(&renderer);
    // The writes of the card's detection and reset, made before the listener was there.
    for (const OplWrite& write : log.writes) {
      if (write.clock > player.machine().clock().now()) break;
      renderer.onOplWrite(write);
    }
    while (player.playing()) {
      player.machine().advanceBy(static_cast<uint64_t>(platform::MainProgramCost::KeyboardPoll));
      renderer.keepUpWith(player.machine().clock().now());
    }
    renderer.renderUpTo(player.machine().clock().now());
    player.machine().adlibCard()->removeListener(&renderer);
    file.writer->close();
  }
  std::filesystem::remove(path);
  reportSamples(state, log.samples);
}

// Keeps every run's time per iteration for the comparison at the end.
class ComparingReporter final : public benchmark::ConsoleReporter {
 public:
  explicit ComparingReporter(const std::map<const Song*, WriteLog>& logs)
      : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular), logs_(logs) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void compare() const {
    std::printf("\nAgainst the bare emulator (same writes, same samples):\n");
    for (const Song& song : Songs) {
      const auto time = [&](const char* kind) {
        const auto found = seconds_.find(std::string(kind) + "/" + song.file);
        return found == seconds_.end() ? 0.0 : found->second;
      };
      const double bare = time("Bare");
      if (bare <= 0) continue;
      const double renderer = time("Renderer");
      const double machine = time("Machine");
      const double songSeconds = static_cast<double>(logs_.at(&song).samples) / Rate;
      std::printf(
          "  %-18s %6.1f s of sound: bare %.1f ms, renderer %.1f ms (x%.3f), whole machine "
          "%.1f ms (x%.3f); %.0fx real time\n",
          song.file, songSeconds, bare, renderer, renderer / bare, machine, machine / bare,
          machine > 0 ? songSeconds * 1000 / machine : 0.0);
    }
  }

 private:
  const std::map<const Song*, WriteLog>& logs_;
  std::map<std::string, double> seconds_;
};

struct Kind {
  const char* name;
  void (*run)(benchmark::State&, const Song&, const WriteLog&);
};
const Kind Kinds[] = {{"Bare", Bare}, {"Renderer", Renderer}, {"Machine", Machine}};

}  // namespace

int main(int argc, char** argv) {
  std::map<const Song*, WriteLog> logs;
  for (const Song& song : Songs) {
    const WriteLog& log = logs[&song] = recordWrites(song);
    for (const Kind& kind : Kinds) {
      benchmark::RegisterBenchmark(
          (std::string(kind.name) + "/" + song.file).c_str(),
          [&song, &log, run = kind.run](benchmark::State& state) { run(state, song, log); })
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(Repetitions)
          ->ReportAggregatesOnly(true);
    }
  }
  benchmark::Initialize(&argc, argv);
  ComparingReporter reporter(logs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.compare();
  benchmark::Shutdown();
  return 0;
}
