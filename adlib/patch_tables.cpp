/*
 * Builds the General MIDI and MT-32 patch tables at compile time and maps MT-32 programs to
 * General MIDI ones. The General MIDI table takes the converted records, except where a hand-fixed
 * one replaces them. The MT-32 table has its own names but borrows most of its sounds from the
 * finished General MIDI table through Mt32NearestGeneralMidi. A static assertion keeps that map
 * and the MT-32 fixed records in step, and a name too long for its field stops the build.
 */
#include "adlib/patch_tables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace adlib {

namespace {

// The include must supply the records in General MIDI program order, since build takes the name
// and the record by the same index.
constexpr std::array<InstrumentRecord, ProgramCount> GenmidiInstruments = {{
#include "adlib/genmidi_instruments.inc"
}};

// clang-format off
constexpr std::array<std::string_view, ProgramCount> GeneralMidiNames = {
    "ACOUSTIC GRAND PIANO", "BRITE ACOUSTIC PIANO", "ELECTRIC GRAND PIANO", "HONKEYTONK",
    "ELECTRIC PIANO 1", "ELECTRIC PIANO 2", "HARPSICHORD", "CLAVI", "CELESTA", "GLOCKENSPIEL",
    "MUSICBOX", "VIBRAPHONE", "MARIMBA", "XYLOPHONE", "TUBULAR BELLS", "DULCIMER", "DRAWBAR ORGAN",
    "PERCUSSIVE ORGAN", "ROCK ORGAN", "CHURCH ORGAN", "REED ORGAN", "ACCORDION", "HARMONICA",
    "TANGO ACCORDIAN", "ACOUSTIC GUITAR nyln", "ACOUSTIC GUITAR stl", "ELECTRIC GUITAR jazz",
    "ELECTRIC GUITAR cln", "ELECTRIC GUITAR mute", "OVERDRIVEN GUITAR", "DISTORTION GUITAR",
    "GUITAR HARMONICS", "ACOUSTIC BASS", "ELECTRIC BASS finger", "ELECTRIC BASS pick",
    "FRETLESS BASS", "SLAP BASS 1", "SLAP BASS 2", "SYNTH BASS 1", "SYNTH BASS 2", "VIOLIN",
    "VIOLA", "CELLO", "CONTRABASS", "TREMELO STRINGS", "PIZZICATO STRINGS", "ORCHESTRAL HARP",
    "TIMPANI", "STRING ENSEMBLE 1", "STRING ENSEMBLE 2", "SYNTHSTRINGS 1", "SYNTHSTRINGS 2",
    "CHOIR AAHS", "VOICE OOHS", "SYNTH VOICE", "ORCHESTRA HIT", "TRUMPET", "TROMBONE", "TUBA",
    "MUTED TRUMPET", "FRENCH HORN", "BRASS SECTION", "SYNTHBRASS 1", "SYNTHBRASS 2", "SOPRANO SAX",
    "ALTO SAX", "TENOR SAX", "BARITONE SAX", "OBOE", "ENGLISH HORN", "BASSOON", "CLARINET",
    "PICCOLO", "FLUTE", "RECORDER", "PAN FLUTE", "BLOWN BOTTLE", "SHAKUHACHI", "WHISLTLE",
    "OCARINA", "LEAD 1 square", "LEAD 2 sawtooth", "LEAD 3 calliope", "LEAD 4 chiff",
    "LEAD 5 charang", "LEAD 6 voice", "LEAD 7 fifths", "LEAD 8 bass+lead", "PAD 1 new age",
    "PAD 2 warm", "PAD 3 polysynth", "PAD 4 choir", "PAD 5 bowed", "PAD 6 metallic", "PAD 7 halo",
    "PAD 8 sweep", "FX1 rain", "FX2 soundtrack", "FX3 crystal", "FX4 atmosphere", "FX5 brightness",
    "FX6 goblins", "FX7 echoes", "FX8 sci-fi", "SITAR", "BANJO", "SHAMISEN", "KOTO", "KALIMBA",
    "BAG PIPE", "FIDDLE", "SHANAI", "TINKLE BELL", "AGOGO", "STEEL DRUMS", "WOOD BLOCK",
    "TAIKO DRUM", "MELODIC TOM", "SYNTH DRUM", "REVERSE CYMBAL", "GUITAR FRET NOISE",
    "BREATH NOISE", "LOSTINSPACE", "BIRD TWEET", "TELEPHONE RING", "HELICOPTER", "APPLAUSE",
    "GUNSHOT"};
// clang-format on

// clang-format off
constexpr std::array<std::string_view, ProgramCount> Mt32Names = {
    "ACOUPIANO1", "ACOUPIANO2", "ACOUPIANO3", "ELECPIANO1", "ELECPIANO2", "ELECPIANO3",
    "ELECPIANO4", "HONKEYTONK", "ELECORGAN1", "ELECORGAN2", "ELECORGAN3", "ELECORGAN4",
    "PIPEORGAN1", "PIPEORGAN2", "PIPEORGAN3", "ACCORDION", "HARPSICHORD1", "HARPSICHORD2",
    "HARPSICHORD3", "CLAVINETTE1", "CLAVINETTE2", "CLAVINETTE3", "CELESTA1", "CELESTA2",
    "SYNTHBRASS1", "SYNTHBRASS2", "SYNTHBRASS3", "SYNTHBRASS4", "SYNTHBASS1", "SYNTHBASS2",
    "SYNTHBASS3", "SYNTHBASS4", "FANTASY", "HARMOPAN", "CHORALE", "GLASSES", "SOUNDTRACK",
    "ATMOSPHERE", "WARMBELL", "FUNNYVOX", "ECHOBELL", "ICERAIN", "OBOE2000", "ECHOPAN",
    "DOCTORSOLO", "SCHOOLDAZE", "BELLSINGER", "SINEWAVE", "STRINGS1", "STRINGS2", "STRINGS3",
    "PIZZICATO", "VIOLIN1", "VIOLIN2", "CELLO1", "CELLO2", "CONTRABASS", "HARP1", "HARP2",
    "GUITAR1", "GUITAR2", "ELECGUITAR1", "ELECGUITAR2", "SITAR", "ACOUBASS1", "ACOUBASS2",
    "ELECBASS1", "ELECBASS2", "SLAPBASS1", "SLAPBASS2", "FRETLESS1", "FRETLESS2", "FLUTE1",
    "FLUTE2", "PICCOLO1", "PICCOLO2", "RECORDER", "PANPIPES", "SAX1", "SAX2", "SAX3", "SAX4",
    "CLARINET1", "CLARINET2", "OBOE", "ENGLISHHORN", "BASSOON", "HARMONICA", "TRUMPET1", "TRUMPET2",
    "TROMBONE1", "TROMBONE2", "FRENCHHORN1", "FRENCHHORN2", "TUBA", "BRASS1", "BRASS2", "VIBES1",
    "VIBES2", "SYNMALLET", "WINDBELL", "GLOCK", "TUBEBELL", "XYLOPHONE", "MARIMBA", "SWEEP",
    "MARTIAN", "TWILIGHTZONE", "NOTONE", "LOSTINSPACE", "TRIANGLE", "STEELDRUM", "SIMMONSSNARE",
    "RAPSCRATCH", "BIRDTWEET", "OBERHEIM", "NOISE", "LOGDRUM", "KOTO", "JUMP", "JEWSHARP",
    "HELICOPTER", "BELL", "BASSDRUM1", "BASSDRUM2", "BANJO", "ANALOGSYNTH", "WOW"};
// clang-format on

// The records fixed by hand; they take the place of the converted ones of their programs.
struct FixedRecord {
  // Counted from 0, as the index into the name and record tables.
  uint8_t program;
  InstrumentRecord record;
};

// Each operator's values stand in the order of the ParameterWriters list, followed by the two
// waveforms: program 0 has feedback 3, attack 15 and total level 15 for operator 1. A change here
// also reaches the MT-32 programs that borrow the record; program 40, for one, also serves MT-32
// programs 52 and 53.
constexpr std::array<FixedRecord, 6> GeneralMidiFixedRecords = {{
    {0,
     {{1, 1, 3, 15, 5, 0, 1, 0, 15, 0, 0, 0, 1}, {0, 1, 0, 13, 7, 0, 3, 12, 4, 0, 0, 0, 0}, 0, 0}},
    {16,
     {{3, 8, 0, 15, 14, 1, 8, 5, 15, 0, 0, 0, 1},
      {0, 1, 0, 12, 15, 1, 0, 15, 0, 0, 0, 0, 0},
      0,
      0}},
    {40, {{0, 1, 7, 5, 0, 1, 1, 3, 28, 0, 1, 1, 1}, {0, 1, 0, 5, 6, 1, 4, 7, 0, 0, 0, 0, 0}, 0, 0}},
    {47,
     {{0, 0, 0, 10, 4, 0, 8, 12, 11, 0, 0, 0, 1},
      {0, 0, 47, 13, 4, 0, 6, 15, 0, 0, 0, 0, 1},
      0,
      0}},
    {73,
     {{0, 1, 3, 7, 8, 1, 7, 15, 22, 0, 0, 0, 1}, {2, 1, 0, 6, 2, 1, 0, 10, 0, 1, 0, 0, 0}, 0, 0}},
    {127,
     {{2, 3, 7, 15, 2, 0, 15, 1, 12, 0, 0, 1, 1}, {2, 1, 0, 15, 0, 0, 15, 3, 0, 0, 0, 1, 0}, 0, 0}},
}};

// Each program listed here must be marked OwnRecord in Mt32NearestGeneralMidi and the reverse, or
// the static assertion below fails. Program 0 repeats the General MIDI piano value for value, so a
// change to one does not carry over to the other.
constexpr std::array<FixedRecord, 2> Mt32FixedRecords = {{
    {0,
     {{1, 1, 3, 15, 5, 0, 1, 0, 15, 0, 0, 0, 1}, {0, 1, 0, 13, 7, 0, 3, 12, 4, 0, 0, 0, 0}, 0, 0}},
    {32,
     {{1, 6, 4, 15, 1, 0, 10, 1, 29, 0, 0, 1, 1}, {0, 1, 0, 15, 15, 1, 1, 1, 1, 1, 1, 0, 0}, 0, 0}},
}};

// For each MT-32 program, the General MIDI program of the nearest instrument, or OwnRecord for the
// programs whose record is fixed by hand. Where no General MIDI instrument is the same, the nearest
// sound was chosen: the bass drums take the timpani (which carries the bass drum's parameters) and
// the taiko, the noises take the breath noise.
constexpr uint8_t OwnRecord = 0xFF;
// clang-format off
constexpr std::array<uint8_t, ProgramCount> Mt32NearestGeneralMidi = {
    OwnRecord, 1, 2, 4, 5, 4, 5, 3,  // 0 to 7
    16, 17, 18, 16, 19, 19, 20, 21,  // 8 to 15
    6, 6, 6, 7, 7, 7, 8, 8,  // 16 to 23
    62, 63, 62, 63, 38, 39, 38, 39,  // 24 to 31
    OwnRecord, 89, 52, 98, 97, 99, 88, 85,  // 32 to 39
    102, 96, 68, 75, 81, 100, 91, 80,  // 40 to 47
    48, 49, 50, 45, 40, 40, 42, 42,  // 48 to 55
    43, 46, 46, 24, 25, 26, 27, 104,  // 56 to 63
    32, 32, 33, 34, 36, 37, 35, 35,  // 64 to 71
    73, 73, 72, 72, 74, 75, 64, 65,  // 72 to 79
    66, 67, 71, 71, 68, 69, 70, 22,  // 80 to 87
    56, 56, 57, 57, 60, 60, 58, 61,  // 88 to 95
    61, 11, 11, 98, 112, 9, 14, 13,  // 96 to 103
    12, 95, 103, 101, 121, 122, 112, 114,  // 104 to 111
    118, 120, 123, 90, 121, 115, 107, 62,  // 112 to 119
    106, 125, 14, 47, 116, 105, 81, 86,  // 120 to 127
};
// clang-format on

// The General MIDI instrument nearest to each MT-32 record fixed by hand: the piano, and for the
// fantasy the new age pad.
struct NearestOfOwn {
  // An MT-32 program that is marked OwnRecord; the lookup consults this table for no other.
  uint8_t program;
  // The program handed out in its place. It affects generalMidiProgramOfMt32 alone, not the record
  // in the MT-32 table.
  uint8_t generalMidi;
};
constexpr std::array<NearestOfOwn, 2> Mt32OwnRecordNearest = {{{0, 0}, {32, 88}}};

// Checks the agreement both ways. Program 32 has a fixed record and the entry 0xFF, program 33 has
// neither and the entry 89; a program with just one of the two makes the result false.
constexpr bool ownRecordsAreFixed() {
  for (size_t program = 0; program < ProgramCount; ++program) {
    const bool fixed =
        std::any_of(Mt32FixedRecords.begin(), Mt32FixedRecords.end(),
                    [program](const FixedRecord& g) { return g.program == program; });
    if (fixed != (Mt32NearestGeneralMidi[program] == OwnRecord)) return false;
  }
  return true;
}
// Without this, an OwnRecord entry lacking its fixed record would have build index 128 records
// with 255.
static_assert(ownRecordsAreFixed());

// Fills the field with blanks and lays the text over its start, with no terminating zero: a
// 20-character name such as ACOUSTIC GRAND PIANO fills its field completely.
template <size_t Length>
constexpr std::array<char, Length> padded(std::string_view text) {
  // In constant evaluation a throw that is reached is a compile error, so a long name is caught in
  // the build and not cut short.
  if (text.size() > Length) throw "a name longer than its field";
  std::array<char, Length> field{};
  field.fill(' ');
  std::copy(text.begin(), text.end(), field.begin());
  return field;
}

// Returns the first match, or null when the program has no fixed record. The pointer leads into
// the constant array itself, so nothing has to be freed.
constexpr const InstrumentRecord* fixedRecord(std::span<const FixedRecord> fixed, size_t program) {
  for (const FixedRecord& g : fixed) {
    if (g.program == program) return &g.record;
  }
  return nullptr;
}

constexpr PatchBank header(std::string_view tableName) {
  // Value initialization zeroes the reserved bytes, and the records until build fills them.
  PatchBank bank{};
  bank.tableName = padded<TableNameLength>(tableName);
  // Comes to 48: the 20-byte name and the 28-byte record.
  bank.recordSize = sizeof(PatchRecord);
  return bank;
}

// The General MIDI loop has to finish first, because the MT-32 loop reads its records. MT-32
// program 8 maps to 16 and so receives the hand-fixed organ record, not the converted one.
constexpr PatchTables build() {
  PatchTables tables{header("PATCHES_GM"), header("PATCHES_MT32")};
  for (size_t program = 0; program < ProgramCount; ++program) {
    const InstrumentRecord* fixed = fixedRecord(GeneralMidiFixedRecords, program);
    tables.generalMidi.records[program] = {padded<PatchNameLength>(GeneralMidiNames[program]),
                                           fixed ? *fixed : GenmidiInstruments[program]};
  }
  for (size_t program = 0; program < ProgramCount; ++program) {
    const InstrumentRecord* fixed = fixedRecord(Mt32FixedRecords, program);
    // The map is consulted only when there is no fixed record, which keeps the OwnRecord marker
    // from being used as an index.
    const InstrumentRecord& nearest =
        fixed ? *fixed : tables.generalMidi.records[Mt32NearestGeneralMidi[program]].instrument;
    tables.mt32.records[program] = {padded<PatchNameLength>(Mt32Names[program]), nearest};
  }
  return tables;
}

}  // namespace

// The driver plays straight from this constant: AdlibSelectPatchMap points currentPatchTable_ into
// it, and copyPatchTablesToMemory copies its bytes to the machine.
constexpr PatchTables BuiltInPatchTables = build();

// Gives the nearest General MIDI program for an MT-32 one: 52 gives 40 from the map, while 32 is
// marked OwnRecord and gets 88 from the second table.
uint8_t generalMidiProgramOfMt32(size_t program) {
  const uint8_t nearest = Mt32NearestGeneralMidi[program % ProgramCount];
  if (nearest != OwnRecord) return nearest;
  for (const NearestOfOwn& own : Mt32OwnRecordNearest) {
    if (own.program == program) return own.generalMidi;
  }
  return 0;
}

}  // namespace adlib
