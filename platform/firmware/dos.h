#pragma once
// The DOS services the program uses: its command tail, interrupt vectors (functions 35h and 25h),
// memory blocks (48h, 49h), files by DOS name as text lines or binary blocks, the list of routines
// run at exit, and text output to standard output.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/far_pointer.h"
#include "platform/firmware/dos_config.h"
#include "platform/firmware/dos_names.h"

namespace platform {

class Machine;
struct Registers;

class Dos {
 public:
  static constexpr uint8_t Vector = 0x21;
  static constexpr size_t ExitListSize = 32;

  Dos(Machine& machine, DosConfig config);
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;
  ~Dos();

  const std::string& commandTail() const { return config_.commandTail; }
  const DosFolders& folders() const { return config_; }

  // Functions 35h and 25h, through interrupt 21h.
  FarPtr getVector(uint8_t number);
  void setVector(uint8_t number, FarPtr handler);

  // Functions 48h and 49h: a block of `paragraphs` 16-byte units, its segment or 0 when none fits.
  uint16_t allocate(uint32_t paragraphs);
  // False when `segment` is no block that allocate() handed out.
  bool release(uint16_t segment);
  // The paragraphs of the largest block allocate() could give now (what function 48h tells in BX
  // when it refuses).
  uint32_t largestFreeBlock() const;

  // Files. Each returns 0 or an error number of dos_error. Only regular files open: a FIFO or a
  // device would wait for ever or never end.
  int16_t open(std::string_view dosName, int& handle);
  // The host file a DOS name leads to, without opening it.
  ResolvedName resolve(std::string_view dosName) const;
  int16_t fileLength(int handle, uint32_t& length);
  // Reads one text line without its line end (CR LF, LF or CR alone); a UTF-8 byte-order mark
  // at the start of the file is no part of the first line. `endOfFile` when no line was left.
  int16_t readLine(int handle, std::string& line, bool& endOfFile);
  // Reads up to `buffer.size()` bytes; `count` tells how many arrived (0 at the end).
  int16_t read(int handle, std::span<uint8_t> buffer, size_t& count);
  void close(int handle);

  // The exit list: false when its 32 places are taken.
  bool addExitRoutine(std::function<void()> routine);
  // Ends the program: the exit routines run, latest first, and the exit code is kept.
  void terminate(uint8_t exitCode);
  uint8_t exitCode() const { return exitCode_; }

  void print(std::string_view text);

 private:
  void service(Registers& registers);

  struct MemoryBlock {
    uint32_t paragraphs;
  };

  Machine& machine_;
  DosConfig config_;
  std::map<uint16_t, MemoryBlock> blocks_;  // by segment
  std::map<int, std::FILE*> files_;
  int nextHandle_ = 5;  // 0..4 are the standard devices
  std::vector<std::function<void()>> exitList_;
  uint8_t exitCode_ = 0;
};

}  // namespace platform
