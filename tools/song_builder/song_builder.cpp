/*
 * Builds standard MIDI files and CMF songs in memory as byte vectors. Track calls append events to
 * one buffer, so the order of calls is the order of playing, and each delta counts from the event
 * before. Channel messages share a remembered status byte, which lets repeated ones be shortened,
 * and a mask of used channels, which the CMF header needs. Smf puts each track into a chunk with
 * its length, while Cmf appends texts, instruments and one track to a fixed header and fills in
 * the offsets on the way. The setters return their object for chaining, and bytes() assembles the
 * result without changing it.
 */
#include "tools/song_builder/song_builder.h"

namespace song_builder {

namespace {

// Writes the low bytes of the value, highest first, and drops what does not fit: 480 in two bytes
// becomes 01 E0.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(value >> shift));
}

// Overwrites two bytes in place, so the vector must already reach past at + 1.
void putLittleEndian16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

namespace cmf_layout {
inline constexpr size_t HeaderBytes = 0x28;
inline constexpr size_t InstrumentOffset = 0x06;
inline constexpr size_t MusicOffset = 0x08;
inline constexpr size_t TicksPerQuarter = 0x0a;
inline constexpr size_t TicksPerSecond = 0x0c;
inline constexpr size_t TitleOffset = 0x0e;
inline constexpr size_t ComposerOffset = 0x10;
inline constexpr size_t RemarksOffset = 0x12;
// Sixteen single bytes, one per channel, which end just before the instrument count at 0x24.
inline constexpr size_t ChannelsInUse = 0x14;
inline constexpr size_t InstrumentCount = 0x24;
inline constexpr size_t BasicTempo = 0x26;
}  // namespace cmf_layout

}  // namespace

