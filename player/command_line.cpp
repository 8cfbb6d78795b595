// The command line and the response file: ParseEntry splits one line into its file name and
// options and builds the play list on its first call; LoadFile reads a response file into the
// play list or a music file into the image buffer, or a block of its own when it is longer.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "adlib/adlib.h"
#include "adlib/banks/loaded_bank.h"
#include "adlib/instruments.h"
#include "midi/midi.h"
#include "platform/far_pointer.h"
#include "platform/firmware/dos.h"
#include "platform/firmware/dos_names.h"
#include "platform/machine.h"
#include "player/player.h"
#include "player/text_fields.h"

namespace player {

namespace {

constexpr char Terminator = '\0';
// A /B file name runs to the next blank, option or the end of the line.
constexpr std::string_view BankNameEnds{" /\0", 3};

// The parse's work field: the line cut at EntryWidth characters and always followed by its
// terminator, so that a line that fills the whole field still ends, and an option at its very
// end reads the terminator as its value.
class WorkLine {
 public:
  explicit WorkLine(std::string line) : text_(std::move(line)) {
    if (text_.size() > EntryWidth) text_.resize(EntryWidth);
    text_ += Terminator;
  }

  // 0-based position of `pattern`, if it occurs.
  std::optional<size_t> find(std::string_view pattern) const {
    const size_t at = text_.find(pattern);
    if (at == std::string::npos) return std::nullopt;
    return at;
  }
  // The character at `position`; beyond the field, the terminator.
  char at(size_t position) const { return position < text_.size() ? text_[position] : Terminator; }
  // The code of the character after `option` minus 48, as the options take their values.
  int16_t valueAfter(size_t optionAt, size_t offset = 2) const {
    return static_cast<int16_t>(static_cast<uint8_t>(at(optionAt + offset)) - '0');
  }
  bool startsWith(char c) const { return text_.front() == c; }
  // Where the name part ends: the first "/", else the terminator.
  size_t cut() const {
    const size_t slash = text_.find('/');
    return slash != std::string::npos ? slash : text_.find(Terminator);
  }
  std::string_view view() const { return text_; }
  std::string name() const { return WithoutTrailingBlanks(view().substr(0, cut())); }

