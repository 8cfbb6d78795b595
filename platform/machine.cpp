#include "platform/machine.h"

#include <algorithm>

#include "platform/firmware/bios_keyboard.h"
#include "platform/firmware/bios_timer.h"
#include "platform/firmware/bios_video.h"
#include "platform/firmware/dos.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/firmware/mouse_driver.h"
#include "platform/hardware/adlib_card.h"
#include "platform/hardware/host_port.h"
#include "platform/hardware/pic.h"
#include "platform/hardware/pit.h"
#include "platform/hardware/vga_adapter.h"
#include "platform/hardware/vga_registers.h"
#include "platform/machine_config.h"
#include "platform/registers.h"

namespace platform {

Machine::Machine() : Machine(MachineConfig{}) {}

Machine::Machine(MachineConfig config)
    : interrupts_(std::make_unique<InterruptTable>(memory_)),
      pic_(std::make_unique<Pic>(io_)),
      pit_(std::make_unique<Pit>(io_, clock_)),
      keyboard_(std::make_unique<BiosKeyboard>(*this)),
      mouse_(std::make_unique<MouseDriver>(*this, config.mousePresent)),
      dos_(std::make_unique<Dos>(*this, std::move(config.dos))),
      adlibCard_(config.adlibCardPresent ? std::make_unique<AdlibCard>(io_, clock_) : nullptr),
      hostPort_(std::make_unique<HostPort>(io_)) {
  if (config.adapter != AdapterKind::None) {
    const auto generation =
        config.adapter == AdapterKind::Vga ? VgaGeneration::Vga : VgaGeneration::Ega;
    adapter_ = std::make_unique<VgaAdapter>(generation, memory_, io_, clock_);
  }
  video_ = std::make_unique<BiosVideo>(*this);
  installBiosTimer(*this);
  cpu_.onEnabled([this] { deliverPendingInterrupts(); });
}

void Machine::maskedDisplayWrites(std::span<const MaskedWrite> writes) {
  if (adapter_ != nullptr) {
    adapter_->maskedWrites(writes);
    return;
  }
  for (const MaskedWrite& write : writes) {
    out16(vga_port::GraphicsIndex, static_cast<uint16_t>(vga_gc::BitMask | write.bitMask << 8));
    const FarPtr at{write.offset, Memory::DisplaySegment};
    memory_.read8(at);
    memory_.write8(at, write.value);
  }
}

Machine::~Machine() {
  cpu_.onEnabled(nullptr);
}

void Machine::interrupt(uint8_t number, Registers& registers) {
  interrupts_->call(interrupts_->vector(number), registers);
}

void Machine::callAsInterrupt(FarPtr address, Registers& registers) {
  interrupts_->call(address, registers);
}

void Machine::setProgressMonitor(ProgressMonitor* monitor) {
  hostPort_->setMonitor(monitor);
}

void Machine::setSkipListener(std::function<void(const program::RunStatus&)> listener) {
  hostPort_->setSkipListener(std::move(listener));
}

void Machine::setVoiceChannelObserver(VoiceChannelObserver* observer) {
  hostPort_->setVoiceObserver(observer);
}

void Machine::advanceTo(uint64_t clocks) {
  while (pit_->nextExpiry() <= clocks) {
    if (const uint32_t quiet = quietInterruptsBy(clocks)) {
      takeQuietInterrupts(quiet);
      continue;
    }
    clock_.set(pit_->nextExpiry());
    pit_->expire();
    pic_->request(0);
    deliverPendingInterrupts();
  }
  if (clocks > clock_.now()) clock_.set(clocks);
}

uint32_t Machine::quietInterruptsBy(uint64_t clocks) const {
  // Only interrupts that would each be taken as soon as they are raised: the flag given up, no
  // handler running, nothing else requested or in service, and IRQ 0 unmasked.
  if (quietOwner_ == nullptr || cpu_.held() || delivering_ || !pic_->wouldTakeAtOnce(0)) return 0;
  const uint64_t due = (clocks - pit_->nextExpiry()) / pit_->period() + 1;
  return static_cast<uint32_t>(std::min<uint64_t>(due, quietOwner_->quietAhead()));
}

void Machine::takeQuietInterrupts(uint32_t count) {
  // Each of them raised, taken and ended within the handler's owner: the controller ends as it
  // began, and the clock stands at the last one's count.
  clock_.set(pit_->nextExpiry() + uint64_t{count - 1} * pit_->period());
  pit_->expire(count);
  interruptsTaken_ += count;
  quietOwner_->takeQuiet(count);
}

void Machine::deliverPendingInterrupts() {
  // An interrupt taken while the flag is held waits for its release; a handler that is already
  // running is never entered again from inside itself (the releases of the flag inside the loop
  // come back here).
  if (cpu_.held() || delivering_) {
    cpu_.setWaiting(pic_->requestWaiting());
    return;
  }
  delivering_ = true;
  for (;;) {
    InterruptsDisabled taken(cpu_);
    const int irq = pic_->deliverable();
    if (irq < 0) break;
    pic_->acknowledge(static_cast<uint8_t>(irq));
    ++interruptDepth_;
    ++interruptsTaken_;
    Registers registers;
    quietInterrupt_ = false;
    interrupt(static_cast<uint8_t>(Pic::VectorBase + irq), registers);
    if (!quietInterrupt_) ++interruptsThatMayMatter_;
    --interruptDepth_;
  }
  delivering_ = false;
  // A request that is masked, or held back by one still in service, is looked at again whenever
  // the flag is given up.
  cpu_.setWaiting(pic_->requestWaiting());
}

}  // namespace platform
