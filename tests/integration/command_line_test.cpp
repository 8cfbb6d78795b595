// The program's exit lines and codes for command tails that never reach the panel, and the host
// command line's own refusals.
#include <gtest/gtest.h>

#include "tests/integration/run_ploven.h"

namespace integration {
namespace {

const std::vector<std::string> UsageText = {
    "",
    "Use C>ploven midifile.ext /dn [/mx] [/pn] [/rn] [/vn]",
    "",
    "/dn where n is device ID (/d0=AdLib melodic, /d1=percussive) REQUIRED",
    "    /d0 plays channels 0-8, /d1 plays 0-10, others not sounded with AdLib",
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
  const Case cases[] = {
      {{},
       withUsage({"PLOVEN:-1 "}),
       255,
       "ploven: no song named: ploven SONG.MID /d1, see ploven --help\n"},
      {{"song.mid"},
       withUsage({"PLOVEN:-98 "}),
       158,
       "ploven: no /D option: add /d0 or /d1, see ploven --help\n"},
      {{"so@ng.mid", "/d0"},
       withUsage({"PLOVEN:-1 "}),
       255,
       "ploven: SO@NG.MID /D0: \"@\" names a response file only as the first character of the "
       "line (ploven @LIST.RSP)\n"},
      {{"song.mid", ";", "/d0"},
       withUsage({"PLOVEN:-98 "}),
       158,
       "ploven: no /D option: add /d0 or /d1, see ploven --help\n"},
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

TEST(CommandTail, AMissingResponseFileIsAFileProblem) {
  const ProgramRun run = runPloven({"--headless", "@LIST.RSP"}, PLOVEN_SOURCE_DIR "/tests");
  const auto lines = run.outLines();
  ASSERT_EQ(lines.size(), 2u) << run.out;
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
    EXPECT_EQ(run.out, "") << option;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << option << ": " << run.err;
  }
}

TEST(HostCommandLine, HelpAndVersion) {
  const ProgramRun help = runPloven({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--render=FILE"), std::string::npos);
  const ProgramRun version = runPloven({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("ploven ", 0), 0u);
}

}  // namespace
}  // namespace integration
