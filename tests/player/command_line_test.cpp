// ParseEntry and LoadFile: options, the play list and the response file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/firmware/dos.h"
#include "platform/firmware/dos_names.h"
#include "tests/support/bank_files.h"

namespace player {
namespace {

using testing::PlayerRig;

// A command line and the list fields expected after parsing it. In device, patchMap, fixedPrograms
// and boostSteps, -1 means the line did not set them; loopCount falls back to 1 and percussion to
// 0.
struct OptionCase {
  const char* line;
  int16_t device;
  int16_t patchMap;
  int16_t fixedPrograms;
  int16_t percussion;
  int16_t loopCount;
  int16_t boostSteps;
};

TEST(ParseEntry, OptionsInAnyOrderAndCase) {
  // The percussion value counts only up to 15 and only beside a known map: /p16, /p9 without a map
  // and /p9 with /mxy all give 0. An option letter without a digit takes the next character less
  // '0', so /r before a space gives 32 - 48 = -16 and /v at the end of the line gives -48. A
  // semicolon hides the options after it.
  const OptionCase cases[] = {
      {"song.mid /d1 /mgm /p9 /r2", 1, 0, 0, 9, 2, -1},
      {"SONG.MID /R2 /P9 /MGM /D1", 1, 0, 0, 9, 2, -1},
      {"song.mid /V3 /d0 /mMt", 0, 1, 0, 0, 1, 3},
      {"song.mid /d0 /mgm /p15", 0, 0, 0, 15, 1, -1},
      {"song.mid /d0 /mgm /p16", 0, 0, 0, 0, 1, -1},
      {"song.mid /d0 /mgm /p9", 0, 0, 0, 9, 1, -1},
      {"song.mid /d0 /p9", 0, -1, -1, 0, 1, -1},
      {"song.mid /d0 /mxy /p9", 0, -1, -1, 0, 1, -1},
      {"song.mid /d0 /r0", 0, -1, -1, 0, EndlessCount, -1},
      {"song.mid /d0 /r /v", 0, -1, -1, 0, ' ' - '0', '\0' - '0'},
      {"song.mid /d2 /mgm /p9", 2, 0, 0, 9, 1, -1},
      {"song.mid /D3 /V2", 3, -1, -1, 0, 1, 2},
      {"song.mid /d7", 7, -1, -1, 0, 1, -1},
      {"song.mid ;/d0", -1, -1, -1, 0, 1, -1},
  };
  for (const OptionCase& c : cases) {
    // A new player for each case, because loop and boost settings carry over from one parsed line
    // to the next.
    PlayerRig rig;
    Player& player = rig.player();
    // ParseEntry rewrites its argument, here to the bare upper-case name, so it needs a string of
    // its own.
    std::string text = c.line;
    player.ParseEntry(text);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(text, "SONG.MID");
    EXPECT_EQ(player.view().list.Device, c.device);
    EXPECT_EQ(player.view().list.PatchMap, c.patchMap);
    EXPECT_EQ(player.view().list.FixedPrograms, c.fixedPrograms);
    EXPECT_EQ(player.view().list.PercussionArg, c.percussion);
    EXPECT_EQ(player.view().list.LoopCount, c.loopCount);
    EXPECT_EQ(player.view().list.BoostSteps, c.boostSteps);
    EXPECT_EQ(player.view().list.ListCount, 1);
    EXPECT_EQ(player.view().list.PlayList[0], "SONG.MID") << "the entry holds the bare name";
  }
}

TEST(ParseEntry, RefusesAnAtSignAfterTheFirstCharacterAndAnEmptyName) {
  // The last three lines hold no file name once options and blanks are taken away.
  for (const char* line : {"SO@NG.MID /D0", "", "/D0", "   "}) {
    PlayerRig rig;
    std::string text = line;
    EXPECT_EQ(rig.player().ParseEntry(text), status::BadLine) << '"' << line << '"';
  }
}

TEST(ParseEntry, AnAtSignInACommentIsNoResponseFile) {
  PlayerRig rig;
  std::string text = "SONG.MID ;MAIL@HOME";
  EXPECT_EQ(rig.player().ParseEntry(text), status::Ok);
  EXPECT_EQ(text, "SONG.MID");
}

TEST(ParseEntry, ALineWithoutOptionsKeepsLoopAndBoostOfTheLineBefore) {
  PlayerRig rig;
  Player& player = rig.player();
  std::string first = "A.MID /R3 /V2";
  player.ParseEntry(first);
  std::string second = "B.MID";
  player.ParseEntry(second);
  EXPECT_EQ(player.view().list.LoopCount, 3);
  EXPECT_EQ(player.view().list.BoostSteps, 2);
  // One option of any kind is enough to reset the others: /MGM says nothing about loop or boost,
  // yet both return to their defaults.
  std::string third = "C.MID /MGM";
  player.ParseEntry(third);
  EXPECT_EQ(player.view().list.LoopCount, 1);
  EXPECT_EQ(player.view().list.BoostSteps, -1);
  EXPECT_EQ(player.view().list.ListCount, 1) << "only the first call fills the list";
  EXPECT_EQ(player.view().list.PlayList[0], "A.MID");
}

TEST(ParseEntry, TheWorkFieldIsEightyCharactersAndItsEndTerminatesTheLine) {
  // The name fills the field up to an option letter in its last two places: the value is the
  // end of the field, so /R gives 0 - 48 (played once).
  const std::string name(77, 'N');
  {
    PlayerRig rig;
    std::string text = name + " /R2";  // "/R" at 78..79, the value "2" beyond the field
    ASSERT_EQ(rig.player().ParseEntry(text), status::Ok);
    EXPECT_EQ(rig.player().view().list.LoopCount, -48);
    EXPECT_EQ(text, name);
  }
  {
    PlayerRig rig;
    std::string text = name + "XXXXXXXX /D0";  // the option lies wholly beyond the field
    ASSERT_EQ(rig.player().ParseEntry(text), status::Ok);
    EXPECT_EQ(rig.player().view().list.Device, -1);
    // 77 letters and the first three X's make up the 80 characters; the other five X's are cut off
    // along with the option.
    EXPECT_EQ(text, name + "XXX");
  }
}

TEST(ParseEntry, AResponseFileLineTakesOnlyItsRepeatOption) {
  struct Case {
    const char* tail;
    int16_t repeat;
  };
  // Without /R the list plays once, and /R0 means endlessly, as for a song. The /d1 and /v9 of the
  // last case must leave no trace in Device and BoostSteps.
  for (const Case& c : {Case{"@LIST.RSP", 1}, Case{"@LIST.RSP /R0", EndlessCount},
                        Case{"@list.rsp /r3 /d1 /v9", 3}}) {
    PlayerRig rig;
    // The file has to exist before the parse, which reads it at once to fill the list.
    rig.writeFile("LIST.RSP", "a.mid /d0\n");
    Player& player = rig.player();
    std::string text = c.tail;
    ASSERT_EQ(player.ParseEntry(text), status::Ok) << c.tail;
    EXPECT_EQ(text, c.tail) << "a response-file line is left as it was";
    EXPECT_EQ(player.view().list.RepeatCount, c.repeat) << c.tail;
    EXPECT_EQ(player.view().list.Device, 0) << "so that start-up's missing-/D test passes";
    EXPECT_EQ(player.view().list.BoostSteps, -1);
    EXPECT_EQ(player.view().list.ListCount, 1);
    // The list line is stored as written, with its options and lower case; it is not parsed at
    // this point.
    EXPECT_EQ(player.view().list.PlayList[0], "a.mid /d0");
  }
}

TEST(ParseEntry, AListLineBeginningWithAnAtSignIsAnOrdinaryLine) {
  PlayerRig rig;
  Player& player = rig.player();
  // The first call is the one that treats an at sign as a response file, so an ordinary line has
  // to go before the one under test.
  std::string first = "A.MID";
  player.ParseEntry(first);
  std::string line = "@B.MID /R2";
  EXPECT_EQ(player.ParseEntry(line), status::Ok);
  EXPECT_EQ(line, "@B.MID");
  EXPECT_EQ(player.view().list.LoopCount, 2);
}

TEST(LoadFile, ResponseFileStoresUsableLinesUpTo128) {
  // Four lines that hold no entry: empty, blank, a comment and an indented comment. None may use
  // up a place in the list.
  std::string text = "\n   \n;comment\n   ; indented comment\n";
  for (int i = 1; i <= 130; ++i) text += "  song" + std::to_string(i) + ".mid /d0\r\n";
  PlayerRig rig;
  rig.writeFile("LIST.RSP", text);
  Player& player = rig.player();
  EXPECT_EQ(player.LoadFile("LIST.RSP", FileKind::ResponseFile), status::Ok);
  EXPECT_EQ(player.view().list.ListCount, 128);
  EXPECT_EQ(player.view().list.PlayList[0], "song1.mid /d0")
      << "leading blanks and the line end go";
  // Entry 127 being song 128 shows that the skipped lines took no places. Songs 129 and 130 are
  // dropped without an error.
  EXPECT_EQ(player.view().list.PlayList[127], "song128.mid /d0");
}

TEST(LoadFile, ResponseFileEntriesAreCutAtEightyCharacters) {
  PlayerRig rig;
  // The rest of a long line must be thrown away, not stored as further entries, which is why the
  // count is 2. The second line also ends without a line end.
  rig.writeFile("LIST.RSP", std::string(200, 'A') + "\n" + std::string(5000, 'B'));
  Player& player = rig.player();
  EXPECT_EQ(player.LoadFile("LIST.RSP", FileKind::ResponseFile), status::Ok);
  ASSERT_EQ(player.view().list.ListCount, 2);
  EXPECT_EQ(player.view().list.PlayList[0], std::string(80, 'A'));
  EXPECT_EQ(player.view().list.PlayList[1], std::string(80, 'B'));
}

TEST(LoadFile, RefusesEmptyAndOversizedFilesAndNamesMissingOnes) {
  PlayerRig rig;
  rig.writeFile("EMPTY.RSP", "");
  rig.writeFile("BIG.RSP", std::string(MaxFileLength + 1, 'x'));
  // The newline brings this file to exactly MaxFileLength, the longest response file accepted.
  rig.writeFile("EDGE.RSP", std::string(MaxFileLength - 1, 'x') + "\n");
  rig.writeFile("EMPTY.MID", "");
  rig.writeFile("BIG.MID", std::string(testing::LongestSong + 1, 'x'));
  Player& player = rig.player();
  EXPECT_EQ(player.LoadFile("EMPTY.RSP", FileKind::ResponseFile), status::BadFileLength);
  EXPECT_EQ(player.LoadFile("BIG.RSP", FileKind::ResponseFile), status::BadFileLength);
  // Tested before EDGE.RSP is loaded, as that file does add an entry.
  EXPECT_EQ(player.view().list.ListCount, 0);
  EXPECT_EQ(player.LoadFile("EDGE.RSP", FileKind::ResponseFile), status::Ok);
  EXPECT_EQ(player.LoadFile("EMPTY.MID", FileKind::MusicFile), status::BadFileLength);
  EXPECT_EQ(player.LoadFile("BIG.MID", FileKind::MusicFile), status::BadFileLength);
  EXPECT_EQ(player.LoadFile("MISSING.MID", FileKind::MusicFile), platform::dos_error::FileNotFound);
  // A missing folder is told apart from a missing file, with DOS's own code for each.
  EXPECT_EQ(player.LoadFile("NOWHERE\\A.RSP", FileKind::ResponseFile),
            platform::dos_error::PathNotFound);
}

// Up to the image buffer's 65,520 bytes a file is read into it; a longer one into a block of its
// own, as long as what DOS can give beside the about box's buffer holds it; the block is given
// back when the next file is read.
TEST(LoadFile, MusicFileFillsTheImageBufferOrABlockOfItsOwnBlockByBlock) {
  // A length, the status it should give, and whether the song ends up in a block outside the image
  // buffer.
  struct Case {
    uint32_t length;
    int16_t status;
    bool ownBlock;
  };
  const Case cases[] = {
      {MaxFileLength, status::Ok, false},
      {MaxFileLength + 1, status::Ok, true},
      {testing::LongestSong, status::Ok, true},
      {testing::LongestSong + 1, status::BadFileLength, false},
      {1, status::Ok, false},
  };
  // One player serves all the cases, so each load also has to release the block of the one before.
  // The refused file follows the longest song for that reason.
  PlayerRig rig;
  Player& player = rig.player();
  platform::Dos& dos = rig.machine().dos();
  // Counted in paragraphs of 16 bytes, hence the multiplication by 16 further down.
  const uint32_t freeAtStart = dos.largestFreeBlock();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> bytes(c.length);
    // i * 7 alone repeats every 256 bytes, which would make all 8,192-byte stretches alike. Adding
    // i / 8192 shifts each stretch by one, so a block read twice or put in the wrong place is
    // noticed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 8192);
    rig.writeFile("SONG.MID", bytes);
    ASSERT_EQ(player.LoadFile("song.mid", FileKind::MusicFile), c.status);
    // A refused song leaves SongSegment at 0 as well, so no stale block is taken for the current
    // one.
    EXPECT_EQ(player.view().run.SongSegment != 0, c.ownBlock);
    EXPECT_EQ(player.ImageAddress().segment,
              c.ownBlock ? player.view().run.SongSegment : player.view().run.ImageSegment);
    if (c.status == status::Ok) {
      EXPECT_EQ(player.view().playback.ImageLength, c.length);
      const auto image = rig.machine().memory().bytes(player.ImageAddress(), c.length);
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin()));
      EXPECT_GE(dos.largestFreeBlock() * 16, AboutBufferBytes) << "the about box still opens";
    } else {
      // The refusal records both the file's length and the longest that would have fitted.
      EXPECT_EQ(player.view().run.RefusedLength, c.length);
      EXPECT_EQ(player.view().run.LongestFile, testing::LongestSong);
    }
    if (!c.ownBlock) {
      EXPECT_EQ(dos.largestFreeBlock(), freeAtStart) << "no block is kept";
    }
  }
}

