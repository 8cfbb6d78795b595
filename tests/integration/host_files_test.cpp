// The host around the program: reasons in words after the exit line, host paths handed over as
// short DOS names, several files as a list, and only regular files read, whatever their line ends.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/output/png_writer.h"
#include "tests/integration/run_ploven.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

const std::string DemoMidi = PLOVEN_SOURCE_DIR "/demo/ODETOJOY.MID";
const std::string DemoCmf = PLOVEN_SOURCE_DIR "/demo/ODETOJOY.CMF";

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A Standard MIDI File header with `tracks` empty tracks.
std::string smf(uint16_t format, uint16_t tracks, uint16_t division) {
  std::string bytes = "MThd";
  bytes += std::string("\0\0\0\6", 4);
  for (uint16_t word : {format, tracks, division}) {
    bytes += static_cast<char>(word >> 8);
    bytes += static_cast<char>(word & 0xFF);
  }
  for (uint16_t i = 0; i < tracks; ++i) bytes += std::string("MTrk\0\0\0\4\0\xFF\x2F\0", 12);
  return bytes;
}

sf_count_t framesOf(const fs::path& file) {
  SF_INFO info{};
  SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
  if (sound == nullptr) return -1;
  sf_close(sound);
  return info.frames;
}

class HostRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short, so that a test can make a host path of a given length inside it.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / ("ploven-host-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(std::hash<std::string>{}(test) % 10'000));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  std::string copy(const std::string& from, const std::string& name) {
    return write(name, bytesOf(from));
  }
  ProgramRun run(std::vector<std::string> arguments, RunSetting setting = {}) {
    return runPloven(arguments, dir_.string(), setting);
  }
  // The length of the sound a render of `tail` writes, in frames.
  sf_count_t renderFrames(std::vector<std::string> tail) {
    const std::string out = (dir_ / "render.wav").string();
    fs::remove(out);
    tail.insert(tail.begin(), "--render=" + out);
    const ProgramRun rendered = run(tail);
    EXPECT_EQ(rendered.out, "PLOVEN: 0 \n") << rendered.err;
    return framesOf(out);
  }

  fs::path dir_;
};

TEST_F(HostRun, EveryRefusalIsToldInWordsAfterTheExitLine) {
  copy(DemoMidi, "song.mid");
  write("grand.mid", "MThd" + std::string(791'813, '\0'));
  write("smpte.mid", smf(0, 1, 0xE728));
  write("format2.mid", smf(2, 1, 96));
  write("text.mid", "not a song at all");
  write("empty.mid", "");
  write("nodevice.rsp", "song.mid /mgm\n");
  write("bare.rsp", "song.mid\n");
  write("missing.rsp", "nope.mid /d1\nsong.mid /d1\n");
  const std::string here = dir_.string();
  struct Case {
    std::vector<std::string> tail;
    std::vector<std::string> exitLines;  // the first lines printed, before any usage text
    std::string reason;
  };
  const Case cases[] = {
      {{"grand.mid", "/d1"},
       {"PLOVEN:-3 "},
       "grand.mid is 791,817 bytes; PLOVEN's memory holds songs up to 496,848 bytes"},
      {{"smpte.mid", "/d1"},
       {"PLOVEN:-3 "},
       "smpte.mid is timed in SMPTE frames; PLOVEN plays songs timed in beats"},
      {{"empty.mid", "/d1"}, {"PLOVEN:-3 "}, "empty.mid is empty"},
      {{"format2.mid", "/d1"},
       {"PLOVEN:-1 "},
       "format2.mid is a format 2 MIDI file; PLOVEN plays formats 0 and 1"},
      {{"text.mid", "/d1"},
       {"PLOVEN:-4 "},
       "text.mid is neither a Standard MIDI File nor a CMF file (or its header is cut)"},
      {{"song.mid", "/d4"},
       {"PLOVEN:-1 "},
       "/D4 names no device: use /d0 (AdLib melodic), /d1 (percussive), /d2 or /d3 (melodic or "
       "percussive, the voices shared by all channels)"},
      {{"--no-card", "song.mid", "/d0"},
       {"PLOVEN:-1 "},
       "no AdLib card answers at 388h (--no-card): PLOVEN plays only on an AdLib card"},
      {{"@nodevice.rsp"},
       {"PLOVEN:-1 "},
       "song.mid has options but no /D: add /d0, /d1, /d2 or /d3 to its line"},
      {{"song.mid", "/mgm"},
       {"PLOVEN:-98 "},
       "no /D option: add /d0, /d1, /d2 or /d3, see ploven --help"},
      {{"@bare.rsp"},
       {"PLOVEN:-98 "},
       "the first entry of bare.rsp, song.mid, has no /D option: add /d0, /d1, /d2 or /d3 to its "
       "line"},
      {{"nope.mid", "/d1"},
       {"PLOVEN: 53 ", "Could be a file problem with NOPE.MID"},
       "there is no nope.mid in " + here},
      // A list plays on past the song it cannot read, and ends with that song's status.
      {{"@missing.rsp"},
       {"PLOVEN: 53 ", "Could be a file problem with NOPE.MID"},
       "there is no nope.mid in " + here +
           "; skipped, the list goes on\nploven: 1 entry of the list could not be played and was "
           "skipped (each is told above); the status is the first one's: there is no nope.mid in " +
           here},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"--keys=enter"};
    arguments.insert(arguments.end(), c.tail.begin(), c.tail.end());
    const ProgramRun ran = run(arguments);
    const std::vector<std::string> lines = ran.outLines();
    ASSERT_GE(lines.size(), c.exitLines.size()) << c.tail[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.exitLines.size()),
              c.exitLines)
        << c.tail[0];
    EXPECT_EQ(ran.err, "ploven: " + c.reason + "\n") << c.tail[0];
    if (c.exitLines[0].starts_with("PLOVEN:-")) {
      EXPECT_EQ(lines.size(), 22u) << c.tail[0] << ": the usage text keeps its lines";
    }
  }
}

