/*
 * Turns timed register writes into a stream of wait and write commands, collected in memory and
 * moved to the file in pieces. Opening puts a placeholder header in the file; each write then adds
 * its wait and its three command bytes, and a flush appends what is pending before the header at
 * the front is rewritten. The header is filled in from counters that advance only once bytes have
 * reached the file, so it does not count data still in memory. Finishing adds the last wait, the
 * end mark and the tag, then closes the file, after which further writes are ignored.
 */
#include "platform/output/vgm_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

namespace platform {

static_assert(std::endian::native == std::endian::little, "the VGM header is written as it lies");

VgmWriter::Opened VgmWriter::open(const std::string& path, uint64_t originClock) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    return {nullptr, "cannot write the VGM log to " + path + ": " + std::strerror(errno)};
  }
  return openDescriptor(descriptor, path, originClock);
}

VgmWriter::Opened VgmWriter::openDescriptor(int descriptor, const std::string& path,
                                            uint64_t originClock) {
  // From here the stream owns the descriptor, so closing the stream closes both.
  std::FILE* file = ::fdopen(descriptor, "wb");
  if (file == nullptr) {
    ::close(descriptor);
    return {nullptr, "cannot write the VGM log to " + path + ": " + std::strerror(errno)};
  }
  auto writer = std::unique_ptr<VgmWriter>(new VgmWriter(file, path, originClock));
  // The header goes in at once, so that a log cut short at any moment is a VGM file; flush()
  // brings it up to date as the log grows, finish() completes it.
  writer->pending_.assign(sizeof(vgm::Header), 0);
  writer->flush();
  writer->pending_.reserve(FlushBytes + 16);
  return {std::move(writer), {}};
}

// Without finish(), pending bytes are dropped and the file keeps the last header written.
VgmWriter::~VgmWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void VgmWriter::onOplWrite(const OplWrite& write) {
  if (file_ == nullptr) return;
  waitUntil(timing_.sampleAt(write.clock));
  put(vgm::WriteYm3812);
  put(write.reg);
  put(write.value);
  if (pending_.size() >= FlushBytes || headerBehind()) flush();
}

// For 1,500 samples from position 0, two frame waits reach 1,470 and the remaining 30 become 61h
// 1Eh 00h. The loop stops at 735 or fewer, so `left` is 1 to 735 and the short form never
// underflows.
void VgmWriter::waitUntil(uint64_t sample) {
  // A write behind the log's position (a caller out of clock order) goes in at the position.
  if (sample <= position_) return;
  while (sample - position_ > vgm::NtscFrameSamples) {
    put(vgm::WaitNtscFrame);
    position_ += vgm::NtscFrameSamples;
  }
  const uint64_t left = sample - position_;
  if (left == vgm::NtscFrameSamples) {
    put(vgm::WaitNtscFrame);
  } else if (left <= vgm::LongestShortWait) {
    put(static_cast<uint8_t>(vgm::WaitShort + left - 1));
  } else {
    put(vgm::Wait);
    put(static_cast<uint8_t>(left));
    put(static_cast<uint8_t>(left >> 8));
  }
  position_ = sample;
}

void VgmWriter::fail() {
  if (failure_.empty()) failure_ = errno != 0 ? std::strerror(errno) : "write failed";
}

void VgmWriter::addTitle(const std::string& title) {
  if (std::find(titles_.begin(), titles_.end(), title) == titles_.end()) titles_.push_back(title);
}

// After a failure pending bytes are discarded, so nothing is appended past a gap and memory does
// not grow.
void VgmWriter::flush() {
  if (file_ == nullptr || pending_.empty() || !failure_.empty()) {
    pending_.clear();
    return;
  }
  // Cleared so that fail() does not report a stale reason from an earlier call.
  errno = 0;
  if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size() ||
      std::fflush(file_) != 0) {
    fail();
  } else {
    bytesInFile_ += pending_.size();
    positionInFile_ = position_;
    if (headerBehind() || !headerWritten_) writeHeader(bytesInFile_, 0);
  }
  pending_.clear();
}

