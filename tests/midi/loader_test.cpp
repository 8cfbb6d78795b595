// The loader: the refusals in their order, the SMF and CMF header values, the priming of the
// tracks, and images whose lengths and offsets lead beyond their end.

#include "midi/loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/hardware/pit.h"
#include "tests/midi/recording_device.h"
#include "tools/song_builder/song_builder.h"

namespace midi_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds song images in memory, correct ones and ones with wrong lengths, counts or offsets, and
// checks what the loader makes of them. Most tests go through the library's play call; one calls
// the loader directly to see the tracks before an event has been played. Where a whole song
// matters, the image is first scanned silently for its length and then played by interrupts, and
// both passes must end at the same tick. Positions are offsets into a window that starts at the
// image's paragraph, so ImageStart is added to each offset taken from a file.
std::vector<uint8_t> smfWithTracks(uint16_t format, uint16_t tracks, uint16_t division = 96) {
  song_builder::Smf smf(format, division);
  for (uint16_t t = 0; t < tracks; ++t)
    smf.addTrack().noteOn(static_cast<uint32_t>(t), 0, 60, 100).endOfTrack();
  return smf.bytes();
}

// Gives each instrument a different first parameter, so that the records can be told apart, and
// one note of 10 ticks as music. Passing 0 for either rate makes an image the loader must refuse.
std::vector<uint8_t> cmfWithInstruments(uint16_t ticksPerQuarter, uint16_t ticksPerSecond,
                                        int instruments) {
  song_builder::Cmf cmf(ticksPerQuarter, ticksPerSecond);
  for (int i = 0; i < instruments; ++i)
    cmf.instrument({.modulatorCharacter = static_cast<uint8_t>(i)});
  cmf.music().programChange(0, 0, 0).noteOn(0, 0, 60, 100).noteOn(10, 0, 60, 0).endOfTrack();
  return cmf.bytes();
}

