#include "platform/machine.h"

#include "platform/firmware/bios_timer.h"

namespace platform {

Machine::Machine(MachineConfig config)
    : interrupts_(memory_),
      pic_(io_),
      pit_(io_, clock_),
      keyboard_(*this),
      mouse_(*this, config.mousePresent),
      dos_(*this, std::move(config.dos)),
      adlibCard_(config.adlibCardPresent ? std::make_unique<AdlibCard>(io_, clock_) : nullptr),
      hostPort_(io_) {
  if (config.adapter != AdapterKind::None) {
    const auto generation =
        config.adapter == AdapterKind::Vga ? VgaGeneration::Vga : VgaGeneration::Ega;
    adapter_ = std::make_unique<VgaAdapter>(generation, memory_, io_, clock_);
  }
  video_ = std::make_unique<BiosVideo>(*this);
  installBiosTimer(*this);
  cpu_.onEnabled([this] { deliverPendingInterrupts(); });
}

Machine::~Machine() {
  cpu_.onEnabled(nullptr);
}

uint8_t Machine::in8(uint16_t port) {
  chargeMainProgram(MainProgramCost::PortRead);
  return io_.read(port);
}

void Machine::out16(uint16_t port, uint16_t value) {
  io_.write(port, static_cast<uint8_t>(value));
  io_.write(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void Machine::interrupt(uint8_t number, Registers& registers) {
  interrupts_.call(interrupts_.vector(number), registers);
}

void Machine::chargeMainProgram(MainProgramCost cost) {
  if (inInterrupt()) return;
  time_->spend(*this, static_cast<uint64_t>(cost));
}

void Machine::advanceTo(uint64_t clocks) {
  while (pit_.nextExpiry() <= clocks) {
    clock_.set(pit_.nextExpiry());
    pit_.expire();
    pic_.request(0);
    deliverPendingInterrupts();
  }
  if (clocks > clock_.now()) clock_.set(clocks);
}

void Machine::deliverPendingInterrupts() {
  // An interrupt taken while this thread holds the flag waits for the flag's release; a handler
  // that is already running is never entered again from inside itself (the deliverer's own
  // releases of the flag come back here).
  const std::thread::id self = std::this_thread::get_id();
  if (cpu_.heldByThisThread() || deliverer_.load() == self) return;
  // In the window host both threads come here. One delivers; the other leaves its wish behind,
  // and the deliverer looks for it once more before it stops, so no request waits unseen.
  deliveryWanted_.store(true);
  for (;;) {
    std::thread::id nobody{};
    if (!deliverer_.compare_exchange_strong(nobody, self)) return;
    while (deliveryWanted_.exchange(false)) {
      for (;;) {
        InterruptsDisabled taken(cpu_);
        const int irq = pic_.deliverable();
        if (irq < 0) break;
        pic_.acknowledge(static_cast<uint8_t>(irq));
        ++interruptDepth_;
        Registers registers;
        interrupt(static_cast<uint8_t>(Pic::VectorBase + irq), registers);
        --interruptDepth_;
      }
    }
    deliverer_.store(std::thread::id{});
    if (!deliveryWanted_.load()) return;
  }
}

}  // namespace platform
