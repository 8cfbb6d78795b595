/*
 * Answers the program's mouse interrupt from a position, button state and show count kept here.
 * The host changes position and buttons through the setters, and the program reads them through
 * service(). Positions from either side go through setPosition, which keeps them on the screen of
 * the current video mode.
 */
#include "platform/firmware/mouse_driver.h"

#include <algorithm>

#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/machine.h"
#include "platform/registers.h"

namespace platform {

namespace {
// The modes whose screen is 480 or 350 rows high; every other mode (text modes included) is
// reported as the driver's virtual 640 x 200 screen.
constexpr uint8_t Vga640x480Mono = 0x11;
constexpr uint8_t Vga640x480 = 0x12;
constexpr uint8_t Ega640x350Mono = 0x0F;
constexpr uint8_t Ega640x350 = 0x10;
}  // namespace

MouseDriver::MouseDriver(Machine& machine, bool present) : machine_(machine), present_(present) {
  if (!present_) {
    // The interrupt table starts every vector at the dummy IRET; without a mouse this one is
    // emptied instead.
    machine_.interrupts().setVector(Vector, FarPtr{});
    return;
  }
  // The routine keeps a pointer to this object, so the driver must stay alive as long as the
  // interrupt can be called.
  const FarPtr handler = machine_.interrupts().defineRoutine(
      CodeArea::BiosRom, [this](Registers& registers) { service(registers); });
  machine_.interrupts().setVector(Vector, handler);
}

MousePosition MouseDriver::screenSize() const {
  switch (machine_.memory().read8(bda::at(bda::VideoMode))) {
    case Vga640x480Mono:
    case Vga640x480:
      return {640, 480};
    case Ega640x350Mono:
    case Ega640x350:
      return {640, 350};
    default:
      return {640, 200};
  }
}

MousePosition MouseDriver::clampToScreen(MousePosition position) const {
  const MousePosition size = screenSize();
  // The last valid pixel is size - 1: on a 640 x 480 screen (700, -5) becomes (639, 0).
  return {std::clamp<int16_t>(position.x, 0, static_cast<int16_t>(size.x - 1)),
          std::clamp<int16_t>(position.y, 0, static_cast<int16_t>(size.y - 1))};
}

void MouseDriver::setPosition(MousePosition position) {
  const MousePosition kept = clampToScreen(position);
  x_ = kept.x;
  y_ = kept.y;
}

// Several requests between two calls merge into one, answered with the position as it is now.
std::optional<MousePosition> MouseDriver::takeMoveRequest() {
  if (!moveRequested_) return std::nullopt;
  moveRequested_ = false;
  return position();
}

void MouseDriver::service(Registers& registers) {
  machine_.chargeMainProgram(MainProgramCost::MouseCall);
  // The host's input arrives before each status read, where the program looks at it.
  if (registers.ax == mouse_function::GetStatus)
    machine_.inputSource().beforeMouseService(machine_);
  switch (registers.ax) {
    case mouse_function::Reset: {
      const MousePosition size = screenSize();
      // The cursor starts hidden, and one show call makes it visible.
      showCount_ = -1;
      setPosition({static_cast<int16_t>(size.x / 2), static_cast<int16_t>(size.y / 2)});
      registers.ax = Installed;
      registers.bx = ButtonCount;
      break;
    }
    case mouse_function::ShowCursor:
      // Shows do not pile up beyond 0, but hides do: two hides after a reset give -3, which takes
      // three shows to undo.
      if (showCount_ < 0) ++showCount_;
      break;
    case mouse_function::HideCursor:
      // Stopping at the lowest value keeps the count from wrapping to a positive one, which would
      // show the cursor.
      if (showCount_ > INT16_MIN) --showCount_;
      break;
    case mouse_function::GetStatus: {
      const MousePosition now = position();
      registers.bx = buttons();
      registers.cx = static_cast<uint16_t>(now.x);
      registers.dx = static_cast<uint16_t>(now.y);
      break;
    }
    case mouse_function::SetPosition:
      setPosition({static_cast<int16_t>(registers.cx), static_cast<int16_t>(registers.dx)});
      // Only this function raises the flag, so the host's own setPosition calls are not reported
      // back to it.
      moveRequested_ = true;
      break;
    default:
      break;
  }
}

}  // namespace platform
