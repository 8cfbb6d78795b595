#pragma once
// The loader: recognises an image as a Standard MIDI File or a Creative Music File, fills the
// header fields of the info block, finds every track and primes it with its first delta time. The
// image is read in place and never outside its window; a track whose data run past the end of the
// image ends there, as its end-of-track event would. A song may have any number of tracks.

#include <cstdint>
#include <optional>

#include "midi/library_state.h"
#include "platform/program_status.h"

namespace midi {

// The loader's answers are the program's (platform/program_status.h).
namespace load_status = platform::program::load_status;

// A MIDI variable-length quantity at the read position; afterwards the read position and the
// current track's point past it. Bits shifted out at the top are lost. False, with nothing
// moved, when the quantity runs past the end of the image. (A flag and an out value rather than
// std::optional: this is the sequencer's most frequent call.)
bool ReadVarLen(LibraryState& state, uint32_t& value);
// Two or four bytes, most significant first, at a position in the image window.
std::optional<uint16_t> ReadBigEndian16(const LibraryState& state, uint32_t position);
std::optional<uint32_t> ReadBigEndian32(const LibraryState& state, uint32_t position);

// Parses the image at `eventOffset` (within the window's first paragraph) and primes its tracks: 0,
// or a load_status error.
int16_t LoadMusicImage(LibraryState& state);

// Ends a track whose data run past the end of the image: nothing more is read from it.
void EndDamagedTrack(LibraryState& state, uint16_t track);

}  // namespace midi
