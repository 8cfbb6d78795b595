#pragma once
// The emulated PC: memory, ports, the interrupt flag, the clock and the devices on them. The
// libraries reach the machine only through this object; a test builds its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/far_pointer.h"
#include "platform/hardware/byte_writes.h"
#include "platform/hardware/io_bus.h"
#include "platform/hardware/memory.h"
#include "platform/host_interface.h"
#include "platform/interrupt_flag.h"
#include "platform/machine_clock.h"
#include "platform/quiet_timer_interrupts.h"

namespace platform {

// The devices and firmware the machine hands out: a user includes the header of the one it uses,
// so a change to one device rebuilds only the machine and that device's users.
class AdlibCard;
class BiosKeyboard;
class BiosVideo;
class Dos;
class HostPort;
namespace program {
struct RunStatus;
}
class InterruptTable;
class MouseDriver;
class Pic;
class Pit;
class VgaAdapter;
struct MachineConfig;
struct Registers;

class Machine {
 public:
  Machine();  // the default configuration (machine_config.h)
  explicit Machine(MachineConfig config);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine();

  InterruptFlag& cpu() { return cpu_; }
  const MachineClock& clock() const { return clock_; }
  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  IoBus& io() { return io_; }
  InterruptTable& interrupts() { return *interrupts_; }
  Pit& pit() { return *pit_; }
  Pic& pic() { return *pic_; }
  BiosKeyboard& keyboard() { return *keyboard_; }
  MouseDriver& mouse() { return *mouse_; }
  Dos& dos() { return *dos_; }
  const Dos& dos() const { return *dos_; }
  // The EGA/VGA adapter, or nullptr when the machine has none.
  VgaAdapter* adapter() { return adapter_.get(); }
  // The AdLib card, or nullptr when the machine has none.
  AdlibCard* adlibCard() { return adlibCard_.get(); }

  // Port access by the program. A read by the main program costs it a little machine time; an
  // interrupt handler's reads (the card's waits between writes) pass none.
  uint8_t in8(uint16_t port) {
    if (!inInterrupt()) chargeMainProgram(MainProgramCost::PortRead);
    return io_.read(port);
  }
  // `count` reads of `port` whose values nobody looks at, as a delay loop makes them. Inside an
  // interrupt handler no time passes between them; the main program's are charged at once where
  // the host can, else one by one, each before its read. Where their time is known the device
  // may take them at once.
  void readRepeatedly(uint16_t port, int count) {
    if (inInterrupt()) {
      io_.readRepeatedly(port, count, 0);
      return;
    }
    if (const auto clocksApart = time_->chargeAtOnce(*this, MainProgramCost::PortRead, count)) {
      io_.readRepeatedly(port, count, *clocksApart);
      return;
    }
    for (int read = 0; read < count; ++read) in8(port);
  }
  void out8(uint16_t port, uint8_t value) { io_.write(port, value); }
  // OUT DX, AX: the low byte to the port, the high byte to the next one.
  void out16(uint16_t port, uint16_t value) { io_.write16(port, value); }

  // A drawing's run of bytes each under a Bit Mask of its own: for each, OUT of the graphics
  // controller's Bit Mask (index 8 and the mask to 3CEh) and an exchange (xchg) of its value at
  // A000:offset, as that many pairs of accesses make them. The adapter takes the run in one call.
  void maskedDisplayWrites(std::span<const MaskedWrite> writes);

  // INT n: runs the routine that vector n points at.
  void interrupt(uint8_t number, Registers& registers);
  // Calls the routine at `address` as an interrupt (PUSHF; CALL FAR), for chaining handlers.
  void callAsInterrupt(FarPtr address, Registers& registers);

  // Moves the clock to `clocks`, raising IRQ 0 at the exact count at which the timer runs out and
  // taking it at once unless interrupts are disabled (then it is taken when they are enabled). A
  // run of IRQ 0s that the handler's owner foretells as quiet is handed to it in one call.
  void advanceTo(uint64_t clocks);
  void advanceBy(uint64_t clocks) { advanceTo(clock_.now() + clocks); }

