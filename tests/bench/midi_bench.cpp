// ZOBRIK-MIDI's speed: the silent scan of a 64 KB song and of the longest the player reads, of 16
// and of 256 tracks (MidiSkipTo to the end and MidiPlay, as the player measures a song), and the
// throughput of MidiStep, through a device that only counts.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "midi/midi.h"
#include "platform/machine.h"
#include "tests/support/counting_device.h"
#include "tools/song_builder/song_builder.h"

namespace {

constexpr platform::FarPtr ImageAddress{0x0000, 0x2000};
constexpr size_t ImageLimit = 65'520;    // the player's image buffer
constexpr size_t LongestSong = 496'848;  // what the player reads into a block of its own

// A format 1 song of a tempo track and `noteTracks` tracks of notes, chords and controller moves,
// just under `limit` bytes.
std::vector<uint8_t> largeSong(size_t limit = ImageLimit, uint16_t noteTracks = 15) {
  const size_t notesPerRound = 512 * (limit / ImageLimit);
  std::vector<uint8_t> best;
  for (size_t rounds = 1;; ++rounds) {
    song_builder::Smf smf(1, 192);
    smf.addTrack().tempo(0, 500000).timeSignature(0, 4, 2).endOfTrack();
    for (uint16_t t = 0; t < noteTracks; ++t) {
      const auto track = static_cast<uint8_t>(t % 16);
      auto& events = smf.addTrack().runningStatus().programChange(0, track, track);
      const size_t notes = rounds * notesPerRound / noteTracks;
      for (size_t n = 0; n < notes; ++n) {
        const auto note = static_cast<uint8_t>(36 + (n * 7 + track * 5) % 60);
        events.noteOn(static_cast<uint32_t>(track + 1), track, note, 100)
            .noteOn(47 - track, track, note, 0);
        if (n % 16 == 0) events.controlChange(0, track, 7, static_cast<uint8_t>(n % 128));
      }
      events.endOfTrack();
    }
    std::vector<uint8_t> bytes = smf.bytes();
    if (bytes.size() > limit) return best;
    best = std::move(bytes);
  }
}

struct Fixture {
  explicit Fixture(std::vector<uint8_t> bytes = largeSong())
      : song(std::move(bytes)), library(machine, test_support::countingDeviceTable(counts)) {
    std::ranges::copy(
        song, machine.memory().bytes(ImageAddress, static_cast<uint32_t>(song.size())).begin());
    library.MidiOpen(0, 1, 0, 9, {});
  }
  uint32_t length() const { return static_cast<uint32_t>(song.size()); }

  std::vector<uint8_t> song;
  platform::Machine machine;
  test_support::SlotCounts counts;
  midi::Library library;
};

void silentScan(benchmark::State& state, Fixture& fixture) {
  for (auto _ : state) {
    fixture.library.MidiSkipTo(0xFFFFFFFF);
    benchmark::DoNotOptimize(fixture.library.MidiPlay(ImageAddress, fixture.length()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fixture.length());
  state.counters["song_bytes"] = fixture.length();
  state.counters["song_ticks"] = fixture.library.info().songPosition;
}

void SilentScanOf64KbSong(benchmark::State& state) {
  Fixture fixture;
  silentScan(state, fixture);
}
BENCHMARK(SilentScanOf64KbSong)->Unit(benchmark::kMicrosecond);

void SilentScanOfTheLongestSong(benchmark::State& state) {
  Fixture fixture(largeSong(LongestSong, static_cast<uint16_t>(state.range(0))));
  silentScan(state, fixture);
}
BENCHMARK(SilentScanOfTheLongestSong)->Arg(15)->Arg(255)->Unit(benchmark::kMicrosecond);

void MidiStepThroughput(benchmark::State& state) {
  Fixture fixture;
  fixture.library.MidiPlay(ImageAddress, fixture.length());
  for (auto _ : state) {
    const midi::StepResult result = fixture.library.MidiStep();
    if (result.stopped != 0) fixture.library.MidiPlay(ImageAddress, fixture.length());
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["device_calls"] = benchmark::Counter(
      static_cast<double>(fixture.counts[midi::Slot::NoteOn] + fixture.counts[midi::Slot::NoteOff] +
                          fixture.counts[midi::Slot::SetLevel]),
      benchmark::Counter::kIsRate);
}
BENCHMARK(MidiStepThroughput)->Unit(benchmark::kNanosecond);

}  // namespace