// Splits the value into groups of 7 bits, highest first, with the top bit set on all but the last:
// 200 becomes 81 48, and 0 is the single byte 00. MIDI allows four bytes at most, so values should
// stay within 0x0FFFFFFF.
std::vector<uint8_t> varLen(uint32_t value) {
  std::vector<uint8_t> groups{static_cast<uint8_t>(value & 0x7F)};
  while ((value >>= 7) != 0)
    groups.insert(groups.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
  return groups;
}

// Affects later messages alone. The last status is tracked even while this is off, so the first
// message after switching it on may already omit its status.
Track& Track::runningStatus(bool on) {
  runningStatus_ = on;
  return *this;
}

void Track::channelMessage(uint32_t delta, uint8_t status,
                           std::initializer_list<uint8_t> dataBytes) {
  append(data_, varLen(delta));
  // The delta is written even when the status is left out. Note 64 on channel 0 at velocity 100,
  // released 48 ticks later by velocity 0, gives 00 90 40 64 30 40 00.
  if (!runningStatus_ || status != lastStatus_) data_.push_back(status);
  lastStatus_ = status;
  data_.insert(data_.end(), dataBytes);
  channelsUsed_ |= static_cast<uint16_t>(1u << (status & 0x0F));
}

void Track::metaOrSysEx(uint32_t delta, std::initializer_list<uint8_t> head,
                        std::span<const uint8_t> data) {
  append(data_, varLen(delta));
  data_.insert(data_.end(), head);
  append(data_, varLen(static_cast<uint32_t>(data.size())));
  append(data_, data);
  lastStatus_ = 0;  // meta and system exclusive events cancel running status in a standard file
}

// The channel is merged into the status unmasked and must be 0 to 15: 32 would turn 0x90 into
// 0xB0, a control change. Data bytes must stay below 128, since a set top bit marks a status.
Track& Track::noteOn(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity) {
  channelMessage(delta, static_cast<uint8_t>(0x90 | channel), {note, velocity});
  return *this;
}

// Has a different status from noteOn, so alternating the two gains nothing from running status; a
// noteOn of velocity 0 does.
Track& Track::noteOff(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity) {
  channelMessage(delta, static_cast<uint8_t>(0x80 | channel), {note, velocity});
  return *this;
}

Track& Track::keyPressure(uint32_t delta, uint8_t channel, uint8_t note, uint8_t value) {
  channelMessage(delta, static_cast<uint8_t>(0xA0 | channel), {note, value});
  return *this;
}

Track& Track::controlChange(uint32_t delta, uint8_t channel, uint8_t controller, uint8_t value) {
  channelMessage(delta, static_cast<uint8_t>(0xB0 | channel), {controller, value});
  return *this;
}

Track& Track::programChange(uint32_t delta, uint8_t channel, uint8_t program) {
  channelMessage(delta, static_cast<uint8_t>(0xC0 | channel), {program});
  return *this;
}

Track& Track::channelPressure(uint32_t delta, uint8_t channel, uint8_t value) {
  channelMessage(delta, static_cast<uint8_t>(0xD0 | channel), {value});
  return *this;
}

// Sends 14 bits, the low seven first; the centre, 8192, becomes 00 40. Higher bits are dropped.
Track& Track::pitchBend(uint32_t delta, uint8_t channel, uint16_t value) {
  channelMessage(delta, static_cast<uint8_t>(0xE0 | channel),
                 {static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>((value >> 7) & 0x7F)});
  return *this;
}

// The event holds 24 bits: 500000, or 120 quarter notes per minute, becomes 07 A1 20.
Track& Track::tempo(uint32_t delta, uint32_t microsecondsPerQuarter) {
  const uint8_t data[] = {static_cast<uint8_t>(microsecondsPerQuarter >> 16),
                          static_cast<uint8_t>(microsecondsPerQuarter >> 8),
                          static_cast<uint8_t>(microsecondsPerQuarter)};
  return meta(delta, 0x51, data);
}

// The denominator is given as a power of two, so 4/4 is passed as 4 and 2.
Track& Track::timeSignature(uint32_t delta, uint8_t numerator, uint8_t denominatorPower,
                            uint8_t clocksPerClick, uint8_t thirtySecondsPerQuarter) {
  const uint8_t data[] = {numerator, denominatorPower, clocksPerClick, thirtySecondsPerQuarter};
  return meta(delta, 0x58, data);
}

Track& Track::text(uint32_t delta, std::string_view text, uint8_t type) {
  const std::span<const uint8_t> data{reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  return meta(delta, type, data);
}

Track& Track::meta(uint32_t delta, uint8_t type, std::span<const uint8_t> data) {
  metaOrSysEx(delta, {0xFF, type}, data);
  return *this;
}

Track& Track::sequencerSpecific(uint32_t delta, std::span<const uint8_t> data) {
  return meta(delta, 0x7F, data);
}

// The closing F7 is not added here; it belongs in the data and counts towards the length.
Track& Track::sysEx(uint32_t delta, std::span<const uint8_t> data) {
  metaOrSysEx(delta, {0xF0}, data);
  return *this;
}

// Must be the last call on a track, as nothing here stops later events from being appended after
// it.
Track& Track::endOfTrack(uint32_t delta) {
  return meta(delta, 0x2F, {});
}

Track& Track::raw(uint32_t delta, std::initializer_list<uint8_t> bytes) {
  append(data_, varLen(delta));
  data_.insert(data_.end(), bytes);
  // No channel message has status 0, so the next one writes its status in full. Channels used
  // inside raw bytes are not recorded.
  lastStatus_ = 0;
  return *this;
}

Track& Track::bytes(std::span<const uint8_t> bytes) {
  append(data_, bytes);
  lastStatus_ = 0;
  return *this;
}

// A chunk type is exactly four characters: longer names are cut and shorter ones padded with
// spaces.
Track& Track::chunkType(std::string_view type) {
  type_ = std::string(type.substr(0, 4));
  type_.resize(4, ' ');
  return *this;
}

Smf& Smf::headerLength(uint32_t length) {
  headerLength_ = length;
  return *this;
}

Smf& Smf::announcedTracks(uint16_t count) {
  announcedTracks_ = count;
  return *this;
}

std::vector<uint8_t> Smf::bytes() const {
  std::vector<uint8_t> out{'M', 'T', 'h', 'd'};
  putBigEndian(out, headerLength_, 4);
  const size_t headerStart = out.size();
  putBigEndian(out, format_, 2);
  putBigEndian(out,
               announcedTracks_ >= 0 ? static_cast<uint32_t>(announcedTracks_)
                                     : static_cast<uint32_t>(tracks_.size()),
               2);
  putBigEndian(out, division_, 2);
  // The three fields take 6 bytes. A longer header is padded with zeros, a shorter one loses its
  // last bytes, and the tracks follow directly in either case.
  out.resize(headerStart + headerLength_, 0);
  for (const Track& track : tracks_) {
    out.insert(out.end(), track.type().begin(), track.type().end());
    putBigEndian(out, static_cast<uint32_t>(track.data().size()), 4);
    append(out, track.data());
  }
  return out;
}

// The eleven values stand in file order; the remaining five of the 16 bytes are zero.
std::array<uint8_t, 16> CmfInstrument::bytes() const {
  return {modulatorCharacter,   carrierCharacter,   modulatorLevel,          carrierLevel,
          modulatorAttackDecay, carrierAttackDecay, modulatorSustainRelease, carrierSustainRelease,
          modulatorWave,        carrierWave,        feedbackConnection};
}

Cmf& Cmf::instrument(const CmfInstrument& instrument) {
  instruments_.push_back(instrument);
  return *this;
}

Cmf& Cmf::announcedInstruments(uint16_t count) {
  announcedInstruments_ = count;
  return *this;
}

Cmf& Cmf::title(std::string_view text) {
  title_ = text;
  return *this;
}

Cmf& Cmf::composer(std::string_view text) {
  composer_ = text;
  return *this;
}

Cmf& Cmf::remarks(std::string_view text) {
  remarks_ = text;
  return *this;
}

std::vector<uint8_t> Cmf::bytes() const {
  using namespace cmf_layout;
  std::vector<uint8_t> out(HeaderBytes, 0);
  out[0] = 'C';
  out[1] = 'T';
  out[2] = 'M';
  out[3] = 'F';
  out[4] = 0x01;  // version 1.1
  out[5] = 0x01;
  // The texts come after the header, each ended by a zero byte; an empty text has offset 0.
  const auto putText = [&out](size_t field, const std::string& text) {
    if (text.empty()) return;
    // Taken before the text is appended, so the offset points at its first character. Offsets have
    // 16 bits, which limits how far into the file a block may start.
    putLittleEndian16(out, field, static_cast<uint16_t>(out.size()));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  };
  putText(TitleOffset, title_);
  putText(ComposerOffset, composer_);
  putText(RemarksOffset, remarks_);

  putLittleEndian16(out, InstrumentOffset, static_cast<uint16_t>(out.size()));
  for (const CmfInstrument& instrument : instruments_) append(out, instrument.bytes());
  // Valid only once all instruments are in place: without texts, three of them put the music at 40
  // + 48 = 88.
  putLittleEndian16(out, MusicOffset, static_cast<uint16_t>(out.size()));
  // The track goes in without chunk type or length, so its end of track event has to mark the end.
  append(out, music_.data());

  putLittleEndian16(out, TicksPerQuarter, ticksPerQuarter_);
  putLittleEndian16(out, TicksPerSecond, ticksPerSecond_);
  for (int channel = 0; channel < 16; ++channel) {
    out[ChannelsInUse + static_cast<size_t>(channel)] = (music_.channelsUsed() >> channel) & 1;
  }
  putLittleEndian16(out, InstrumentCount,
                    announcedInstruments_ >= 0 ? static_cast<uint16_t>(announcedInstruments_)
                                               : static_cast<uint16_t>(instruments_.size()));
  // Quarter notes per minute; the library does not read it.
  if (ticksPerQuarter_ != 0) {
    // Adding half the divisor rounds to the nearest: 70 ticks per second at 48 per quarter is 87.5
    // and gives 88. With 0 ticks per quarter the division is skipped and the field stays 0.
    putLittleEndian16(
        out, BasicTempo,
        static_cast<uint16_t>((ticksPerSecond_ * 60u + ticksPerQuarter_ / 2) / ticksPerQuarter_));
  }
  return out;
}

}  // namespace song_builder
