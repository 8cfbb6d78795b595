// The render host's sound outputs: a run's sound and register log in files, the progress bar and
// the summary line, and the refusals before anything plays.
#include "platform/host/render_session.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/hardware/host_port.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/output/gain_stage.h"
#include "tests/support/register_log.h"
#include "tests/support/scratch_folder.h"

namespace platform::host {
namespace {

using test_support::ScratchFolder;

// Where the session's progress goes, read back as text.
class CapturedOutput {
 public:
  CapturedOutput() : file_(std::tmpfile()) {}
  ~CapturedOutput() { std::fclose(file_); }
  ProgressOutput output(bool terminal) const { return {file_, terminal}; }
  // The write position is at the end, so ftell gives the number of bytes written and has to be
  // taken before the rewind. Reading all of them back leaves the position at the end again, so a
  // second call returns the same text.
  std::string text() const {
    std::fflush(file_);
    std::string text(static_cast<size_t>(std::ftell(file_)), '\0');
    std::rewind(file_);
    text.resize(std::fread(text.data(), 1, text.size(), file_));
    return text;
  }

 private:
  // Closed by the destructor, while output() hands the same stream to a session. Each test
  // therefore declares its CapturedOutput ahead of the session, which is then destroyed first.
  std::FILE* file_;
};

// What the player writes to the host port.
void tell(Machine& machine, const HostMessage& message) {
  // The command byte goes ahead of its data, which follows one byte at a time through a second
  // port.
  machine.out8(host_port::Command, static_cast<uint8_t>(message.command));
  for (uint8_t byte : message.data) machine.out8(host_port::Data, byte);
}

// The index write selects the register that the data write then fills, so the two must stay in
// this order with no other index write between them.
void writeRegister(Machine& machine, uint8_t reg, uint8_t value) {
  machine.out8(adlib_port::IndexStatus, reg);
  machine.out8(adlib_port::Data, value);
}

// Two seconds of a machine whose program plays one note from 0.5 s to 1.5 s, pumping the session
// as a host does whenever the clock moves.
void playOneNote(Machine& machine, RenderSession& session) {
  // Registers for the two operators of channel 0, then the low byte of its frequency number. The
  // key-on write supplies the rest: 0x31 is key on (0x20), block 4 and high bits 1, making the
  // number 0x198.
  const std::pair<uint8_t, uint8_t> instrument[] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10},
                                                    {0x43, 0x00}, {0x60, 0xF0}, {0x63, 0xF0},
                                                    {0x80, 0x77}, {0x83, 0x77}, {0xA0, 0x98}};
  for (const auto& [reg, value] : instrument) writeRegister(machine, reg, value);
  // The clock moves before each pump, and a key write comes after it. The note's start is thus
  // stamped at exactly 500 ms and its sound is left for the next pump, in the 501st step.
  for (uint64_t ms = 1; ms <= 2000; ++ms) {
    machine.advanceTo(clocksFromMicroseconds(ms * 1000));
    session.pump();
    if (ms == 500) writeRegister(machine, 0xB0, 0x31);
    // 0x11 is 0x31 without the key-on bit. Block and high frequency bits stay the same, so the
    // release dies away at the note's own pitch.
    if (ms == 1500) writeRegister(machine, 0xB0, 0x11);
  }
}

