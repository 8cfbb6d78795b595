// Real songs of the shared corpus and the project's demo songs: each loads with its status and
// plays to its end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/midi/recording_device.h"

namespace midi_test {
namespace {

// Plays whole songs from disk through the library twice and compares the two passes. The fixture
// method first lets a silent scan run to the end of the song and takes the length from it, then
// plays the same image by timer interrupts and expects the same final position. The tests then
// read the info block, the library state and the calls the recording device collected since the
// scan. That order matters, because the call list is emptied between the two passes. The last test
// reads the demo list as text and plays nothing.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Matches from the start of the call text, so "NoteOn(" counts device 0 and leaves out calls that
// begin with "[1] ".
size_t countCalls(const std::vector<std::string>& calls, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(calls.begin(), calls.end(),
                    [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
}

class SongFileTest : public LibraryTest {
 protected:
  // Scans the song silently, then plays it from the interrupt to its end; the length from the scan.
  uint32_t scanAndPlay(const std::vector<uint8_t>& bytes) {
    // The highest tick as skip target makes the following play call run through the song at once,
    // which is why it already returns 1, the stopped flag.
    library.MidiSkipTo(0xFFFFFFFF);
    EXPECT_EQ(play(bytes), 1);
    const uint32_t songLength = info().songPosition;
    library.MidiSkipTo(0);
    // Drops what the scan left in the call list, so that the callers count the calls of the
    // audible pass alone.
    device.take();
    library.MidiPlay(image, length);
    playToEnd(10'000'000);
    EXPECT_EQ(info().stopped, 1);
    EXPECT_EQ(uint32_t{info().songPosition}, songLength) << "the scan measured the song";
    for (uint16_t t = 0; t < info().trackCount; ++t) {
      // Even a damaged song may leave a track no further than the first byte past its image.
      EXPECT_LE(library.state().tracks.position(t), ImageStart + bytes.size()) << "track " << t;
    }
    return songLength;
  }
};

TEST_F(SongFileTest, CorpusSongsLoadAndPlayAsTheirReadmeSays) {
  struct Case {
    const char* file;
    int16_t status;  // of the silent scan: 1 for a song that loads
    uint16_t format, tracks, division;
    bool cmf;
    // An index, not a count: 23 stands for 24 instruments, and 0xFFFF for none.
    uint16_t lastInstrument;
    bool hasNotes;
  };
  const Case cases[] = {
      {"cmf/2.CMF", 1, 0, 1, 50, true, 23, true},
      {"cmf/SNDTRACK.CMF", 1, 0, 1, 48, true, 9, true},
      {"cmf/MICHAELD.CMF", 1, 0, 1, 44, true, 9, true},
      {"cmf/NECRONOM.CMF", -4, 0, 0, 0, false, 0, false},
      {"mid/GRABBAG.MID", 1, 1, 13, 144, false, 0, true},
      {"mid/TEST16.MID", 1, 0, 1, 120, false, 0, true},
      {"mid/5432gone_redfarn.mid", 1, 1, 6, 256, false, 0, true},
      {"mid/boogi_marabi_redfarn.mid", 1, 1, 5, 256, false, 0, true},
      {"mid/busy_schedule.mid", 1, 1, 17, 96, false, 0, true},
      {"mid/chemistry_lab.mid", 1, 1, 7, 480, false, 0, true},
      // Offsets far outside the file: no instrument lies in the image and the music ends at once.
      {"damaged/i-100_12.cmf", 1, 0, 1, 0xF6F6, true, 0xFFFF, false},
      // Cut off inside its header: one whole instrument record, no music.
      {"damaged/i-100_13.cmf", 1, 0, 1, 44, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = readFile(std::string(PLOVEN_CORPUS_DIR) + "/" + c.file);
    // An open library refuses a second open with -2, so each song starts with a close.
    library.MidiClose();
    ASSERT_EQ(open(), 0);
    if (c.status < 0) {
      EXPECT_EQ(play(bytes), c.status);
    } else {
      const uint32_t songLength = scanAndPlay(bytes);
      EXPECT_EQ(songLength > 0, c.hasNotes);
      EXPECT_EQ(countCalls(device.calls, "NoteOn(") > 0, c.hasNotes);
    }
    EXPECT_EQ(info().format, c.format);
    EXPECT_EQ(info().trackCount, c.tracks);
    EXPECT_EQ(info().division, c.division);
    EXPECT_EQ((info().fileFlags & midi::file_flags::Cmf) != 0, c.cmf);
    if (c.cmf) {
      EXPECT_EQ(library.state().song.cmfLastInstrument, c.lastInstrument);
    }
  }
}

TEST_F(SongFileTest, DemoMidiFilePlaysWithDrumsOnChannelNine) {
  ASSERT_EQ(library.MidiOpen(1, 1, 0, 9, {}), 0);
  const std::vector<uint8_t> bytes =
      readFile(std::string(PLOVEN_SOURCE_DIR) + "/demo/ODETOJOY.MID");
  // 25 bars of 4 quarters at 96 ticks give 9600 ticks.
  EXPECT_EQ(scanAndPlay(bytes), 25u * 4 * 96) << "25 bars of 4/4";
  EXPECT_EQ(info().format, 1);
  EXPECT_EQ(info().trackCount, 6);
  EXPECT_EQ(uint32_t{info().tempo}, 500000u);
  EXPECT_EQ(info().timeSigNumerator, 4);
  EXPECT_EQ(info().timeSigDenominator, 4);
  // The closing bracket in the prefix pins the note number; the melodic parts below stop at the
  // comma and so accept whatever note follows.
  EXPECT_GT(countCalls(device.calls, "[1] NoteOn(9, 36)"), 20u);
  EXPECT_GT(countCalls(device.calls, "[1] NoteOn(9, 38)"), 20u);
  EXPECT_GT(countCalls(device.calls, "[1] NoteOn(9, 42)"), 100u);
  for (const char* part : {"[1] NoteOn(0,", "[1] NoteOn(1,", "[1] NoteOn(2,", "[1] NoteOn(3,"}) {
    EXPECT_GT(countCalls(device.calls, part), 40u) << part;
  }
}

TEST_F(SongFileTest, DemoCmfPlaysWithItsOwnInstruments) {
  ASSERT_EQ(open(), 0);
  const std::vector<uint8_t> bytes =
      readFile(std::string(PLOVEN_SOURCE_DIR) + "/demo/ODETOJOY.CMF");
  // 25 bars at 48 ticks per quarter are 4800 ticks; the song has to get beyond 4752, the start of
  // the last quarter.
  EXPECT_GT(scanAndPlay(bytes), 25u * 4 * 48 - 48);
  EXPECT_EQ(library.state().song.cmfLastInstrument, 2);
  EXPECT_EQ(uint32_t{info().tempo}, 500000u) << "48 ticks per quarter at 96 per second";
  EXPECT_EQ(info().division, 48);
  // Channels 2 and 3 share instrument 2, the last one the file holds.
  EXPECT_THAT(std::vector<std::string>(device.calls.begin(), device.calls.begin() + 4),
              ::testing::ElementsAre("ProgramChange(0, 0)", "ProgramChange(1, 1)",
                                     "ProgramChange(2, 2)", "ProgramChange(3, 2)"));
  EXPECT_GT(countCalls(device.calls, "NoteOn("), 150u);
}

TEST(DemoList, PlaysBothDemoSongsWithTheirDevices) {
  const std::vector<uint8_t> bytes = readFile(std::string(PLOVEN_SOURCE_DIR) + "/demo/DEMO.RSP");
  // The file is read in binary mode, so the line ends stay "\r\n" and each search below matches
  // one whole line.
  const std::string text(bytes.begin(), bytes.end());
  // Named from the list's own folder, so that the list plays from any folder.
  EXPECT_NE(text.find("\r\nODETOJOY.MID /D1 /MGM /P9\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nODETOJOY.CMF /D0\r\n"), std::string::npos);
}

}  // namespace
}  // namespace midi_test
