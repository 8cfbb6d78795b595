/*
 * Provides DOS memory blocks, vectors, files, exit routines and output to the program. The
 * interrupt 21h handler unpacks registers and calls the same allocate and release that C++ callers
 * use, while getVector and setVector go the other way and raise the interrupt. Files do not pass
 * through the interrupt: open turns a DOS name into a stdio stream under a new handle, and the
 * other file methods look that handle up. Terminating runs the exit routines before the remaining
 * files are closed.
 */
#include "platform/firmware/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/firmware/interrupt_table.h"
#include "platform/machine.h"
#include "platform/registers.h"

namespace platform {

namespace {
// Conventional memory that DOS hands out: above its own code and below the display window.
constexpr uint16_t FirstFreeSegment = 0x0200;
// Segments count 16-byte paragraphs, so A000h is the 640 KB line.
constexpr uint16_t EndOfConventionalMemory = 0xA000;
constexpr int TextEndOfFile = 0x1A;  // Ctrl-Z ends a DOS text file
}  // namespace

Dos::Dos(Machine& machine, DosConfig config) : machine_(machine), config_(std::move(config)) {
  // An empty setting means the directory the host process runs in.
  if (config_.currentDirectory.empty()) config_.currentDirectory = std::filesystem::current_path();
  const FarPtr handler = machine_.interrupts().defineRoutine(
      CodeArea::BiosRom, [this](Registers& registers) { service(registers); });
  machine_.interrupts().setVector(Vector, handler);
}

// Closes what is still open but runs no exit routines; those belong to terminate.
Dos::~Dos() {
  for (auto& [handle, file] : files_) std::fclose(file);
}

void Dos::service(Registers& registers) {
  switch (registers.ah()) {
    case 0x25:
      machine_.interrupts().setVector(registers.al(), {registers.dx, registers.ds});
      break;
    case 0x35: {
      const FarPtr vector = machine_.interrupts().vector(registers.al());
      registers.bx = vector.offset;
      registers.es = vector.segment;
      break;
    }
    case 0x48: {
      const uint16_t segment = allocate(registers.bx);
      registers.carry = segment == 0;
      registers.ax = segment == 0 ? 8 : segment;  // 8: not enough memory
      // A refused request tells the caller how much it could have had. The figure is at most A000h
      // - 0200h = 9E00h, so it fits in BX.
      if (segment == 0) registers.bx = static_cast<uint16_t>(largestFreeBlock());
      break;
    }
    case 0x49:
      registers.carry = !release(registers.es);
      if (registers.carry) registers.ax = 9;  // invalid memory block address
      break;
    default:
      registers.carry = true;
      registers.ax = 1;  // invalid function
      break;
  }
}

// Goes through interrupt 21h and not straight to the table, so a handler that has taken over that
// vector sees the call. For vector 08h, AX is 3508h.
FarPtr Dos::getVector(uint8_t number) {
  Registers registers;
  registers.ax = static_cast<uint16_t>(0x3500 | number);
  machine_.interrupt(Vector, registers);
  return {registers.bx, registers.es};
}

void Dos::setVector(uint8_t number, FarPtr handler) {
  Registers registers;
  registers.ax = static_cast<uint16_t>(0x2500 | number);
  registers.ds = handler.segment;
  registers.dx = handler.offset;
  machine_.interrupt(Vector, registers);
}

// Takes the lowest gap that fits, relying on the map being sorted by segment. With blocks of 100h
// paragraphs at 0200h and 0400h, a request for 100h moves the candidate from 0200h to 0300h, which
// ends exactly at 0400h and is taken.
uint16_t Dos::allocate(uint32_t paragraphs) {
  // A block needs at least one paragraph, or the next request would be given the same segment and
  // replace its entry.
  if (paragraphs == 0) paragraphs = 1;
  uint32_t candidate = FirstFreeSegment;
  for (const auto& [segment, block] : blocks_) {
    if (candidate + paragraphs <= segment) break;
    candidate = std::max<uint32_t>(candidate, segment + block.paragraphs);
  }
  // 0 can stand for failure because no block starts below FirstFreeSegment.
  if (candidate + paragraphs > EndOfConventionalMemory) return 0;
  blocks_[static_cast<uint16_t>(candidate)] = {paragraphs};
  return static_cast<uint16_t>(candidate);
}

bool Dos::release(uint16_t segment) {
  return blocks_.erase(segment) != 0;
}

// Walks the same gaps as allocate, then adds the one between the last block and the end of memory.
uint32_t Dos::largestFreeBlock() const {
  uint32_t largest = 0;
  uint32_t gapStart = FirstFreeSegment;
  for (const auto& [segment, block] : blocks_) {
    if (segment > gapStart) largest = std::max(largest, segment - gapStart);
    gapStart = std::max<uint32_t>(gapStart, segment + block.paragraphs);
  }
  if (gapStart < EndOfConventionalMemory)
    largest = std::max(largest, EndOfConventionalMemory - gapStart);
  return largest;
}

ResolvedName Dos::resolve(std::string_view dosName) const {
  return resolveDosName(dosName, config_);
}

// Text in writtenFiles goes before the host's files and is matched by upper-case name; an entry
// with no text falls through to the host. The handle is set only on success, and numbers are not
// used again after a close.
int16_t Dos::open(std::string_view dosName, int& handle) {
  if (const auto written = config_.writtenFiles.find(dosUpperCase(dosName));
      written != config_.writtenFiles.end() && !written->second.empty()) {
    // The stream reads the string in place, so the string must not change or move while the handle
    // is open.
    std::FILE* file = ::fmemopen(written->second.data(), written->second.size(), "r");
    if (file == nullptr) return dos_error::DeviceIo;
    handle = nextHandle_++;
    files_[handle] = file;
    return dos_error::None;
  }
  const ResolvedName resolved = resolve(dosName);
  if (resolved.error != dos_error::None) return resolved.error;
  // Opened without waiting, so a FIFO with no writer does not hold the open, then looked at.
  const int descriptor = ::open(resolved.hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno != ENOENT) return dos_error::PathFileAccess;
    // A host file the command line named may lie in a folder that is not there either.
    std::error_code error;
    // ENOENT does not say which part of the path is missing, so the parent folder decides between
    // the two DOS errors.
    return std::filesystem::is_directory(resolved.hostPath.parent_path(), error)
               ? dos_error::FileNotFound
               : dos_error::PathNotFound;
  }
  struct stat about {};
  // Examines the open descriptor and not the name, so the file checked is the file read. If fstat
  // fails, the zeroed structure counts as no folder.
  if (::fstat(descriptor, &about) != 0 || !S_ISREG(about.st_mode)) {
    const bool folder = S_ISDIR(about.st_mode);
    ::close(descriptor);
    // As DOS answers for a folder where a file was asked for.
    return folder ? dos_error::PathFileAccess : dos_error::NotARegularFile;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  // On success the stream owns the descriptor and fclose closes both; only on failure is it closed
  // by hand.
  std::FILE* file = ::fdopen(descriptor, "rb");
  if (file == nullptr) {
    ::close(descriptor);
    return dos_error::DeviceIo;
  }
  handle = nextHandle_++;
  files_[handle] = file;
  return dos_error::None;
}

// Measures by seeking to the end, then restores the position so that reading goes on where it was.
// Longer files report FFFFFFFFh.
int16_t Dos::fileLength(int handle, uint32_t& length) {
  const auto found = files_.find(handle);
  if (found == files_.end()) return dos_error::DeviceIo;
  std::FILE* file = found->second;
  const long position = std::ftell(file);
  if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) return dos_error::DeviceIo;
  const long end = std::ftell(file);
  if (end < 0 || std::fseek(file, position, SEEK_SET) != 0) return dos_error::DeviceIo;
  length = end > 0xFFFFFFFFL ? 0xFFFFFFFFu : static_cast<uint32_t>(end);
  return dos_error::None;
}

