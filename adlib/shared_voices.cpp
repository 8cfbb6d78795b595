/*
 * Plays MIDI channels on a pool of chip voices that the channels share. A note-on resolves either
 * to a rhythm voice, keyed by keyRhythm, or to an instrument and pitch, for which a voice is
 * picked and started by startSharedVoice. The state behind this, in shared_, is kept per channel,
 * per voice and per rhythm voice; programs, bends and controllers change the channel's part first
 * and then bring its voices into line. A note's level has to arrive through sharedSetLevel before
 * its note-on. The note, bend, level, program and controller entries hold interrupts off
 * throughout; their helpers do not.
 */
#include "adlib/shared_voices.h"

#include <algorithm>

#include "adlib/field_writers.h"
#include "adlib/genmidi_bank.h"
#include "adlib/instruments.h"
#include "adlib/patch_tables.h"
#include "adlib/percussion.h"
#include "adlib/register_access.h"
#include "platform/machine.h"

namespace adlib {

namespace {

constexpr uint8_t MidiNoteMaximum = 127;

uint64_t releaseClocksOf(const InstrumentRecord& record) {
  // The carrier is heard; an additive voice is heard until its slower operator has gone.
  const uint8_t carrier = record.op2(Parameter::Release) & 0x0F;
  // Connection in a record is the reverse of the chip's bit: 1 means that the modulator only
  // shapes the carrier, 0 that both are heard. loadSharedInstrument flips it when it writes the
  // register.
  if (record.op1(Parameter::Connection) == 1) return ReleaseClocksOfRate[carrier];
  const uint8_t modulator = record.op1(Parameter::Release) & 0x0F;
  return std::max(ReleaseClocksOfRate[carrier], ReleaseClocksOfRate[modulator]);
}

// With the key down, an envelope that holds never falls; one that does not hold rises at its attack
// rate, decays to its sustain level and from there falls at its release rate until it is silent.
struct KeyDownEnvelope {
  uint64_t strikeClocks;  // attack and decay
  uint64_t fadeClocks;    // attack, decay and the fall to silence
};

// Works out both times for each operator and combines them. An operator that holds, or that has a
// rate which never finishes, gives ReleasesForever, and the maximum then carries that to the whole
// voice if the operator is heard.
KeyDownEnvelope keyDownEnvelopeOf(const InstrumentRecord& record) {
  constexpr KeyDownEnvelope holds{ReleasesForever, ReleasesForever};
  const auto envelopeOf = [&](const InstrumentRecord::Operator& op) {
    const auto at = [&op](Parameter parameter) { return op[InstrumentRecord::index(parameter)]; };
    if (at(Parameter::Sustaining) != 0) return holds;
    const uint64_t attack = AttackClocksOfRate[at(Parameter::Attack) & 0x0F];
    const uint64_t decay = ReleaseClocksOfRate[at(Parameter::Decay) & 0x0F];
    const uint64_t release = ReleaseClocksOfRate[at(Parameter::Release) & 0x0F];
    // Tested before the sums, so that the marker for "never" does not enter the arithmetic as if
    // it were a time.
    if (attack == ReleasesForever || decay == ReleasesForever || release == ReleasesForever) {
      return holds;
    }
    // The sustain level counts in 3 dB steps of the 96 dB the rates' times are given for.
    const uint64_t level = at(Parameter::SustainLevel) & 0x0F;
    // The 96 dB are 32 steps of 3 dB. Sustain level 4 is 12 dB down, so the decay takes 4/32 of
    // its full time and the release the other 28/32.
    const uint64_t strike = attack + decay / 32 * level;
    return KeyDownEnvelope{strike, strike + release / 32 * (32 - level)};
  };
  // The carrier is heard; an additive voice is heard until its slower operator has gone.
  const KeyDownEnvelope carrier = envelopeOf(record.operator2);
  if (record.op1(Parameter::Connection) == 1) return carrier;
  const KeyDownEnvelope modulator = envelopeOf(record.operator1);
  // The two maxima are taken apart: the longer strike may come from one operator and the longer
  // fade from the other.
  return {std::max(carrier.strikeClocks, modulator.strikeClocks),
          std::max(carrier.fadeClocks, modulator.fadeClocks)};
}

// These times describe the instrument in the voice, so they are set anew whenever a note starts or
// a sounding voice gets another instrument.
void setEnvelopeClocks(VoiceUse& use, const InstrumentRecord& record) {
  use.releaseClocks = releaseClocksOf(record);
  const KeyDownEnvelope envelope = keyDownEnvelopeOf(record);
  use.strikeClocks = envelope.strikeClocks;
  use.fadeClocks = envelope.fadeClocks;
}

std::optional<uint8_t> drumGroupOf(uint8_t key) {
  for (const DrumGroup& drum : DrumGroups) {
    if (drum.key == key) return drum.group;
  }
  // A key that is not listed belongs to no group, so its drum ends no other.
  return std::nullopt;
}

// The voice of a drum of the channel that the group of the drum of `drumKey` ends, if one sounds.
std::optional<size_t> groupDrumVoice(std::span<const VoiceUse> voices,
                                     std::span<const SharedSound> sounds, uint8_t channel,
                                     uint8_t drumKey) {
  const auto group = drumGroupOf(drumKey);
  if (!group) return std::nullopt;
  for (size_t voice = 0; voice < voices.size(); ++voice) {
    const VoiceUse& use = voices[voice];
    // The drum's key is compared through its group, so a different drum of the same group matches
    // too. The group sought is known to exist here, so drums without one cannot match.
    if (use.sounding() && use.channel == channel && sounds[voice].fromDrum &&
        drumGroupOf(sounds[voice].drumKey) == group) {
      return voice;
    }
  }
  return std::nullopt;
}

uint8_t clampedNote(int note) {
  return static_cast<uint8_t>(std::clamp(note, 0, static_cast<int>(MidiNoteMaximum)));
}

}  // namespace

// What one note of a channel plays on a shared voice.
struct Driver::SharedNote {
  // Not a copy: it points into the drum bank or into the channel's own state, so it must be used
  // before the channel changes program.
  const InstrumentRecord* instrument;
  uint8_t pitchNote;
  bool fromDrum;
  uint8_t drumKey;  // the key of the bank's drum, for a drum
};

int16_t Driver::openSharedMelodic(platform::FarPtr params) {
  const auto interruptsOff = holdInterrupts();
  // The device opens first. If that fails, the shared state is left as it was and shared playing
  // is not switched on.
  if (AdlibOpenMelodic(params) != Success) return Failure;
  startSharedDevice(SharedMelodicVoices);
  return Success;
}

int16_t Driver::openSharedPercussive(platform::FarPtr params) {
  const auto interruptsOff = holdInterrupts();
  if (AdlibOpenPercussive(params) != Success) return Failure;
  startSharedDevice(SharedPercussiveVoices);
  return Success;
}

void Driver::startSharedDevice(size_t voiceCount) {
  shared_->active = true;
  // This count bounds the voice loops below and the span from which a note's voice is picked.
  shared_->voiceCount = voiceCount;
  resetSharedState();
}

// Changes the bookkeeping alone and writes no register, so the chip must already be in the state
// recorded here: keys up and the default instrument loaded.
void Driver::resetSharedState() {
  SharedVoices& shared = *shared_;
  shared.channels.fill(SharedChannel{});
  for (uint8_t channel = 0; channel < ChannelCount; ++channel) {
    setChannelProgram(channel, 0);
  }
  // What the mode switch or the reset left in the voices: the default piano.
  shared.uses.fill(VoiceUse{});
  for (VoiceUse& use : shared.uses) use.instrument = DefaultInstrument;
  shared.sounds.fill(SharedSound{});
  // An empty instrument in a RhythmUse stands for the built-in one of that voice, which the switch
  // to rhythm mode loaded; keyRhythm reads it that way.
  shared.rhythm.fill(RhythmUse{});
  shared.cmfRhythm = false;
  shared.noteOns = 0;
  shared.releases = 0;
  shared.notesCutShort = 0;
  shared.drumsEndedByTheirGroup = 0;
}

int16_t Driver::sharedReset() {
  const auto interruptsOff = holdInterrupts();
  // The keys go up while the voice table and the rhythm bits still tell which of them are down;
  // resetSharedState forgets that.
  for (size_t voice = 0; voice < shared_->voiceCount; ++voice) {
    if (shared_->uses[voice].sounding()) SetKey(static_cast<uint16_t>(voice), false);
  }
  for (uint16_t voice = FirstRhythmVoice; percussiveMode_ && voice <= LastRhythmVoice; ++voice) {
    if (rhythmKeyed(voice)) SetKey(voice, false);
  }
  const int16_t status = AdlibReset();
  resetSharedState();
  return status;
}

bool Driver::fixedPrograms() const {
  const midi::MidiInfo* song = info();
  return song != nullptr && (song->openFlags & midi::open_flags::FixedPrograms) != 0;
}

bool Driver::cmfSong() const {
  const midi::MidiInfo* song = info();
  return song != nullptr && (song->fileFlags & midi::file_flags::Cmf) != 0;
}

void Driver::setChannelProgram(uint8_t channel, uint8_t program) {
  SharedChannel& state = shared_->channels[channel];
  // With fixed programs the channel gets the default instrument and plays its notes at their
  // written pitch, whatever program was asked for.
  if (fixedPrograms()) {
    state.instrument = DefaultInstrument;
    state.noteOffset = 0;
    state.fixedPitch = false;
    return;
  }
  // The patch table is recognised by its address, not by its contents. The bank is in General MIDI
  // order, so a program number meant for the MT-32 is first turned into its nearest General MIDI
  // one.
  const bool mt32 = currentPatchTable_ == &BuiltInPatchTables.mt32;
  const BankInstrument& bank =
      sharedBank().melodic[mt32 ? generalMidiProgramOfMt32(program) : program];
  state.instrument = bank.first.record;
  state.noteOffset = bank.first.noteOffset;
  state.fixedPitch = bank.fixedPitch;
  state.fixedNote = bank.fixedNote;
}

uint8_t Driver::percussionChannel() const {
  const midi::MidiInfo* song = info();
  // 0 stands for "no percussion channel", which is why the callers test for 0 before they compare.
  return song != nullptr ? static_cast<uint8_t>(song->percussionChannel) : 0;
}

// Has three kinds of result. Empty means that the note is no rhythm note and goes to a shared
// voice; NoVoice means that it is on the percussion channel but outside the key map and plays
// nothing; any other value is the rhythm voice to key.
std::optional<uint16_t> Driver::rhythmVoiceOf(uint8_t channel, uint8_t note) const {
  if (!percussiveMode_) return std::nullopt;
  if (shared_->cmfRhythm && channel >= FirstCmfRhythmChannel) {
    // The first CMF rhythm channel plays voice 6, the bass drum, and each channel after it the
    // next voice. The note does not matter for this choice.
    return static_cast<uint16_t>(FirstRhythmVoice + channel - FirstCmfRhythmChannel);
  }
  if (channel == 0 || channel != percussionChannel()) return std::nullopt;
  if (note < FirstMappedKey || note > LastMappedKey) return NoVoice;
  return (*currentKeyMap_)[note - FirstMappedKey];
}

// Finds the instrument and pitch of a note for a shared voice. Drums come from the bank by key,
// other notes from the channel's program. Empty means a drum key that the bank does not cover.
std::optional<Driver::SharedNote> Driver::sharedNoteOf(uint8_t channel, uint8_t note) const {
  const bool cmfDrum = shared_->cmfRhythm && channel >= FirstCmfRhythmChannel;
  const bool drum = cmfDrum || (channel != 0 && channel == percussionChannel());
  if (drum) {
    const uint8_t key = cmfDrum ? CmfRhythmDrumKeys[channel - FirstCmfRhythmChannel] : note;
    if (key < FirstDrumKey || key > LastDrumKey) return std::nullopt;
    const BankInstrument& bank = sharedBank().drums[key - FirstDrumKey];
    const int pitched = bank.fixedPitch ? bank.fixedNote : key + bank.first.noteOffset;
    return SharedNote{&bank.first.record, clampedNote(pitched), true, key};
  }
  const SharedChannel& state = shared_->channels[channel];
  // The offset can carry a note out of the MIDI range: note 120 with an offset of 12 gives 132,
  // which clampedNote brings back to 127.
  const int pitched = state.fixedPitch ? state.fixedNote : note + state.noteOffset;
  return SharedNote{&state.instrument, clampedNote(pitched), false, 0};
}

int16_t Driver::sharedNoteOn(uint16_t channel, uint16_t note) {
  const auto interruptsOff = holdInterrupts();
  if (channel >= ChannelCount || note > MidiNoteMaximum) return Failure;
  const auto midiChannel = static_cast<uint8_t>(channel);
  const auto key = static_cast<uint8_t>(note);
  SharedVoices& shared = *shared_;
  if (const auto rhythmVoice = rhythmVoiceOf(midiChannel, key)) {
    // A key without a drum is no error: the note is accepted and stays silent.
    if (*rhythmVoice == NoVoice) return Success;
    keyRhythm(*rhythmVoice, midiChannel, key);
    return Success;
  }
  const auto sound = sharedNoteOf(midiChannel, key);
  if (!sound) return Success;
  const std::span<const VoiceUse> uses(shared.uses.data(), shared.voiceCount);
  const uint64_t now = machine_.clock().now();
  size_t voice = 0;
  // A note already sounding on the channel starts again on its own voice.
  if (const auto same = soundingVoice(uses, midiChannel, key)) {
    voice = *same;
  } else if (const auto grouped =
                 sound->fromDrum ? groupDrumVoice(uses, shared.sounds, midiChannel, sound->drumKey)
                                 : std::nullopt) {
    // The new drum takes over the voice of the one it ends, so a group has no need of a second
    // voice and the old sound stops at once.
    voice = *grouped;
    ++shared.drumsEndedByTheirGroup;
  } else {
    // Reached only when the note neither repeats a sounding one nor ends a drum of its group. A
    // choice marked as stolen is counted as a note cut short.
    const VoiceChoice choice = chooseVoice(uses, *sound->instrument, now);
    voice = choice.voice;
    if (choice.stolen) ++shared.notesCutShort;
  }
  startSharedVoice(voice, midiChannel, key, *sound);
  return Success;
}

// Moves a voice to a new note in a fixed order: the host is told, the old key goes up, then
// instrument, level and pitch are set, and the key goes down with the last write.
void Driver::startSharedVoice(size_t voice, uint8_t channel, uint8_t key, const SharedNote& sound) {
  SharedVoices& shared = *shared_;
  const auto oplVoice = static_cast<uint16_t>(voice);
  VoiceUse& use = shared.uses[voice];
  // The host hears of a voice that changes hands before any write of the new note's, the key's
  // going up included: from then on what the voice sounds is the new channel's.
  if (use.channel != channel) tellVoiceChannel(voice, channel);
  // The key goes up first, so that the note has an attack of its own.
  if (registerShadow_[opl_register::KeyBlockFNumberHigh + voice] & KeyOnBit) {
    // The chip's key bit decides here, not keyDown: a note held by the pedal has keyDown false
    // while its key is still down on the chip.
    SetKey(oplVoice, false);
  }
  // The voice remembers its instrument beyond the end of a note, so a repeat of the same sound
  // costs no operator writes.
  if (use.instrument != *sound.instrument) {
    loadSharedInstrument(oplVoice, *sound.instrument);
    use.instrument = *sound.instrument;
  }
  const SharedChannel& state = shared.channels[channel];
  use.channel = channel;
  use.note = key;
  use.keyDown = true;
  use.sustained = false;
  use.startOrder = ++shared.noteOns;
  use.startedAt = machine_.clock().now();
  setEnvelopeClocks(use, *sound.instrument);
  // Takes the level and key that the last sharedSetLevel left on the channel. The level key is
  // kept so that a later level for that key finds this voice.
  shared.sounds[voice] = {state.nextLevel, state.nextKey, sound.pitchNote, sound.fromDrum,
                          sound.drumKey};
  // The level goes in before the key goes down, or the attack would begin at the level of the
  // voice's previous note.
  applySharedLevel(voice);
  pitchSharedVoice(voice, true);
}

// Records the time and order of the release and then raises the chip's key. The channel, note and
// instrument stay, because the release is still heard and still follows the channel's bend.
void Driver::releaseSharedVoice(size_t voice) {
  VoiceUse& use = shared_->uses[voice];
  use.keyDown = false;
  use.sustained = false;
  use.releasedAt = machine_.clock().now();
  use.releaseOrder = ++shared_->releases;
  SetKey(static_cast<uint16_t>(voice), false);
}

int16_t Driver::sharedNoteOff(uint16_t channel, uint16_t note) {
  const auto interruptsOff = holdInterrupts();
  if (channel >= ChannelCount || note > MidiNoteMaximum) return Failure;
  const auto midiChannel = static_cast<uint8_t>(channel);
  const auto key = static_cast<uint8_t>(note);
  if (const auto rhythmVoice = rhythmVoiceOf(midiChannel, key)) {
    // Rhythm notes end at once; the sustain pedal does not hold them.
    if (*rhythmVoice != NoVoice) SetKey(*rhythmVoice, false);
    return Success;
  }
  SharedVoices& shared = *shared_;
  const std::span<const VoiceUse> uses(shared.uses.data(), shared.voiceCount);
  const auto voice = soundingVoice(uses, midiChannel, key);
  // A second note-off for a note whose key is already up changes nothing, so it cannot end a note
  // that the pedal holds.
  if (!voice || !shared.uses[*voice].keyDown) return Success;
  if (shared.channels[midiChannel].pedal) {
    // Only the bookkeeping changes: the chip's key stays down until liftPedal finds the voice
    // marked as sustained.
    shared.uses[*voice].keyDown = false;
    shared.uses[*voice].sustained = true;
    return Success;
  }
  releaseSharedVoice(*voice);
  return Success;
}

int16_t Driver::sharedPitchBend(uint16_t channel, uint16_t value) {
  const auto interruptsOff = holdInterrupts();
  if (channel >= ChannelCount || value > BendMaximum) return Failure;
  shared_->channels[channel].bend = value;
  repitchChannel(static_cast<uint8_t>(channel));
  return Success;
}

void Driver::repitchChannel(uint8_t channel) {
  // A released voice's tail follows the bend, as on the channel-per-voice devices.
  for (size_t voice = 0; voice < shared_->voiceCount; ++voice) {
    if (shared_->uses[voice].channel == channel) pitchSharedVoice(voice, false);
  }
}

void Driver::pitchSharedVoice(size_t voice, bool keyOn) {
  const SharedSound& sound = shared_->sounds[voice];
  const SharedChannel& state = shared_->channels[shared_->uses[voice].channel];
  // Pitch is counted in sixteenths of a semitone from here on. Drums skip the bend, so the
  // channel's wheel does not detune them.
  int sixteenths = (static_cast<int>(sound.pitchNote) - NoteOffset) * 16;
  if (!sound.fromDrum) {
    // Bend 0 lowers by the whole range, 3FFFh raises by 8191/8192 of it: to the nearest sixteenth.
    const int rangeCents = state.bendSemitones * 100 + state.bendCents;
    const int64_t bend = static_cast<int64_t>(state.bend) - BendCentre;
    const int64_t scaled = bend * rangeCents * 16;
    constexpr int64_t perSixteenth = int64_t{BendCentre} * 100;
    // Division drops the fraction, so half a unit is added with the sign of the bend to round
    // evenly both ways. With a range of 2 semitones, bend 3FFFh gives 8191 * 200 * 16 / 819200 =
    // 31.996, which becomes 32 sixteenths, two full semitones.
    sixteenths += static_cast<int>((scaled + (scaled >= 0 ? perSixteenth / 2 : -perSixteenth / 2)) /
                                   perSixteenth);
  }
  // One write of the key, block and high F-number bits: the key goes down with the pitch set.
  const ChipPitch pitch = chipPitchOf(sixteenths);
  const auto keyRegister = static_cast<uint8_t>(opl_register::KeyBlockFNumberHigh + voice);
  // Without keyOn the present key bit is repeated, so a bend neither restarts a held note nor
  // brings back a released one.
  const uint8_t keyBit = keyOn ? KeyOnBit : registerShadow_[keyRegister] & KeyOnBit;
  writeChanged(static_cast<uint8_t>(opl_register::FNumberLow + voice),
               static_cast<uint8_t>(pitch.fnumber));
  // Block 4 with F-number 244h puts 44h in the low register and 10h | 02h here, 32h with the key
  // bit. For a note-on the key bit must be clear in the shadow beforehand; otherwise an unchanged
  // value would be skipped and no attack would begin.
  writeChanged(keyRegister, static_cast<uint8_t>((registerShadow_[keyRegister] & 0xC0) | keyBit |
                                                 pitch.block << 2 | pitch.fnumber >> 8));
}

void Driver::writeChanged(uint8_t reg, uint8_t value) {
  // Each write costs the chip's waits, so equal values are left out. The Plain field replaces the
  // whole register, so callers merge in the bits they want to keep.
  if (registerShadow_[reg] != value) WriteRegister(reg, value, field::Plain);
}

// Leaves out the registers with key scaling and total level. A caller must follow it with
// applySharedLevel, or the voice keeps those of its former instrument.
void Driver::loadSharedInstrument(uint16_t voice, const InstrumentRecord& record) {
  // Operator 1 is in the low byte and operator 2 in the high one, the same packing that
  // writeRhythmLevels takes apart.
  voiceLevels_[voice] = static_cast<uint16_t>(record.op2(Parameter::TotalLevel) << 8 |
                                              record.op1(Parameter::TotalLevel));
  voiceConnection_[voice] = record.op1(Parameter::Connection);
  voiceOwnInstrument_[voice] = record != defaultInstrumentOf(voice);
  // Whole registers, and only those that change: the levels follow with the note's level.
  const auto load = [this](uint8_t op, const InstrumentRecord::Operator& p, uint8_t waveform) {
    const auto at = [&p](Parameter parameter) { return p[InstrumentRecord::index(parameter)]; };
    const uint8_t offset = OperatorOffset[op];
    writeChanged(
        static_cast<uint8_t>(opl_register::Characteristic + offset),
        static_cast<uint8_t>((at(Parameter::Am) & 1) << 7 | (at(Parameter::Vibrato) & 1) << 6 |
                             (at(Parameter::Sustaining) & 1) << 5 | (at(Parameter::Ksr) & 1) << 4 |
                             (at(Parameter::Multiple) & 0x0F)));
    writeChanged(static_cast<uint8_t>(opl_register::AttackDecay + offset),
                 static_cast<uint8_t>(at(Parameter::Attack) << 4 | (at(Parameter::Decay) & 0x0F)));
    writeChanged(
        static_cast<uint8_t>(opl_register::SustainRelease + offset),
        static_cast<uint8_t>(at(Parameter::SustainLevel) << 4 | (at(Parameter::Release) & 0x0F)));
    writeChanged(static_cast<uint8_t>(opl_register::Waveform + offset), waveform & 0x03);
  };
  // The voice must have two operators: load does not test for NoOperator, which lies outside
  // OperatorOffset.
  const OperatorPair pair = operatorTable_[voice];
  load(pair.operator1, record.operator1, record.waveform1);
  load(pair.operator2, record.operator2, record.waveform2);
  const auto channelRegister = static_cast<uint8_t>(opl_register::FeedbackConnection + voice);
  // Feedback fills bits 1 to 3 and the reversed connection bit 0: feedback 5 with connection 1
  // gives 0Ah. The upper four bits stay as they are.
  writeChanged(channelRegister,
               static_cast<uint8_t>((registerShadow_[channelRegister] & 0xF0) |
                                    (record.op1(Parameter::Feedback) & 0x07) << 1 |
                                    ((record.op1(Parameter::Connection) & 1) ^ 1)));
}

// Sets the level of sounding notes and also prepares that of the next one. Note 0 addresses the
// whole channel.
int16_t Driver::sharedSetLevel(uint16_t channel, uint16_t note, uint16_t level) {
  const auto interruptsOff = holdInterrupts();
  if (channel >= ChannelCount) return Failure;
  const auto midiChannel = static_cast<uint8_t>(channel);
  const auto scale = static_cast<uint8_t>(std::min(level, LevelMaximum));
  SharedVoices& shared = *shared_;
  if (const auto rhythmVoice = rhythmVoiceOf(midiChannel, static_cast<uint8_t>(note))) {
    if (note == 0) {
      // The whole channel (the volume slider, pause, the fade): every rhythm instrument it plays.
      for (uint16_t voice = FirstRhythmVoice; voice <= LastRhythmVoice; ++voice) {
        RhythmUse& rhythm = shared.rhythm[voice - FirstRhythmVoice];
        if (rhythm.channel != midiChannel) continue;
        rhythm.level = scale;
        applyRhythmLevel(voice);
      }
      // Note 0 lies outside the key map, so on the percussion channel the work ends here. A CMF
      // rhythm channel has its voice whatever the note, and goes on to set the level even if that
      // voice has not played for it yet.
      if (*rhythmVoice == NoVoice) return Success;
    }
    // A key that plays nothing is refused, so no note-on follows.
    if (*rhythmVoice == NoVoice) return Failure;
    RhythmUse& rhythm = shared.rhythm[*rhythmVoice - FirstRhythmVoice];
    // The voice is claimed for the channel before the note-on, because applyRhythmLevel passes
    // over a voice without one.
    rhythm.channel = midiChannel;
    rhythm.level = scale;
    applyRhythmLevel(*rhythmVoice);
    return Success;
  }
  SharedChannel& state = shared.channels[midiChannel];
  // Kept even when no voice matches below: the note-on that follows takes its level from here.
  state.nextLevel = scale;
  state.nextKey = static_cast<uint8_t>(note);
  // Note 0 is the whole channel (channel pressure, the volume slider); another note is that key.
  for (size_t voice = 0; voice < shared.voiceCount; ++voice) {
    const VoiceUse& use = shared.uses[voice];
    if (use.channel != midiChannel || !use.sounding()) continue;
    if (note != 0 && shared.sounds[voice].levelKey != note) continue;
    shared.sounds[voice].level = scale;
    applySharedLevel(voice);
  }
  return Success;
}

uint8_t Driver::controllerAttenuation(uint8_t channel) const {
  // A CMF file's levels are its velocities alone: the format gives these controllers no meaning.
  if (cmfSong()) return 0;
  const SharedChannel& state = shared_->channels[channel];
  // Total level is a logarithmic scale, so adding the two attenuations multiplies the two volumes.
  // The sum may pass the maximum; the callers limit it after adding the note's level.
  return static_cast<uint8_t>(ControllerAttenuation[state.volume & 0x7F] +
                              ControllerAttenuation[state.expression & 0x7F]);
}

void Driver::writeRhythmLevels(uint16_t voice, uint8_t level, uint8_t attenuation) {
  const bool singleOperator = voice > BassDrumVoice;
  const auto scaled = [&](uint8_t own) {
    const int headroom = AttenuationMaximum - std::min(own, AttenuationMaximum);
    // The level scales the room between the instrument's own attenuation and silence. With an own
    // value of 23 the room is 40: level 127 gives 23 again, level 64 gives 63 - 20 = 43, and level
    // 0 gives 63.
    const int fromLevel = AttenuationMaximum - (level * headroom + 64) / 128;
    return static_cast<uint8_t>(std::min<int>(AttenuationMaximum, fromLevel + attenuation));
  };
  uint8_t value1 = scaled(static_cast<uint8_t>(voiceLevels_[voice]));
  uint8_t value2 = scaled(static_cast<uint8_t>(voiceLevels_[voice] >> 8));
  // Only what is heard is scaled: the carrier of a frequency-modulation voice, both operators of
  // an additive one, the only operator of a single-operator rhythm voice.
  if (singleOperator) {
    value2 = OperatorLeftAlone;
  } else if (voiceConnection_[voice] == 1) {
    value1 = OperatorLeftAlone;
  }
  AdlibSetTotalLevel(voice, static_cast<uint16_t>(value2 << 8 | value1));
}

void Driver::applySharedLevel(size_t voice) {
  const VoiceUse& use = shared_->uses[voice];
  // A voice that no channel has used yet has no controllers to look up, so its registers are left
  // alone.
  if (use.channel == NoChannel || !use.instrument) return;
  const InstrumentRecord& record = *use.instrument;
  const int level = shared_->sounds[voice].level;
  const int attenuation = controllerAttenuation(use.channel);
  // Only what is heard is scaled: the carrier of a frequency-modulation voice, both operators of
  // an additive one.
  const auto levels = [&](const InstrumentRecord::Operator& p, bool heard) {
    const auto own = static_cast<uint8_t>(p[InstrumentRecord::index(Parameter::TotalLevel)] & 0x3F);
    int total = own;
    if (heard) {
      const int headroom = AttenuationMaximum - own;
      // An own value of 0 at level 100 gives 63 - 49 = 14; 8 steps of controller attenuation make
      // it 22.
      total = std::min<int>(AttenuationMaximum,
                            AttenuationMaximum - (level * headroom + 64) / 128 + attenuation);
    }
    // Key scaling shares this register with the level, so a newly loaded instrument is complete
    // only after this write.
    return static_cast<uint8_t>((p[InstrumentRecord::index(Parameter::Ksl)] & 3) << 6 | total);
  };
  const OperatorPair pair = operatorTable_[voice];
  const bool additive = record.op1(Parameter::Connection) != 1;
  writeChanged(static_cast<uint8_t>(opl_register::Levels + OperatorOffset[pair.operator1]),
               levels(record.operator1, additive));
  writeChanged(static_cast<uint8_t>(opl_register::Levels + OperatorOffset[pair.operator2]),
               levels(record.operator2, true));
}

void Driver::applyRhythmLevel(uint16_t voice) {
  const RhythmUse& rhythm = shared_->rhythm[voice - FirstRhythmVoice];
  if (rhythm.channel == NoChannel) return;
  writeRhythmLevels(voice, rhythm.level, controllerAttenuation(rhythm.channel));
}

bool Driver::rhythmKeyed(uint16_t voice) const {
  // The key bits run downwards from the bass drum: voice 6 is 10h and voice 10 is 01h.
  const auto bit = static_cast<uint8_t>(BassDrumKeyBit >> (voice - FirstRhythmVoice));
  return (registerShadow_[opl_register::RhythmAndDepth] & bit) != 0;
}

void Driver::keyRhythm(uint16_t voice, uint8_t channel, uint8_t note) {
  RhythmUse& rhythm = shared_->rhythm[voice - FirstRhythmVoice];
  rhythm.channel = channel;
  // A CMF file's rhythm channels play the file's instruments for them.
  const SharedChannel& state = shared_->channels[channel];
  const bool cmfChannel = shared_->cmfRhythm && channel >= FirstCmfRhythmChannel;
  // Until a program change gives the CMF channel an instrument from the file, it plays the
  // built-in one of its rhythm voice.
  const InstrumentRecord& wanted = cmfChannel && state.cmfInstrument
                                       ? state.instrument
                                       : RhythmInstruments[voice - FirstRhythmVoice];
  if (rhythm.instrument.value_or(RhythmInstruments[voice - FirstRhythmVoice]) != wanted) {
    AdlibSetInstrument(voice, wanted);
    rhythm.instrument = wanted;
    // The new instrument brings levels of its own, so the channel's level has to be applied to
    // them again.
    applyRhythmLevel(voice);
  }
  // A drum hit again while it sounds starts again.
  if (rhythmKeyed(voice)) SetKey(voice, false);
  // Keys below the chip's lowest note or above its highest are held at that end instead of running
  // out of the range.
  const auto semitone =
      static_cast<uint16_t>(std::clamp(static_cast<int>(note) - NoteOffset, 0, SemitoneCount - 1));
  if (voice > LastChannelVoice) {
    SetKey(voice, true);  // the top cymbal and hi-hat take their pitch from channels 8 and 7
  } else {
    SetVoicePitch(voice, semitone, KeyOnAfter, BendCentre, 0);
  }
}

// Gives the channel's sounding notes its new instrument without restarting them. Drums are passed
// over, since their sound comes from the key and not from the program. A voice that is not
// sounding keeps its old instrument until startSharedVoice sees the difference.
void Driver::reloadChannelVoices(uint8_t channel) {
  SharedVoices& shared = *shared_;
  for (size_t voice = 0; voice < shared.voiceCount; ++voice) {
    VoiceUse& use = shared.uses[voice];
    if (use.channel != channel || !use.sounding() || shared.sounds[voice].fromDrum) continue;
    const InstrumentRecord& instrument = shared.channels[channel].instrument;
    if (use.instrument == instrument) continue;
    loadSharedInstrument(static_cast<uint16_t>(voice), instrument);
    use.instrument = instrument;
    setEnvelopeClocks(use, instrument);
    applySharedLevel(voice);
  }
}

int16_t Driver::sharedProgramChange(uint16_t channel, uint16_t program) {
  const auto interruptsOff = holdInterrupts();
  if (channel >= ChannelCount) return Failure;
  const auto midiChannel = static_cast<uint8_t>(channel);
  SharedChannel& state = shared_->channels[midiChannel];
  if (cmfSong()) {
    // Decoding works on a copy, so a program that cannot be decoded leaves the channel's
    // instrument as it was.
    InstrumentRecord decoded = state.instrument;
    if (!decodeCmfProgram(program, decoded)) return Failure;
    state.instrument = decoded;
    state.cmfInstrument = true;
    state.noteOffset = 0;
    state.fixedPitch = false;
  } else if (fixedPrograms()) {
    // The change is accepted but has no effect, so the song does not see an error.
    return Success;
  } else if (program >= ProgramCount) {
    return Failure;
  } else {
    setChannelProgram(midiChannel, static_cast<uint8_t>(program));
  }
  reloadChannelVoices(midiChannel);
  return Success;
}

// Treats the channel's held keys as if each had got its note-off: with the pedal down they pass to
// the pedal, otherwise they are released.
void Driver::releaseChannelKeys(uint8_t channel) {
  SharedVoices& shared = *shared_;
  for (size_t voice = 0; voice < shared.voiceCount; ++voice) {
    VoiceUse& use = shared.uses[voice];
    if (use.channel != channel || !use.keyDown) continue;
    if (shared.channels[channel].pedal) {
      use.keyDown = false;
      use.sustained = true;
    } else {
      releaseSharedVoice(voice);
    }
  }
}

void Driver::liftPedal(uint8_t channel) {
  SharedVoices& shared = *shared_;
  shared.channels[channel].pedal = false;
  for (size_t voice = 0; voice < shared.voiceCount; ++voice) {
    // Only notes whose key has already gone up end here; a key still held keeps its note sounding
    // without the pedal.
    if (shared.uses[voice].channel == channel && shared.uses[voice].sustained) {
      releaseSharedVoice(voice);
    }
  }
}

void Driver::silenceChannel(uint8_t channel) {
  SharedVoices& shared = *shared_;
  for (size_t voice = 0; voice < shared.voiceCount; ++voice) {
    VoiceUse& use = shared.uses[voice];
    if (use.channel != channel) continue;
    if (use.sounding()) releaseSharedVoice(voice);
    // Both operators at the most attenuation; the next note's levels come from its instrument.
    AdlibSetTotalLevel(static_cast<uint16_t>(voice), 0x3F3F);
    // Replaces the time that releaseSharedVoice has just noted. The voice has been silenced, so
    // its release should count as long past and not as a tail still to be heard.
    use.releasedAt = 0;
  }
  // For the drums only the key goes up; their levels are not touched.
  for (uint16_t voice = FirstRhythmVoice; percussiveMode_ && voice <= LastRhythmVoice; ++voice) {
    if (shared.rhythm[voice - FirstRhythmVoice].channel == channel && rhythmKeyed(voice)) {
      SetKey(voice, false);
    }
  }
}

int16_t Driver::sharedControlChange(uint16_t channel, uint16_t number, uint16_t value) {
  using namespace controller;
  const auto interruptsOff = holdInterrupts();
  if (channel >= ChannelCount) return Failure;
  const auto midiChannel = static_cast<uint8_t>(channel);
  SharedVoices& shared = *shared_;
  SharedChannel& state = shared.channels[midiChannel];
  const auto data = static_cast<uint8_t>(value & 0x7F);
  switch (number) {
    case Volume:
    case Expression:
      (number == Volume ? state.volume : state.expression) = data;
      relevelChannel(midiChannel);
      return Success;
    case SustainPedal: {
      const bool down = data >= PedalDownFrom;
      // The held notes are released only when the pedal goes from down to up, so repeated values
      // on one side of the threshold do nothing.
      if (state.pedal && !down) liftPedal(midiChannel);
      state.pedal = down;
      return Success;
    }
    case Registered:
      // The parameter number comes in two halves of seven bits, and each message replaces its own
      // half: 1 here and 5 in the fine message give 85h.
      state.parameter = static_cast<uint16_t>((state.parameter & 0x7F) | data << 7);
      return Success;
    case RegisteredFine:
      state.parameter = static_cast<uint16_t>((state.parameter & 0x3F80) | data);
      return Success;
    case NonRegistered:
    case NonRegisteredFine:
      state.parameter = NoParameter;  // data entry then belongs to a parameter not kept here
      return Success;
    case DataEntry:
    case DataEntryFine:
      if (state.parameter != BendRangeParameter) return Success;
      if (number == DataEntry) {
        state.bendSemitones = std::min(data, LargestBendSemitones);
        // The coarse value clears the cents, so a fine value counts only if it comes after it.
        state.bendCents = 0;
      } else {
        state.bendCents = std::min<uint8_t>(data, 99);
      }
      // Notes already sounding take the new range at once, with the bend where it stands.
      repitchChannel(midiChannel);
      return Success;
    case CmfRhythmMode:
      // From here on the CMF rhythm channels are routed to the rhythm voices, provided the device
      // is in percussive mode; other songs cannot switch this on.
      if (cmfSong()) shared.cmfRhythm = data != 0;
      return Success;
    case AllSoundOff:
      silenceChannel(midiChannel);
      return Success;
    case ResetAllControllers:
      // Volume and the bend range stay, as General MIDI has it.
      state.expression = DefaultExpression;
      state.parameter = NoParameter;
      state.bend = BendCentre;
      // The notes held by the pedal are released here, while keys that are still down stay down.
      if (state.pedal) liftPedal(midiChannel);
      relevelChannel(midiChannel);
      repitchChannel(midiChannel);
      return Success;
    default:
      // The omni, mono and poly messages also mean "all notes off" in MIDI, so they share its
      // handling; other controllers are accepted without effect.
      if (number == AllNotesOff || (number >= OmniOff && number <= PolyOn)) {
        releaseChannelKeys(midiChannel);
      }
      return Success;
  }
}

void Driver::sharedSequencerEvent(std::span<const uint8_t> data) {
  using namespace sequencer_command;
  // The length is tested first, because the two bytes after it are read only when they are there.
  // The range then applies to all channels, but sounding notes are not repitched: they take it at
  // their next bend or start.
  if (data.size() < WithOneByte || data[1] != SetBendRange || data[2] > LargestBendRange) return;
  for (SharedChannel& state : shared_->channels) {
    state.bendSemitones = data[2];
    state.bendCents = 0;
  }
}

void Driver::relevelChannel(uint8_t channel) {
  SharedVoices& shared = *shared_;
  for (size_t voice = 0; voice < shared.voiceCount; ++voice) {
    // Released voices keep the level they had, so a volume change does not alter a tail that is
    // dying away.
    if (shared.uses[voice].channel == channel && shared.uses[voice].sounding()) {
      applySharedLevel(voice);
    }
  }
  for (uint16_t voice = FirstRhythmVoice; percussiveMode_ && voice <= LastRhythmVoice; ++voice) {
    if (shared.rhythm[voice - FirstRhythmVoice].channel == channel) applyRhythmLevel(voice);
  }
}

}  // namespace adlib
