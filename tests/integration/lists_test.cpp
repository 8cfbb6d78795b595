// Lists as a user of today makes them: a list of several entries plays through past the songs it
// cannot play and ends with the first one's status; every message names the file or folder as
// the user typed it and says what is wrong with it; a response file finds its songs in its own
// folder first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/integration/run_ploven.h"
#include "tests/integration/written_files.h"
#include "tests/support/scratch_folder.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

const std::string Corpus = PLOVEN_CORPUS_DIR;
const std::string Song = Corpus + "/mid/TEST16.MID";  // 23.8 s
const std::string OtherSong = PLOVEN_SOURCE_DIR "/demo/ODETOJOY.CMF";
const std::string Damaged = Corpus + "/damaged/i-100_13.cmf";  // cut off inside its header
const std::string NoMusic = Corpus + "/cmf/NECRONOM.CMF";      // neither MIDI nor CMF

size_t count(const std::string& text, const std::string& part) {
  size_t found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// What the summary says a render wrote: the number of songs and the seconds of sound
// ("ploven: 2 songs, 1:14.076 of sound written to out.wav").
struct Written {
  int songs = 0;
  double seconds = 0;
};
Written written(const ProgramRun& run) {
  Written result;
  const size_t at = run.err.rfind("ploven: ");
  const size_t comma = run.err.find(", ", at);
  const size_t colon = run.err.find(':', comma);
  if (at == std::string::npos || comma == std::string::npos || colon == std::string::npos) {
    return result;
  }
  result.songs = std::stoi(run.err.substr(at + 8));
  result.seconds = 60 * std::stod(run.err.substr(comma + 2)) + std::stod(run.err.substr(colon + 1));
  return result;
}

class Lists : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.write("a.mid", fileText(Song));
    scratch_.write("b.cmf", fileText(OtherSong));
    scratch_.write("bad.cmf", fileText(Damaged));
    scratch_.write("folder/keep.txt", "a folder");
  }
  ProgramRun render(std::vector<std::string> tail, const fs::path& directory) {
    tail.insert(tail.begin(), "--render=" + (dir_ / "out.wav").string());
    return runPloven(tail, directory.string());
  }
  ProgramRun render(std::vector<std::string> tail) { return render(std::move(tail), dir_); }

  test_support::ScratchFolder scratch_;
  const fs::path& dir_ = scratch_.root();
};

TEST_F(Lists, AListPlaysThroughPastTheSongsItCannotPlayAndEndsWithTheFirstOnesStatus) {
  scratch_.write("mixed.rsp", "a.mid /d1\r\nnope.mid /d1\r\nbad.cmf /d0\r\nb.cmf /d0\r\n");
  const Written bothSongs = written(render({"a.mid", "b.cmf", "/d1"}));
  ASSERT_EQ(bothSongs.songs, 2);
  const struct {
    std::vector<std::string> tail;
    int exitCode;
    std::string fileLine;  // the exit line's second line
    std::vector<std::string> skipped;
  } cases[] = {
      {{"a.mid", "nope.mid", "bad.cmf", NoMusic, "folder", "b.cmf", "/d1"},
       53,
       "Could be a file problem with NOPE.MID",
       {"nope.mid: no such file", "bad.cmf ends within its first tick", NoMusic + " is neither",
        "folder is a folder"}},
      // The first entry is started by Enter, the others by the end of the song before them.
      {{"bad.cmf", "a.mid", "b.cmf", "/d1"},
       1,
       "Could be a file problem with BAD.CMF",
       {"bad.cmf ends within its first tick"}},
      {{"@mixed.rsp"},
       53,
       "Could be a file problem with NOPE.MID",
       {"there is no nope.mid in " + dir_.string(), "bad.cmf ends within its first tick"}},
  };
  for (const auto& c : cases) {
    const ProgramRun run = render(c.tail);
    SCOPED_TRACE(c.tail.front() + "\n" + run.out + run.err);
    EXPECT_EQ(run.exitCode, c.exitCode);
    const std::vector<std::string> lines = run.outLines();
    ASSERT_EQ(lines.size(), 2u) << "no usage text: every line of the list was fine";
    EXPECT_EQ(lines[1], c.fileLine);
    EXPECT_EQ(count(run.err, "; skipped, the list goes on\n"), c.skipped.size());
    for (const std::string& reason : c.skipped) {
      EXPECT_NE(run.err.find("ploven: " + reason), std::string::npos) << reason;
    }
    EXPECT_NE(run.err.find(std::to_string(c.skipped.size()) +
                           (c.skipped.size() == 1 ? " entry" : " entries") +
                           " of the list could not be played"),
              std::string::npos);
    // The songs that can be played and nothing else; reading and refusing a song takes the
    // machine a moment, as it would a PC.
    EXPECT_EQ(written(run).songs, 2);
    EXPECT_NEAR(written(run).seconds, bothSongs.seconds, 0.5);
  }
}

