#include "platform/hardware/memory.h"

#include <stdexcept>

namespace platform {

Memory::Memory() : bytes_(Size) {}

uint16_t Memory::read16(FarPtr address) const {
  return static_cast<uint16_t>(read8(address) | (read8(address + 1) << 8));
}

uint32_t Memory::read32(FarPtr address) const {
  return read16(address) | (uint32_t{read16(address + 2)} << 16);
}

void Memory::write16(FarPtr address, uint16_t value) {
  write8(address, static_cast<uint8_t>(value));
  write8(address + 1, static_cast<uint8_t>(value >> 8));
}

void Memory::write32(FarPtr address, uint32_t value) {
  write16(address, static_cast<uint16_t>(value));
  write16(address + 2, static_cast<uint16_t>(value >> 16));
}

std::span<uint8_t> Memory::bytes(FarPtr address, uint32_t count) {
  const uint32_t linear = address.linear();
  if (count > Size || linear > Size - count) throw std::out_of_range("memory block beyond 1 MiB");
  return {bytes_.data() + linear, count};
}

std::span<const uint8_t> Memory::bytes(FarPtr address, uint32_t count) const {
  const uint32_t linear = address.linear();
  if (count > Size || linear > Size - count) throw std::out_of_range("memory block beyond 1 MiB");
  return {bytes_.data() + linear, count};
}

}  // namespace platform