TEST_F(HostRun, AHundredCharacterPathWithSpacesPlaysWithItsMapAndShowsItsName) {
  const std::string folder = (dir_ / "Some Game (1993)" / "Disk 2").string() + "/";
  std::string name = "06 - Tavern Theme";
  name += std::string(100 - folder.size() - name.size() - 4, '_') + ".mid";
  const std::string song = copy(DemoMidi, "Some Game (1993)/Disk 2/" + name);
  ASSERT_EQ(song.size(), 100u);
  copy(DemoMidi, "short/" + name);

  // The same picture and the same register writes as the song named by a short relative path, so
  // the options after the long path reached the program; without the map they differ.
  auto play = [&](const std::string& file, const std::vector<std::string>& options,
                  const std::string& tag) {
    const std::string shot = (dir_ / (tag + ".png")).string();
    const std::string log = (dir_ / (tag + ".vgm")).string();
    std::vector<std::string> arguments{"--keys=enter wait:2 shot:" + shot + " alt-x",
                                       "--capture=" + log, file};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProgramRun ran = run(arguments);
    EXPECT_EQ(ran.out, "PLOVEN: 0 \n") << tag << ": " << ran.err;
    return std::make_pair(bytesOf(shot), bytesOf(log));
  };
  const auto longPath = play(song, {"/d1", "/mgm", "/p9"}, "long");
  const auto shortPath = play("short/" + name, {"/d1", "/mgm", "/p9"}, "short");
  const auto piano = play("short/" + name, {"/d1", "/p9"}, "piano");
  EXPECT_TRUE(longPath.first == shortPath.first) << "the panel shows D:" << name;
  EXPECT_TRUE(longPath.second == shortPath.second) << "the General MIDI map is in force";
  EXPECT_FALSE(longPath.second == piano.second);
  if (const char* keep = std::getenv("PLOVEN_KEEP_SHOT")) fs::copy_file(dir_ / "long.png", keep);
}

