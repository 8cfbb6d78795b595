#pragma once
// A VGM log of the card's register writes (version 1.51, one YM3812 at 3,579,545 Hz), which other
// VGM players can play. Each write becomes a YM3812 write command after a wait that brings the log
// to the write's sample: waits count samples at 44,100 Hz, placed by SampleClock from the machine
// clock, so they never drift. A silence is logged as waits of at most one 1/60 s frame, as most
// VGM logs are, because some players time a long wait poorly (AdPlug's plays a one-second wait
// 90 ms short, and frame waits within 2 ms over any length). The log begins at the clock given when
// it is opened and ends at the clock given to finish(); it has no loop, and a GD3 tag names its
// songs and the system. Its bytes depend only on the writes and the names. The header is written
// when the log opens and brought up to date every HeaderRefreshSeconds of the log while it grows,
// so a log whose writer never finishes it (a killed process) plays to within those seconds. Calls
// come as for SoundRenderer: in clock order, on the thread that runs the machine.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/hardware/opl_write_listener.h"
#include "platform/output/sample_clock.h"

namespace platform {

namespace vgm {
inline constexpr uint32_t SampleRate = 44'100;
inline constexpr uint32_t Version = 0x151;
inline constexpr uint32_t Ym3812Clock = 3'579'545;

inline constexpr uint8_t WriteYm3812 = 0x5A;    // register, value
inline constexpr uint8_t Wait = 0x61;           // 16-bit sample count
inline constexpr uint8_t WaitNtscFrame = 0x62;  // 735 samples
inline constexpr uint8_t EndOfData = 0x66;
inline constexpr uint8_t WaitShort = 0x70;  // 0x70 + n waits n + 1 samples, n = 0 to 15

inline constexpr uint16_t NtscFrameSamples = 735;
inline constexpr uint32_t Gd3Version = 0x100;
inline constexpr uint16_t LongestShortWait = 16;

// The 1.51 header: little-endian 32-bit fields, offsets relative to the field that holds them.
struct Header {
  char ident[4];                // "Vgm "
  uint32_t endOfFileOffset;     // 04h
  uint32_t version;             // 08h
  uint32_t sn76489Clock;        // 0Ch
  uint32_t ym2413Clock;         // 10h
  uint32_t gd3Offset;           // 14h
  uint32_t totalSamples;        // 18h
  uint32_t loopOffset;          // 1Ch
  uint32_t loopSamples;         // 20h
  uint32_t rate;                // 24h
  uint32_t sn76489Feedback;     // 28h: feedback, shift width and flags
  uint32_t ym2612Clock;         // 2Ch
  uint32_t ym2151Clock;         // 30h
  uint32_t dataOffset;          // 34h
  uint32_t otherChipClocks[6];  // 38h: Sega PCM and its interface, RF5C68, YM2203, YM2608, YM2610
  uint32_t ym3812Clock;         // 50h
  uint32_t laterChips[11];      // 54h: YM3526 to AY8910 and its flags, volume and loop modifiers
};
static_assert(sizeof(Header) == 0x80);
static_assert(offsetof(Header, totalSamples) == 0x18);
static_assert(offsetof(Header, dataOffset) == 0x34);
static_assert(offsetof(Header, ym3812Clock) == 0x50);

// The GD3 tag: this head, then its strings in UTF-16LE, each ended by a zero: the track's name in
// English and in Japanese, the game's, the system's, the author's (each in both), the release
// date, who made the log, and notes.
struct Gd3Head {
  char ident[4];       // "Gd3 "
  uint32_t version;    // 1.00
  uint32_t dataBytes;  // the strings that follow
};
static_assert(sizeof(Gd3Head) == 12);

inline constexpr const char* SystemName = "IBM PC with an AdLib card";

}  // namespace vgm

class VgmWriter final : public OplWriteListener {
 public:
  struct Opened {
    std::unique_ptr<VgmWriter> writer;  // null when the file cannot be written
    std::string error;                  // one line, naming the file, when it cannot
  };
  // Creates the file at once, so that an unwritable path is known before anything plays.
  static Opened open(const std::string& path, uint64_t originClock);
  // Writes into an open, empty file (the writer closes the descriptor); `name` is for messages.
  static Opened openDescriptor(int descriptor, const std::string& name, uint64_t originClock);

  static constexpr uint32_t HeaderRefreshSeconds = 2;

  VgmWriter(const VgmWriter&) = delete;
  VgmWriter& operator=(const VgmWriter&) = delete;
  ~VgmWriter() override;

  void onOplWrite(const OplWrite& write) override;

  // A song the log holds, for its tag; a name given again is not repeated.
  void addTitle(const std::string& title);

  // Waits up to `endClock`, ends the log, adds the tag and completes the header. Empty when the
  // file is whole, else what went wrong.
  std::string finish(uint64_t endClock);

  const std::string& path() const { return path_; }
  // True once a write failed; the file holds what came before.
  bool failed() const { return !failure_.empty(); }
  // The first failure, as one line naming the file; empty while there is none.
  std::string error() const {
    return failure_.empty() ? std::string()
                            : "cannot write the VGM log to " + path_ + ": " + failure_;
  }

 private:
  VgmWriter(std::FILE* file, std::string path, uint64_t originClock)
      : file_(file), path_(std::move(path)), timing_(vgm::SampleRate, originClock) {}

  static constexpr size_t FlushBytes = 64 * 1024;

  void waitUntil(uint64_t sample);
  void put(uint8_t byte) { pending_.push_back(byte); }
  void flush();
  void fail();  // keeps the reason of the first failure
  // The header for the log as it reached the file: `bytes` long, with the tag at `gd3Offset` (0:
  // none).
  void writeHeader(uint64_t bytes, uint64_t gd3Offset);
  std::vector<uint8_t> gd3Tag() const;
  bool headerBehind() const {
    return position_ - headerPosition_ >= uint64_t{vgm::SampleRate} * HeaderRefreshSeconds;
  }

  std::FILE* file_;
  std::string path_;
  SampleClock timing_;
  uint64_t position_ = 0;        // samples waited so far
  uint64_t headerPosition_ = 0;  // the position the header in the file tells of
  bool headerWritten_ = false;
  uint64_t bytesInFile_ = 0;     // bytes that reached the file
  uint64_t positionInFile_ = 0;  // the position they reach
  std::vector<std::string> titles_;
  std::vector<uint8_t> pending_;
  std::string failure_;
};

}  // namespace platform
