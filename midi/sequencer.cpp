#include "midi/sequencer.h"

#include <algorithm>

#include "midi/loader.h"

namespace midi {

namespace {

namespace status_byte {
inline constexpr uint8_t First = 0x80;
inline constexpr uint8_t SysEx = 0xF0;
inline constexpr uint8_t SysExContinuation = 0xF7;
inline constexpr uint8_t Meta = 0xFF;
}  // namespace status_byte

namespace message_kind {
inline constexpr uint8_t NoteOff = 0x80;
inline constexpr uint8_t NoteOn = 0x90;
inline constexpr uint8_t KeyPressure = 0xA0;
inline constexpr uint8_t ControlChange = 0xB0;
inline constexpr uint8_t ProgramChange = 0xC0;
inline constexpr uint8_t ChannelPressure = 0xD0;
inline constexpr uint8_t PitchBend = 0xE0;
}  // namespace message_kind

namespace meta_type {
inline constexpr uint8_t EndOfTrack = 0x2F;
inline constexpr uint8_t SetTempo = 0x51;
inline constexpr uint8_t TimeSignature = 0x58;
inline constexpr uint8_t SequencerSpecific = 0x7F;
}  // namespace meta_type

inline constexpr uint8_t AdlibIdentifier[] = {0x00, 0x00, 0x3F};
inline constexpr uint8_t DataBits = 0x7F;

// Each handler starts with the read position past the status byte and leaves it, and the current
// track's position, past the event. It answers false when the event runs past the end of the
// image; the track then ends.

// During the length scan the device hears nothing: the song's start puts the device back anyway,
// and its register writes would keep the machine from the first note.
void sendToDevice(LibraryState& state, Slot slot, SlotArguments arguments) {
  if (!state.scanning()) state.callSlot(slot, arguments);
}

bool SkipSysEx(LibraryState& state) {
  uint32_t length = 0;
  if (!ReadVarLen(state, length) || !state.inWindow(state.position(), length)) return false;
  state.moveTo(state.position() + length);
  state.saveTrackPosition();
  return true;
}

// A meta event of any length: its data's place and length, moving past it.
bool skipMetaData(LibraryState& state, uint32_t& data, uint32_t& length) {
  state.moveTo(state.position() + 1);  // the type
  if (!ReadVarLen(state, length) || !state.inWindow(state.position(), length)) return false;
  data = state.position();
  state.moveTo(data + length);
  return true;
}

bool HandleMetaEvent(LibraryState& state) {
  MidiInfo& info = state.info;
  const auto& window = state.song.window;
  const uint32_t position = state.position();
  if (!state.inWindow(position, 1)) return false;
  const uint8_t type = window[position];
  uint32_t data = 0;
  uint32_t length = 0;
  switch (type) {
    case meta_type::EndOfTrack:
      // The length byte is not read; the track's position stays on the event's 0xFF.
      state.moveTo(position - 1);
      state.tracks.setStatus(info.currentTrack, TrackEnded);
      break;
    case meta_type::SetTempo: {
      // The length is taken to be 3.
      if (!state.inWindow(position, 5)) return false;
      const uint32_t tempo = (uint32_t{window[position + 2]} << 16) |
                             (uint32_t{window[position + 3]} << 8) | window[position + 4];
      state.moveTo(position + 5);
      state.timer.SetTempo(info.division, tempo);
      break;
    }
    case meta_type::TimeSignature: {
      // The length is taken to be 4.
      if (!state.inWindow(position, 6)) return false;
      info.timeSigNumerator = window[position + 2];
      const uint8_t power = window[position + 3];
      info.timeSigDenominator = power < 8 ? static_cast<uint8_t>(1u << power) : 0;
      info.clocksPerClick = window[position + 4];
      info.thirtySecondsPerQuarter = window[position + 5];
      state.moveTo(position + 6);
      break;
    }
    case meta_type::SequencerSpecific: {
      if (!skipMetaData(state, data, length)) return false;
      const bool forAdlib = length >= std::size(AdlibIdentifier) &&
                            std::equal(std::begin(AdlibIdentifier), std::end(AdlibIdentifier),
                                       window.begin() + data) &&
                            info.device < DeviceCount;
      if (forAdlib) {
        if (state.hooks.sequencerEvent && !state.scanning()) {
          state.hooks.sequencerEvent(window.subspan(data + std::size(AdlibIdentifier),
                                                    length - std::size(AdlibIdentifier)));
        }
      } else if (state.hooks.seqSpecific) {
        state.hooks.seqSpecific(data, length);
      }
      break;
    }
    default:
      if (!skipMetaData(state, data, length)) return false;
      if (state.hooks.metaEvent) {
        state.hooks.metaEvent(info.currentTrack, type, data, length);
      }
      break;
  }
  state.saveTrackPosition();
  return true;
}

void HandleNote(LibraryState& state, uint8_t channel, uint8_t note, uint8_t velocity) {
  // While skipping, notes are neither started nor released and nothing is recorded.
  if (state.skipping != 0) return;
  MidiInfo& info = state.info;
  info.channelNote[channel] = note;
  uint8_t& keyedAtNoteOn = state.keyedNotes[channel][note];
  info.channelLevel[channel] = velocity;
  if (velocity == 0) {
    const uint8_t keyed =
        keyedAtNoteOn != NotKeyed ? keyedAtNoteOn : AdjustNote(state, channel, note);
    keyedAtNoteOn = NotKeyed;
    state.callSlot(Slot::NoteOff, {channel, keyed});
    return;
  }
  const SlotResult level =
      state.callSlot(Slot::SetLevel, {channel, note, AdjustLevel(state, channel, velocity)});
  if (level.refused) return;
  keyedAtNoteOn = AdjustNote(state, channel, note);
  state.callSlot(Slot::NoteOn, {channel, keyedAtNoteOn});
}

bool HandleChannelMessage(LibraryState& state, uint8_t status) {
  MidiInfo& info = state.info;
  const uint8_t channel = status & 0x0F;
  const uint8_t kind = status & 0xF0;
  const uint16_t consumed =
      (kind == message_kind::ProgramChange || kind == message_kind::ChannelPressure) ? 1 : 2;
  const uint32_t position = state.position();
  if (!state.inWindow(position, consumed)) return false;
  // A damaged file's data bytes are taken as their low 7 bits, so no slot is given a value
  // outside its range.
  const uint8_t first = state.song.window[position] & DataBits;
  const uint8_t second = consumed == 2 ? state.song.window[position + 1] & DataBits : 0;

  // Anything that is not a channel message (0xF1 to 0xFE, or a data byte left as the running
  // status of a damaged track) does nothing and consumes two bytes.
  switch (kind) {
    case message_kind::NoteOff:
      HandleNote(state, channel, first, 0);  // the release velocity is not used
      break;
    case message_kind::NoteOn:
      HandleNote(state, channel, first, second);
      break;
    case message_kind::KeyPressure:
      info.channelLevel[channel] = second;
      sendToDevice(state, Slot::SetLevel, {channel, first, AdjustLevel(state, channel, second)});
      break;
    case message_kind::ControlChange:
      sendToDevice(state, Slot::ControlChange, {channel, first, second});
      break;
    case message_kind::ProgramChange:
      info.channelProgram[channel] = first;
      sendToDevice(state, Slot::ProgramChange, {channel, first});
      break;
    case message_kind::ChannelPressure:
      info.channelLevel[channel] = first;
      sendToDevice(state, Slot::SetLevel, {channel, 0, AdjustLevel(state, channel, first)});
      break;
    case message_kind::PitchBend:
      sendToDevice(state, Slot::PitchBend, {channel, static_cast<uint16_t>(second * 128 + first)});
      break;
    default:
      break;
  }
  state.moveTo(position + consumed);
  state.saveTrackPosition();
  return true;
}

bool isChannelStatus(uint8_t status) {
  return status >= status_byte::First && status < status_byte::SysEx;
}

// Decodes the event at the read position of the current track. Only a channel status byte becomes
// the track's running status: meta and system events leave it as it was, and a data byte where the
// track has had no channel status yet ends the track as a damaged one.
bool dispatchEvent(LibraryState& state) {
  TrackTable& tracks = state.tracks;
  const uint16_t track = state.info.currentTrack;
  if (!state.inWindow(state.position(), 1)) return false;
  uint8_t status = state.song.window[state.position()];
  if (status >= status_byte::First) {
    state.moveTo(state.position() + 1);
    if (isChannelStatus(status)) tracks.setStatus(track, status);
    state.saveTrackPosition();
  } else if (isChannelStatus(tracks.status(track))) {
    status = tracks.status(track);
  } else {
    return false;
  }
  if (status == status_byte::SysEx || status == status_byte::SysExContinuation) {
    return SkipSysEx(state);
  }
  if (status == status_byte::Meta) return HandleMetaEvent(state);
  return HandleChannelMessage(state, status);
}

uint32_t AdvanceTime(LibraryState& state) {
  MidiInfo& info = state.info;
  TrackTable& tracks = state.tracks;
  const uint16_t current = info.currentTrack;
  if (tracks.status(current) == TrackEnded) {
    tracks.setTime(current, TrackTimeEnded);
  } else if (uint32_t delta = 0; ReadVarLen(state, delta)) {
    tracks.setTime(current, tracks.time(current) + delta);
  } else {
    EndDamagedTrack(state, current);
  }

  state.reorder(current);
  const uint16_t best = state.trackOrder.next();
  if (tracks.status(best) == TrackEnded) {
    // No note is released at the end of a song.
    info.stopped = 1;
    state.paused = 0;
    state.timer.TimerSetDivisor(0);
    return 0;
  }

  uint32_t gap = tracks.time(best) - info.songPosition;
  info.songPosition = tracks.time(best);
  if (state.skipping != 0) {
    if (state.skipTarget >= info.songPosition) {
      gap = 0;
    } else {
      state.skipping = 0;
      state.skipTarget = 0;
    }
  }
  state.moveTo(tracks.position(best));
  info.currentTrack = best;
  return gap;
}

}  // namespace

StepResult MidiStep(LibraryState& state) {
  MidiInfo& info = state.info;
  if (info.stopped != 0) return {0, info.stopped, state.paused};
  if (state.paused != 0) return {PausePollTicks, 0, state.paused};
  for (;;) {
    if (!dispatchEvent(state)) EndDamagedTrack(state, info.currentTrack);
    const uint32_t gap = AdvanceTime(state);
    if (info.stopped != 0) return {0, info.stopped, state.paused};
    // A gap that is a multiple of 65,536 counts as none: the wait is 16 bits wide.
    const auto wait = static_cast<uint16_t>(gap);
    if (wait != 0) return {wait, info.stopped, state.paused};
  }
}

uint8_t AdjustLevel(const LibraryState& state, uint8_t channel, uint8_t value) {
  return static_cast<uint8_t>(std::clamp(value + state.info.channelVolume[channel], 0, 127));
}

uint8_t AdjustNote(const LibraryState& state, uint8_t channel, uint8_t note) {
  return static_cast<uint8_t>(std::clamp(note + state.info.channelTranspose[channel], 0, 127));
}

}  // namespace midi
