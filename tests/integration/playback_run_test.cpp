// Whole runs through the headless host: keys, the card, screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/output/png_writer.h"
#include "tests/integration/run_ploven.h"
#include "tests/support/scratch_folder.h"

namespace integration {
namespace {

// The corpus folder is a string literal macro, joined to the rest at compile time.
const std::string Grabbag = PLOVEN_CORPUS_DIR "/mid/GRABBAG.MID";

TEST(PlaybackRun, KeysEndTheRunWithStatusZero) {
  struct Case {
    const char* keys;
    const char* why;
  };
  const Case cases[] = {
      {"alt-x", "Alt-X before Enter"},
      {"esc", "Esc before Enter ends a single-file run"},
      {"enter wait:2 space wait:1 esc", "play, pause, then end the song"},
  };
  for (const Case& c : cases) {
    const ProgramRun run =
        runPloven({"--headless", std::string("--keys=") + c.keys, Grabbag, "/d1", "/mgm", "/p9"});
    // The whole output is compared, trailing space and newline included, so a single extra line
    // fails the case.
    EXPECT_EQ(run.out, "PLOVEN: 0 \n") << c.why;
    EXPECT_EQ(run.exitCode, 0) << c.why;
  }
}

TEST(PlaybackRun, WithoutACardTheDeviceIsRefused) {
  const ProgramRun run = runPloven({"--headless", "--no-card", Grabbag, "/d0"});
  // An assertion, not an expectation: with no output at all, the [0] below would read from an
  // empty vector.
  ASSERT_FALSE(run.outLines().empty());
  EXPECT_EQ(run.outLines()[0], "PLOVEN:-1 ");
  EXPECT_GT(run.outLines().size(), 10u) << "the usage text follows";
  // An exit status keeps only its low 8 bits, so a -1 arrives here as 256 - 1 = 255.
  EXPECT_EQ(run.exitCode, 255);
}

TEST(PlaybackRun, TheScreenshotShowsThePictureOfTheReturnToTextMode) {
  const test_support::ScratchFolder scratch;
  const std::filesystem::path& dir = scratch.root();
  struct Case {
    const char* adapter;
    int height;
  };
  for (const Case c : {Case{"--adapter=vga", 480}, Case{"--adapter=ega", 350}}) {
    // Skips the 10 characters of "--adapter=", so the VGA case writes vga.png, vga-first.png and
    // vga-playing.png.
    const auto shot = dir / (std::string(c.adapter + 10) + ".png");
    const auto first = dir / (std::string(c.adapter + 10) + "-first.png");
    const auto midway = dir / (std::string(c.adapter + 10) + "-playing.png");
    // One run gives three pictures: the script takes one before Enter and one a wait after it,
    // --screenshot the third.
    const ProgramRun run = runPloven(
        {"--headless", c.adapter, "--screenshot=" + shot.string(),
         "--keys=shot:" + first.string() + " enter wait:1 shot:" + midway.string() + " alt-x",
         Grabbag, "/d1", "/mgm", "/p9"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const auto& file : {shot, first, midway}) {
      const auto picture = platform::readPng(file);
      ASSERT_TRUE(picture.has_value()) << file;
      EXPECT_EQ(picture->width, 640);
      EXPECT_EQ(picture->height, c.height);
    }
    // A script's first step waits for the program's first input poll: the panel stands by then.
    const auto start = platform::readPng(first);
    ASSERT_TRUE(start.has_value());
    // Looks for the first two neighbouring bytes that differ; reaching the end means one value
    // throughout, as in an all-black picture.
    EXPECT_NE(std::adjacent_find(start->rgb.begin(), start->rgb.end(), std::not_equal_to<>()),
              start->rgb.end())
        << "the first shot is not blank";
  }
}

TEST(PlaybackRun, AScreenshotThatCannotBeWrittenEndsWithExitCodeTwo) {
  for (const std::string option :
       {"--screenshot=/nonexistent/x.png", "--keys=shot:/nonexistent/y.png alt-x"}) {
    std::vector<std::string> arguments{"--headless", option, Grabbag, "/d1"};
    // The second option brings its own alt-x; the first gets a script here that ends the run.
    // begin() + 1 puts it right after --headless.
    if (option.starts_with("--screenshot")) arguments.insert(arguments.begin() + 1, "--keys=alt-x");
    const ProgramRun run = runPloven(arguments);
    EXPECT_EQ(run.exitCode, 2) << option;
    EXPECT_NE(run.err.find("no screenshot"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace integration