TEST_F(HostRun, ThreeFilesOnTheCommandLinePlayAsAListEachWithTheOptions) {
  const std::string a = copy(DemoMidi, "a.mid");
  const std::string b = copy(DemoCmf, "sub folder/b.cmf");
  const std::string c = copy(DemoMidi, "sub folder/C.MID");
  const sf_count_t each = renderFrames({"a.mid", "/d1"});
  const sf_count_t cmf = renderFrames({b, "/d1"});
  const sf_count_t list = renderFrames({a, b, c, "/d1"});
  EXPECT_GT(each, 0);
  EXPECT_GT(cmf, 0);
  EXPECT_NEAR(static_cast<double>(list), static_cast<double>(2 * each + cmf), 44'100 * 0.1);
}

TEST_F(HostRun, AFifoIsRefusedAsASongOrAResponseFileInsteadOfWaiting) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe.mid").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir_ / "pipe.rsp").c_str(), 0600), 0);
  const RunSetting shortWait{.standardOutputClosed = false, .timeoutSeconds = 20};
  const ProgramRun song = run({"--keys=enter", "pipe.mid", "/d1"}, shortWait);
  EXPECT_EQ(song.outLines(),
            (std::vector<std::string>{"PLOVEN: 54 ", "Could be a file problem with PIPE.MID"}));
  EXPECT_EQ(song.err,
            "ploven: pipe.mid is not a regular file (a FIFO or a device); PLOVEN reads songs and "
            "response files only from regular files\n");
  const ProgramRun list = run({"--keys=enter", "@pipe.rsp"}, shortWait);
  ASSERT_FALSE(list.outLines().empty()) << "killed after waiting: " << list.exitCode;
  EXPECT_EQ(list.outLines()[0], "PLOVEN: 54 ");
}

TEST_F(HostRun, ResponseFilesReadAsMeantWhateverTheirLineEnds) {
  copy(DemoMidi, "songs/a.mid");
  copy(DemoCmf, "songs/b.cmf");
  // DOS names, not host paths: the program reads these files itself.
  const std::string entries[] = {"SONGS\\A.MID /d1", "SONGS\\B.CMF /d0"};
  write("lf.rsp", entries[0] + "\n" + entries[1] + "\n");
  write("cr.rsp", entries[0] + "\r" + entries[1] + "\r");
  write("crlf.rsp", entries[0] + "\r\n" + entries[1]);
  write("bom.rsp", "\xEF\xBB\xBF" + entries[0] + "\r\n" + entries[1] + "\r\n");
  const sf_count_t first = renderFrames({"songs/a.mid", "/d1"});
  const sf_count_t both = renderFrames({"@lf.rsp"});
  EXPECT_GT(both, first);
  for (const char* list : {"@cr.rsp", "@crlf.rsp", "@bom.rsp"}) {
    EXPECT_EQ(renderFrames({list}), both) << list;
  }
}

TEST_F(HostRun, TheFileNamedIsTheOneOpenedAndACaseOnlyMatchIsAmbiguous) {
  copy(DemoMidi, "Song.mid");
  write("song.mid", "not a song");
  EXPECT_EQ(run({"--keys=enter wait:1 alt-x", "Song.mid", "/d1"}).out, "PLOVEN: 0 \n");
  EXPECT_EQ(run({"--keys=enter wait:1 alt-x", "song.mid", "/d1"}).outLines()[0], "PLOVEN:-4 ");

  copy(DemoMidi, "twice/Tune.mid");
  copy(DemoMidi, "twice/tune.mid");
  write("list.rsp", "TWICE\\TUNE.MID /d1\n");
  const ProgramRun ambiguous = run({"--keys=enter", "@list.rsp"});
  EXPECT_EQ(
      ambiguous.outLines(),
      (std::vector<std::string>{"PLOVEN: 52 ", "Could be a file problem with TWICE\\TUNE.MID"}));
  EXPECT_EQ(ambiguous.err, "ploven: TWICE\\TUNE.MID matches Tune.mid and tune.mid in " +
                               dir_.string() +
                               ", which differ only in case: name the one you mean as it is "
                               "spelled\n");
}

TEST_F(HostRun, WithStandardOutputClosedNothingIsWrittenIntoTheSound) {
  copy(DemoMidi, "song.mid");
  const std::string out = (dir_ / "closed.wav").string();
  const ProgramRun ran = run({"--render=" + out, "song.mid", "/d1"},
                             RunSetting{.standardOutputClosed = true, .timeoutSeconds = 120});
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  EXPECT_EQ(bytesOf(out).find("PLOVEN:"), std::string::npos);
  EXPECT_GT(framesOf(out), 0);
}

}  // namespace
}  // namespace integration