int16_t Dos::readLine(int handle, std::string& line, bool& endOfFile) {
  line.clear();
  endOfFile = false;
  const auto found = files_.find(handle);
  if (found == files_.end()) return dos_error::DeviceIo;
  std::FILE* file = found->second;
  // Only the very start of the file can hold the mark. If the first three bytes differ or are too
  // few, rewind gives them back and clears the end-of-file state.
  if (std::ftell(file) == 0) {
    // A byte-order mark some editors put first in a UTF-8 file.
    unsigned char mark[3] = {};
    if (std::fread(mark, 1, 3, file) != 3 || mark[0] != 0xEF || mark[1] != 0xBB ||
        mark[2] != 0xBF) {
      std::rewind(file);
    }
  }
  // Tells an empty line from no line: a lone LF gives an empty line with endOfFile false, and the
  // next call sets it.
  bool any = false;
  for (;;) {
    const int c = std::fgetc(file);
    if (c == EOF) {
      if (std::ferror(file)) return dos_error::DeviceIo;
      break;
    }
    if (c == TextEndOfFile) {
      // Moving to the end makes later calls report the end too. Text before the Ctrl-Z on this
      // line is still returned.
      std::fseek(file, 0, SEEK_END);
      break;
    }
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      // A LF after the CR belongs to the same line end; any other character goes back for the next
      // line.
      if (const int next = std::fgetc(file); next != '\n' && next != EOF) std::ungetc(next, file);
      break;
    }
    line += static_cast<char>(c);
  }
  endOfFile = !any;
  return dos_error::None;
}

// A short count without an error means the end of the file. After an error, count still holds the
// bytes that arrived.
int16_t Dos::read(int handle, std::span<uint8_t> buffer, size_t& count) {
  count = 0;
  const auto found = files_.find(handle);
  if (found == files_.end()) return dos_error::DeviceIo;
  count = std::fread(buffer.data(), 1, buffer.size(), found->second);
  if (count < buffer.size() && std::ferror(found->second)) return dos_error::DeviceIo;
  return dos_error::None;
}

void Dos::close(int handle) {
  const auto found = files_.find(handle);
  if (found == files_.end()) return;
  std::fclose(found->second);
  files_.erase(found);
}

bool Dos::addExitRoutine(std::function<void()> routine) {
  if (exitList_.size() >= ExitListSize) return false;
  exitList_.push_back(std::move(routine));
  return true;
}

void Dos::terminate(uint8_t exitCode) {
  exitCode_ = exitCode;
  while (!exitList_.empty()) {
    // Each routine leaves the list before it runs, so a nested terminate cannot run it twice, and
    // one added meanwhile still gets its turn.
    auto routine = std::move(exitList_.back());
    exitList_.pop_back();
    routine();
  }
  // Files stay open until here so that exit routines can use them; clearing the map keeps the
  // destructor from closing them again.
  for (auto& [handle, file] : files_) std::fclose(file);
  files_.clear();
}

void Dos::print(std::string_view text) {
  if (config_.writeOutput) {
    config_.writeOutput(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed at once so that the text does not wait in the stdio buffer.
    std::fflush(stdout);
  }
}

}  // namespace platform
