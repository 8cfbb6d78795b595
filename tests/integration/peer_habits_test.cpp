// What users of other players reach for: the sound on standard output for a pipe, a quiet and a
// talkative run, and channels muted or soloed from the command line as the program's own clicks
// mute and solo them.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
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

// Checks ploven's command-line conveniences by comparing runs with one another and by reading
// their register logs. For standard output, a render to a file is the reference against which a
// redirected, a piped and a FLAC render are held. For muting and soloing, the sound is not
// examined: captureWrites turns the VGM log into a list of register writes, and silentOnceKeyed
// reads from it whether a voice was kept at full attenuation. The fixture's scratch folder holds
// the outputs, some of whose names are used again by later runs in the same test.
const std::string Song = PLOVEN_CORPUS_DIR "/mid/TEST16.MID";

uint32_t little32(const std::string& bytes, size_t at) {
  // Each byte goes through uint8_t so that one of 0x80 or more is not sign-extended over the
  // others, and the top byte is widened to unsigned because shifting it by 24 could overflow an
  // int. The caller ensures that four bytes are there.
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 |
         uint32_t{static_cast<uint8_t>(bytes[at + 3])} << 24;
}

// A shell command line of ploven with `arguments`, each quoted.
std::string shellLine(const std::vector<std::string>& arguments) {
  // Single quotes keep the shell from expanding or splitting anything, on the condition that no
  // argument holds a single quote itself.
  std::string line = std::string("'") + PLOVEN_BINARY + "'";
  for (const std::string& argument : arguments) line += " '" + argument + "'";
  return line;
}

class PeerHabits : public ::testing::Test {
 protected:
  // The file render of `tail`, made once per test.
  std::string fileRender(const std::vector<std::string>& tail, const std::string& name) {
    std::vector<std::string> arguments = {"--render=" + folder_.path(name)};
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    const ProgramRun run = runPloven(arguments, folder_.root().string());
    // An ASSERT would not compile here, since it returns without a value; after a failure the path
    // is still returned.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return folder_.path(name);
  }

  test_support::ScratchFolder folder_;
};

