/*
 * Loads instruments into voices from the patch tables, from a CMF song or from a sequencer event.
 * These paths all end in AdlibSetInstrument, which records the voice's levels and connection and
 * then sends the record through one setter per parameter. AdlibProgramChange picks the source;
 * outside CMF songs it is currentPatchTable_, which AdlibSelectPatchMap sets together with the key
 * map. The tables exist twice: the driver plays from its own, while callers get a pointer to the
 * copy in machine memory.
 */
#include "adlib/instruments.h"

#include <algorithm>
#include <bit>

#include "adlib/patch_tables.h"
#include "adlib/percussion.h"
#include "adlib/shared_voices.h"
#include "platform/far_pointer.h"
#include "platform/firmware/dos.h"
#include "platform/machine.h"

namespace adlib {

namespace {

using ParameterWriter = int16_t (Driver::*)(uint16_t voice, uint16_t values);

// The writer of each record parameter, in the record's order; the waveform writer comes last.
constexpr std::array<ParameterWriter, ParameterCount> ParameterWriters = {
    &Driver::AdlibSetKsl,       &Driver::AdlibSetMultiple,     &Driver::AdlibSetFeedback,
    &Driver::AdlibSetAttack,    &Driver::AdlibSetSustainLevel, &Driver::AdlibSetSustaining,
    &Driver::AdlibSetDecay,     &Driver::AdlibSetRelease,      &Driver::AdlibSetTotalLevel,
    &Driver::AdlibSetAm,        &Driver::AdlibSetVibrato,      &Driver::AdlibSetKsr,
    &Driver::AdlibSetConnection};

// On a big-endian host the two-byte recordSize would reach machine memory with its bytes swapped.
static_assert(std::endian::native == std::endian::little,
              "the patch tables are copied to machine memory byte for byte");

}  // namespace

int16_t Driver::AdlibSetInstrument(uint16_t voice, const InstrumentRecord& record) {
  const auto interruptsOff = holdInterrupts();
  if (voice > maxVoice_) return Failure;
  // Operator 2 goes in the high byte: the default piano, with levels 15 and 0, is stored as
  // 0x000F.
  voiceLevels_[voice] = static_cast<uint16_t>(record.op2(Parameter::TotalLevel) << 8 |
                                              record.op1(Parameter::TotalLevel));
  voiceConnection_[voice] = record.op1(Parameter::Connection);
  // Marks the voices that AdlibReset must reload. The default depends on the mode, so one record
  // can be a voice's own in one mode and its default in the other.
  voiceOwnInstrument_[voice] = record != defaultInstrumentOf(voice);
  // The operators keep sounding while their registers change; the voice is not keyed off.
  if (percussiveMode_ && voice > BassDrumVoice) {
    // The single-operator rhythm voices: operator 2's half of the record has nowhere to go.
    for (size_t i = 0; i < ParameterCount; ++i) {
      (this->*ParameterWriters[i])(voice, record.operator1[i]);
    }
    return AdlibSetWaveform(voice, record.waveform1);
  }
  // Two attacks of 15 go out as the word 0x0F0F. The setters' results are dropped here; the caller
  // sees the waveform setter's.
  for (size_t i = 0; i < ParameterCount; ++i) {
    (this->*ParameterWriters[i])(
        voice, static_cast<uint16_t>(record.operator2[i] << 8 | record.operator1[i]));
  }
  return AdlibSetWaveform(voice, static_cast<uint16_t>(record.waveform2 << 8 | record.waveform1));
}

// The table index has no upper check, so the voice must be within maxVoice_. AdlibSetInstrument
// tests that first, and the loop in AdlibReset stops there.
const InstrumentRecord& Driver::defaultInstrumentOf(uint16_t voice) const {
  if (percussiveMode_ && voice >= FirstRhythmVoice) {
    return RhythmInstruments[voice - FirstRhythmVoice];
  }
  return DefaultInstrument;
}

int16_t Driver::AdlibProgramChange(uint16_t channel, uint16_t program) {
  const auto interruptsOff = holdInterrupts();
  const midi::MidiInfo* song = info();
  // The order of these tests matters: a CMF program is checked against the song's own last index,
  // not against 128, and a song with fixed programs gets Success even for a program out of range.
  if (song != nullptr && (song->fileFlags & midi::file_flags::Cmf)) {
    return LoadCmfInstrument(channel, program);
  }
  if (song != nullptr && (song->openFlags & midi::open_flags::FixedPrograms)) return Success;
  if (program >= ProgramCount) return Failure;
  // The rhythm voices keep their instruments.
  if (percussiveMode_ && channel > LastVoiceBesideRhythm) return Success;
  return AdlibSetInstrument(channel, currentPatchTable_->records[program].instrument);
}

int16_t Driver::LoadCmfInstrument(uint16_t channel, uint16_t program) {
  const uint16_t last = song_->cmfLastInstrument;
  if (last == NoCmfInstruments || program > last) return Failure;
  if (percussiveMode_ && channel > LastVoiceBesideRhythm) return Success;
  // Operator 2's feedback and connection in the buffer are not decoded, but they do not reach the
  // chip: both setters drop operator 2's byte.
  if (!decodeCmfProgram(program, cmfInstrumentBuffer_)) return Failure;
  return AdlibSetInstrument(channel, cmfInstrumentBuffer_);
}

bool Driver::decodeCmfProgram(uint16_t program, InstrumentRecord& record) const {
  const uint16_t last = song_->cmfLastInstrument;
  if (last == NoCmfInstruments || program > last) return false;
  // The instrument block is trusted only as far as the image reaches.
  const size_t offset = size_t{song_->cmfInstrumentOffset} + size_t{program} * CmfInstrumentSize;
  // An instrument block at 40 puts program 2 at 72, so the window must hold at least 88 bytes.
  if (offset + CmfInstrumentSize > song_->window.size()) return false;
  decodeCmfInstrument(song_->window.subspan(offset).first<CmfInstrumentSize>(), record);
  return true;
}

std::optional<platform::FarPtr> Driver::AdlibSelectPatchMap(uint16_t map) {
  const auto interruptsOff = holdInterrupts();
  // Without the copy in machine memory there is no address to return, so every map is refused. A
  // refusal leaves the current table and key map as they were.
  if (patchTables_.isNull()) return std::nullopt;
  switch (map) {
    case patch_map::GeneralMidi:
      currentPatchTable_ = &BuiltInPatchTables.generalMidi;
      currentKeyMap_ = &KeyMapGM;
      return patchTables_ + static_cast<uint16_t>(offsetof(PatchTables, generalMidi));
    case patch_map::Mt32:
      currentPatchTable_ = &BuiltInPatchTables.mt32;
      currentKeyMap_ = &KeyMapMT32;
      return patchTables_ + static_cast<uint16_t>(offsetof(PatchTables, mt32));
    case patch_map::InstalledBank:
      // installBank sets this pointer and bankTable_ together, so the one test covers both.
      if (bankTableInMemory_.isNull()) return std::nullopt;
      // A bank file is a General MIDI bank: its drums are General MIDI's keys.
      currentPatchTable_ = bankTable_.get();
      currentKeyMap_ = &KeyMapGM;
      return bankTableInMemory_;
    default:
      return std::nullopt;
  }
}

void Driver::AdlibSequencerEvent(std::span<const uint8_t> data) {
  using namespace sequencer_command;
  const auto interruptsOff = holdInterrupts();
  midi::MidiInfo* song = song_ != nullptr ? song_->info : nullptr;
  // Set before the length checks, so an event that is too short still counts as met.
  if (song != nullptr) song->fileFlags |= midi::file_flags::AdlibEventMet;
  if (shared_->active) {
    sharedSequencerEvent(data);
    return;
  }
  // An event too short for its command changes nothing else.
  if (data.size() < CommandLength) return;
  switch (data[1]) {
    case LoadInstrument: {
      // A full event has 31 bytes: two of command, the voice and the 28-byte record. Further bytes
      // are ignored.
      if (data.size() < WithInstrument) return;
      std::array<uint8_t, sizeof(InstrumentRecord)> bytes{};
      std::copy_n(data.begin() + WithOneByte, bytes.size(), bytes.begin());
      AdlibSetInstrument(data[2], std::bit_cast<InstrumentRecord>(bytes));
      return;
    }
    case SetMode: {
      if (data.size() < WithOneByte) return;
      const uint8_t mode = data[2];
      // A mode above 1 still goes to AdlibSetMode but is not stored as the song's device.
      if (mode <= 1 && song != nullptr) song->device = mode;
      AdlibSetMode(mode);
      return;
    }
    case SetBendRange:
      if (data.size() < WithOneByte) return;
      AdlibSetBendRange(data[2]);
      return;
    default:
      return;
  }
}

void Driver::copyPatchTablesToMemory() {
  // Rounded up to whole 16-byte paragraphs; the 12352 bytes of the two tables take exactly 772.
  constexpr auto paragraphs = static_cast<uint32_t>((sizeof(PatchTables) + 15) / 16);
  const uint16_t segment = machine_.dos().allocate(paragraphs);
  // patchTables_ keeps its value; while it is null, AdlibSelectPatchMap refuses every map.
  if (segment == 0) return;
  patchTables_ = {0, segment};
  const auto bytes = std::bit_cast<std::array<uint8_t, sizeof(PatchTables)>>(BuiltInPatchTables);
  std::ranges::copy(bytes, machine_.memory().bytes(patchTables_, sizeof(PatchTables)).begin());
}

}  // namespace adlib