void VgmWriter::writeHeader(uint64_t bytes, uint64_t gd3Offset) {
  if (bytes < sizeof(vgm::Header)) {
    fail();
    return;
  }
  vgm::Header header{};
  std::memcpy(header.ident, "Vgm ", sizeof(header.ident));
  // Offsets count from their own field: a file of 1,000 bytes stores 996 here, as the field lies
  // at 4.
  header.endOfFileOffset = static_cast<uint32_t>(bytes - offsetof(vgm::Header, endOfFileOffset));
  header.version = vgm::Version;
  if (gd3Offset != 0) {
    header.gd3Offset = static_cast<uint32_t>(gd3Offset - offsetof(vgm::Header, gd3Offset));
  }
  header.totalSamples = static_cast<uint32_t>(std::min<uint64_t>(positionInFile_, UINT32_MAX));
  header.dataOffset =
      static_cast<uint32_t>(sizeof(vgm::Header) - offsetof(vgm::Header, dataOffset));
  header.ym3812Clock = vgm::Ym3812Clock;
  // The second seek returns to the end, so that the next flush appends instead of overwriting the
  // log's start.
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(&header, sizeof header, 1, file_) != 1 ||
      std::fseek(file_, 0, SEEK_END) != 0 || std::fflush(file_) != 0) {
    fail();
    return;
  }
  headerPosition_ = positionInFile_;
  headerWritten_ = true;
}

std::vector<uint8_t> VgmWriter::gd3Tag() const {
  std::string songs;
  for (const std::string& title : titles_) songs += (songs.empty() ? "" : ", ") + title;
  const std::string strings[] = {songs, "", "", "", vgm::SystemName, "", "", "", "", "PLOVEN", ""};
  std::vector<uint8_t> text;
  for (const std::string& string : strings) {
    // DOS names are ASCII; any other byte is shown as a question mark.
    for (const unsigned char c : string) {
      text.push_back(c < 0x80 ? c : '?');
      text.push_back(0);
    }
    text.push_back(0);
    text.push_back(0);
  }
  vgm::Gd3Head head{};
  std::memcpy(head.ident, "Gd3 ", sizeof head.ident);
  head.version = vgm::Gd3Version;
  // Taken before the head is inserted, so its 12 bytes are not counted.
  head.dataBytes = static_cast<uint32_t>(text.size());
  std::array<uint8_t, sizeof head> headBytes{};
  std::memcpy(headBytes.data(), &head, sizeof head);
  text.insert(text.begin(), headBytes.begin(), headBytes.end());
  return text;
}

std::string VgmWriter::finish(uint64_t endClock) {
  if (file_ == nullptr) return "the VGM log " + path_ + " was finished already";
  waitUntil(timing_.sampleAt(endClock));
  put(vgm::EndOfData);
  // The tag starts after everything written and pending, so this must be computed before the tag
  // is appended: 5,000 bytes in the file and 200 pending give 5,200.
  const uint64_t gd3Offset = bytesInFile_ + pending_.size();
  const std::vector<uint8_t> tag = gd3Tag();
  pending_.insert(pending_.end(), tag.begin(), tag.end());
  flush();
  std::string error;
  // The 32-bit count lasts about 27 hours; beyond that the header holds the maximum and this error
  // takes precedence over a write failure.
  if (position_ > std::numeric_limits<uint32_t>::max()) {
    error = "cannot complete the VGM log " + path_ + ": the run is too long for its sample count";
  }
  // A log cut short by a failed write keeps what reached the file, with a header that says so.
  writeHeader(bytesInFile_, failure_.empty() ? gd3Offset : 0);
  if (std::fclose(file_) != 0) fail();
  file_ = nullptr;
  if (!failure_.empty() && error.empty()) {
    error = "cannot write the VGM log to " + path_ + ": " + failure_;
  }
  return error;
}

}  // namespace platform
