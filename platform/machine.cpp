#include "platform/machine.h"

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

void Machine::chargeMainProgram(MainProgramCost cost) {
  if (inInterrupt()) return;
  time_->charge(*this, cost);
}

void Machine::advanceTo(uint64_t clocks) {
  while (pit_->nextExpiry() <= clocks) {
    clock_.set(pit_->nextExpiry());
    pit_->expire();
    pic_->request(0);
    deliverPendingInterrupts();
  }
  if (clocks > clock_.now()) clock_.set(clocks);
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
