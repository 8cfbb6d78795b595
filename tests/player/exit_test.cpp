// How a run ends: the status line, the file hint, the usage text and the exit code, for the
// command tails and response files a user may give, sensible or not; and what the host is told of
// the status on the host port.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "harness.h"
#include "platform/firmware/dos.h"
#include "platform/firmware/dos_names.h"
#include "platform/hardware/host_port.h"
#include "player/exit_message.h"
#include "tests/support/run_status_printer.h"

namespace player {
namespace {

using testing::LongestSong;
using testing::ProgramRun;

std::vector<std::string> UsageLines() {
  return {UsageText.begin(), UsageText.end()};
}

// Builds the line list a run should print, in the form outputLines() gives: the head lines first,
// then the usage text when the status is one that prints it.
std::vector<std::string> Lines(std::initializer_list<std::string> head, bool withUsage) {
  std::vector<std::string> lines(head);
  if (withUsage) {
    const std::vector<std::string> usage = UsageLines();
    lines.insert(lines.end(), usage.begin(), usage.end());
  }
  return lines;
}

// The sign takes the place of the space before a number, so 0 prints as ": 0 " and -98 as ":-98 ".
// Status 10 brings no file hint but 53 does, and a negative status brings the usage text instead.
TEST(ExitMessage, StatusLineFileHintAndUsage) {
  EXPECT_EQ(ExitMessage(0, "X"), "PLOVEN: 0 \n");
  EXPECT_EQ(ExitMessage(10, "X"), "PLOVEN: 10 \n");
  EXPECT_EQ(ExitMessage(53, "@LIST.RSP"), "PLOVEN: 53 \nCould be a file problem with @LIST.RSP\n");
  const std::string negative = ExitMessage(-98, "X");
  EXPECT_TRUE(negative.starts_with("PLOVEN:-98 \n\nUse C>ploven midifile.ext /dn"));
  EXPECT_TRUE(negative.ends_with(
      "\n\nThis is BETA 0.8 -- Look for 1.0 with ZOBRIK-MIDI programming library.\n"));
  // The exit code is the low eight bits of the status: -98 + 256 = 158, -1 + 256 = 255 and 300 -
  // 256 = 44.
  EXPECT_EQ(ExitCode(-98), 158);
  EXPECT_EQ(ExitCode(-1), 255);
  EXPECT_EQ(ExitCode(300), 44);
}

// A command tail and the status it must end with; the exit code and the printed lines are both
// derived from that status.
struct TailCase {
  const char* tail;
  int16_t status;
};

TEST(Program, CommandTailsThatEndAtStartUp) {
  // Options without a /D end in NoDeviceOption, and so does a /D0 that stands behind a semicolon.
  // An @ inside a name makes the line bad, while /d7 is read as a device and fails when that
  // device is opened.
  const TailCase cases[] = {
      {"", status::BadLine},
      {"   ", status::BadLine},
      {"song.mid", status::NoDeviceOption},
      {"song.mid /r2 /mgm", status::NoDeviceOption},
      {"SONG.MID ;/D0", status::NoDeviceOption},
      {"SO@NG.MID /D0", status::BadLine},
      {"song.mid /d7", status::BadLine},
  };
  for (const TailCase& c : cases) {
    ProgramRun run(c.tail);
    const int exitCode = run.run();
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(exitCode, ExitCode(c.status));
    // No space is put after the colon because these statuses are all negative; a status of 0 or
    // more would need one here.
    EXPECT_EQ(run.outputLines(), Lines({"PLOVEN:" + std::to_string(c.status) + " "}, true));
    // The exit code must reach the machine's DOS as well as the caller of run().
    EXPECT_EQ(run.machine().dos().exitCode(), exitCode);
  }
}

// The hint repeats the whole tail in capitals, options included, not just the name of the file
// that was not found.
TEST(Program, AMissingResponseFileIsNamedWithTheTail) {
  ProgramRun run("@list.rsp /r2");
  const int exitCode = run.run();
  EXPECT_EQ(exitCode, platform::dos_error::FileNotFound);
  EXPECT_EQ(run.outputLines(),
            Lines({"PLOVEN: 53 ", "Could be a file problem with @LIST.RSP /R2"}, false));
}

TEST(Program, BadResponseFilesEndWithAStatus) {
  struct Case {
    const char* what;
    std::string contents;
    bool folder;
    int16_t status;
  };
  // The oversized file is one byte past MaxFileLength, so it tests the limit itself. The folder
  // row leaves contents unused.
  const Case cases[] = {
      {"empty", "", false, status::BadFileLength},
      {"oversized", std::string(MaxFileLength + 1, '\n'), false, status::BadFileLength},
      {"a folder", "", true, platform::dos_error::PathFileAccess},
  };
  for (const Case& c : cases) {
    ProgramRun run("@LIST.RSP");
    if (c.folder) {
      // A directory under the response file's name exists but cannot be read as a file, which
      // gives a path error instead of FileNotFound.
      std::filesystem::create_directory(run.folder() / "LIST.RSP");
    } else {
      run.writeFile("LIST.RSP", c.contents);
    }
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run.run(), ExitCode(c.status));
    // Comparing with ExitMessage covers both kinds of ending: usage text for the negative
    // statuses, the file hint for the DOS error.
    EXPECT_EQ(run.output(), ExitMessage(c.status, "@LIST.RSP"));
  }
}

// A Standard MIDI File header with `tracks` empty tracks.
std::string SmfHeader(uint16_t format, uint16_t tracks, uint16_t division) {
  std::string bytes = "MThd";
  // The explicit length keeps the zero bytes, at which a plain C string would end. The value 6 is
  // the size of the three words that follow.
  bytes += std::string("\0\0\0\6", 4);
  // MIDI files store words high byte first, so a division of 0xE728 is written as E7 28.
  for (uint16_t word : {format, tracks, division}) {
    bytes += static_cast<char>(word >> 8);
    bytes += static_cast<char>(word & 0xFF);
  }
  // Each track is 12 bytes: the tag, a length of 4, then a delta time of 0 and the end-of-track
  // event FF 2F 00.
  for (uint16_t i = 0; i < tracks; ++i) bytes += std::string("MTrk\0\0\0\4\0\xFF\x2F\0", 12);
  return bytes;
}

TEST(Program, TellsTheHostWhichStepRaisedItsStatusWithTheFiguresThatExplainIt) {
  using platform::program::RunStatus;
  using platform::program::StatusSource;
  namespace load_status = platform::program::load_status;
  const std::vector<uint8_t> song = testing::NotesSong(2);
  struct Case {
    const char* tail;
    bool card;
    RunStatus reported;
  };
  // Where the tail or response file gives a /D option, the third value is that device's number.
  // The two after it are a file's length and the limit it broke, as in 700,000 against
  // LongestSong. The next two come from the song's header, as in 1 and 17 for BUSY.MID, which has
  // format 1 and 17 tracks.
  const Case cases[] = {
      {"", true, {status::BadLine, StatusSource::Player, -1, 0, 0, 0, 0, ""}},
      {"SONG.MID",
       true,
       {status::NoDeviceOption, StatusSource::Player, -1, 0, 0, 0, 0, "SONG.MID"}},
      {"SONG.MID /D7",
       true,
       {status::BadLine, StatusSource::DeviceOpen, 7, 0, 0, 0, 0, "SONG.MID"}},
      {"SONG.MID /D0",
       false,
       {status::BadLine, StatusSource::DeviceOpen, 0, 0, 0, 0, 0, "SONG.MID"}},
      {"NOPE.MID /D0",
       true,
       {platform::dos_error::FileNotFound, StatusSource::FileRead, 0, 0, 0, 0, 0, "NOPE.MID"}},
      // A file past the image buffer is read into a block of its own, and refused only when it
      // is longer than the memory DOS can give holds (beside the about box's buffer).
      {"BIG.MID /D0",
       true,
       {load_status::NotMusic, StatusSource::SongLoad, 0, 0, 0, 0, 0, "BIG.MID"}},
      {"HUGE.MID /D0",
       true,
       {status::BadFileLength, StatusSource::FileRead, 0, 700'000, LongestSong, 0, 0, "HUGE.MID"}},
      {"EMPTY.MID /D1",
       true,
       {status::BadFileLength, StatusSource::FileRead, 1, 0, 0, 0, 0, "EMPTY.MID"}},
      {"@BIG.RSP",
       true,
       {status::BadFileLength, StatusSource::FileRead, 0, MaxFileLength + 1, MaxFileLength, 0, 0,
        "@BIG.RSP"}},
      {"BUSY.MID /D1",
       true,
       {status::SongAlreadyEnded, StatusSource::SongLoad, 1, 0, 0, 1, 17, "BUSY.MID"}},
      {"FORMAT2.MID /D1",
       true,
       {load_status::UnsupportedFormat, StatusSource::SongLoad, 1, 0, 0, 2, 0, "FORMAT2.MID"}},
      {"SMPTE.MID /D1",
       true,
       {load_status::TimeCodeDivision, StatusSource::SongLoad, 1, 0, 0, 0, 1, "SMPTE.MID"}},
      {"TEXT.MID /D1",
       true,
       {load_status::NotMusic, StatusSource::SongLoad, 1, 0, 0, 0, 0, "TEXT.MID"}},
      // The figures are the refused song's, not those of the one played before it; the list
      // played to its end past it.
      {"@PLAYED.RSP",
       true,
       {status::SongAlreadyEnded, StatusSource::SongLoad, 1, 0, 0, 1, 17, "BUSY.MID", 1}},
      {"SONG.MID /D1", true, {status::Ok, StatusSource::Player, 1, 0, 0, 0, 0, "SONG.MID"}},
  };
  for (const Case& c : cases) {
    // Each case gets a new machine and folder, so the files are written again every time and no
    // status carries over from the case before.
    ProgramRun run(c.tail, {.card = c.card});
    run.writeFile("SONG.MID", song);
    run.writeFile("BIG.MID", std::string(MaxFileLength + 1, 'x'));
    run.writeFile("HUGE.MID", std::string(700'000, 'x'));
    run.writeFile("BIG.RSP", std::string(MaxFileLength + 1, '\n'));
    run.writeFile("EMPTY.MID", "");
    run.writeFile("BUSY.MID", SmfHeader(1, 17, 96));
    run.writeFile("FORMAT2.MID", SmfHeader(2, 1, 96));
    // The top bit of the division marks SMPTE time code: E7 is -25 as a signed byte, for 25 frames
    // a second, and 28 hex is 40 ticks a frame.
    run.writeFile("SMPTE.MID", SmfHeader(0, 1, 0xE728));
    run.writeFile("TEXT.MID", "not a song at all");
    run.writeFile("PLAYED.RSP", "SONG.MID /D1\nBUSY.MID /D1\n");
    // The key waits until the program asks for input, so cases that end at start-up can leave it
    // unread. The time limit ends a run that would otherwise go on.
    run.script().key("enter").quitAfter(30);
    SCOPED_TRACE(c.tail);
    run.run();
    EXPECT_EQ(run.machine().hostPort().runStatus(), c.reported);
  }
}

// Whatever the tail or the response file holds, the run ends with the exit line and its code.
void ExpectAnOrderlyEnd(ProgramRun& run) {
  // Two Enters a second apart answer a program that stops for a key; the limit of 30 virtual
  // seconds catches one that never ends.
  run.script().key("enter").wait(1).key("enter").quitAfter(30);
  const int exitCode = run.run();
  const std::vector<std::string> lines = run.outputLines();
  // ASSERT leaves this function at once, which keeps front() below from being called on an empty
  // list.
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front().starts_with("PLOVEN:")) << lines.front();
  // "PLOVEN:" is seven characters long. stoi skips a leading space and stops at the trailing one,
  // so " 53 " gives 53 and "-98 " gives -98.
  const int16_t status = static_cast<int16_t>(std::stoi(lines.front().substr(7)));
  EXPECT_EQ(exitCode, ExitCode(status));
  // The hint must appear exactly when the status is above 10, so both a missing and an unwanted
  // hint fail.
  EXPECT_EQ(run.output().find("\nCould be a file problem with ") != std::string::npos, status > 10);
  // The usage part is what remains of the message for -1 once its first line is cut off; a run
  // must end with it exactly when its status is negative.
  const std::string usage = ExitMessage(-1, "").substr(std::string("PLOVEN:-1 \n").size());
  EXPECT_EQ(run.output().ends_with(usage), status < 0);
  EXPECT_FALSE(run.script().guardFired()) << "the run ended by itself";
}

TEST(Program, TailsOfAnyLengthAndNamesOfAnyCharacters) {
  std::string everyByte;
  // Zero is left out. The counter is an int because an unsigned char could never reach 256 and the
  // loop would not end.
  for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
  // The longest tails go far past the 127 bytes a DOS command tail can hold; the rest try
  // separators, wildcards, device-like paths and response file marks with no usable name.
  const std::string tails[] = {
      std::string(10000, 'A'),
      std::string(10000, 'a') + " /d0",
      std::string(200, '/'),
      std::string(200, ';'),
      std::string(300, '@'),
      everyByte,
      "*?<>|.MID /D0",
      "..\\..\\..\\..\\ETC /D0",
      "C: /D0",
      "\\ /D0",
      "\x01\x02\x7F\xFF.MID /D0",
      "@",
      "@ /R2",
      "@*?.RSP",
      "@\\",
  };
  for (const std::string& tail : tails) {
    ProgramRun run(tail);
    // Forty characters identify the case without printing 10,000 of them on a failure.
    SCOPED_TRACE(tail.substr(0, 40));
    ExpectAnOrderlyEnd(run);
  }
}

TEST(Program, BinaryAndOddResponseFilesEndWithAStatus) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(20240601);
  std::vector<std::string> files;
  for (int n = 0; n < 4; ++n) {
    std::string bytes(4096, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    files.push_back(bytes);
  }
  // This file and the next are exactly MaxFileLength long, the greatest length not refused for its
  // size: one is all slashes, the other a single huge line.
  files.push_back(std::string(MaxFileLength, '/'));
  files.push_back(std::string(MaxFileLength - 1, 'x') + "\n");
  // 1A hex is Ctrl-Z, the DOS end-of-file mark, here ahead of an otherwise usable line.
  files.push_back("\x1A SONG.MID /D0\n");
  files.push_back(";only comments\n\n   \n");
  // A response file that names itself must not keep the run going for ever.
  files.push_back("@LIST.RSP\n");
  // The last line has no line end and stops in the middle of an option.
  files.push_back("SONG.MID /D0 /M");
  for (const std::string& contents : files) {
    ProgramRun run("@LIST.RSP");
    run.writeFile("LIST.RSP", contents);
    ExpectAnOrderlyEnd(run);
  }
}

}  // namespace
}  // namespace player
