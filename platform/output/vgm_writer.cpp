#include "platform/output/vgm_writer.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

namespace platform {

static_assert(std::endian::native == std::endian::little, "the VGM header is written as it lies");

VgmWriter::Opened VgmWriter::open(const std::string& path, uint64_t originClock) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return {nullptr, "cannot write the VGM log to " + path + ": " + std::strerror(errno)};
  }
  auto writer = std::unique_ptr<VgmWriter>(new VgmWriter(file, path, originClock));
  // The header is completed by finish(); until then its place is held.
  writer->pending_.assign(sizeof(vgm::Header), 0);
  writer->pending_.reserve(FlushBytes + 16);
  return {std::move(writer), {}};
}

VgmWriter::~VgmWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void VgmWriter::onOplWrite(const OplWrite& write) {
  if (file_ == nullptr) return;
  waitUntil(timing_.sampleAt(write.clock));
  put(vgm::WriteYm3812);
  put(write.reg);
  put(write.value);
  if (pending_.size() >= FlushBytes) flush();
}

void VgmWriter::waitUntil(uint64_t sample) {
  // A write behind the log's position (only a caller without the interrupt flag makes one) goes
  // in at the position.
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

void VgmWriter::flush() {
  if (file_ == nullptr || pending_.empty()) return;
  if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size()) fail();
  pending_.clear();
}

std::string VgmWriter::finish(uint64_t endClock) {
  if (file_ == nullptr) return "the VGM log " + path_ + " was finished already";
  waitUntil(timing_.sampleAt(endClock));
  put(vgm::EndOfData);
  flush();
  const long size = std::ftell(file_);
  if (size < static_cast<long>(sizeof(vgm::Header))) fail();
  std::string error;
  if (position_ > std::numeric_limits<uint32_t>::max()) {
    error = "cannot complete the VGM log " + path_ + ": the run is too long for its sample count";
  }

  vgm::Header header{};
  std::memcpy(header.ident, "Vgm ", sizeof(header.ident));
  header.endOfFileOffset = static_cast<uint32_t>(size - offsetof(vgm::Header, endOfFileOffset));
  header.version = vgm::Version;
  header.totalSamples = static_cast<uint32_t>(position_);
  header.dataOffset =
      static_cast<uint32_t>(sizeof(vgm::Header) - offsetof(vgm::Header, dataOffset));
  header.ym3812Clock = vgm::Ym3812Clock;
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(&header, sizeof header, 1, file_) != 1) {
    fail();
  }
  if (std::fclose(file_) != 0) fail();
  file_ = nullptr;
  if (!failure_.empty() && error.empty()) {
    error = "cannot write the VGM log to " + path_ + ": " + failure_;
  }
  return error;
}

}  // namespace platform
