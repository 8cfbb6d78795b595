#pragma once
// The mouse driver behind interrupt 33h: functions 0 (reset), 1 (show cursor), 2 (hide cursor),
// 3 (buttons and position) and 4 (set position). The host moves the mouse and presses its buttons
// through the setters; the program sees them through the interrupt. The vector is set only when a
// mouse is present, so that the program's own detection (vector 0000:0000 or an IRET) works.
//
// The cursor is never drawn into display memory: the host reads cursorVisible() and position() and
// draws it over the picture itself.

#include <cstdint>
#include <optional>

namespace platform {

class Machine;
struct Registers;

namespace mouse_function {
inline constexpr uint16_t Reset = 0;
inline constexpr uint16_t ShowCursor = 1;
inline constexpr uint16_t HideCursor = 2;
inline constexpr uint16_t GetStatus = 3;
inline constexpr uint16_t SetPosition = 4;
}  // namespace mouse_function

namespace mouse_button {
inline constexpr uint16_t Left = 0x01;
inline constexpr uint16_t Right = 0x02;
}  // namespace mouse_button

struct MousePosition {
  int16_t x = 0;
  int16_t y = 0;
  friend constexpr bool operator==(MousePosition, MousePosition) = default;
};

class MouseDriver {
 public:
  static constexpr uint8_t Vector = 0x33;
  static constexpr uint16_t Installed = 0xFFFF;  // function 0's answer in AX when a driver is there
  static constexpr uint16_t ButtonCount = 2;

  MouseDriver(Machine& machine, bool present);
  MouseDriver(const MouseDriver&) = delete;
  MouseDriver& operator=(const MouseDriver&) = delete;

  bool present() const { return present_; }

  // The host's side: where the mouse is, in screen pixels of the current mode (kept on the
  // screen), and which buttons are held (bit 0 left, bit 1 right).
  void setPosition(MousePosition position);
  void setButtons(uint16_t buttons) { buttons_ = buttons; }
  MousePosition position() const { return {x_, y_}; }
  uint16_t buttons() const { return buttons_; }
  bool cursorVisible() const { return present_ && showCount_ >= 0; }
  // A move the program asked for with function 4 since the host last looked, so that a host with
  // a real pointer can follow it.
  std::optional<MousePosition> takeMoveRequest();

  // The screen of the current video mode, in the driver's pixel coordinates.
  MousePosition screenSize() const;

 private:
  void service(Registers& registers);
  MousePosition clampToScreen(MousePosition position) const;

  Machine& machine_;
  const bool present_;
  // 0 shows the cursor; every hide counts one down, every show one up to at most 0.
  int16_t showCount_ = -1;
  int16_t x_ = 0;
  int16_t y_ = 0;
  uint16_t buttons_ = 0;
  bool moveRequested_ = false;
};

}  // namespace platform