// CMF header words are stored low byte first. The callers read byte 6 for the offset of the
// instruments and byte 8 for that of the music.
uint16_t littleEndianAt(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

using LoaderTest = LibraryTest;

TEST_F(LoaderTest, RefusalsComeInOrderAndLeaveTheFieldsFoundSoFar) {
  const std::vector<uint8_t> cmfNoTempo = cmfWithInstruments(0, 96, 2);
  const std::vector<uint8_t> cmfNoRate = cmfWithInstruments(120, 0, 2);
  const std::vector<uint8_t> smfFormat2 = [] {
    song_builder::Smf smf(2, 96);
    // The header claims 20 tracks although no chunk follows; the refusal for format 2 comes before
    // the tracks matter.
    smf.announcedTracks(20);
    return smf.bytes();
  }();
  const auto smfHeader = smfWithTracks(1, 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int16_t status;
    // Empty for the images too short to leave a field worth checking.
    std::function<void(const midi::MidiInfo&, const midi::LibraryState&)> check;
  };
  const Case cases[] = {
      {"neither MT nor CT",
       {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'M', 'T', 'h', 'd'},
       -4,
       [](const midi::MidiInfo& info, const midi::LibraryState&) {
         EXPECT_EQ(uint32_t{info.songPosition}, 0u);
         EXPECT_EQ(info.currentTrack, 0);
         EXPECT_EQ(info.format, 0);
       }},
      {"format 2 with 20 tracks", smfFormat2, -1,
       [](const midi::MidiInfo& info, const midi::LibraryState&) {
         // The format is stored before it is judged, the track count not until afterwards.
         EXPECT_EQ(info.format, 2);
         EXPECT_EQ(info.trackCount, 0);
       }},
      {"time-code division", smfWithTracks(0, 1, 0xE728), -3,
       [](const midi::MidiInfo& info, const midi::LibraryState&) {
         // The top bit of 0xE728 marks a time-code division. Format and track count are already
         // stored by then, while the refused division itself is not.
         EXPECT_EQ(info.format, 0);
         EXPECT_EQ(info.trackCount, 1);
         EXPECT_EQ(info.division, 0);
       }},
      {"CMF with 0 ticks per quarter", cmfNoTempo, -4,
       [&cmfNoTempo](const midi::MidiInfo& info, const midi::LibraryState& state) {
         // Both offsets and the last instrument are found before the ticks per quarter are tested,
         // so they remain after the refusal.
         EXPECT_EQ(info.format, 0);
         EXPECT_EQ(info.trackCount, 1);
         EXPECT_EQ(uint32_t{info.trackOffset[0]}, ImageStart + littleEndianAt(cmfNoTempo, 8));
         EXPECT_EQ(state.song.cmfInstrumentOffset, ImageStart + littleEndianAt(cmfNoTempo, 6));
         EXPECT_EQ(state.song.cmfLastInstrument, 1);
         EXPECT_EQ(info.division, 0);
       }},
      {"CMF with 0 ticks per second", cmfNoRate, -4,
       [](const midi::MidiInfo& info, const midi::LibraryState&) {
         // One step further than the case before: the ticks per quarter are accepted and stored as
         // the division, then the rate of 0 ends the load, since a tempo cannot be worked out from
         // it.
         EXPECT_EQ(info.division, 120);
         EXPECT_EQ(info.fileFlags, 0) << "not yet marked as a CMF";
         EXPECT_EQ(uint32_t{info.tempo}, 0u);
       }},
      {"SMF cut inside its header",
       {smfHeader.begin(), smfHeader.begin() + 13},
       -4,
       [](const midi::MidiInfo& info, const midi::LibraryState&) { EXPECT_EQ(info.format, 0); }},
      {"CMF cut inside its header",
       {cmfNoTempo.begin(), cmfNoTempo.begin() + 0x25},
       -4,
       [](const midi::MidiInfo& info, const midi::LibraryState&) {
         // A CMF header that is not whole is refused before the track count is set.
         EXPECT_EQ(info.trackCount, 0);
       }},
      {"one byte", {'M'}, -4, nullptr},
      {"nothing", {}, -4, nullptr},
  };
  const std::vector<uint8_t> good = smfWithTracks(1, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library.MidiClose();
    ASSERT_EQ(open(), 0);
    // Removes the Open call, so that the list shows whether the refused image caused a device
    // call.
    device.take();
    EXPECT_EQ(play(c.bytes), c.status);
    if (c.check) c.check(info(), library.state());
    // A refused song leaves the library stopped but open, which is what lets the play call below
    // load another image without a new open.
    EXPECT_EQ(info().stopped, 1);
    EXPECT_THAT(device.take(), IsEmpty());
    EXPECT_EQ(play(good), 0) << "a corrected image starts at the next call";
  }
}

TEST_F(LoaderTest, SixteenTracksLoad) {
  ASSERT_EQ(open(), 0);
  library.MidiSkipTo(0xFFFFFFFF);
  EXPECT_EQ(play(smfWithTracks(1, 16)), 1);
  EXPECT_EQ(info().trackCount, 16);
  // Track t has its note at tick t, so the sixteenth track ends the song at tick 15.
  EXPECT_EQ(uint32_t{info().songPosition}, 15u);
}

TEST_F(LoaderTest, SmfHeaderFieldsAndChunksAsTheyCome) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t firstTrackData;  // byte of the image where track 0's data begin
  };
  song_builder::Smf longHeader(0, 96);
  // The first chunk is found by the header's own length: 8 bytes of type and length plus 10 make
  // 18, against 14 for the usual header.
  longHeader.headerLength(10).addTrack().noteOn(0, 0, 60, 100).endOfTrack();
  song_builder::Smf foreign(1, 96);
  foreign.addTrack().chunkType("XFIR").noteOn(0, 0, 60, 100).endOfTrack();
  foreign.addTrack().noteOn(3, 1, 61, 100).endOfTrack();
  std::vector<uint8_t> otherMagic = smfWithTracks(0, 1);
  // Of the four magic bytes just the first two decide, so overwriting the others must not matter.
  otherMagic[2] = 'x';
  otherMagic[3] = '!';
  const Case cases[] = {
      {"header length 10", longHeader.bytes(), 18 + 8},
      {"a foreign chunk is a track", foreign.bytes(), 14 + 8},
      {"MT followed by anything", otherMagic, 14 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library.MidiClose();
    ASSERT_EQ(open(), 0);
    device.take();
    play(c.bytes);
    // The notes of tick 0 sound within the play call itself. The foreign song's second track is
    // not heard yet, as its note lies at tick 3.
    EXPECT_THAT(device.take(), ElementsAre("SetLevel(0, 60, 100)", "NoteOn(0, 60)"));
    // Checks the case table rather than the loader: a delta of 0 takes one byte, so the status
    // byte is the second byte of the track's data.
    EXPECT_EQ(c.bytes[c.firstTrackData + 1], 0x90) << "the note-on after the first delta";
  }
}