  void chargeMainProgram(MainProgramCost cost) {
    if (!inInterrupt()) time_->charge(*this, cost);
  }
  // True while an interrupt handler runs (it holds the flag meanwhile).
  bool inInterrupt() const { return interruptDepth_ > 0; }
  // Interrupts delivered since power-on.
  uint64_t interruptsTaken() const { return interruptsTaken_; }
  // A handler's word that the interrupt being delivered leaves nothing the main program could find
  // (a timer tick that only counts a wait down): a host in virtual time may take the main program's
  // next look as it took the last.
  void interruptLeavesNothingNew() {
    if (delivering_) quietInterrupt_ = true;
  }
  // The interrupts delivered that may have left something for the main program to find.
  uint64_t interruptsThatMayMatter() const { return interruptsThatMayMatter_; }
  // The owner of IRQ 0's handler, while it holds the vector, tells how many of the next IRQ 0s are
  // known to leave nothing new (see quiet_timer_interrupts.h); nullptr: nobody. A host in virtual
  // time may move over them at once, as over the passes between them.
  void setQuietTimerInterrupts(QuietTimerInterrupts* owner) { quietOwner_ = owner; }
  uint32_t quietTimerInterruptsAhead() const {
    return quietOwner_ != nullptr ? quietOwner_->quietAhead() : 0;
  }

  void setMainProgramTime(MainProgramTime* time) { time_ = time ? time : &stillTime_; }
  void setInputSource(InputSource* input) { input_ = input ? input : &noInput_; }
  InputSource& inputSource() { return *input_; }
  // Where the messages of the host port go (see host_port.h); nullptr: nowhere.
  void setProgressMonitor(ProgressMonitor* monitor);
  // Who is told of each play-list entry the program skips (see host_port.h); nullptr: nobody.
  void setSkipListener(std::function<void(const program::RunStatus&)> listener);
  // Where the host port's voice channels go; nullptr: nowhere.
  void setVoiceChannelObserver(VoiceChannelObserver* observer);
  // What the program reported on the host port of its run's status.
  const HostPort& hostPort() const { return *hostPort_; }
  void setDisplayObserver(DisplayObserver* observer) {
    display_ = observer ? observer : &noDisplayObserver_;
  }
  DisplayObserver& displayObserver() { return *display_; }

 private:
  void deliverPendingInterrupts();
  // How many of the IRQ 0s due by `clocks` can be taken at once as quiet ones; 0: none.
  uint32_t quietInterruptsBy(uint64_t clocks) const;
  void takeQuietInterrupts(uint32_t count);

  InterruptFlag cpu_;
  MachineClock clock_;
  Memory memory_;
  IoBus io_;
  // The devices, made and claiming their ports in this order, and given back in the reverse.
  std::unique_ptr<InterruptTable> interrupts_;
  std::unique_ptr<Pic> pic_;
  std::unique_ptr<Pit> pit_;
  std::unique_ptr<BiosKeyboard> keyboard_;
  std::unique_ptr<MouseDriver> mouse_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<VgaAdapter> adapter_;
  std::unique_ptr<BiosVideo> video_;
  std::unique_ptr<AdlibCard> adlibCard_;
  std::unique_ptr<HostPort> hostPort_;
  int interruptDepth_ = 0;
  bool delivering_ = false;
  uint64_t interruptsTaken_ = 0;
  uint64_t interruptsThatMayMatter_ = 0;
  bool quietInterrupt_ = false;
  QuietTimerInterrupts* quietOwner_ = nullptr;
  StillTime stillTime_;
  NoInput noInput_;
  NoDisplayObserver noDisplayObserver_;
  DisplayObserver* display_ = &noDisplayObserver_;
  MainProgramTime* time_ = &stillTime_;
  InputSource* input_ = &noInput_;
};

}  // namespace platform
