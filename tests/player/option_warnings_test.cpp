// The host's warnings about options the program takes otherwise than their writer probably meant:
// each one says what the program will do, and a line the program reads as written gets none.
#include "player/main/option_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player {
namespace {

// Each row hands one command line to lineWarnings and compares the whole vector, so a missing,
// additional, reordered or reworded warning fails the row. An empty vector means that the line is
// read as written. The second test goes one level up: runWarnings takes the line of a list
// together with its entries, folds equal warnings of several entries into one and puts the entry
// numbers in front.
TEST(OptionWarnings, SayWhatTheProgramMakesOfEachSlip) {
  struct Case {
    const char* line;
    // Passed in beside the line. With it set, a line without /m gets no warning about the piano
    // sound, as the tune.cmf row shows.
    bool cmfSong;
    std::vector<std::string> warnings;
  };
  const std::string piano = "every channel plays the one piano sound";
  // Expected for the /d1 rows. The /d0 row expects the shorter sentence, and its advice leaves out
  // /p9.
  const std::string rhythmPiano = piano +
                                  ", and channel 9, the drums of a General MIDI song, only the "
                                  "top cymbal";
  // The numbers in the texts are what the program makes of its input. /p reads two digits: /p123
  // gives 12, while /p99 is out of range and gives 0. /r and /v read one character: /r30 plays 3
  // times, and /vx gives 40, which is an upper-case X (88) less the character 0 (48).
  const Case cases[] = {
      {"song.mid /d1 /mgm /p9 /r2 /v3", false, {}},
      {"song.mid /d0 /mMT /p15", false, {}},
      {"song.mid /d2 /bD:GENMIDI.OP2 /p9", false, {}},
      {"song.mid", false, {}},  // a line without options is not parsed for them
      {"tune.cmf /d0 /v3", true, {}},
      {"song.mid /d1",
       false,
       {"no /m: " + rhythmPiano +
        ", unless the song brings its own instruments; add /mGM /p9 (or /mMT) for its "
        "instruments"}},
      {"song.mid /d0",
       false,
       {"no /m: " + piano +
        ", unless the song brings its own instruments; add /mGM (or /mMT) for its instruments"}},
      {"song.mid /d1 /mgn",
       false,
       {"/mgn is no instrument map (there are /mGM and /mMT): " + rhythmPiano}},
      {"song.mid /d2 /mGM /bD:X.OP2",
       false,
       {"/mGM is not used beside /b: the bank's instruments play"}},
      {"song.mid /d1 /mgm /p99",
       false,
       {"/p99: the percussion channel is 0 to 15, so the program takes none (/p0)"}},
      {"song.mid /d1 /mgm /p123",
       false,
       {"/p123: the percussion channel is 0 to 15, so the program takes /p12"}},
      {"song.mid /d1 /mgm /p09", false, {}},
      {"song.mid /d1 /mgn /p9",
       false,
       {"/mgn is no instrument map (there are /mGM and /mMT): " + rhythmPiano,
        "/p9 is read only beside /m or /b: no channel is the percussion channel"}},
      {"song.mid /d1 /mgm /r12",
       false,
       {"/r12: /r takes one digit (0 endless, 1 to 9 times), so the entry plays once"}},
      {"song.mid /d1 /mgm /r30",
       false,
       {"/r30: /r takes one digit (0 endless, 1 to 9 times), so the entry plays 3 times"}},
      {"song.mid /d1 /mgm /r",
       false,
       {"/r: /r takes one digit (0 endless, 1 to 9 times), so the entry plays once"}},
      {"song.mid /d1 /mgm /v12",
       false,
       {"/v12: /v takes one digit, 0 to 9, so the program takes /v as 1"}},
      {"song.mid /d1 /mgm /vx",
       false,
       {"/vx: /v takes one digit, 0 to 9, so the program takes /v as 40"}},
      {"song.mid /d1 /mgm /v ;loud",
       false,
       {"/v: /v takes one digit, 0 to 9, so the program takes no boost"}},
      {"song.mid /d1 /mgm ;/p99 in a comment", false, {}},
      {"@list.rsp /r2", false, {}},
      {"@list.rsp /r12",
       false,
       {"/r12: /r takes one digit (0 endless, 1 to 9 times), so the list plays once"}},
      {"@list.rsp /d1 /mgm",
       false,
       {"only /r counts after @LIST: /d1 /mgm is not used (each entry of the list has its own "
        "options)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lineWarnings(c.line, c.cmfSong), c.warnings) << c.line;
  }
}

TEST(OptionWarnings, AListsEntriesShareEachWarning) {
  // Entries 1, 3, 5, 6, 7 and 8 lack /m. Entry 2 has it and entry 4 is a CMF song, so neither is
  // counted. Entry 5 also has a slip of its own in /r12.
  std::vector<WarnedEntry> entries = {
      {"a.mid /d1", false}, {"b.mid /d1 /mgm", false}, {"c.mid /d1", false},
      {"d.cmf /d1", true},  {"e.mid /d1 /r12", false}, {"f.mid /d1", false},
      {"g.mid /d1", false}, {"h.mid /d1", false},
  };
  const std::vector<std::string> warnings =
      runWarnings("@LIST.RSP /r0", false, "list.rsp", entries);
  ASSERT_EQ(warnings.size(), 2u);
  // Six entries share this warning: four are named and the other two only counted.
  EXPECT_TRUE(warnings[0].starts_with("list.rsp, entries 1, 3, 5, 6 and 2 more: no /m: "))
      << warnings[0];
  EXPECT_EQ(warnings[1],
            "list.rsp, entry 5: /r12: /r takes one digit (0 endless, 1 to 9 times), so the entry "
            "plays once");
  // Entries a, b and c remain, of which 1 and 3 lack /m, so two numbers are joined by "and"
  // without a count of further ones.
  entries.resize(3);
  EXPECT_TRUE(runWarnings("@LIST.RSP", false, "list.rsp", entries)[0].starts_with(
      "list.rsp, entries 1 and 3: no /m"));
}

}  // namespace
}  // namespace player
