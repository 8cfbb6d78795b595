#pragma once
// ZOBRIK-ADLIB: the FM driver behind devices 0 and 1. It drives the OPL2 of an AdLib card through a
// shadow copy of its registers: card detection and reset, notes, pitch and levels per voice,
// instrument records and the two patch tables, CMF instruments, percussion mode.
//
// One Driver per program; its members are the driver's whole state. MIDI channel n plays on voice
// n: voices 0 to 8 in melodic mode, 0 to 5 plus the rhythm voices 6 (bass drum), 7 (snare drum), 8
// (tom-tom), 9 (top cymbal) and 10 (hi-hat) in percussive mode.
//
// Every public entry holds the CPU interrupt flag for its whole run, so the main program's calls
// (SetLevel through MidiSetChannelVolume, the patch-map select, the player's silencing writes)
// never interleave with the sequencer step that the timer interrupt runs. The flag nests, so the
// step, which already holds it, pays nothing but the nesting count.
//
// Statuses: 0 (or another non-negative value) for success, -1 for failure; the device records
// return the refused flag beside every -1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "midi/device_table.h"
#include "midi/song_context.h"
#include "platform/far_pointer.h"
#include "platform/interrupt_flag.h"

namespace platform {
class Machine;
}

namespace adlib {

inline constexpr int16_t Success = 0;
inline constexpr int16_t Failure = -1;

inline constexpr uint16_t DefaultPort = 0x388;
inline constexpr size_t VoiceCount = 11;
inline constexpr size_t RegisterCount = 256;
inline constexpr uint16_t NoKey = 0xFFFF;  // no note-on yet

// The parameters of one operator in an instrument record, in the record's byte order.
enum class Parameter : uint8_t {
  Ksl,           // key scale level 0-3
  Multiple,      // frequency multiple 0-15
  Feedback,      // 0-7, operator 1's value only is used
  Attack,        // 0-15
  SustainLevel,  // 0-15
  Sustaining,    // 1: the envelope holds at the sustain level
  Decay,         // 0-15
  Release,       // 0-15
  TotalLevel,    // attenuation 0 (loudest) to 63
  Am,            // amplitude modulation 0-1
  Vibrato,       // 0-1
  Ksr,           // key scale rate 0-1
  Connection,    // operator 1's value only: 1 frequency modulation, 0 additive
};
inline constexpr size_t ParameterCount = 13;

// 28 bytes of OPL2 operator parameters: operator 1 (the modulator of a two-operator voice, the only
// operator of a single-operator rhythm voice), operator 2 (the carrier), the two waveforms.
struct InstrumentRecord {
  using Operator = std::array<uint8_t, ParameterCount>;

  Operator operator1;
  Operator operator2;
  uint8_t waveform1;
  uint8_t waveform2;

  static constexpr size_t index(Parameter parameter) { return static_cast<size_t>(parameter); }
  constexpr uint8_t op1(Parameter parameter) const { return operator1[index(parameter)]; }
  constexpr uint8_t op2(Parameter parameter) const { return operator2[index(parameter)]; }

  friend constexpr bool operator==(const InstrumentRecord&, const InstrumentRecord&) = default;
};

static_assert(sizeof(InstrumentRecord) == 28);
static_assert(offsetof(InstrumentRecord, operator1) == 0);
static_assert(offsetof(InstrumentRecord, operator2) == 13);
static_assert(offsetof(InstrumentRecord, waveform1) == 26);
static_assert(offsetof(InstrumentRecord, waveform2) == 27);

struct PatchBank;
struct InstrumentBank;
namespace banks {
struct LoadedBank;
}
struct OperatorPair;
struct OperatorFieldWriter;
struct SharedVoices;
using KeyMap = std::array<uint8_t, 47>;

class Driver {
 public:
  explicit Driver(platform::Machine& machine);
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  ~Driver();

  // ZOBRIK-MIDI tells the driver where its song state lives. Without it the driver sees no CMF
  // file, free programs and no percussion channel.
  void connect(const midi::SongContext* song) { song_ = song; }

  // The device records of the device table: device 0 melodic, device 1 percussive, each channel on
  // a voice of its own; device 2 melodic and device 3 percussive, the voices shared by all channels
  // (shared_voices.h).
  midi::MidiDevice melodicDevice();
  midi::MidiDevice percussiveDevice();
  midi::MidiDevice sharedMelodicDevice();
  midi::MidiDevice sharedPercussiveDevice();

