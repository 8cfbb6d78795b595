/*
 * Sizes and zeroes the per-track vectors for a song, giving times and statuses entries only past
 * the info block's tracks.
 */
#include "midi/track_table.h"

#include <algorithm>

namespace midi {

void TrackTable::reset(uint16_t trackCount) {
  const size_t tracks = std::max<size_t>(trackCount, 1);
  positions_.assign(tracks, 0);
  const size_t beyondInfoBlock = tracks > InfoBlockTracks ? tracks - InfoBlockTracks : 0;
  times_.assign(beyondInfoBlock, 0);
  statuses_.assign(beyondInfoBlock, 0);
}

}  // namespace midi
