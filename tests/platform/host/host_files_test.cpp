// Host files handed to the DOS program: short DOS names, mounted folders, several files as a list
// and the lines the program could not read whole.
#include "platform/host/host_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/scratch_folder.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;

// Lays out two host folders: here_, which plays the current directory, and far_, which lies
// outside it and needs a drive. The blanks and brackets in far_ make a path that a DOS command
// line could not carry.
class HostFiles : public ::testing::Test {
 protected:
  // The folders must exist before write is called, because opening an output stream does not
  // create them.
  void SetUp() override {
    here_ = folder_.path("here");
    far_ = folder_.path("Some Game (1993)/Disk 2");
    fs::create_directories(here_);
    fs::create_directories(far_);
  }
  // Returns the path so that it can be used as a command word. The stream is a temporary and
  // closes at the end of its statement, so the file is complete when a test hands it over.
  std::string write(const std::string& path, const std::string& bytes = "MThd") {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  HandedOver handOver(const std::vector<std::string>& words) {
    return handOverHostFiles(words, here_);
  }

  test_support::ScratchFolder folder_;
  std::string here_;
  std::string far_;
};

// The folder becomes drive D and only the file's own name stays in the command line. The maps are
// keyed by the DOS name in capitals, while their values keep the host's spelling.
TEST_F(HostFiles, AFileElsewhereIsItsNameOnADriveMountedOnItsFolder) {
  const std::string song = write(far_ + "/06 - Tavern Theme.mid");
  const HandedOver handed = handOver({song, "/d1", "/mgm", "/p9"});
  ASSERT_EQ(handed.error, "");
  EXPECT_EQ(handed.commandTail, "D:06 - Tavern Theme.mid /d1 /mgm /p9");
  EXPECT_EQ(handed.folders.drives.at('D'), fs::path(far_));
  EXPECT_EQ(handed.folders.namedFiles.at("D:06 - TAVERN THEME.MID"), fs::path(song));
  EXPECT_EQ(handed.userNames.at("D:06 - TAVERN THEME.MID"), song);
}

TEST_F(HostFiles, UnquotedWordsThatTogetherNameAFileAreOneName) {
  const std::string song = write(far_ + "/06 - Tavern Theme.mid");
  std::vector<std::string> words;
  // Cuts the path at its blanks, as a shell does without quotes. On the last word blank is npos,
  // and the break must come before the loop's step: npos + 1 wraps to 0 and would start the path
  // again without end.
  for (size_t start = 0, blank; start != std::string::npos; start = blank + 1) {
    blank = song.find(' ', start);
    words.push_back(song.substr(start, blank - start));
    if (blank == std::string::npos) break;
  }
  words.push_back("/d1");
  EXPECT_EQ(handOver(words).commandTail, "D:06 - Tavern Theme.mid /d1");
}

// The two names differ only in case and share the key SONG.MID, so the map has to hold the one
// that was typed. A file in the current directory needs no drive.
TEST_F(HostFiles, AFileInTheCurrentDirectoryKeepsItsNameAndIsTheOneNamed) {
  write(here_ + "/Song.mid");
  write(here_ + "/song.mid");
  const HandedOver handed = handOver({"Song.mid", "/d0"});
  EXPECT_EQ(handed.commandTail, "Song.mid /d0");
  EXPECT_EQ(handed.folders.namedFiles.at("SONG.MID"), fs::path(here_) / "Song.mid");
  EXPECT_TRUE(handed.folders.drives.empty());
}

TEST_F(HostFiles, OptionWordsAndMissingFilesPassAsTheyStand) {
  write(here_ + "/d1");  // a file that an option word could be taken for
  const HandedOver handed = handOver({"/d1", "nothing.mid", "/mgm"});
  EXPECT_EQ(handed.commandTail, "/d1 nothing.mid /mgm");
  EXPECT_TRUE(handed.folders.namedFiles.empty());
  EXPECT_TRUE(isOptionWord("/D1"));
  EXPECT_TRUE(isOptionWord("/mgm"));
  EXPECT_TRUE(isOptionWord("/p15"));
  // A second slash makes it a path, and /x1 below fails because no option starts with x.
  EXPECT_FALSE(isOptionWord("/music/a.mid"));
  EXPECT_FALSE(isOptionWord("/x1"));
}

TEST_F(HostFiles, SeveralFilesBecomeAListEachWithTheOptions) {
  const std::string a = write(here_ + "/a.mid");
  const std::string b = write(far_ + "/b.mid");
  const std::string c = write(far_ + "/B.MID");
  const HandedOver handed = handOver({"a.mid", b, c, "/d1", "/mgm"});
  ASSERT_EQ(handed.error, "");
  EXPECT_EQ(handed.commandTail, std::string("@") + FileListName);
  EXPECT_EQ(handed.writtenFiles.at(FileListName),
            "a.mid /d1 /mgm\nD:b.mid /d1 /mgm\nE:B.MID /d1 /mgm\n")
      << "two names that differ only in case get a drive each";
  EXPECT_EQ(handed.folders.drives.at('E'), fs::path(far_));
}

TEST_F(HostFiles, RefusalsBeforeTheProgramStarts) {
  write(here_ + "/a.mid");
  write(here_ + "/semi;colon.mid");
  std::vector<std::string> many;
  // One more than the 128 allowed, so the limit itself is what is tested.
  for (int i = 0; i < 129; ++i) many.push_back(write(here_ + "/" + std::to_string(i) + ".mid"));
  many.push_back("/d0");
  // The name is 74 characters; with "D:" that is 76, and " /d1 /mgm /p9" adds 13, which gives the
  // 89 in the errors below. The drive form is counted, not the longer host path.
  const std::string longName = write(far_ + "/" + std::string(70, 'x') + ".mid");
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  const Case cases[] = {
      {many, "129 files named; PLOVEN plays at most 128"},
      {{longName, "/d1", "/mgm", "/p9"}, "the command line is 89 characters"},
      {{"a.mid", longName, "/d1", "/mgm", "/p9"}, "the list entry for \"" + longName + "\" is 89"},
      {{"semi;colon.mid", "/d0"}, "a DOS name cannot hold \";\""},
  };
  for (const Case& c : cases) {
    const HandedOver handed = handOver(c.words);
    // Only a telling part of the error is compared, and the check after it keeps each error to a
    // single line.
    EXPECT_NE(handed.error.find(c.error), std::string::npos) << handed.error;
    EXPECT_EQ(handed.error.find('\n'), std::string::npos);
  }
}

// Lines that end in a carriage return alone are understood and come out with line feeds. Comments
// stay, and DEMO\A.MID passes as it stands because it names no host file.
TEST_F(HostFiles, HostPathsInAResponseFileAreMappedToo) {
  const std::string song = write(far_ + "/06 - Tavern Theme.mid");
  write(here_ + "/list.rsp", "; a list\r" + song + " /d1 /mgm ;tavern\rDEMO\\A.MID /d0\r");
  const HandedOver handed = handOver({"@list.rsp", "/r2"});
  ASSERT_EQ(handed.error, "");
  EXPECT_EQ(handed.commandTail, "@list.rsp /r2");
  EXPECT_EQ(handed.writtenFiles.at("LIST.RSP"),
            "; a list\nD:06 - Tavern Theme.mid /d1 /mgm ;tavern\nDEMO\\A.MID /d0\n");

  // 14 characters, 70 blanks and 3 more make 87: the blanks count towards the length, though they
  // carry nothing.
  write(here_ + "/long.rsp", "a.mid /d1 /mgm" + std::string(70, ' ') + "/p9\n");
  EXPECT_EQ(handOver({"@long.rsp"}).error.rfind("line 1 of long.rsp is 87 characters", 0), 0u);
}

// Such a path is no error of the handover: the program still gets a DOS name and fails on it, and
// hostProblems keeps the explanation under that name for the reason line.
TEST_F(HostFiles, APathThatNamesNoFileIsHandedOverWithWhatIsWrongWithIt) {
  write(here_ + "/a.mid");
  fs::create_directories(here_ + "/songs");
  struct Case {
    std::vector<std::string> words;
    std::string commandTail;
    std::string dosName;  // the one the problem is told for
    std::string problem;
  };
  // A path with a folder in it gets a drive even when the folder is missing, while a bare name
  // stays bare. In a list the missing song keeps its line, so the other songs can still play.
  const Case cases[] = {
      {{"nosuchdir/song.mid", "/d1"},
       "D:song.mid /d1",
       "D:SONG.MID",
       "nosuchdir/song.mid: the folder nosuchdir does not exist"},
      {{"songs/gone.mid", "/d1"}, "D:gone.mid /d1", "D:GONE.MID", "songs/gone.mid: no such file"},
      {{"songs", "/d1"},
       "songs /d1",
       "SONGS",
       "songs is a folder, not a song file: name the songs in it (songs/*.mid)"},
      {{"a.mid", "gone.mid", "/d1"}, "@PLOVEN.RSP", "GONE.MID", "gone.mid: no such file"},
      {{"@lists/gone.rsp"},
       "@D:gone.rsp",
       "D:GONE.RSP",
       "lists/gone.rsp: the folder lists does not exist"},
  };
  for (const Case& c : cases) {
    const HandedOver handed = handOver(c.words);
    ASSERT_EQ(handed.error, "") << c.words[0];
    EXPECT_EQ(handed.commandTail, c.commandTail) << c.words[0];
    EXPECT_EQ(handed.hostProblems.at(c.dosName), c.problem) << c.words[0];
  }
  EXPECT_EQ(handOver({"a.mid", "gone.mid", "/d1"}).writtenFiles.at(FileListName),
            "a.mid /d1\ngone.mid /d1\n");
  // An option glued to a song's name is the program's line; one glued to a host path is refused.
  EXPECT_EQ(handOver({"a.mid/d1"}).commandTail, "a.mid/d1");
  EXPECT_EQ(handOver({here_ + "/a.mid/d1"}).error,
            "no file \"" + here_ + "/a.mid/d1\": " + here_ +
                "/a.mid is a file, not a folder (an option needs a blank before it)");
}

// The names are found whatever their case, and with either slash. A.MID comes from the list's
// folder though the current directory also has one; here.mid is found only in the current
// directory and so gets no drive; both spellings of sub/b.mid share drive E.
TEST_F(HostFiles, AResponseFilesNamesAreLookedForInItsOwnFolderFirst) {
  write(far_ + "/list.rsp", "a.mid /d1\nSUB\\B.MID /d0\nsub/b.mid /d0\nhere.mid /d1\n");
  write(far_ + "/A.MID");
  fs::create_directories(far_ + "/sub");
  write(far_ + "/sub/b.mid");
  write(here_ + "/here.mid");
  write(here_ + "/a.mid");  // the list's own A.MID wins
  const HandedOver handed = handOver({"@" + far_ + "/list.rsp"});
  ASSERT_EQ(handed.error, "");
  EXPECT_EQ(handed.listFolder, fs::path(far_));
  EXPECT_EQ(handed.writtenFiles.at("D:LIST.RSP"),
            "D:A.MID /d1\nE:b.mid /d0\nE:b.mid /d0\nhere.mid /d1\n");
  EXPECT_EQ(handed.folders.namedFiles.at("D:A.MID"), fs::path(far_ + "/A.MID"));
  // A list in the current folder is read as it always was: its names are the program's to find.
  write(here_ + "/mine.rsp", "A.MID /d1\n");
  // With the list in the current folder there is nothing to rewrite: no list folder is set and no
  // replacement file is written.
  const HandedOver mine = handOver({"@mine.rsp"});
  EXPECT_EQ(mine.listFolder, fs::path());
  EXPECT_FALSE(mine.writtenFiles.contains("MINE.RSP"));
}

TEST_F(HostFiles, AHostPathAfterSlashBIsHandedOverAsASongsIs) {
  const std::string song = write(here_ + "/a.mid");
  const std::string bank = write(far_ + "/doom.op2", "#OPL_II#");
  write(here_ + "/local.op2", "#OPL_II#");
  struct Case {
    std::vector<std::string> words;
    std::string tail;
  };
  // The /b keeps the case it was typed in, and only the path after it is replaced. A bank in the
  // current folder keeps its bare name, just as a song does.
  const Case cases[] = {
      {{"a.mid", "/d3", "/b" + bank, "/p9"}, "a.mid /d3 /bD:doom.op2 /p9"},
      {{"a.mid", "/B" + bank, "/d2"}, "a.mid /BD:doom.op2 /d2"},
      {{"a.mid", "/d2", "/blocal.op2"}, "a.mid /d2 /blocal.op2"},
      // A name the host has no file for is the program's to find (or to fail on).
      {{"a.mid", "/d2", "/bMISSING.OP2"}, "a.mid /d2 /bMISSING.OP2"},
  };
  for (const Case& c : cases) {
    const HandedOver handed = handOver(c.words);
    ASSERT_EQ(handed.error, "");
    EXPECT_EQ(handed.commandTail, c.tail);
  }
  EXPECT_EQ(handOver({"a.mid", "/d3", "/b" + bank}).folders.namedFiles.at("D:DOOM.OP2"),
            fs::path(bank));
  const std::string blank = write(far_ + "/my bank.op2", "#OPL_II#");
  // A blank would end the option in the DOS command line, so a bank with one in its name is
  // refused, whereas a song's name may hold blanks.
  EXPECT_NE(handOver({"a.mid", "/d2", "/b" + blank}).error.find("its name holds a blank"),
            std::string::npos);
  EXPECT_TRUE(isBankWord("/bX"));
  EXPECT_FALSE(isBankWord("/b"));
}

// The song's folder lies below the current one, and that is enough to need a drive; only files
// directly in the current folder keep their bare names.
TEST_F(HostFiles, APathStartingWithSlashBThatNamesASongStaysTheSong) {
  fs::create_directories(here_ + "/b");
  const std::string song = write(here_ + "/b/song.mid");
  // As a host path from the root the song's path begins with "/", and here with "b/".
  const HandedOver handed = handOver({song, "/d0"});
  ASSERT_EQ(handed.error, "");
  EXPECT_EQ(handed.commandTail, "D:song.mid /d0");
}

// Each line is mapped by itself: the first bank gets a drive, the second lies in the current
// folder and does not. The comment is kept and the blanks before the second line are dropped.
TEST_F(HostFiles, BankPathsInAResponseFileAreMappedLineByLine) {
  const std::string one = write(far_ + "/one.op2", "#OPL_II#");
  const std::string two = write(here_ + "/two.op2", "#OPL_II#");
  write(here_ + "/a.mid");
  const std::string list =
      write(here_ + "/list.rsp", "a.mid /d2 /b" + one + " ;first\n  a.mid /d2 /b" + two + "\n");
  const HandedOver handed = handOver({"@" + list});
  ASSERT_EQ(handed.error, "");
  EXPECT_EQ(handed.writtenFiles.at("LIST.RSP"),
            "a.mid /d2 /bD:one.op2 ;first\na.mid /d2 /btwo.op2\n");
}

// hostLine turns a handed-over line back into host paths, using the names that handOver recorded,
// so the line can start a run of its own.
TEST_F(HostFiles, ALinesHostPathsComeBackForARunOfItsOwn) {
  const std::string song = write(far_ + "/a.mid");
  const std::string bank = write(far_ + "/doom.op2", "#OPL_II#");
  const HandedOver handed = handOver({song, "/d3", "/b" + bank, "/p9"});
  ASSERT_EQ(handed.commandTail, "D:a.mid /d3 /bD:doom.op2 /p9");
  EXPECT_EQ(hostLine(handed, handed.commandTail), song + " /d3 /b" + bank + " /p9");
  // D:DOOM.OP2 is found in capitals although the command tail had it in small letters.
  EXPECT_EQ(hostLine(handed, "SONG.MID /d2 /bD:DOOM.OP2 ;/bD:DOOM.OP2"),
            "SONG.MID /d2 /b" + bank + " ;/bD:DOOM.OP2")
      << "a DOS name of the program's own stays, and a comment is left as it is";
  EXPECT_EQ(hostLine(handed, "SONG.MID /d2 /bOTHER.OP2"), "SONG.MID /d2 /bOTHER.OP2");
}

}  // namespace
}  // namespace platform::host
