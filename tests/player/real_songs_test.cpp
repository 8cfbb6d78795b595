// Real songs of the shared corpus: they play and show what they are, or end the run with the
// status of their refusal.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "harness.h"
#include "platform/hardware/rgb_frame.h"

namespace player {
namespace {

using testing::PlayerRig;

std::vector<uint8_t> CorpusFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(PLOVEN_CORPUS_DIR) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RealSongs, PlayOrAreRefusedWithTheirStatus) {
  struct Case {
    const char* file;
    int16_t status;
    const char* map;  // the map box after three seconds of play
  };
  const Case cases[] = {
      {"cmf/2.CMF", status::Ok, "CMF-BASED MAP"},
      {"cmf/MICHAELD.CMF", status::Ok, "CMF-BASED MAP"},
      {"mid/GRABBAG.MID", status::Ok, "GM-L1 MAP/P9 "},
      {"mid/TEST16.MID", status::Ok, "GM-L1 MAP/P9 "},
      {"mid/chemistry_lab.mid", status::Ok, "GM-L1 MAP/P9 "},
      {"mid/busy_schedule.mid", status::Ok, "GM-L1 MAP/P9 "},
      {"cmf/NECRONOM.CMF", -4, nullptr},
  };
  for (const Case& c : cases) {
    PlayerRig rig("SONG.MID /D1 /MGM /P9");
    const std::vector<uint8_t> song = CorpusFile(c.file);
    ASSERT_FALSE(song.empty()) << c.file;
    rig.writeFile("SONG.MID", song);
    platform::RgbFrame frame;
    rig.script()
        .key("enter")
        .wait(3)
        .action([&](platform::Machine&) { frame = rig.screen(); })
        .key("alt-x");
    rig.script().quitAfter(60);
    EXPECT_EQ(rig.run(), c.status) << c.file;
    EXPECT_FALSE(rig.script().guardFired()) << c.file;
    if (c.map != nullptr) {
      EXPECT_TRUE(testing::ShowsText(frame, c.map, 512, 43, 0)) << c.file;
      EXPECT_GT(rig.progress().starts.at(0).lengthTicks, 0u) << c.file;
    }
  }
}

}  // namespace
}  // namespace player