  // Port, waits and the register image.
  int16_t AdlibSetPort(uint16_t port);
  int16_t AdlibSetDelay(uint16_t value);
  // Mode 1 loads the image into the chip (its byte 255 is the delay selector); any other mode saves
  // the shadow into it.
  void AdlibRegisterImage(std::span<uint8_t, RegisterCount> buffer, uint16_t mode);
  // The card as the last Open left it, every operator at full attenuation and every key up, and
  // no note remembered: where a song started again from another position sets out from, so that
  // what it plays there does not depend on what played before.
  void restoreOpenedCard();

  // Detection and the Open slots; `params` is the device parameter block, whose first word is the
  // card's port (zero or below keeps the current one).
  int16_t AdlibDetect();
  int16_t AdlibOpenMelodic(platform::FarPtr params);
  int16_t AdlibOpenPercussive(platform::FarPtr params);
  // The Open slots of devices 0 and 1: AdlibOpenMelodic or AdlibOpenPercussive, then the host is
  // told that each melodic voice serves the channel of its own number.
  int16_t openOwnVoicesMelodic(platform::FarPtr params);
  int16_t openOwnVoicesPercussive(platform::FarPtr params);
  uint16_t AdlibGetVersion() const { return 0x0200; }
  // The Reset slot, at the start of every song: the mode that Open chose, the default instrument in
  // every voice that a song gave another one, centred bends and the bend range of Open. Silent,
  // and only the voices whose instrument changed are written to.
  int16_t AdlibReset();

  // Field writers: the low byte of `values` is for operator 1, the high byte for operator 2; a byte
  // with bit 7 set leaves its operator alone (except for the waveform).
  int16_t AdlibSetAm(uint16_t voice, uint16_t values);
  int16_t AdlibSetVibrato(uint16_t voice, uint16_t values);
  int16_t AdlibSetSustaining(uint16_t voice, uint16_t values);
  int16_t AdlibSetKsr(uint16_t voice, uint16_t values);
  int16_t AdlibSetMultiple(uint16_t voice, uint16_t values);
  int16_t AdlibSetKsl(uint16_t voice, uint16_t values);
  int16_t AdlibSetTotalLevel(uint16_t voice, uint16_t values);
  int16_t AdlibSetAttack(uint16_t voice, uint16_t values);
  int16_t AdlibSetDecay(uint16_t voice, uint16_t values);
  int16_t AdlibSetSustainLevel(uint16_t voice, uint16_t values);
  int16_t AdlibSetRelease(uint16_t voice, uint16_t values);
  int16_t AdlibSetWaveform(uint16_t voice, uint16_t values);
  // Channel registers of voices 0 to 8 whatever the mode; only the low byte counts.
  int16_t AdlibSetFeedback(uint16_t voice, uint16_t value);
  int16_t AdlibSetConnection(uint16_t voice, uint16_t value);

  // Chip-wide switches: nonzero sets the bit.
  int16_t AdlibSetCsm(uint16_t on);
  int16_t AdlibSetNoteSelect(uint16_t on);
  int16_t AdlibSetAmDepth(uint16_t on);
  int16_t AdlibSetVibratoDepth(uint16_t on);
  int16_t AdlibSetWaveSelect(uint16_t on);

  // Notes, pitch and levels (slots NoteOn, NoteOff, PitchBend, SetLevel).
  int16_t AdlibNoteOn(uint16_t channel, uint16_t note);
  int16_t AdlibNoteOff(uint16_t channel, uint16_t note);
  int16_t AdlibPitchBend(uint16_t channel, uint16_t value);
  int16_t AdlibSetLevel(uint16_t channel, uint16_t note, uint16_t level);
  int16_t AdlibSetBendRange(uint16_t semitones);

  // Instruments and patch maps (slots ProgramChange and Control).
  int16_t AdlibSetInstrument(uint16_t voice, const InstrumentRecord& record);
  int16_t AdlibProgramChange(uint16_t channel, uint16_t program);
  // Map 0 General MIDI, map 1 MT-32, map 2 the bank installed last: the address of the selected
  // table's header in machine memory.
  std::optional<platform::FarPtr> AdlibSelectPatchMap(uint16_t map);
  // Makes `bank` the one map 2 selects, under the table name `tableName` (cut to 16 characters):
  // devices 2 and 3 play its whole instruments, devices 0 and 1 the first voice of each, as a
  // patch table in machine memory (names cut to 20 characters) that the player reads. The map in
  // use stays until the next select; a voice keeps its instrument until its next program change.
  // Failure (and the bank before stays) when DOS has no room for the table.
  int16_t installBank(std::unique_ptr<const banks::LoadedBank> bank, std::string_view tableName);
  // A sequencer-specific event for the AdLib card; `data` starts after the 00h 00h 3Fh identifier
  // and runs to the end of the event.
  void AdlibSequencerEvent(std::span<const uint8_t> data);