 private:
  std::string text_;
};

int16_t CountFromOption(const WorkLine& line, std::string_view option) {
  const std::optional<size_t> at = line.find(option);
  if (!at) return 1;
  const int16_t count = line.valueAfter(*at);
  return count == 0 ? EndlessCount : count;
}

}  // namespace

std::string EntryName(std::string_view line) {
  return WorkLine(WithoutComment(line)).name();
}

int16_t Player::ParseEntry(std::string& text) {
  const WorkLine line(WithoutComment(text));

  int16_t result = status::Ok;
  list_.Device = -1;
  list_.PatchMap = -1;
  list_.PercussionArg = 0;
  list_.FixedPrograms = -1;

  const std::optional<size_t> at = line.find("@");
  if (at && *at >= 1) return status::BadLine;

  const bool responseFileLine = line.startsWith('@') && list_.ListCount == 0;
  std::string responseFile;
  if (responseFileLine) {
    list_.Device = 0;
    list_.RepeatCount = 1;
    responseFile = line.name().substr(1);
  } else {
    if (!text.empty()) text = line.name();
    if (text.empty()) result = status::BadLine;
  }

  if (result == status::Ok && list_.ListCount == 0) {
    if (responseFileLine) {
      result = LoadFile(responseFile, FileKind::ResponseFile);
    } else {
      list_.PlayList[0] = text;
      list_.ListCount = 1;
    }
  }

  if (result != status::Ok || !line.find("/")) return result;

  if (responseFileLine) {
    list_.RepeatCount = CountFromOption(line, "/R");
    return result;
  }

  // A bank stands in for the /M map: its instruments are General MIDI's programs.
  const std::optional<size_t> bank = line.find("/B");
  if (bank) {
    const std::string_view tail = line.view().substr(*bank + 2);
    const std::string name(tail.substr(0, tail.find_first_of(BankNameEnds)));
    if (name.empty()) return status::BadLine;
    result = LoadBankFile(name);
    if (result != status::Ok) return result;
    list_.PatchMap = adlib::patch_map::InstalledBank;
  } else if (const std::optional<size_t> map = line.find("/M")) {
    const std::string_view value = line.view().substr(*map + 2, 2);
    if (value == "GM") list_.PatchMap = 0;
    if (value == "MT") list_.PatchMap = 1;
  }
  if (list_.PatchMap >= 0) {
    list_.FixedPrograms = 0;
    list_.PatchTable = platform::FarPtr::fromPacked(
        midi_.MidiDeviceControl(static_cast<uint16_t>(list_.PatchMap)));
    // A device that refuses the map answers a null address: there is no table to read.
    list_.PatchRecordSize =
        list_.PatchTable.isNull() ? 0 : machine_.memory().read16(list_.PatchTable + 16);
  }

  list_.PercussionArg = 0;
  if (const std::optional<size_t> percussion = line.find("/P"); list_.PatchMap >= 0 && percussion) {
    int16_t p = line.valueAfter(*percussion);
    if (p < 0 || p > 9) p = 0;
    const int16_t d = line.valueAfter(*percussion, 3);
    if (d >= 0 && d <= 9) p = static_cast<int16_t>(10 * p + d);
    if (p > 15) p = 0;
    list_.PercussionArg = p;
  }

  list_.LoopCount = CountFromOption(line, "/R");

  list_.BoostSteps = -1;
  if (const std::optional<size_t> boost = line.find("/V"))
    list_.BoostSteps = line.valueAfter(*boost);

  if (const std::optional<size_t> device = line.find("/D")) {
    list_.Device = line.valueAfter(*device);
    midi_.MidiClose();
    result = OpenDevice();
  }
  return result;
}

int16_t Player::LoadFile(std::string_view name, FileKind kind) {
  return raisedBy(platform::program::StatusSource::FileRead,
                  kind == FileKind::ResponseFile ? LoadResponseFile(name) : LoadMusicFile(name));
}

namespace {

// An open DOS file that is closed on every way out.
class OpenFile {
 public:
  OpenFile(platform::Dos& dos, std::string_view name) : dos_(dos) {
    error_ = dos_.open(name, handle_);
  }
  ~OpenFile() {
    if (error_ == platform::dos_error::None) dos_.close(handle_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int16_t error() const { return error_; }
  int handle() const { return handle_; }

 private:
  platform::Dos& dos_;
  int handle_ = -1;
  int16_t error_;
};

bool HasUsableLength(uint32_t length) {
  return length > 0 && length <= MaxFileLength;
}

}  // namespace

int16_t Player::LoadResponseFile(std::string_view name) {
  platform::Dos& dos = machine_.dos();
  const OpenFile file(dos, name);
  if (file.error() != platform::dos_error::None) return file.error();
  uint32_t length = 0;
  if (const int16_t error = dos.fileLength(file.handle(), length)) return error;
  if (!HasUsableLength(length)) {
    list_.ListCount = 0;
    run_.RefusedLength = length;
    run_.LongestFile = MaxFileLength;
    return status::BadFileLength;
  }
  int16_t stored = 0;
  std::string line;
  for (;;) {
    bool endOfFile = false;
    if (const int16_t error = dos.readLine(file.handle(), line, endOfFile)) {
      list_.ListCount = stored;
      return error;
    }
    if (endOfFile) break;
    const std::string_view usable = WithoutLeadingBlanks(line);
    if (usable.empty() || usable.front() == ';') continue;
    if (stored == PlayListSize) break;
    list_.PlayList[static_cast<size_t>(stored)] = std::string(usable.substr(0, EntryWidth));
    ++stored;
  }
  list_.ListCount = stored;
  return status::Ok;
}

int16_t Player::LoadMusicFile(std::string_view name) {
  platform::Dos& dos = machine_.dos();
  // The block the last song was read into, if it had one, is no longer wanted.
  ReleaseSongBlock();
  {
    // Opened as text first, as the program always did: a missing file fails here.
    const OpenFile probe(dos, name);
    if (probe.error() != platform::dos_error::None) return probe.error();
  }
  const OpenFile file(dos, name);
  if (file.error() != platform::dos_error::None) return file.error();
  uint32_t length = 0;
  if (const int16_t error = dos.fileLength(file.handle(), length)) return error;
  if (length > MaxFileLength) {
    const uint32_t longest = LongestMusicFile();
    if (length > longest) {
      run_.RefusedLength = length;
      run_.LongestFile = longest;
      return status::BadFileLength;
    }
    run_.SongSegment = dos.allocate(Paragraphs(length));
    if (run_.SongSegment == 0) return status::OutOfMemory;
    // Never past the block, whatever the file does while it is read.
    return ReadImage(file.handle(), run_.SongSegment, length);
  }
  if (length == 0) {
    run_.RefusedLength = length;
    return status::BadFileLength;
  }
  // Block by block to the end of the file, but never past the buffer, whatever the file does
  // while it is read.
  if (const int16_t error = ReadImage(file.handle(), run_.ImageSegment, ImageBufferSize)) {
    return error;
  }
  // The file changed while it was read.
  if (!HasUsableLength(playback_.ImageLength)) {
    run_.RefusedLength = playback_.ImageLength;
    run_.LongestFile = LongestMusicFile();
    return status::BadFileLength;
  }
  return status::Ok;
}

int16_t Player::ReadImage(int handle, uint16_t start, uint32_t capacity) {
  playback_.ImageLength = 0;
  for (uint32_t block = 0; block * ImageBlockSize < capacity; ++block) {
    const platform::FarPtr at{0, static_cast<uint16_t>(start + block * (ImageBlockSize / 16))};
    const uint32_t wanted = std::min(ImageBlockSize, capacity - block * ImageBlockSize);
    size_t count = 0;
    if (const int16_t error =
            machine_.dos().read(handle, machine_.memory().bytes(at, wanted), count)) {
      return error;
    }
    playback_.ImageLength += static_cast<uint32_t>(count);
    if (count < wanted) break;
  }
  return status::Ok;
}

int16_t Player::LoadBankFile(std::string_view name) {
  // A failure here names the bank file, not the song.
  run_.BankFile = std::string(name);
  platform::Dos& dos = machine_.dos();
  const OpenFile file(dos, name);
  if (file.error() != platform::dos_error::None) {
    return raisedBy(platform::program::StatusSource::BankRead, file.error());
  }
  uint32_t length = 0;
  if (const int16_t error = dos.fileLength(file.handle(), length)) {
    return raisedBy(platform::program::StatusSource::BankRead, error);
  }
  if (!HasUsableLength(length)) {
    run_.RefusedLength = length;
    run_.LongestFile = MaxFileLength;
    return raisedBy(platform::program::StatusSource::BankRead, status::BadFileLength);
  }
  std::vector<uint8_t> bytes(length);
  size_t count = 0;
  if (const int16_t error = dos.read(file.handle(), bytes, count)) {
    return raisedBy(platform::program::StatusSource::BankRead, error);
  }
  bytes.resize(count);
  adlib::banks::BankReading reading = adlib::banks::readBankFile(bytes);
  if (!reading.bank) {
    run_.BankProblem = std::move(reading.problem);
    return raisedBy(platform::program::StatusSource::BankRead, status::BadBank);
  }
  // The panel names the bank by its file name, without drive or folders.
  const size_t folder = name.find_last_of(":\\");
  list_.BankName = std::string(folder == std::string_view::npos ? name : name.substr(folder + 1));
  if (adlib_.installBank(std::move(reading.bank), list_.BankName) != adlib::Success) {
    return raisedBy(platform::program::StatusSource::BankRead, status::OutOfMemory);
  }
  return status::Ok;
}

uint32_t Player::LongestMusicFile() const {
  const uint32_t free = machine_.dos().largestFreeBlock();
  const uint32_t aboutBox = Paragraphs(AboutBufferBytes);
  return std::max(MaxFileLength, free > aboutBox ? (free - aboutBox) * ParagraphBytes : 0);
}

void Player::ReleaseSongBlock() {
  if (run_.SongSegment != 0) machine_.dos().release(run_.SongSegment);
  run_.SongSegment = 0;
}

}  // namespace player