TEST_F(LoaderTest, PrimingPutsEachTracksFirstDeltaAndStatusInPlace) {
  song_builder::Smf smf(1, 96);
  smf.addTrack().tempo(300, 400000).endOfTrack();
  smf.addTrack().programChange(200, 4, 1).endOfTrack();
  const std::vector<uint8_t> bytes = smf.bytes();
  // A state of the test's own, so that the fields can be read right after loading; going through
  // the play call would already have consumed events.
  midi::LibraryState state(machine, device.table(), {});
  placeImage(machine, bytes);
  // The loader expects its caller to have set the window and the offset of the image's first byte
  // in it.
  state.song.window = machine.memory().bytes({0, ImageAddress.segment},
                                             ImageStart + static_cast<uint32_t>(bytes.size()));
  state.info.eventOffset = ImageStart;
  ASSERT_EQ(midi::LoadMusicImage(state), 0);
  // The deltas are variable-length quantities with 7 bits per byte: 300 is 82 2C (2 * 128 + 44)
  // and 200 is 81 48 (128 + 72).
  EXPECT_EQ(state.info.trackTime[0], 300u);
  EXPECT_EQ(state.info.trackTime[1], 200u);
  // The first status byte is read ahead with the delta: FF for the tempo event, C4 for a program
  // change on channel 4.
  EXPECT_EQ(state.info.trackStatus[0], 0xFF);
  EXPECT_EQ(state.info.trackStatus[1], 0xC4);
  // Two-byte deltas: the offsets point at each first status byte.
  EXPECT_EQ(uint32_t{state.info.trackOffset[0]}, ImageStart + 14 + 8 + 2);
  EXPECT_EQ(bytes[uint32_t{state.info.trackOffset[1]} - ImageStart], 0xC4);
  // Priming walks over the tracks and must leave the current track back at the first.
  EXPECT_EQ(state.info.currentTrack, 0);
  EXPECT_EQ(state.info.division, 96);
  EXPECT_EQ(uint32_t{state.info.tempo}, 0u) << "the loader sets no tempo for an SMF";
}

TEST_F(LoaderTest, DivisionZeroRunsAtTheStandardRate) {
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(play(smfWithTracks(1, 2, 0)), 0);
  EXPECT_EQ(info().division, 0);
  EXPECT_EQ(uint32_t{info().tempo}, 0u);
  // No rate follows from 0 ticks per quarter, so the divisor stays 0, which the timer chip counts
  // as 65536.
  EXPECT_EQ(machine.pit().reload(), 0);
}