  // Percussion mode: nonzero selects rhythm mode.
  int16_t AdlibSetMode(uint16_t percussive);

  // The slots of devices 2 and 3 (shared_voices.cpp); Control is AdlibSelectPatchMap.
  int16_t openSharedMelodic(platform::FarPtr params);
  int16_t openSharedPercussive(platform::FarPtr params);
  int16_t sharedReset();
  int16_t sharedNoteOn(uint16_t channel, uint16_t note);
  int16_t sharedNoteOff(uint16_t channel, uint16_t note);
  int16_t sharedControlChange(uint16_t channel, uint16_t controller, uint16_t value);
  int16_t sharedProgramChange(uint16_t channel, uint16_t program);
  int16_t sharedSetLevel(uint16_t channel, uint16_t note, uint16_t level);
  int16_t sharedPitchBend(uint16_t channel, uint16_t value);
  // Notes of this song whose voice was taken while they were still heard: the key down or the
  // pedal holding them, on an envelope that holds or has not passed its attack and decay.
  uint32_t notesCutShort() const;
  // Drum notes of this song that a drum of their group ended (a hi-hat closing an open one).
  uint32_t drumsEndedByTheirGroup() const;

  // The ring of a song's end (release_time.cpp), once its notes are released: how long the
  // operators its key-ons made heard go on sounding, in milliseconds, at most `cap`. An operator
  // whose release would outlast `cap` is given the slowest rate that dies away within it, so that
  // the ring ends in silence; endRing gives each its own rate back.
  uint32_t ringOutMilliseconds(uint32_t cap);
  void endRing();

 private:
  [[nodiscard]] platform::InterruptsDisabled holdInterrupts();

  // Register access.
  void WriteRegister(uint8_t reg, uint8_t value, uint8_t field);
  int16_t WriteOperatorField(uint16_t voice, uint16_t values, uint8_t registerBase, uint8_t field);
  void passTime(int statusReads);
  // Tells the host, on its port, that `voice` (0-8) now serves MIDI channel `channel`, so that a
  // render can give each channel's voices a file of their own. It costs the machine no time.
  void tellVoiceChannel(size_t voice, uint8_t channel);
  void tellOwnVoiceChannels();
  // Notes which operators a key-on write lets be heard.
  void noteKeyedOperators(uint8_t reg, uint8_t value);
  uint8_t delaySelector() const { return registerShadow_[RegisterCount - 1]; }
  int16_t writeFields(const OperatorFieldWriter& writer, uint16_t voice, uint16_t values);
  int16_t writeSwitch(uint8_t reg, uint8_t bit, uint8_t field, uint16_t on);
  int16_t open(platform::FarPtr params);

  // Voices.
  // Writes the pitch of `sixteenths` (1/16 semitone above semitone 0, clamped to the table).
  void writeSixteenths(uint16_t voice, int sixteenths);
  int16_t SetVoicePitch(uint16_t voice, uint16_t semitone, uint16_t keyMode, uint16_t bend,
                        uint16_t range);
  int16_t WriteFNumber(uint16_t voice, uint16_t fnumber);
  int16_t WriteBlock(uint16_t voice, uint16_t block);
  int16_t SetKey(uint16_t voice, bool on);

  // Instruments.
  int16_t LoadCmfInstrument(uint16_t channel, uint16_t program);
  // Decodes the CMF file's instrument `program` into `record`; false if the file has no such one.
  bool decodeCmfProgram(uint16_t program, InstrumentRecord& record) const;
  // What a mode switch loads into the voice in the current mode.
  const InstrumentRecord& defaultInstrumentOf(uint16_t voice) const;
  void copyPatchTablesToMemory();
  // The bank that devices 2 and 3 play with the map in use.
  const InstrumentBank& sharedBank() const;

  // Percussion.
  uint16_t MapPercussionKey(uint16_t note, uint16_t channel) const;

