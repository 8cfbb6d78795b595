// Whole runs through the headless host: keys, the card, screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/output/png_writer.h"
#include "tests/integration/run_ploven.h"

namespace integration {
namespace {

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
    EXPECT_EQ(run.out, "PLOVEN: 0 \n") << c.why;
    EXPECT_EQ(run.exitCode, 0) << c.why;
  }
}

TEST(PlaybackRun, WithoutACardTheDeviceIsRefused) {
  const ProgramRun run = runPloven({"--headless", "--no-card", Grabbag, "/d0"});
  ASSERT_FALSE(run.outLines().empty());
  EXPECT_EQ(run.outLines()[0], "PLOVEN:-1 ");
  EXPECT_GT(run.outLines().size(), 10u) << "the usage text follows";
  EXPECT_EQ(run.exitCode, 255);
}

TEST(PlaybackRun, TheScreenshotShowsThePictureOfTheReturnToTextMode) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("ploven-shot-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* adapter;
    int height;
  };
  for (const Case c : {Case{"--adapter=vga", 480}, Case{"--adapter=ega", 350}}) {
    const auto shot = dir / (std::string(c.adapter + 10) + ".png");
    const auto midway = dir / (std::string(c.adapter + 10) + "-playing.png");
    const ProgramRun run = runPloven({"--headless", c.adapter, "--screenshot=" + shot.string(),
                                      "--keys=enter wait:1 shot:" + midway.string() + " alt-x",
                                      Grabbag, "/d1", "/mgm", "/p9"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const auto& file : {shot, midway}) {
      const auto picture = platform::readPng(file);
      ASSERT_TRUE(picture.has_value()) << file;
      EXPECT_EQ(picture->width, 640);
      EXPECT_EQ(picture->height, c.height);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(PlaybackRun, AScreenshotThatCannotBeWrittenEndsWithExitCodeTwo) {
  for (const std::string option :
       {"--screenshot=/nonexistent/x.png", "--keys=shot:/nonexistent/y.png alt-x"}) {
    std::vector<std::string> arguments{"--headless", option, Grabbag, "/d1"};
    if (option.starts_with("--screenshot")) arguments.insert(arguments.begin() + 1, "--keys=alt-x");
    const ProgramRun run = runPloven(arguments);
    EXPECT_EQ(run.exitCode, 2) << option;
    EXPECT_NE(run.err.find("no screenshot"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace integration
