/*
 * Answers interrupt 16h from a ring of key words in the BIOS data area. Keys enter through push at
 * the tail and leave through peek and drop at the head, so the two sides share only the two
 * offsets in machine memory. The installed handler captures this object, which must stay in place
 * while the vector leads to it.
 */
#include "platform/firmware/bios_keyboard.h"

#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/machine.h"
#include "platform/registers.h"

namespace platform {

namespace {
// Steps by one two-byte key word and wraps at the end: from 3Ch the sum is 3Eh, so the next slot
// is 1Eh.
uint16_t nextSlot(uint16_t offset) {
  offset = static_cast<uint16_t>(offset + 2);
  return offset >= bda::KeyboardBufferEnd ? bda::KeyboardBufferStart : offset;
}
}  // namespace

BiosKeyboard::BiosKeyboard(Machine& machine) : machine_(machine) {
  Memory& memory = machine_.memory();
  memory.write16(bda::at(bda::KeyboardHead), bda::KeyboardBufferStart);
  memory.write16(bda::at(bda::KeyboardTail), bda::KeyboardBufferStart);
  const FarPtr handler = machine_.interrupts().defineRoutine(
      CodeArea::BiosRom, [this](Registers& registers) { service(registers); });
  machine_.interrupts().setVector(Vector, handler);
}

bool BiosKeyboard::empty() const {
  const Memory& memory = machine_.memory();
  return memory.read16(bda::at(bda::KeyboardHead)) == memory.read16(bda::at(bda::KeyboardTail));
}

bool BiosKeyboard::push(KeyStroke key) {
  Memory& memory = machine_.memory();
  const uint16_t tail = memory.read16(bda::at(bda::KeyboardTail));
  const uint16_t next = nextSlot(tail);
  // Equal offsets mean an empty ring, so the tail may not catch up with the head: the 16 words
  // hold at most 15 keys.
  if (next == memory.read16(bda::at(bda::KeyboardHead))) return false;
  memory.write16(bda::at(tail), static_cast<uint16_t>(key.character | (key.scanCode << 8)));
  memory.write16(bda::at(bda::KeyboardTail), next);
  return true;
}

// Does not test for an empty ring; service calls it only after empty() has returned false.
KeyStroke BiosKeyboard::peek() const {
  const Memory& memory = machine_.memory();
  const uint16_t word = memory.read16(bda::at(memory.read16(bda::at(bda::KeyboardHead))));
  return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
}

void BiosKeyboard::drop() {
  Memory& memory = machine_.memory();
  memory.write16(bda::at(bda::KeyboardHead), nextSlot(memory.read16(bda::at(bda::KeyboardHead))));
}

void BiosKeyboard::service(Registers& registers) {
  machine_.chargeMainProgram(MainProgramCost::KeyboardPoll);
  machine_.inputSource().beforeKeyboardService(machine_);
  switch (registers.ah()) {
    case 0x00:
    case 0x10:
      // Read and wait: the host's input source is polled until a key arrives.
      while (empty()) {
        machine_.chargeMainProgram(MainProgramCost::KeyboardPoll);
        machine_.inputSource().beforeKeyboardService(machine_);
      }
      {
        const KeyStroke key = peek();
        drop();
        registers.ax = static_cast<uint16_t>(key.character | (key.scanCode << 8));
      }
      break;
    case 0x01:
    case 0x11:
      // The zero flag set means no key, and AX is then left alone. A waiting key is copied but
      // stays in the ring for function 00h.
      registers.zero = empty();
      if (!registers.zero) {
        const KeyStroke key = peek();
        registers.ax = static_cast<uint16_t>(key.character | (key.scanCode << 8));
      }
      break;
    case 0x02:
      registers.setAl(0);  // no shift key held
      break;
    default:
      break;
  }
}

}  // namespace platform
