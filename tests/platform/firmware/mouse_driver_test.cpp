/*
 * Calls the mouse driver through its software interrupt, as a program would, and compares the
 * registers that come back with the state of the machine's mouse. Tests build their own machines,
 * so no cursor count, button or position carries over from one to another. Where the screen size
 * matters, the video mode byte is written first, since the limits on a position follow it. The
 * last test attaches a host input source and a time counter to see what a call sets off besides
 * its answer.
 */
#include "platform/firmware/mouse_driver.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/registers.h"

namespace platform {
namespace {

// A machine is megabytes of ports and memory: it lives on the heap.
std::unique_ptr<Machine> machineWithMouse(bool present) {
  MachineConfig config;
  config.mousePresent = present;
  return std::make_unique<Machine>(config);
}

// The driver answers in the same register block it is given, so the block returned holds its
// results. Functions without arguments leave cx and dx at 0.
Registers mouseCall(Machine& machine, uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  Registers registers;
  registers.ax = function;
  registers.cx = cx;
  registers.dx = dx;
  machine.interrupt(MouseDriver::Vector, registers);
  return registers;
}

// Changes just the mode byte in the BIOS data area, without a mode-setting call; the limits the
// tests see come from that byte.
void setVideoMode(Machine& machine, uint8_t mode) {
  machine.memory().write8(bda::at(bda::VideoMode), mode);
}

TEST(MouseDriver, VectorIsSetOnlyWhenAMouseIsPresent) {
  const auto without = machineWithMouse(false);
  EXPECT_TRUE(without->interrupts().vector(MouseDriver::Vector).isNull());

  const auto with = machineWithMouse(true);
  const FarPtr vector = with->interrupts().vector(MouseDriver::Vector);
  // Must stop the test on failure: the next check reads memory through this vector.
  ASSERT_FALSE(vector.isNull());
  EXPECT_NE(with->memory().read8(vector), InterruptTable::IretOpcode)
      << "detection must see a driver";
}

TEST(MouseDriver, ResetAnswersInstalledWithTwoButtonsAndHidesTheCursorAtTheCentre) {
  const auto owned = machineWithMouse(true);
  Machine& machine = *owned;
  setVideoMode(machine, 0x12);
  // Starts away from the centre, so the 320, 240 expected below, half of 640 by 480, can only come
  // from the reset.
  machine.mouse().setPosition({10, 10});
  const Registers answer = mouseCall(machine, mouse_function::Reset);
  EXPECT_EQ(answer.ax, MouseDriver::Installed);
  EXPECT_EQ(answer.bx, MouseDriver::ButtonCount);
  EXPECT_FALSE(machine.mouse().cursorVisible());
  EXPECT_EQ(machine.mouse().position(), (MousePosition{320, 240}));
}

TEST(MouseDriver, ShowAndHideCountSoEveryHideNeedsItsShow) {
  const auto owned = machineWithMouse(true);
  Machine& machine = *owned;
  mouseCall(machine, mouse_function::Reset);
  mouseCall(machine, mouse_function::ShowCursor);
  EXPECT_TRUE(machine.mouse().cursorVisible());
  mouseCall(machine, mouse_function::ShowCursor);  // already shown: the count stays at 0
  // Takes the count from 0 to -1. Had the extra show raised it to 1, this hide would leave 0 and
  // the cursor would still be visible.
  mouseCall(machine, mouse_function::HideCursor);
  EXPECT_FALSE(machine.mouse().cursorVisible());
  // Now -2: the first show brings the count to -1, still hidden, and the second to 0, where the
  // cursor appears.
  mouseCall(machine, mouse_function::HideCursor);
  mouseCall(machine, mouse_function::ShowCursor);
  EXPECT_FALSE(machine.mouse().cursorVisible()) << "two hides need two shows";
  mouseCall(machine, mouse_function::ShowCursor);
  EXPECT_TRUE(machine.mouse().cursorVisible());
}

TEST(MouseDriver, StatusReportsButtonsAndPosition) {
  const auto owned = machineWithMouse(true);
  Machine& machine = *owned;
  // Mode 12h has room for y = 202; under mode 03h it would be held at 199.
  setVideoMode(machine, 0x12);
  machine.mouse().setPosition({516, 202});
  machine.mouse().setButtons(mouse_button::Right);
  const Registers status = mouseCall(machine, mouse_function::GetStatus);
  EXPECT_EQ(status.bx, mouse_button::Right);
  EXPECT_EQ(status.cx, 516);
  EXPECT_EQ(status.dx, 202);
}

TEST(MouseDriver, PositionsStayOnTheScreenOfTheCurrentMode) {
  struct Case {
    uint8_t mode;
    MousePosition asked;
    MousePosition kept;
  };
  const Case cases[] = {
      {0x12, {700, 479}, {639, 479}},
      {0x12, {-5, 600}, {0, 479}},
      {0x10, {100, 400}, {100, 349}},
      {0x03, {100, 300}, {100, 199}},
  };
  for (const Case& c : cases) {
    const auto machine = machineWithMouse(true);
    setVideoMode(*machine, c.mode);
    machine->mouse().setPosition(c.asked);
    EXPECT_EQ(machine->mouse().position(), c.kept) << "mode " << int{c.mode};
  }
}

TEST(MouseDriver, SetPositionMovesTheCursorAndTellsTheHostOnce) {
  const auto owned = machineWithMouse(true);
  Machine& machine = *owned;
  setVideoMode(machine, 0x12);
  // Nothing is pending yet, so the request found later must come from the call.
  EXPECT_FALSE(machine.mouse().takeMoveRequest().has_value());
  mouseCall(machine, mouse_function::SetPosition, 516, 202);
  EXPECT_EQ(machine.mouse().position(), (MousePosition{516, 202}));
  // Taking the request also clears it, which is why the second take finds nothing.
  EXPECT_EQ(machine.mouse().takeMoveRequest(), (MousePosition{516, 202}));
  EXPECT_FALSE(machine.mouse().takeMoveRequest().has_value());
}

class CountingInput final : public InputSource {
 public:
  void beforeKeyboardService(Machine&) override {}
  // Presses the button from inside the callback, so a status read can show it only if this runs
  // before the buttons are read.
  void beforeMouseService(Machine& machine) override {
    ++mouseCalls;
    machine.mouse().setButtons(mouse_button::Left);
  }
  int mouseCalls = 0;
};

class CountingTime final : public MainProgramTime {
 public:
  void spend(Machine&, uint64_t clocks) override { spent += clocks; }
  uint64_t spent = 0;
};

TEST(MouseDriver, EveryCallCostsMachineTimeAndAStatusReadAsksTheHostForInputFirst) {
  const auto owned = machineWithMouse(true);
  Machine& machine = *owned;
  CountingInput input;
  CountingTime time;
  machine.setInputSource(&input);
  machine.setMainProgramTime(&time);
  Registers status;
  for (uint16_t function = 0; function <= 4; ++function) {
    const Registers answer = mouseCall(machine, function);
    if (function == mouse_function::GetStatus) status = answer;
  }
  EXPECT_EQ(status.bx, mouse_button::Left) << "the host's input arrives before the read";
  EXPECT_EQ(input.mouseCalls, 1);
  EXPECT_EQ(time.spent, 5 * static_cast<uint64_t>(MainProgramCost::MouseCall));
  // The machine outlives both objects, which are declared after it, so it must let go of their
  // addresses first.
  machine.setInputSource(nullptr);
  machine.setMainProgramTime(nullptr);
}

}  // namespace
}  // namespace platform
