// The program's exit lines and codes for command tails that never reach the panel, and the host
// command line's own refusals.
#include <gtest/gtest.h>

#include "tests/integration/run_ploven.h"
#include "tests/support/scratch_folder.h"

namespace integration {
namespace {

// Runs the program with command tails and host options and checks what it prints, what it says on
// standard error and its exit code. Tails that are refused must give a status line followed by the
// usage text below, while malformed host options must print nothing on standard output. One test
// goes further and renders a one-note song on each device, counting key-on writes in the capture
// to see which devices play it.
const std::vector<std::string> UsageText = {
    "",
    "Use C>ploven midifile.ext /dn [/mx] [/pn] [/rn] [/vn]",
    "",
    "/dn where n is device ID (/d0=AdLib melodic, /d1=percussive) REQUIRED",
    "    /d0 plays channels 0-8, /d1 plays 0-10, others not sounded with AdLib",
    "    /d2=melodic, /d3=percussive with voices shared by all channels 0-15",
    "/mx where x is patch map (/mGM=Gen MIDI Level 1, /mMT=MT-32, or no /m=PIANO)",
    "/pn where n is percussive channel to map (/p9 is typical (0-15 based) if any)",
    "/rn where n is times to repeat selection (0-9 where 0=infinity)",
    "/vn where n is initial volume boost for all melodic channels (0-9)",
    "",
    "Can also specify response file by preceding file.ext with @,",
    "",
    " C>ploven @file.rsp [/rn]  where file.rsp is in current directory and contains",
    "a list of files (max=128) to play with options as listed above. For example:",
    "",
    "highways.mid /d1 /mGM /p0 /r2   ;<-if ROL-based /d/m/p don't matter",
    "\\snd\\cmf\\zardoz.cmf /d0 /v3     ;include paths if you want",
    "u1.mid /d1 /mMT /p9 /r0         ;comments after a semi-colon",
    "",
    "This is BETA 0.8 -- Look for 1.0 with ZOBRIK-MIDI programming library.",
};

// Takes the lines by value and appends to that copy; the status line stays in front, and the usage
// text's empty first entry is the blank line after it.
std::vector<std::string> withUsage(std::vector<std::string> lines) {
  lines.insert(lines.end(), UsageText.begin(), UsageText.end());
  return lines;
}

TEST(CommandTail, StatusLinesUsageAndExitCodes) {
  struct Case {
    std::vector<std::string> tail;
    std::vector<std::string> lines;
    int exitCode;
    std::string reason;
  };
  // The exit code is the low byte of the status: -1 becomes 255 and -98 becomes 158. In the last
  // row the semicolon starts a comment, so the /d0 behind it is not seen and the result is that of
  // a missing device option.
  const Case cases[] = {
      {{},
       withUsage({"PLOVEN:-1 "}),
       255,
       "ploven: no song named: ploven SONG.MID /d1, see ploven --help\n"},
      {{"song.mid"},
       withUsage({"PLOVEN:-98 "}),
       158,
       "ploven: no /D option: add /d0, /d1, /d2 or /d3, see ploven --help\n"},
      {{"so@ng.mid", "/d0"},
       withUsage({"PLOVEN:-1 "}),
       255,
       "ploven: SO@NG.MID /D0: \"@\" names a response file only as the first character of the "
       "line (ploven @LIST.RSP)\n"},
      {{"song.mid", ";", "/d0"},
       withUsage({"PLOVEN:-98 "}),
       158,
       "ploven: no /D option: add /d0, /d1, /d2 or /d3, see ploven --help\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"--headless"};
    arguments.insert(arguments.end(), c.tail.begin(), c.tail.end());
    const ProgramRun run = runPloven(arguments);
    EXPECT_EQ(run.outLines(), c.lines) << (c.tail.empty() ? "(empty tail)" : c.tail[0]);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.reason);
  }
}

// Key-on writes in a VGM log of the card: a voice's key bit or a rhythm instrument's bit set.
int keyOnWrites(const std::vector<uint8_t>& vgm) {
  constexpr size_t DataOffsetField = 0x34;
  if (vgm.size() < DataOffsetField + 4) return -1;
  // The offset counts from the field itself, hence the addition where the loop starts. The result
  // is -1 when the log is too short, holds an unexpected command or runs out before its end
  // marker.
  const uint32_t relative = vgm[DataOffsetField] | vgm[DataOffsetField + 1] << 8 |
                            vgm[DataOffsetField + 2] << 16 |
                            uint32_t{vgm[DataOffsetField + 3]} << 24;
  int keyOns = 0;
  for (size_t at = DataOffsetField + relative; at < vgm.size();) {
    const uint8_t command = vgm[at];
    if (command == 0x66) return keyOns;  // the end of the sound data
    if (command == 0x5A && at + 2 < vgm.size()) {
      const uint8_t reg = vgm[at + 1], value = vgm[at + 2];
      // Registers B0h to B8h hold the key bit, 20h, of the nine voices; the low five bits of BDh
      // are the rhythm instruments. A value of 32h to B0h counts, 12h does not. Writes are
      // counted, not notes: a second write with the bit still set counts again.
      if ((reg >= 0xB0 && reg <= 0xB8 && (value & 0x20) != 0) ||
          (reg == 0xBD && (value & 0x1F) != 0))
        ++keyOns;
      at += 3;
    } else if (command == 0x61) {
      // Waits are only stepped over, since the count needs no times.
      at += 3;
    } else if (command == 0x62 || command == 0x63 || (command & 0xF0) == 0x70) {
      at += 1;
    } else {
      return -1;  // a command the capture never writes
    }
  }
  return -1;
}

TEST(CommandTail, EachDeviceOptionOpensItsDevice) {
  // One note on channel 12: only the devices that share the voices among all channels play it.
  const std::string_view track("\x00\x9C\x3C\x64\x60\x8C\x3C\x00\x00\xFF\x2F\x00", 12);
  // The 22 bytes are the 14-byte header chunk (format 0, one track, 96 ticks to the quarter note)
  // and the track's 8-byte chunk header, whose length 0Ch must match the 12 bytes of the track.
  const std::string song =
      std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x0C", 22) + std::string(track);
  const test_support::ScratchFolder folder;
  folder.write("ch12.mid", song);
  struct Case {
    const char* device;
    bool sounds;
  };
  for (const Case& c :
       {Case{"/d0", false}, Case{"/d1", false}, Case{"/d2", true}, Case{"/d3", true}}) {
    // Skipping the slash turns /d0 into d0.vgm, so each device has its own capture, while out.wav
    // is reused.
    const std::string capture = folder.path(std::string(c.device + 1) + ".vgm");
    const ProgramRun run = runPloven({"--render=" + folder.path("out.wav"), "--capture=" + capture,
                                      "ch12.mid", c.device, "/mgm"},
                                     folder.root().string());
    EXPECT_EQ(run.out, "PLOVEN: 0 \n") << c.device << ": " << run.err;
    EXPECT_EQ(run.exitCode, 0) << c.device;
    const int keyOns = keyOnWrites(test_support::ScratchFolder::bytes(capture));
    EXPECT_EQ(keyOns > 0, c.sounds) << c.device << ": " << keyOns << " key-on writes";
  }
}

TEST(CommandTail, AMissingResponseFileIsAFileProblem) {
  const ProgramRun run = runPloven({"--headless", "@LIST.RSP"}, PLOVEN_SOURCE_DIR "/tests");
  const auto lines = run.outLines();
  ASSERT_EQ(lines.size(), 2u) << run.out;
  // The exact status is left open: it is read back from the line, must be above 10, and its low
  // byte must be the exit code. Two lines in all also means that no usage text follows.
  int status = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "PLOVEN: %d ", &status), 1) << lines[0];
  EXPECT_GT(status, 10);
  EXPECT_EQ(lines[1], "Could be a file problem with @LIST.RSP");
  EXPECT_EQ(run.exitCode, status & 0xFF);
}

TEST(HostCommandLine, MalformedOptionsEndWithExitCodeTwoAndOneLine) {
  for (const char* option : {"--bogus", "--adapter=cga", "--keys=enterr", "--rate=1"}) {
    const ProgramRun run = runPloven({option, "song.mid", "/d0"});
    EXPECT_EQ(run.exitCode, 2) << option;
    // Empty output shows that the run ended before any status line was printed.
    EXPECT_EQ(run.out, "") << option;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << option << ": " << run.err;
  }
}

TEST(HostCommandLine, HelpAndVersion) {
  const ProgramRun help = runPloven({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--render=FILE"), std::string::npos);
  for (const char* device : {"/d0", "/d1", "/d2", "/d3"})
    EXPECT_NE(help.out.find(device), std::string::npos) << device;
  const ProgramRun version = runPloven({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(version.out.rfind("ploven ", 0), 0u);
}

}  // namespace
}  // namespace integration
