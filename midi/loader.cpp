#include "midi/loader.h"

#include <algorithm>

namespace midi {

namespace {

namespace smf_header {
inline constexpr uint32_t Length = 4;     // u32 big-endian, the header's own length
inline constexpr uint32_t Format = 8;     // u16
inline constexpr uint32_t Tracks = 10;    // u16
inline constexpr uint32_t Division = 12;  // u16
inline constexpr uint32_t Bytes = 14;
inline constexpr uint32_t ChunkHeaderBytes = 8;  // type and length; a chunk's length is at byte 4
inline constexpr uint16_t TimeCodeBit = 0x8000;
}  // namespace smf_header

namespace cmf_header {
inline constexpr uint32_t InstrumentOffset = 0x06;  // u16 little-endian, like all of these
inline constexpr uint32_t MusicOffset = 0x08;
inline constexpr uint32_t TicksPerQuarter = 0x0a;
inline constexpr uint32_t TicksPerSecond = 0x0c;
inline constexpr uint32_t InstrumentCount = 0x24;
inline constexpr uint32_t Bytes = 0x26;  // as far as the loader reads
inline constexpr uint32_t InstrumentBytes = 16;
}  // namespace cmf_header

uint16_t readLittleEndian16(const LibraryState& state, uint32_t position) {
  return static_cast<uint16_t>(state.song.window[position] |
                               (state.song.window[position + 1] << 8));
}

// A position the image does not reach is parked at the image's end, where every read fails.
uint32_t clampToWindow(const LibraryState& state, uint64_t position) {
  return static_cast<uint32_t>(std::min<uint64_t>(position, state.song.window.size()));
}

// In a window of up to 64 KB every position is a 16-bit offset, and only the low 16 bits of a
// chunk's length count; a longer image takes lengths whole.
uint32_t lengthMask(const LibraryState& state) {
  return state.song.window.size() <= 0xFFFF ? 0xFFFF : 0xFFFFFFFF;
}

int16_t loadSmf(LibraryState& state, uint32_t start) {
  MidiInfo& info = state.info;
  if (!state.inWindow(start, smf_header::Bytes)) return load_status::NotMusic;
  const uint32_t mask = lengthMask(state);
  uint64_t chunk = start + 8 + uint64_t{*ReadBigEndian32(state, start + smf_header::Length) & mask};

  info.format = *ReadBigEndian16(state, start + smf_header::Format);
  if (info.format > 1) return load_status::UnsupportedFormat;
  info.trackCount = *ReadBigEndian16(state, start + smf_header::Tracks);
  const uint16_t division = *ReadBigEndian16(state, start + smf_header::Division);
  if ((division & smf_header::TimeCodeBit) != 0) return load_status::TimeCodeDivision;
  info.division = division;

  // Every chunk after the header is a track, whatever its type. The body runs once even for a
  // header announcing no tracks; a chunk the image does not hold gives a track that has ended.
  state.tracks.reset(info.trackCount);
  uint16_t track = 0;
  do {
    const auto length = chunk < state.song.window.size()
                            ? ReadBigEndian32(state, static_cast<uint32_t>(chunk) + 4)
                            : std::nullopt;
    state.tracks.setPosition(track, clampToWindow(state, chunk + smf_header::ChunkHeaderBytes));
    if (length) chunk += smf_header::ChunkHeaderBytes + (*length & mask);
  } while (++track < info.trackCount);
  return load_status::Loaded;
}

int16_t loadCmf(LibraryState& state, uint32_t start) {
  MidiInfo& info = state.info;
  if (!state.inWindow(start, cmf_header::Bytes)) return load_status::NotMusic;
  info.format = 0;
  info.trackCount = 1;
  state.tracks.reset(1);

  // The AdLib driver reads instrument n at cmfInstrumentOffset + 16 n; only records that lie
  // wholly inside the image are offered to it.
  const uint16_t instrumentCount = readLittleEndian16(state, start + cmf_header::InstrumentCount);
  state.song.cmfInstrumentOffset = clampToWindow(
      state, uint64_t{start} + readLittleEndian16(state, start + cmf_header::InstrumentOffset));
  const size_t recordsInImage =
      (state.song.window.size() - state.song.cmfInstrumentOffset) / cmf_header::InstrumentBytes;
  state.song.cmfLastInstrument =
      static_cast<uint16_t>(std::min<size_t>(instrumentCount, recordsInImage) - 1);
  state.tracks.setPosition(
      0, clampToWindow(
             state, uint64_t{start} + readLittleEndian16(state, start + cmf_header::MusicOffset)));

  const uint16_t ticksPerQuarter = readLittleEndian16(state, start + cmf_header::TicksPerQuarter);
  if (ticksPerQuarter == 0) return load_status::NotMusic;
  info.division = ticksPerQuarter;
  const uint16_t ticksPerSecond = readLittleEndian16(state, start + cmf_header::TicksPerSecond);
  if (ticksPerSecond == 0) return load_status::NotMusic;
  info.fileFlags |= file_flags::Cmf;

  // The quotient is kept whole: a 16-bit one would overflow for slow rates (for example 480 ticks
  // per quarter at 50 per second). The tempo saturates at 32 bits; SetTempo caps it anyway.
  const uint32_t quotient = 10000u * ticksPerQuarter / ticksPerSecond;
  const auto tempo =
      static_cast<uint32_t>(std::min<uint64_t>(uint64_t{quotient} * 100, UINT32_MAX));
  state.timer.SetTempo(ticksPerQuarter, tempo);
  return load_status::Loaded;
}

void primeTracks(LibraryState& state) {
  MidiInfo& info = state.info;
  TrackTable& tracks = state.tracks;
  uint16_t track = 0;
  do {
    info.currentTrack = track;
    state.moveTo(tracks.position(track));
    uint32_t firstDelta = 0;
    if (!ReadVarLen(state, firstDelta) || !state.inWindow(state.position(), 1)) {
      EndDamagedTrack(state, track);
      continue;
    }
    tracks.setTime(track, firstDelta);
    tracks.setStatus(track, state.song.window[state.position()]);  // not consumed
  } while (++track < info.trackCount);
  info.currentTrack = 0;
  state.trackOrder.reset(info.trackCount);
  track = 0;
  do {
    state.trackOrder.place(track, tracks.time(track), state.isCandidate(track));
  } while (++track < info.trackCount);
  state.trackOrder.build();
}

}  // namespace

bool ReadVarLen(LibraryState& state, uint32_t& value) {
  const auto& window = state.song.window;
  uint32_t position = state.position();
  uint32_t quantity = 0;
  for (;;) {
    if (position >= window.size()) return false;
    const uint8_t byte = window[position++];
    quantity = (quantity << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) break;
  }
  value = quantity;
  state.moveTo(position);
  state.saveTrackPosition();
  return true;
}

std::optional<uint16_t> ReadBigEndian16(const LibraryState& state, uint32_t position) {
  if (!state.inWindow(position, 2)) return std::nullopt;
  const auto& window = state.song.window;
  return static_cast<uint16_t>((window[position] << 8) | window[position + 1]);
}

std::optional<uint32_t> ReadBigEndian32(const LibraryState& state, uint32_t position) {
  const auto high = ReadBigEndian16(state, position);
  const auto low = ReadBigEndian16(state, position + 2);
  if (!high || !low) return std::nullopt;
  return (uint32_t{*high} << 16) | *low;
}

int16_t LoadMusicImage(LibraryState& state) {
  MidiInfo& info = state.info;
  info.songPosition = 0;
  info.currentTrack = 0;
  // The image's first byte lies within the window's first paragraph.
  const uint32_t start = info.eventOffset;
  state.moveTo(start);
  if (!state.inWindow(start, 2)) return load_status::NotMusic;

  const uint8_t first = state.song.window[start];
  const uint8_t second = state.song.window[start + 1];
  int16_t status = load_status::NotMusic;
  if (first == 'M' && second == 'T') {
    status = loadSmf(state, start);
  } else if (first == 'C' && second == 'T') {
    status = loadCmf(state, start);
  }
  if (status != load_status::Loaded) return status;
  primeTracks(state);
  return load_status::Loaded;
}

void EndDamagedTrack(LibraryState& state, uint16_t track) {
  const auto end = static_cast<uint32_t>(state.song.window.size());
  state.tracks.setStatus(track, TrackEnded);
  state.tracks.setTime(track, TrackTimeEnded);
  state.tracks.setPosition(track, end);
  if (state.info.currentTrack == track) state.moveTo(end);
}

}  // namespace midi
