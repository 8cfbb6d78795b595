// The live display: once per pass the info block is copied and what changed is redrawn.

#include <cstddef>

#include "midi/midi.h"
#include "player/player.h"

namespace player {

void Player::UpdateDisplay() {
  midi_.MidiGetInfo(Info);
  if (Info.stopped != 0) return;
}

}  // namespace player