// Returns no samples when the file can't be opened, which the callers' length checks then report.
// The buffer is sized in frames while sf_read_short counts single items, so this reads one-channel
// files.
std::vector<int16_t> readSound(const std::string& path, SF_INFO& info) {
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  std::vector<int16_t> samples(static_cast<size_t>(info.frames));
  sf_read_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

// The VGM header holds its total sample count as a little-endian 32-bit value at 0x18, copied here
// in the host's own byte order. A file shorter than 0x80 bytes gives 0, which matches no expected
// length.
uint32_t vgmTotalSamples(const std::string& path) {
  const std::vector<uint8_t> bytes = ScratchFolder::bytes(path);
  uint32_t total = 0;
  if (bytes.size() >= 0x80) std::memcpy(&total, bytes.data() + 0x18, sizeof total);
  return total;
}

TEST(RenderSession, WritesTheRunsSoundAndLogAndOnlyASummaryWhenNotATerminal) {
  ScratchFolder folder;
  std::vector<uint8_t> firstWav;
  std::vector<uint8_t> firstVgm;
  // Both runs use the same paths with a new machine and session. The second render replaces the
  // first one's files, which is why the first bytes are kept in memory for the comparison.
  for (int run = 0; run < 2; ++run) {
    CapturedOutput progress;
    Machine machine;
    const RenderSettings settings{folder.path("song.flac"), folder.path("song.vgm"), "nuked",
                                  22'050};
    RenderSession::Opened opened = RenderSession::open(machine, settings, progress.output(false));
    ASSERT_NE(opened.session, nullptr) << opened.error;
    tell(machine, HostMessage::entryStarted("SONG.MID", 960));
    tell(machine, HostMessage::position(480));
    playOneNote(machine, *opened.session);
    tell(machine, HostMessage::position(960));
    // An empty string means success. The files are read back after finish, and the summary is
    // asked for separately once it has returned.
    EXPECT_EQ(opened.session->finish(0), "");
    opened.session->tellSummary();

    SF_INFO info{};
    const std::vector<int16_t> samples = readSound(settings.soundFile, info);
    EXPECT_EQ(info.samplerate, 22'050);
    ASSERT_EQ(samples.size(), 2u * 22'050) << "the run's length to the sample";
    // Nuked's chip gives -1 or -2 for a silent operator whose phase runs.
    const auto loud = [](int16_t s) { return s < -2 || s > 2; };
    // At 22,050 samples a second the note's start at 0.5 s is sample 11,025 and its key-off at 1.5
    // s is sample 33,075. Of the 22,050 samples between, more than 10,000 must be loud, which
    // leaves room for the wave's zero crossings.
    EXPECT_EQ(std::count_if(samples.begin(), samples.begin() + 11'025, loud), 0)
        << "before the note";
    EXPECT_GT(std::count_if(samples.begin() + 11'025, samples.begin() + 33'075, loud), 10'000)
        << "the note";
    // VGM counts time at 44,100 samples a second whatever rate the sound is rendered at, so two
    // seconds are 88,200 here against 44,100 in the sound file.
    EXPECT_EQ(vgmTotalSamples(settings.captureFile), 2u * 44'100);
    // Comparing the whole text also proves that no bar, carriage return or erase sequence was
    // written to an output that is not a terminal.
    EXPECT_EQ(progress.text(), "ploven: 1 song, 0:02.000 of sound written to " +
                                   settings.soundFile + ", register log to " +
                                   settings.captureFile + "\n");
    if (run == 0) {
      firstWav = ScratchFolder::bytes(settings.soundFile);
      firstVgm = ScratchFolder::bytes(settings.captureFile);
    } else {
      EXPECT_TRUE(ScratchFolder::bytes(settings.soundFile) == firstWav) << "same run, same bytes";
      EXPECT_TRUE(ScratchFolder::bytes(settings.captureFile) == firstVgm) << "same run, same bytes";
    }
  }
}

TEST(RenderSession, ALoudRenderIsHeldAtMinusOneDecibelToItsLastSample) {
  ScratchFolder folder;
  CapturedOutput progress;
  Machine machine;
  RenderSettings settings{folder.path("loud.wav"), "", "nuked", 22'050};
  // 30 dB multiplies the samples by about 31.6, so a raw sample above roughly a thirty-second of
  // the ceiling would pass it unless limited.
  settings.gainDecibels = 30;
  RenderSession::Opened opened = RenderSession::open(machine, settings, progress.output(false));
  ASSERT_NE(opened.session, nullptr) << opened.error;
  tell(machine, HostMessage::entryStarted("SONG.MID", 960));
  playOneNote(machine, *opened.session);
  tell(machine, HostMessage::position(960));
  EXPECT_EQ(opened.session->finish(0), "");
  opened.session->tellSummary();
  SF_INFO info{};
  const std::vector<int16_t> samples = readSound(settings.soundFile, info);
  ASSERT_EQ(samples.size(), 2u * 22'050) << "the samples the look-ahead held came out at the end";
  int peak = 0;
  for (const int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
  // Equality checks two things: no sample of either sign goes past the ceiling, and the render was
  // loud enough to reach it.
  EXPECT_EQ(peak, GainStage::PeakCeiling);
}

TEST(RenderSession, DrawsABarPerEntryOnATerminalAndCountsSongsAndLoops) {
  ScratchFolder folder;
  CapturedOutput progress;
  Machine machine;
  RenderSession::Opened opened = RenderSession::open(
      machine, {folder.path("out.wav"), "", "nuked", 44'100}, progress.output(true));
  ASSERT_NE(opened.session, nullptr) << opened.error;
  tell(machine, HostMessage::entryStarted("C:\\SONGS\\ONE.MID", 100));
  // There are 101 steps of a tenth of a second, because tick 0 is told after the first. Tick 50
  // comes at about 5.1 s and tick 100 at about 10.1 s, which the bar shows as 0:05 and 0:10.
  for (uint32_t tick = 0; tick <= 100; ++tick) {
    machine.advanceBy(PitClockHz / 10);
    tell(machine, HostMessage::position(tick));
  }
  // Starting the same song again as a loop adds to the loop count and leaves the song count alone,
  // hence 2 songs with 1 loop below.
  tell(machine, HostMessage::entryStarted("C:\\SONGS\\ONE.MID", 100, EntryStart::Loop));
  tell(machine, HostMessage::entryStarted("A-VERY-LONG-NAME-INDEED.MID", 0));
  EXPECT_EQ(opened.session->finish(0), "");
  opened.session->tellSummary();

  const std::string text = progress.text();
  const std::string full(RenderProgress::BarCells, '#');
  const std::string empty(RenderProgress::BarCells, '.');
  EXPECT_NE(text.find("\rONE.MID [" + empty + "]   0% 0:00"), std::string::npos) << text;
  EXPECT_NE(text.find("]  50% 0:05 / 0:10, 0:05 left"), std::string::npos)
      << "half way at a steady pace: " << text;
  // The finished line is drawn over its predecessor, erased to the right and closed with a
  // newline, so the next entry's bar starts on a line of its own.
  EXPECT_NE(text.find("\rONE.MID [" + full + "] 100% 0:10 / 0:10, 0:00 left\033[K\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\rA-VERY-LONG-NAME-INDEED.MID [###"), std::string::npos)
      << "the whole name, the bar shortened for it: " << text;
  EXPECT_NE(text.find("#] 100%"), std::string::npos) << "a song of no length is complete";
  // The division by 10 drops a remainder, which leaves the total just under 10.1 s; the expected
  // text therefore stops at 0:10.0.
  EXPECT_NE(text.find("\nploven: 2 songs with 1 loop, 0:10.0"), std::string::npos) << text;
}

// Takes over the stream and closes it, so drawing must be finished before the call and the stream
// can't be used afterwards.
std::string drawnText(std::FILE* out) {
  std::string text(4096, '\0');
  std::rewind(out);
  text.resize(std::fread(text.data(), 1, text.size(), out));
  std::fclose(out);
  return text;
}

// The lines drawn in place, without the carriage return before and the erasure after each.
std::vector<std::string> drawnLines(const std::string& text) {
  std::vector<std::string> lines;
  // For "\rAB\033[K" the return is at 0 and the erasure at 3, giving 3 - 0 - 1 = 2 characters.
  // Where no erasure follows, npos keeps the length huge and substr stops at the end of the text.
  for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
    lines.push_back(text.substr(at + 1, text.find("\033[K", at) - at - 1));
  }
  return lines;
}

TEST(RenderProgress, FitsItsLineToTheTerminalBarFirstThenTheNameInTheMiddle) {
  EXPECT_EQ(RenderProgress::fitName("GRABBAG.MID", 20), "GRABBAG.MID");
  // Three of the 12 columns go to the dots. The other nine are split into five from the front and
  // four from the end, which keeps the extension readable.
  EXPECT_EQ(RenderProgress::fitName("A-VERY-LONG-NAME-INDEED.MID", 12), "A-VER....MID");
  // This name has 45 characters and the figures at 100% take 27. Together they fit the 87 usable
  // columns of a 90-column terminal beside a shortened bar, but not the 57 of a 60-column one,
  // where the name is cut too.
  const std::string name = "THE-LONGEST-NAME-OF-ANY-SONG-IN-THIS-LIST.MID";
  const struct {
    int columns;
    bool wholeName;
    bool wholeBar;
  } cases[] = {{120, true, true}, {90, true, false}, {60, false, false}, {30, false, false}};
  for (const auto& c : cases) {
    std::FILE* out = std::tmpfile();
    RenderProgress progress(out, true, c.columns);
    progress.entryStarted(name, 100, 0);
    progress.entryPace(500'000, 10);  // 100 ticks of 50 ms: 5 s
    // Half way is 2.5 s, shown as 0:02. The time left reads 0:03, so that the two figures add up
    // to the length of 0:05.
    progress.entryPosition(50, 2 * PitClockHz + PitClockHz / 2);
    progress.entryPosition(100, 5 * PitClockHz);
    progress.finish("");
    const std::vector<std::string> lines = drawnLines(drawnText(out));
    // One drawing for the start and one for each of the two positions; finish adds no further
    // line.
    ASSERT_EQ(lines.size(), 3u) << c.columns;
    for (const std::string& line : lines) {
      // Room for the "^C" a terminal echoes at the cursor, and a free last column.
      EXPECT_LE(line.size(), static_cast<size_t>(c.columns - 3)) << c.columns << ": " << line;
      EXPECT_TRUE(line.starts_with("THE-L")) << line;
      EXPECT_EQ(line.find(name) != std::string::npos, c.wholeName) << c.columns << ": " << line;
      // A full run of BarCells marks can appear only when the bar has its whole width and the song
      // is complete, so it is expected in the last line alone.
      EXPECT_EQ(line.find(std::string(RenderProgress::BarCells, '#')) != std::string::npos,
                c.wholeBar && line == lines.back())
          << c.columns << ": " << line;
    }
    // At 30 columns the 27 usable ones can't hold both a name and the full figures, so the times
    // are not checked there.
    if (c.columns >= 60) {
      EXPECT_TRUE(lines[1].ends_with(" 50% 0:02 / 0:05, 0:03 left")) << lines[1];
      EXPECT_TRUE(lines[2].ends_with("100% 0:05 / 0:05, 0:00 left")) << lines[2];
    }
  }
  EXPECT_EQ(RenderProgress::clockText(59), "0:59");
  EXPECT_EQ(RenderProgress::clockText(3 * 3600 + 61), "3:01:01");
}

TEST(RenderProgress, ShowsOneLengthFromTheStartOfASteadySongToItsEnd) {
  // 61.995 s at a steady tempo, each position reported up to 5 ms after its tick: an estimate
  // that hovers about a second's boundary is shown as one figure.
  constexpr uint32_t Ticks = 12'399;  // of 5 ms
  constexpr uint64_t Latency = PitClockHz / 200;
  std::FILE* out = std::tmpfile();
  RenderProgress progress(out, true, 120);
  progress.entryStarted("GRABBAG.MID", Ticks, 0);
  for (uint32_t tick = 1; tick <= Ticks; tick += 7) {
    // 480,000 microseconds over 96 ticks make 5 ms a tick, the unit of Ticks. The pace is told
    // again before each position, and repeating it must not disturb the length shown.
    progress.entryPace(480'000, 96);
    // The delay cycles through 2.5, 5 and 0 ms, since steps of 7 change the remainder by 3 each
    // time. The tick is widened first because the product outgrows 32 bits.
    progress.entryPosition(tick, uint64_t{tick} * PitClockHz / 200 + (tick % 3) * Latency / 2);
  }
  // Steps of 7 from 1 stop at 12,398, so the last tick is reported separately, at the greatest
  // delay.
  progress.entryPosition(Ticks, uint64_t{Ticks} * PitClockHz / 200 + Latency);
  progress.finish("");
  std::set<std::string> lengths;
  for (const std::string& line : drawnLines(drawnText(out))) {
    // Lines that show no length yet are passed over. The length lies between the slash and the
    // line's first comma, so the song's name must not contain one.
    const size_t slash = line.find(" / ");
    if (slash != std::string::npos)
      lengths.insert(line.substr(slash + 3, line.find(',') - slash - 3));
  }
  EXPECT_EQ(lengths, std::set<std::string>{"1:02"});
}

TEST(RenderSession, WithoutACardTheFileHoldsTheSongsSilenceFromItsStartToTheLoopsEnd) {
  ScratchFolder folder;
  CapturedOutput progress;
  MachineConfig config;
  config.adlibCardPresent = false;
  Machine machine(config);
  const RenderSettings settings{folder.path("quiet.wav"), "", "mame", 8'000};
  RenderSession::Opened opened = RenderSession::open(machine, settings, progress.output(false));
  ASSERT_NE(opened.session, nullptr) << opened.error;
  machine.advanceTo(PitClockHz);  // start-up, left out of the file
  tell(machine, HostMessage::entryStarted("QUIET.MID", 96));
  machine.advanceTo(4 * PitClockHz);
  tell(machine, HostMessage::position(96));  // played to its end
  tell(machine, HostMessage::runEnded());
  machine.advanceTo(5 * PitClockHz);  // the shut-down's fade, left out too
  EXPECT_EQ(opened.session->finish(0), "");
  opened.session->tellSummary();
  SF_INFO info{};
  const std::vector<int16_t> samples = readSound(settings.soundFile, info);
  // The entry starts at 1 s and the run ends at 4 s, which leaves 3 s at 8,000 samples a second,
  // or 24,000 zeros.
  EXPECT_EQ(samples, std::vector<int16_t>(3 * 8'000, 0));
}

TEST(RenderSession, RefusesBeforeAnythingPlaysAndLeavesNoFileBehind) {
  ScratchFolder folder;
  const struct {
    RenderSettings settings;
    std::string named;  // the file the message names
  } cases[] = {
      {{folder.path("song.ogg"), folder.path("a.vgm"), "nuked", 44'100}, folder.path("song.ogg")},
      {{folder.path("song.wav"), folder.path("no/such/a.vgm"), "nuked", 44'100},
       folder.path("no/such/a.vgm")},
      {{folder.path("no/such/song.wav"), "", "nuked", 44'100}, folder.path("no/such/song.wav")},
      {{folder.path("song.wav"), "", "opl4", 44'100}, "opl4"},
  };
  for (const auto& refused : cases) {
    CapturedOutput progress;
    Machine machine;
    // Attached before open, so a register write made while the session is being opened would show
    // up as well.
    test_support::RegisterLog cardLog(*machine.adlibCard());
    const RenderSession::Opened opened =
        RenderSession::open(machine, refused.settings, progress.output(false));
    EXPECT_EQ(opened.session, nullptr);
    EXPECT_NE(opened.error.find(refused.named), std::string::npos) << opened.error;
    // In the second case the sound file's own path is usable and only the log's is refused, so
    // this also covers a sound file that must not remain after a later refusal.
    EXPECT_FALSE(std::filesystem::exists(refused.settings.soundFile)) << refused.settings.soundFile;
    EXPECT_FALSE(std::filesystem::exists(folder.path("a.vgm")));
    EXPECT_TRUE(cardLog.writes().empty());
    EXPECT_EQ(progress.text(), "");
  }
}

// The files take their targets' names once a song has sounded, or at the end of a run that ended
// well; a run that failed before any sound leaves the earlier files and says so.
TEST(RenderSession, TheFilesTakeTheirNamesOnlyOnceASongHasSoundedOrTheRunEndedWell) {
  const struct {
    const char* run;
    std::optional<uint32_t> position;  // the position reported after the entry started
    int exitCode;
    bool placed;
  } cases[] = {
      {"a song over within its first tick", std::nullopt, 1, false},
      {"a song still at its start when the run failed", 0, 1, false},
      {"a song that has sounded, then a failure", 1, 1, true},
      {"a run that ended well", std::nullopt, 0, true},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    folder.write("keep.wav", "an earlier render");
    folder.write("keep.vgm", "an earlier log");
    CapturedOutput progress;
    Machine machine;
    const RenderSettings settings{folder.path("keep.wav"), folder.path("keep.vgm"), "nuked",
                                  22'050};
    RenderSession::Opened opened = RenderSession::open(machine, settings, progress.output(false));
    ASSERT_NE(opened.session, nullptr) << opened.error;
    tell(machine, HostMessage::entryStarted("SONG.MID", 960));
    // With no value the entry starts and no position follows. Position 0 still counts as
    // unsounded, while position 1 is enough for the files to be placed even though the run then
    // fails.
    if (c.position) tell(machine, HostMessage::position(*c.position));
    machine.advanceTo(PitClockHz / 10);
    opened.session->pump();
    // Leaving the earlier files in place is not an error: finish returns an empty string for exit
    // code 1 too, and the summary carries the news.
    EXPECT_EQ(opened.session->finish(c.exitCode), "") << c.run;
    opened.session->tellSummary();
    const auto holds = [](const std::string& file, std::string_view text) {
      const std::vector<uint8_t> bytes = ScratchFolder::bytes(file);
      return std::string(bytes.begin(), bytes.end()) == text;
    };
    const bool kept = holds(settings.soundFile, "an earlier render") &&
                      holds(settings.captureFile, "an earlier log");
    EXPECT_EQ(kept, !c.placed) << c.run;
    EXPECT_EQ(progress.text().find("left as it was") != std::string::npos, !c.placed)
        << c.run << ": " << progress.text();
    // The folder holds the two named files and nothing else, so no working file is left over
    // whether the render was placed or dropped.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.root()), {}), 2) << c.run;
  }
}

}  // namespace
}  // namespace platform::host
