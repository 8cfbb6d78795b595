#pragma once
// The BIOS keyboard service, interrupt 16h, over the key ring in the BIOS data area. The host feeds
// keys in; the program reads them without waiting (function 01h tells whether one is there).

#include "platform/firmware/key_codes.h"

namespace platform {

class Machine;

class BiosKeyboard {
 public:
  static constexpr uint8_t Vector = 0x16;

  explicit BiosKeyboard(Machine& machine);

  // Stores a key as the keyboard interrupt would; false when the ring is full (the PC beeps).
  bool push(KeyStroke key);
  bool empty() const;

 private:
  void service(struct Registers& registers);
  KeyStroke peek() const;
  void drop();

  Machine& machine_;
};

}  // namespace platform