  // Shared voices.
  struct SharedNote;
  void startSharedDevice(size_t voiceCount);
  void resetSharedState();
  bool fixedPrograms() const;
  bool cmfSong() const;
  uint8_t percussionChannel() const;
  void setChannelProgram(uint8_t channel, uint8_t program);
  // The rhythm voice that a note of the channel plays on device 3 (NoVoice: none at all), or
  // nothing if the note plays on a shared voice.
  std::optional<uint16_t> rhythmVoiceOf(uint8_t channel, uint8_t note) const;
  std::optional<SharedNote> sharedNoteOf(uint8_t channel, uint8_t note) const;
  void startSharedVoice(size_t voice, uint8_t channel, uint8_t key, const SharedNote& sound);
  void releaseSharedVoice(size_t voice);
  void releaseChannelKeys(uint8_t channel);
  void liftPedal(uint8_t channel);
  void silenceChannel(uint8_t channel);
  void reloadChannelVoices(uint8_t channel);
  void repitchChannel(uint8_t channel);
  void relevelChannel(uint8_t channel);
  void pitchSharedVoice(size_t voice, bool keyOn);
  uint8_t controllerAttenuation(uint8_t channel) const;
  // Writes `value` to a register unless the shadow holds it already.
  void writeChanged(uint8_t reg, uint8_t value);
  // Loads a record into a shared voice, writing only the registers it changes; the levels are the
  // note's (applySharedLevel).
  void loadSharedInstrument(uint16_t voice, const InstrumentRecord& record);
  void writeRhythmLevels(uint16_t voice, uint8_t level, uint8_t attenuation);
  void applySharedLevel(size_t voice);
  void applyRhythmLevel(uint16_t voice);
  bool rhythmKeyed(uint16_t voice) const;
  void keyRhythm(uint16_t voice, uint8_t channel, uint8_t note);
  // On the shared devices only the bend range command acts, on every channel: switching the mode
  // or loading a voice would take the voices from under the allocation.
  void sharedSequencerEvent(std::span<const uint8_t> data);

  const midi::MidiInfo* info() const { return song_ ? song_->info : nullptr; }

  platform::Machine& machine_;
  const midi::SongContext* song_ = nullptr;

  // Register access.
  uint16_t ioPort_ = DefaultPort;
  std::array<uint8_t, RegisterCount> registerShadow_{};  // byte 255: the delay selector
  std::array<uint8_t, RegisterCount> openedImage_{};     // the shadow when the last Open ended
  std::span<const OperatorPair> operatorTable_;
  uint8_t maxVoice_ = 8;
  bool skipOperator1_ = false;
  bool skipOperator2_ = false;
  // One bit per operator (0..17) that a key-on of this song made heard; cleared by the Reset slot.
  uint32_t keyedOperators_ = 0;
  // The release rates ringOutMilliseconds raised, to be given back: bit n for operator n.
  uint32_t hastenedOperators_ = 0;
  std::array<uint8_t, 18> ownRelease_{};

  // Voices.
  std::array<uint16_t, VoiceCount> voiceNote_{};
  // The MIDI note that the voice's last note-on gave, as given: its note-off is the one that
  // releases a melodic voice. Not reset by a mode switch, so a note sounding across one still ends.
  std::array<uint16_t, VoiceCount> voiceKey_ = [] {
    std::array<uint16_t, VoiceCount> keys{};
    keys.fill(NoKey);
    return keys;
  }();
  std::array<uint16_t, VoiceCount> voiceBend_{};
  std::array<uint16_t, VoiceCount> voiceLevels_{};
  std::array<uint8_t, VoiceCount> voiceConnection_{};
  // The voice holds an instrument other than the one a mode switch loads into it.
  std::array<bool, VoiceCount> voiceOwnInstrument_{};
  uint16_t bendRange_ = 1;

  // Instruments.
  const PatchBank* currentPatchTable_;
  const KeyMap* currentKeyMap_;
  InstrumentRecord cmfInstrumentBuffer_{};
  // Both tables in machine memory, General MIDI first; null if DOS had no room.
  platform::FarPtr patchTables_{};
  // The bank that map 2 selects, its patch table and where that lies in machine memory (null
  // until the first bank).
  std::unique_ptr<const banks::LoadedBank> installedBank_;
  std::unique_ptr<PatchBank> bankTable_;
  platform::FarPtr bankTableInMemory_{};

  // Percussion.
  bool percussiveMode_ = false;
  bool openedPercussive_ = false;  // the mode that the last Open chose

  // Devices 2 and 3.
  std::unique_ptr<SharedVoices> shared_;
};

}  // namespace adlib