// A bank file by name, and what the parse makes of a line that names it.
TEST(ParseEntry, ABankStandsInForTheMapAndIsReadThroughDos) {
  // A bank cut to 100 bytes; the refusal is expected to name both this length and the full 11,908.
  std::vector<uint8_t> damaged = test_support::op2File({});
  damaged.resize(100);
  struct Case {
    const char* line;
    int16_t result;
    int16_t patchMap;
    std::string bankName;  // the map box's name, when the bank was taken
    std::string problem;   // the refusal's reason, or the file a DOS error names
  };
  // A bank sets PatchMap to 2 and wins over /mmt on the same line. BankName is in upper case and
  // without the folder. A refused bank leaves PatchMap at -1, and /b with no name after it makes
  // the whole line bad.
  const Case cases[] = {
      {"song.mid /d2 /bGOOD.OP2 /p9", status::Ok, 2, "GOOD.OP2", ""},
      {"song.mid /bgood.op2 /mmt /d0", status::Ok, 2, "GOOD.OP2", ""},
      {"song.mid /d0 /bSUB\\GOOD.OP2", status::Ok, 2, "GOOD.OP2", ""},
      {"song.mid /d0 /bDAMAGED.OP2", status::BadBank, -1, "", "cut short: 100 bytes of the 11908"},
      {"song.mid /d0 /bNOTABANK.OP2", status::BadBank, -1, "", "not a bank PLOVEN reads"},
      {"song.mid /d0 /bMISSING.OP2", platform::dos_error::FileNotFound, -1, "", "MISSING.OP2"},
      {"song.mid /d0 /b", status::BadLine, -1, "", ""},
      {"song.mid /d0 /b /mgm", status::BadLine, -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    PlayerRig rig;
    rig.writeFile("GOOD.OP2", test_support::op2File({}));
    // The host folder SUB is what the DOS path SUB\GOOD.OP2 leads to.
    std::filesystem::create_directories(rig.folder() / "SUB");
    rig.writeFile("SUB/GOOD.OP2", test_support::op2File({}));
    rig.writeFile("DAMAGED.OP2", damaged);
    // The opening bytes of a MIDI file: something that exists and can be read but is no bank.
    rig.writeFile("NOTABANK.OP2", std::string_view("MThd"));
    Player& player = rig.player();
    std::string text = c.line;
    EXPECT_EQ(player.ParseEntry(text), c.result);
    EXPECT_EQ(player.view().list.PatchMap, c.patchMap);
    // What is checked next depends on the result: the loaded table, the reason for refusing the
    // bank, or the file a DOS error names. A bad line has an empty problem, so nothing more is
    // asked of it.
    if (c.result == status::Ok) {
      EXPECT_EQ(player.view().list.BankName, c.bankName);
      EXPECT_EQ(player.view().list.FixedPrograms, 0);
      ASSERT_FALSE(player.view().list.PatchTable.isNull());
      EXPECT_EQ(player.view().list.PatchRecordSize, 48);
    } else if (c.result == status::BadBank) {
      // Only a part of the message is looked for, so the words around it may change.
      EXPECT_NE(player.view().run.BankProblem.find(c.problem), std::string::npos)
          << player.view().run.BankProblem;
    } else if (!c.problem.empty()) {
      EXPECT_EQ(player.view().run.reportedFile(), c.problem);
    }
  }
}

}  // namespace
}  // namespace player
