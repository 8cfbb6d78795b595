/*
 * Turns the channel lists into clicks at the middle of each label, the left clicks first and a
 * lone solo's right click last.
 */
#include "player/main/channel_clicks.h"

#include <algorithm>

#include "platform/firmware/mouse_driver.h"
#include "player/player_state.h"
#include "player/zone_table.h"

namespace player {

std::vector<ChannelClick> muteAndSoloClicks(const std::vector<int>& muted,
                                            const std::vector<int>& soloed) {
  std::vector<int> muting = muted;
  const bool soloClick = soloed.size() == 1;
  if (!soloClick) {
    // With no soloed channel the loop must not run: none would count as kept, and every channel
    // would be muted.
    for (int channel = 0; channel < ChannelCount && !soloed.empty(); ++channel) {
      const bool kept = std::find(soloed.begin(), soloed.end(), channel) != soloed.end();
      // With muted {3} and soloed {0, 1} this adds 2, then 4 and up; 3 is not added twice.
      if (!kept && std::find(muting.begin(), muting.end(), channel) == muting.end()) {
        muting.push_back(channel);
      }
    }
  }
  const auto clickOn = [](int channel, uint16_t buttons) {
    const ZoneRecord label = ChannelLabel(channel);
    return ChannelClick{label.x + label.width / 2, label.y + label.height / 2, buttons};
  };
  std::vector<ChannelClick> clicks;
  for (const int channel : muting) clicks.push_back(clickOn(channel, platform::mouse_button::Left));
  if (soloClick) clicks.push_back(clickOn(soloed.front(), platform::mouse_button::Right));
  return clicks;
}

}  // namespace player