TEST_F(Lists, ASingleSongAndAListPlayedOverAndOverEndAtASongTheyCannotPlay) {
  // The DOS program's own end: the status, and the usage text for a negative one.
  const ProgramRun single = render({NoMusic, "/d1"});
  EXPECT_EQ(single.exitCode, 252);
  EXPECT_EQ(single.outLines().size(), 22u);
  EXPECT_EQ(single.err.find("skipped"), std::string::npos) << single.err;
  // A pass of the list that played nothing ends the list, whatever its /R.
  scratch_.write("broken.rsp", "bad.cmf /d0\n" + NoMusic + " /d0\n");
  const ProgramRun endless = render({"@broken.rsp", "/r0"});
  EXPECT_EQ(endless.exitCode, 1) << endless.err;
  EXPECT_EQ(count(endless.err, "skipped, the list goes on"), 2u) << endless.err;
}

TEST_F(Lists, MessagesNameThePathAsTypedAndSayWhatIsWrongWithIt) {
  const std::string none = (dir_ / "none" / "song.mid").string();
  const struct {
    std::vector<std::string> tail;
    int exitCode;
    std::string said;
  } cases[] = {
      {{none, "/d1"}, 76, none + ": the folder " + (dir_ / "none").string() + " does not exist"},
      {{"nosuchdir/song.mid", "/d1"},
       76,
       "nosuchdir/song.mid: the folder nosuchdir does not exist"},
      {{"folder/nope.mid", "/d1"}, 53, "folder/nope.mid: no such file"},
      {{"folder", "/d1"}, 75, "folder is a folder, not a song file: name the songs in it"},
      {{dir_.string() + "/folder/", "/d1"}, 75, dir_.string() + "/folder/ is a folder"},
      {{"Nope.Mid", "/d1"}, 53, "there is no Nope.Mid in " + dir_.string()},
      {{"@nosuch/list.rsp"}, 76, "response file nosuch/list.rsp: the folder nosuch does not exist"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = render(c.tail);
    SCOPED_TRACE(c.tail.front() + "\n" + run.out + run.err);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find("ploven: " + c.said), std::string::npos);
    EXPECT_EQ(run.out.find("Use C>ploven"), std::string::npos) << "the usage text is for a line";
  }
  // A "/" right after a song's name still starts its options.
  EXPECT_EQ(render({"a.mid/d1"}).exitCode, 0);
  // In a list, the same words for the entry skipped.
  const ProgramRun list = render({"a.mid", "nosuchdir/song.mid", "/d1"});
  EXPECT_EQ(list.exitCode, 76) << list.err;
  EXPECT_NE(list.err.find("ploven: nosuchdir/song.mid: the folder nosuchdir does not exist; "
                          "skipped"),
            std::string::npos)
      << list.err;
}

TEST_F(Lists, AResponseFileFindsItsSongsInItsOwnFolderFirst) {
  // The list lies in lists/, the run starts in work/; each name is found where the comment says.
  scratch_.write("lists/mine.mid", fileText(Song));
  scratch_.write("lists/sub/Other.cmf", fileText(OtherSong));
  scratch_.write("work/here.cmf", fileText(OtherSong));
  // In both folders: the list's own wins (the song, not the damaged file of the same name).
  scratch_.write("lists/both.mid", fileText(Song));
  scratch_.write("work/both.mid", fileText(Damaged));
  scratch_.write("lists/songs.rsp",
                 "MINE.MID /d1 ;its folder, the DOS way\n"
                 "sub/Other.cmf /d0 ;its folder, by a host path\n"
                 "SUB\\OTHER.CMF /d0 ;its folder, by a DOS path in another case\n"
                 "here.cmf /d0 ;the current folder\n"
                 "both.mid /d1\n");
  const ProgramRun run = render({"@../lists/songs.rsp"}, dir_ / "work");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Both spellings of sub/Other.cmf are the one song; both.mid is the list's own song, as the
  // damaged file in work/ would have been skipped.
  EXPECT_NE(run.err.find("ploven: 4 songs in 5 entries"), std::string::npos) << run.err;

  // A name found in neither folder is told with both.
  scratch_.write("lists/gone.rsp", "mine.mid /d1\ngone.mid /d1\n");
  const ProgramRun gone = render({"@../lists/gone.rsp"}, dir_ / "work");
  EXPECT_EQ(gone.exitCode, 53);
  EXPECT_NE(gone.err.find("there is no gone.mid in " + (dir_ / "lists").string() + " or in " +
                          (dir_ / "work").string()),
            std::string::npos)
      << gone.err;

  // The demo list from outside the project.
  const ProgramRun demo = render({"@" PLOVEN_SOURCE_DIR "/demo/DEMO.RSP"});
  EXPECT_EQ(demo.exitCode, 0) << demo.err;
  EXPECT_NE(demo.err.find("ploven: 2 songs,"), std::string::npos) << demo.err;
}

}  // namespace
}  // namespace integration