TEST_F(LoaderTest, CmfTempoComesFromItsTickRates) {
  struct Case {
    uint16_t ticksPerQuarter;
    uint16_t ticksPerSecond;
    uint16_t division;
    // Microseconds per quarter: ticks per quarter * 10000 / ticks per second, cut to a whole
    // number, times 100. For 44 and 96 the quotient is 4583, hence 458'300 and not 458'333.
    uint32_t tempo;
    // The timer chip counts at about 1,193,182 Hz, so 12437 gives about 95.9 interrupts per second
    // and 65520 about 18.2.
    uint16_t divisor;
  };
  const Case cases[] = {
      {120, 96, 120, 1'250'000, 12437},  // about 96 interrupts per second
      {48, 96, 48, 500'000, 12437},
      {44, 96, 44, 458'300, 12428},  // 96 ticks per second below the smallest division too
      // A quotient above 16 bits: the whole tempo, then the cap of the slowest timer rate.
      {480, 50, 480, 9'600'000, 6552},
      {48, 1, 48, 48'000'000, 65520},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ticksPerQuarter << "/" << c.ticksPerSecond);
    library.MidiClose();
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(play(cmfWithInstruments(c.ticksPerQuarter, c.ticksPerSecond, 1)), 0);
    EXPECT_EQ(info().fileFlags & midi::file_flags::Cmf, midi::file_flags::Cmf);
    EXPECT_EQ(info().format, 0);
    EXPECT_EQ(info().trackCount, 1);
    EXPECT_EQ(info().division, c.division);
    EXPECT_EQ(uint32_t{info().tempo}, c.tempo);
    EXPECT_EQ(machine.pit().reload(), c.divisor);
  }
}

TEST_F(LoaderTest, CmfInstrumentsAreOfferedOnlyWhereTheImageHoldsThem) {
  struct Case {
    int instruments;
    int announced;  // -1: as many as there are
    // The index of the last whole record, so 0xFFFF, one below 0, means that there is none.
    uint16_t last;
  };
  const Case cases[] = {
      {1, -1, 0},
      {3, -1, 2},
      {0, -1, 0xFFFF},
      {3, 1000, 2},  // the announced count runs beyond the image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.instruments << " " << c.announced);
    song_builder::Cmf cmf(48, 96);
    for (int i = 0; i < c.instruments; ++i) cmf.instrument({});
    // Overrides the count in the header without adding records. The loader must go by what the
    // image holds, or a program change could read an instrument from beyond its end.
    if (c.announced >= 0) cmf.announcedInstruments(static_cast<uint16_t>(c.announced));
    cmf.music().endOfTrack();
    const std::vector<uint8_t> bytes = cmf.bytes();
    library.MidiClose();
    ASSERT_EQ(open(), 0);
    // The music is a lone end-of-track event, so the song is over within the first play call,
    // which returns 1.
    ASSERT_EQ(play(bytes), 1);
    EXPECT_EQ(library.state().song.cmfInstrumentOffset, ImageStart + littleEndianAt(bytes, 6));
    EXPECT_EQ(library.state().song.cmfLastInstrument, c.last);
  }
}

// Images whose lengths or offsets lead beyond their end: each damaged track ends where its data
// run out, the song still ends, and nothing beyond the image is read (placeImage puts note-ons on
// channel 15 there).
TEST_F(LoaderTest, DamagedImagesEndTheirTracksAtTheImagesEnd) {
  const auto track = [](std::initializer_list<uint8_t> tail) {
    song_builder::Smf smf(0, 96);
    // The note sounds from tick 0 to tick 10 before the damaged tail begins, so a track that ends
    // properly at the damage gives a length of 10.
    smf.addTrack().noteOn(0, 0, 60, 100).noteOn(10, 0, 60, 0).bytes(std::vector<uint8_t>(tail));
    return smf.bytes();
  };
  // The second note-on has velocity 0 and reaches the device as a note-off.
  const std::vector<std::string> firstNote = {"SetLevel(0, 60, 100)", "NoteOn(0, 60)",
                                              "NoteOff(0, 60)"};
  std::vector<uint8_t> chunkTooLong = track({0x00, 0xFF, 0x2F, 0x00});
  // Cuts away FF 2F 00 and leaves the delta in front of it, so the track runs out where a status
  // byte is due.
  chunkTooLong.resize(chunkTooLong.size() - 3);  // the chunk's length still counts the end event
  std::vector<uint8_t> cmfMusicBeyond = cmfWithInstruments(48, 96, 1);
  // Sets the offset of the music to 0xF0F0, far beyond this small image.
  cmfMusicBeyond[8] = 0xF0;
  cmfMusicBeyond[9] = 0xF0;
  song_builder::Smf missingSecondTrack(1, 96);
  // Announces two tracks and holds one; the second must count as ended instead of taking its data
  // from behind the image.
  missingSecondTrack.announcedTracks(2)
      .addTrack()
      .noteOn(0, 0, 60, 100)
      .noteOn(10, 0, 60, 0)
      .endOfTrack();
  song_builder::Smf noTracks(0, 96);
  noTracks.announcedTracks(0);
  song_builder::Smf noTracksButAChunk(0, 96);
  // The header denies the chunk that follows, yet its notes are expected to play.
  noTracksButAChunk.announcedTracks(0)
      .addTrack()
      .noteOn(0, 0, 60, 100)
      .noteOn(10, 0, 60, 0)
      .endOfTrack();

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> calls;
    uint32_t length;  // songPosition at the end
  };
  // Each tail stops at a different point of an event. In 81 82 both bytes have the top bit set, so
  // the delta never finishes; 00 3C is a delta and a first data byte under the running status 90;
  // 83 00 announces 384 bytes of system exclusive data where one follows.
  const Case cases[] = {
      {"chunk length past the end", chunkTooLong, firstNote, 10},
      {"delta time cut off", track({0x81, 0x82}), firstNote, 10},
      {"meta length past the end", track({0x00, 0xFF, 0x01, 0x7F, 'a'}), firstNote, 10},
      {"meta length quantity cut off", track({0x00, 0xFF, 0x01, 0x81}), firstNote, 10},
      {"system exclusive past the end", track({0x00, 0xF0, 0x83, 0x00, 0x01}), firstNote, 10},
      {"sequencer-specific past the end", track({0x00, 0xFF, 0x7F, 0x05, 0x00, 0x00, 0x3F}),
       firstNote, 10},
      {"tempo cut off", track({0x00, 0xFF, 0x51, 0x03, 0x07}), firstNote, 10},
      {"time signature cut off", track({0x00, 0xFF, 0x58, 0x04, 0x06, 0x03}), firstNote, 10},
      {"meta type missing", track({0x00, 0xFF}), firstNote, 10},
      {"note cut off", track({0x00, 0x90, 0x3C}), firstNote, 10},
      {"running status cut off", track({0x00, 0x3C}), firstNote, 10},
      {"a track the image does not hold", missingSecondTrack.bytes(), firstNote, 10},
      {"CMF music beyond the image", cmfMusicBeyond, {}, 0},
      {"no tracks and no chunk", noTracks.bytes(), {}, 0},
      {"no tracks but a chunk", noTracksButAChunk.bytes(), firstNote, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    library.MidiClose();
    ASSERT_EQ(open(), 0);
    library.MidiSkipTo(0xFFFFFFFF);
    EXPECT_EQ(play(c.bytes), 1) << "the silent scan reaches the end";
    EXPECT_EQ(uint32_t{info().songPosition}, c.length);
    // Takes back the skip target; otherwise the second pass would be silent too and record no
    // notes.
    library.MidiSkipTo(0);
    device.take();
    library.MidiPlay(image, length);
    playToEnd();
    EXPECT_EQ(info().stopped, 1);
    EXPECT_EQ(uint32_t{info().songPosition}, c.length);
    EXPECT_EQ(device.take(), c.calls);
    const midi::TrackTable& tracks = library.state().tracks;
    // The table's first entry is checked even when the header announces no tracks, because a chunk
    // that is there is played through it.
    for (uint16_t t = 0; t < std::max<uint16_t>(info().trackCount, 1); ++t) {
      EXPECT_LE(tracks.position(t), ImageStart + c.bytes.size()) << "track " << t;
      // Reaching the end of the data must mark the track as ended just as an end-of-track event
      // does.
      EXPECT_EQ(tracks.status(t), midi::TrackEnded);
    }
  }
}

// Any number of tracks loads: the first sixteen have their entries in the info block, the others
// in the library's track table, and each plays its note in file order.
TEST_F(LoaderTest, SongsOfAnyTrackCountLoadAndPlayEveryTrack) {
  // 16 tracks just fill the info block and 17 need the library's table for one; 256 and 300 no
  // longer fit a track number of one byte.
  for (const uint16_t tracks : {uint16_t{16}, uint16_t{17}, uint16_t{256}, uint16_t{300}}) {
    SCOPED_TRACE(tracks);
    library.MidiClose();
    ASSERT_EQ(open(), 0);
    song_builder::Smf smf(1, 96);
    // Track t plays channel t % 16 at tick t / 2: two tracks share each tick.
    for (uint16_t t = 0; t < tracks; ++t) {
      smf.addTrack().noteOn(t / 2u, static_cast<uint8_t>(t % 16), 60, 100).endOfTrack();
    }
    library.MidiSkipTo(0xFFFFFFFF);
    ASSERT_EQ(play(smf.bytes()), 1);
    EXPECT_EQ(info().trackCount, tracks);
    // The last track has the number tracks - 1 and plays at half of it: tick 8 for 17 tracks, 149
    // for 300.
    EXPECT_EQ(uint32_t{info().songPosition}, (tracks - 1u) / 2);
    library.MidiSkipTo(0);
    device.take();
    library.MidiPlay(image, length);
    playToEnd();
    std::vector<std::string> expected;
    // Plain track order is also time order, since t / 2 never falls; of the two tracks sharing a
    // tick, the lower number must play first.
    for (uint16_t t = 0; t < tracks; ++t) {
      const std::string channel = std::to_string(t % 16);
      expected.push_back("SetLevel(" + channel + ", 60, 100)");
      expected.push_back("NoteOn(" + channel + ", 60)");
    }
    EXPECT_EQ(device.take(), expected);
    for (uint16_t t = 0; t < tracks; ++t) {
      EXPECT_EQ(library.state().tracks.status(t), midi::TrackEnded) << "track " << t;
    }
  }
}

// In an image of up to 64 KB only the low 16 bits of a chunk's length count, as they always did:
// a length of 10000h more leads to the same next chunk.
TEST_F(LoaderTest, ASmallImageTakesTheLowSixteenBitsOfAChunksLength) {
  ASSERT_EQ(open(), 0);
  std::vector<uint8_t> bytes = smfWithTracks(1, 2);
  // The file header takes 14 bytes and the chunk's type 4. The length after them has its high byte
  // first, so the byte at + 1 counts in steps of 10000h.
  constexpr size_t FirstChunkLength = 14 + 4;
  // Makes sure that the length really is below 10000h before the byte is changed; otherwise the
  // change might not add what the test claims.
  ASSERT_EQ(bytes[FirstChunkLength + 1], 0);
  bytes[FirstChunkLength + 1] = 0x01;
  device.take();
  play(bytes);
  playToEnd();
  // Both tracks play the same note one tick apart, so seeing the pair twice proves that the second
  // chunk was found. With the full length it would have been looked for beyond the image.
  EXPECT_THAT(device.take(), ElementsAre("SetLevel(0, 60, 100)", "NoteOn(0, 60)",
                                         "SetLevel(0, 60, 100)", "NoteOn(0, 60)"));
}

}  // namespace
}  // namespace midi_test
