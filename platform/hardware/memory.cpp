/*
 * Moves and exchanges runs of bytes and lends out blocks of memory; display runs go to the adapter
 * whole, the rest byte by byte.
 */
#include "platform/hardware/memory.h"

#include <stdexcept>

namespace platform {

Memory::Memory() : bytes_(Size) {}

void Memory::moveString(FarPtr to, FarPtr from, uint16_t count) {
  if (display_ != nullptr && to == from && to.segment == DisplaySegment) {
    display_->rewriteRun(to.offset, count);
    return;
  }
  // The rising order shows when ranges overlap: with `to` one past `from`, the first byte fills
  // the run.
  for (uint16_t i = 0; i < count; ++i) write8(to + i, read8(from + i));
}

void Memory::exchangeEach(FarPtr base, std::span<const ByteWrite> writes) {
  if (display_ != nullptr && base.segment == DisplaySegment) {
    display_->exchangeEach(base.offset, writes);
    return;
  }
  for (const ByteWrite& write : writes) {
    const FarPtr at = base + write.offset;
    read8(at);
    write8(at, write.value);
  }
}

std::span<uint8_t> Memory::bytes(FarPtr address, uint32_t count) {
  const uint32_t linear = address.linear();
  // Comparing with Size - count avoids a sum that could overflow; count is tested first so the
  // subtraction cannot wrap.
  if (count > Size || linear > Size - count) throw std::out_of_range("memory block beyond 1 MiB");
  return {bytes_.data() + linear, count};
}

std::span<const uint8_t> Memory::bytes(FarPtr address, uint32_t count) const {
  const uint32_t linear = address.linear();
  if (count > Size || linear > Size - count) throw std::out_of_range("memory block beyond 1 MiB");
  return {bytes_.data() + linear, count};
}

}  // namespace platform
