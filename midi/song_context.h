#pragma once
// What ZOBRIK-MIDI shares with its device driver while a song plays: the info block, the CMF
// instrument block's place, and the image window the song is decoded from.

#include <cstdint>
#include <span>

#include "midi/midi_info.h"

namespace midi {

struct SongContext {
  MidiInfo* info = nullptr;
  uint32_t cmfInstrumentOffset = 0;  // offset of a CMF image's instrument block within the window
  uint16_t cmfLastInstrument = 0;    // number of CMF instruments minus one
  // The image window: from the paragraph holding the image's first byte to the image's last byte.
  std::span<const uint8_t> window;
};

}  // namespace midi
