#pragma once
// A builder of Standard MIDI Files and Creative Music Files for tests and tools: a few lines state
// a song's events, and it yields the file's bytes.
//
//   song_builder::Smf smf(1, 96);
//   smf.addTrack().tempo(0, 500000).endOfTrack();
//   smf.addTrack().programChange(0, 0, 5).noteOn(0, 0, 60, 100).noteOff(96, 0, 60).endOfTrack();
//   std::vector<uint8_t> file = smf.bytes();

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace song_builder {

// A MIDI variable-length quantity: 7 bits a byte, most significant first.
std::vector<uint8_t> varLen(uint32_t value);

// One track's events, each given with its delta time in ticks.
class Track {
 public:
  // From here on, a channel message whose status byte equals the previous one leaves it out.
  Track& runningStatus(bool on = true);

  Track& noteOn(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity);
  // A real note-off (0x80); under running status after a note-on use noteOn with velocity 0.
  Track& noteOff(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity = 0);
  Track& keyPressure(uint32_t delta, uint8_t channel, uint8_t note, uint8_t value);
  Track& controlChange(uint32_t delta, uint8_t channel, uint8_t controller, uint8_t value);
  Track& programChange(uint32_t delta, uint8_t channel, uint8_t program);
  Track& channelPressure(uint32_t delta, uint8_t channel, uint8_t value);
  // value 0..16383, centre 8192
  Track& pitchBend(uint32_t delta, uint8_t channel, uint16_t value);

  Track& tempo(uint32_t delta, uint32_t microsecondsPerQuarter);
  // denominatorPower: 2 for quarters, 3 for eighths
  Track& timeSignature(uint32_t delta, uint8_t numerator, uint8_t denominatorPower,
                       uint8_t clocksPerClick = 24, uint8_t thirtySecondsPerQuarter = 8);
  Track& text(uint32_t delta, std::string_view text, uint8_t type = 0x01);
  Track& meta(uint32_t delta, uint8_t type, std::span<const uint8_t> data);
  Track& sequencerSpecific(uint32_t delta, std::span<const uint8_t> data);
  Track& sysEx(uint32_t delta, std::span<const uint8_t> data);  // F0h, length, data
  Track& endOfTrack(uint32_t delta = 0);

  // The delta time and then bytes as they stand, for unusual or damaged events.
  Track& raw(uint32_t delta, std::initializer_list<uint8_t> bytes);
  // Bytes as they stand, without a delta time.
  Track& bytes(std::span<const uint8_t> bytes);

  // The chunk type written for this track in an SMF ("MTrk" unless changed).
  Track& chunkType(std::string_view type);

  const std::vector<uint8_t>& data() const { return data_; }
  const std::string& type() const { return type_; }
  // Bit n set: channel n has a channel message.
  uint16_t channelsUsed() const { return channelsUsed_; }

 private:
  void channelMessage(uint32_t delta, uint8_t status, std::initializer_list<uint8_t> dataBytes);
  void metaOrSysEx(uint32_t delta, std::initializer_list<uint8_t> head,
                   std::span<const uint8_t> data);

  std::vector<uint8_t> data_;
  std::string type_ = "MTrk";
  bool runningStatus_ = false;
  uint8_t lastStatus_ = 0;
  uint16_t channelsUsed_ = 0;
};

class Smf {
 public:
  Smf(uint16_t format, uint16_t division) : format_(format), division_(division) {}

  // Tracks stay where they are as more are added.
  Track& addTrack() { return tracks_.emplace_back(); }
  // The header's declared length (6 unless changed); extra header bytes are zeros.
  Smf& headerLength(uint32_t length);
  // The track count written in the header (the number of tracks added unless changed).
  Smf& announcedTracks(uint16_t count);

  std::vector<uint8_t> bytes() const;

 private:
  uint16_t format_;
  uint16_t division_;
  uint32_t headerLength_ = 6;
  int announcedTracks_ = -1;
  std::deque<Track> tracks_;
};

// A CMF instrument: the register images of the two operators of one OPL2 voice.
struct CmfInstrument {
  uint8_t modulatorCharacter = 0;  // 20h: AM, vibrato, sustaining, KSR, multiple
  uint8_t carrierCharacter = 0;
  uint8_t modulatorLevel = 0;  // 40h: key scaling and total level
  uint8_t carrierLevel = 0;
  uint8_t modulatorAttackDecay = 0;  // 60h
  uint8_t carrierAttackDecay = 0;
  uint8_t modulatorSustainRelease = 0;  // 80h
  uint8_t carrierSustainRelease = 0;
  uint8_t modulatorWave = 0;  // E0h
  uint8_t carrierWave = 0;
  uint8_t feedbackConnection = 0;  // C0h

  std::array<uint8_t, 16> bytes() const;
};

class Cmf {
 public:
  Cmf(uint16_t ticksPerQuarter, uint16_t ticksPerSecond)
      : ticksPerQuarter_(ticksPerQuarter), ticksPerSecond_(ticksPerSecond) {}

  Cmf& instrument(const CmfInstrument& instrument);
  // The instrument count written in the header (the number added unless changed).
  Cmf& announcedInstruments(uint16_t count);
  Cmf& title(std::string_view text);
  Cmf& composer(std::string_view text);
  Cmf& remarks(std::string_view text);
  // The music block: one track of events.
  Track& music() { return music_; }

  std::vector<uint8_t> bytes() const;

 private:
  uint16_t ticksPerQuarter_;
  uint16_t ticksPerSecond_;
  int announcedInstruments_ = -1;
  std::vector<CmfInstrument> instruments_;
  std::string title_, composer_, remarks_;
  Track music_;
};

}  // namespace song_builder
