#pragma once
// Everyone who wants to see the register writes that reach the AdLib card's chip, each with the
// machine time at which it happened: the synthesiser, the VGM capture, a test's log.

#include <cstdint>

namespace platform {

struct OplWrite {
  uint64_t clock;  // machine clock (8253 input clocks) of the data write
  uint8_t reg;     // register index last written to the index port
  uint8_t value;   // the byte written to the data port
};

class OplWriteListener {
 public:
  virtual ~OplWriteListener() = default;
  virtual void onOplWrite(const OplWrite& write) = 0;
};

}  // namespace platform