TEST_F(PeerHabits, RenderToStandardOutputIsTheFileRenderAndNothingElse) {
  const std::vector<std::string> tail = {Song, "/d1", "/mgm", "/p9"};
  const std::string file = fileText(fileRender(tail, "file.wav"));
  ASSERT_GT(file.size(), 44u);

  // Sent to a file, standard output can seek: the bytes are the file render's.
  std::vector<std::string> arguments = {"--render=-"};
  arguments.insert(arguments.end(), tail.begin(), tail.end());
  const ProgramRun redirected = runPloven(arguments, folder_.root().string());
  EXPECT_EQ(redirected.exitCode, 0) << redirected.err;
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files.
  EXPECT_TRUE(redirected.out == file) << "standard output holds the render alone";
  EXPECT_NE(redirected.err.find("PLOVEN: 0"), std::string::npos) << "the exit line on stderr";
  EXPECT_NE(redirected.err.find("written to standard output"), std::string::npos) << redirected.err;

  // Through a pipe: the header's sizes are unknown, the samples are the file's.
  const ProgramRun piped =
      runCommand({"/bin/sh", "-c", shellLine(arguments) + " | cat"}, folder_.root().string());
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  ASSERT_EQ(piped.out.size(), file.size());
  // A pipe cannot be rewound to fill in the sizes once they are known, so both fields keep the
  // largest value.
  EXPECT_EQ(little32(piped.out, 4), 0xFFFF'FFFFu) << "RIFF size";
  EXPECT_EQ(little32(piped.out, 40), 0xFFFF'FFFFu) << "data size";
  // These 32 bytes run from 8 to 39, between the two size fields at 4 and 40; the samples start at
  // 44.
  EXPECT_TRUE(piped.out.substr(8, 32) == file.substr(8, 32)) << "the format is the file's";
  EXPECT_TRUE(piped.out.substr(44) == file.substr(44)) << "the samples are the file's";

  // FLAC on a pipe decodes to the same samples.
  arguments.insert(arguments.begin(), "--flac");
  // Standard output has no file name whose ending could select the format, so --flac does. FLAC is
  // lossless, which is why the decoded samples can be compared for equality.
  const ProgramRun flac = runCommand(
      {"/bin/sh", "-c", shellLine(arguments) + " | cat > piped.flac"}, folder_.root().string());
  EXPECT_EQ(flac.exitCode, 0) << flac.err;
  EXPECT_EQ(soundSamples(folder_.path("piped.flac")), soundSamples(folder_.path("file.wav")));
}

TEST_F(PeerHabits, QuietLeavesOnlyFailuresAndVerboseTellsWhatTheRunDoes) {
  const std::string wav = "--render=" + folder_.path("a.wav");
  // Without /m an ordinary run would warn about the missing instrument map, so this line also
  // shows that -q holds a warning back.
  const ProgramRun quiet = runPloven({"-q", wav, Song, "/d1"}, folder_.root().string());
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err + quiet.warnings, "") << "no bar, summary or warning";
  EXPECT_EQ(quiet.out, "") << "no exit line for a run that ended well";

  const ProgramRun failed =
      runPloven({"-q", wav, folder_.path("none.mid"), "/d1"}, folder_.root().string());
  EXPECT_NE(failed.exitCode, 0);
  EXPECT_NE(failed.out + failed.err, "") << "a failure is told";

  const ProgramRun verbose = runPloven({"-v", wav, "--capture=" + folder_.path("a.vgm"),
                                        "--rate=22050", "--opl=mame", Song, "/d1", "/mgm"},
                                       folder_.root().string());
  EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
  // The elements of this list must share one type for it to be deduced, hence the explicit
  // std::string around the plain literal.
  for (const std::string& said :
       {"ploven: reads " + Song + " from ", std::string("on device 1 (ADLIB/P)"),
        "ploven: OPL emulator mame at 22050 Hz, sound to " + folder_.path("a.wav") +
            ", register log to " + folder_.path("a.vgm")}) {
    EXPECT_NE(verbose.err.find(said), std::string::npos) << said << "\n" << verbose.err;
  }
}

struct OplWrite {
  uint8_t reg;
  uint8_t value;
};

std::vector<OplWrite> captureWrites(const std::string& path) {
  const std::string vgm = fileText(path);
  std::vector<OplWrite> writes;
  if (vgm.size() < 0x40) return writes;
  // The offset to the commands is counted from its own field at 0x34. A stored value of 0x0C, for
  // example, makes the walk start at 0x40.
  for (size_t at = 0x34 + little32(vgm, 0x34); at < vgm.size();) {
    const auto command = static_cast<uint8_t>(vgm[at]);
    // 0x5A is a write to the OPL2, followed by register and value. The bound also sends a write
    // cut off at the end of the log to the final branch instead of reading past it.
    if (command == 0x5A && at + 2 < vgm.size()) {
      writes.push_back({static_cast<uint8_t>(vgm[at + 1]), static_cast<uint8_t>(vgm[at + 2])});
      at += 3;
    } else if (command == 0x61) {
      // The waits carry no register data and are stepped over by their length: 0x61 has a two-byte
      // count, the others are a single byte.
      at += 3;
    } else if (command == 0x62 || command == 0x63 || (command >= 0x70 && command <= 0x7F)) {
      ++at;
    } else {
      // Any other byte ends the walk, the end mark among them; the length of an unknown command is
      // not known, so what follows could not be read in step.
      break;
    }
  }
  return writes;
}

// Whether every level the carrier of `voice` (0 to 2 here) was given once the voice first sounded
// is full attenuation.
bool silentOnceKeyed(const std::vector<OplWrite>& writes, int voice) {
  // The carriers of the first three voices have their level registers side by side, so voice 1
  // uses 0x44. This does not hold from voice 3 on, where the operator offsets jump.
  const int carrierLevel = 0x43 + voice;
  bool keyed = false;
  int levels = 0;
  for (const OplWrite& write : writes) {
    // Bit 0x20 of this register is key-on. Levels set before the first one, such as those from
    // initialising the chip, say nothing about the mute and are passed over.
    if (write.reg == 0xB0 + voice && (write.value & 0x20) != 0) keyed = true;
    if (keyed && write.reg == carrierLevel) {
      ++levels;
      // The low six bits are the attenuation and the upper two the key scaling, so 0x3F and 0x7F
      // both count as silent.
      if ((write.value & 0x3F) != 0x3F) return false;
    }
  }
  // A voice that never sounded, or got no level after it did, does not count as silent: a muted
  // channel has to go on playing its notes at full attenuation.
  return keyed && levels > 0;
}

TEST_F(PeerHabits, MuteAndSoloSilenceTheirChannelsVoicesAsTheProgramsClicksDo) {
  // On /d0 channel N plays on voice N.
  const struct {
    std::vector<std::string> options;
    std::vector<bool> silent;  // voices 0, 1, 2
  } cases[] = {
      {{}, {false, false, false}},
      {{"--mute=1"}, {false, true, false}},
      {{"--mute=0,2"}, {true, false, true}},
      {{"--solo=1"}, {true, false, true}},
      {{"--solo=0,2"}, {false, true, false}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"-q", "--render=" + folder_.path("a.wav"),
                                          "--capture=" + folder_.path("a.vgm")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {Song, "/d0", "/mgm"});
    const ProgramRun run = runPloven(arguments, folder_.root().string());
    const std::string shown = c.options.empty() ? "none" : c.options.front();
    // Stops the test at a failed run, because every case writes the same a.vgm and the log of the
    // case before could be read in its place.
    ASSERT_EQ(run.exitCode, 0) << shown << run.err;
    const std::vector<OplWrite> writes = captureWrites(folder_.path("a.vgm"));
    for (int voice = 0; voice < 3; ++voice) {
      // Voices not named are checked too: --mute=1 must leave 0 and 2 audible, while --solo=1 must
      // silence exactly those two.
      EXPECT_EQ(silentOnceKeyed(writes, voice), c.silent[static_cast<size_t>(voice)])
          << shown << ", voice " << voice;
    }
  }
  const ProgramRun noMouse =
      runPloven({"--no-mouse", "--mute=1", "--render=" + folder_.path("b.wav"), Song, "/d0"},
                folder_.root().string());
  // Muting from the command line depends on the program's mouse, so combining it with --no-mouse
  // is refused with status 2 instead of being ignored.
  EXPECT_EQ(noMouse.exitCode, 2);
  EXPECT_NE(noMouse.err.find("need its mouse"), std::string::npos) << noMouse.err;
}

}  // namespace
}  // namespace integration
