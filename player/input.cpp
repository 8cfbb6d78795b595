// Keyboard and mouse: one 16-bit code per key or click, the mouse driver calls, the waits, the
// zone table and the EGA view scroll.

#include "graphics/graphics.h"
#include "platform/far_pointer.h"
#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/bios_keyboard.h"
#include "platform/firmware/bios_video.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/firmware/mouse_driver.h"
#include "platform/hardware/memory.h"
#include "platform/host_interface.h"
#include "platform/machine.h"
#include "platform/registers.h"
#include "player/player.h"
#include "player/text_fields.h"

namespace player {

namespace {

namespace bios_keyboard {
inline constexpr uint16_t ReadKey = 0x0000;
// Only looks at the queue: the key stays there until the reading call takes it.
inline constexpr uint16_t KeyWaiting = 0x0100;
}  // namespace bios_keyboard

constexpr int16_t EgaScrollRows = 130;  // the rows of the 480-row panel below an EGA's 350
// A vector takes four bytes from address 0, the offset word before the segment word.
constexpr uint16_t MouseVectorOffset = platform::MouseDriver::Vector * 4;

}  // namespace

// Looks before it reads, because the BIOS read call itself would wait for a key. With `wait` false
// an empty queue returns None at once.
uint16_t Player::ReadKey(bool wait) {
  for (;;) {
    platform::Registers registers;
    registers.ax = bios_keyboard::KeyWaiting;
    machine_.interrupt(platform::BiosKeyboard::Vector, registers);
    if (!registers.zero) {
      registers = {};
      registers.ax = bios_keyboard::ReadKey;
      machine_.interrupt(platform::BiosKeyboard::Vector, registers);
      const char character = static_cast<char>(registers.al());
      // The cast through uint8_t keeps codes above 127 positive: 0xE1 returns 0x00E1, not 0xFFE1.
      // Keys without a character go on to the next line, which builds their code from the scan
      // code in ah.
      if (character != 0) return static_cast<uint8_t>(UpperCase(character));
      return static_cast<uint16_t>(input_code::ExtendedBase + registers.ah());
    }
    if (!wait) return input_code::None;
  }
}

// Reset decides whether a driver is there, and the other calls rely on that answer, so it has to
// come first.
void Player::MouseCall(uint16_t function, const MouseRegs& in, MouseRegs& out) {
  if (function == platform::mouse_function::Reset) {
    const platform::Memory& memory = machine_.memory();
    const platform::FarPtr vector{memory.read16({MouseVectorOffset, 0}),
                                  memory.read16({static_cast<uint16_t>(MouseVectorOffset + 2), 0})};
    // A null vector, or one that points at a bare IRET, means that no driver has hooked the
    // interrupt.
    input_.MousePresent =
        !vector.isNull() && memory.read8(vector) != platform::InterruptTable::IretOpcode;
    if (!input_.MousePresent) {
      out.ax = 0;
      return;
    }
  } else if (function > platform::mouse_function::SetPosition) {
    // Functions above SetPosition are not passed on; the caller gets a cleared record.
    out = {};
    return;
  } else if (!input_.MousePresent) {
    // `out` is left untouched here, so the caller reads back whatever its record held before.
    return;
  }
  platform::Registers registers;
  registers.ax = function;
  // The other functions go out with cx and dx at zero, whatever `in` holds.
  if (function == platform::mouse_function::SetPosition) {
    registers.cx = in.cx;
    registers.dx = in.dx;
  }
  machine_.interrupt(platform::MouseDriver::Vector, registers);
  out = {registers.ax, registers.bx, registers.cx, registers.dx};
}

uint16_t Player::PollMouse() {
  MouseRegs status;
  MouseCall(platform::mouse_function::GetStatus, {}, status);
  // Exactly one button counts: both held together match neither value and give None.
  if (status.bx != platform::mouse_button::Left && status.bx != platform::mouse_button::Right) {
    return input_code::None;
  }
  // Set for every single-button click, even one that then hits no zone.
  playback_.ResetMode = status.bx == platform::mouse_button::Right;
  const auto mx = static_cast<int16_t>(status.cx);
  const auto my = static_cast<int16_t>(status.dx);
  const auto contains = [mx, my](const ZoneRecord& zone) {
    // Both edges belong to the zone: x 10 with width 5 covers 10 to 14.
    return zone.x <= mx && mx <= zone.x + zone.width - 1 && zone.y <= my &&
           my <= zone.y + zone.height - 1;
  };
  // The table in memory is searched before the channel zones and the first hit wins, so order
  // decides where zones overlap.
  for (int index = 0; index < ZoneCount; ++index) {
    const ZoneRecord zone = Zone(index);
    if (contains(zone)) return static_cast<uint16_t>(zone.code);
  }
  static constexpr std::array<ZoneRecord, ChannelZoneCount> ChannelZones = MakeChannelZones();
  for (const ZoneRecord& zone : ChannelZones) {
    if (contains(zone)) return static_cast<uint16_t>(zone.code);
  }
  return input_code::None;
}

void Player::WaitMouseRelease() {
  if (!input_.MousePresent) return;
  MouseRegs status;
  do {
    MouseCall(platform::mouse_function::GetStatus, {}, status);
  } while (status.bx != 0);
}

// Works on the low byte of the tick count, so `ticks` counts modulo 256: 256 returns at once.
void Player::WaitTicks(uint16_t ticks) {
  const platform::FarPtr tickByte = platform::bda::at(platform::bda::TickCount);
  const auto readTicks = [&] { return machine_.memory().read8(tickByte); };
  uint8_t seen = readTicks();
  // The sum wraps like the byte it is compared with: from 250, a wait of 10 ends at 4.
  const auto target = static_cast<uint8_t>(seen + ticks);
  // However the count moves, the wait ends once it has changed 256 times.
  for (int changes = 0; seen != target && changes <= 256;) {
    machine_.chargeMainProgram(platform::MainProgramCost::MemoryPoll);
    const uint8_t now = readTicks();
    if (now != seen) ++changes;
    seen = now;
  }
}

namespace {
// Holds as long as ZoneRecord consists of int16_t fields alone. SetupZones and Zone must both list
// them in the same order.
constexpr uint16_t FieldsPerZone = sizeof(ZoneRecord) / sizeof(int16_t);
}  // namespace

// Copies the built-in table into the machine's memory, where Zone reads it back; it must run
// before PollMouse or DrawZoneButton.
void Player::SetupZones() {
  static constexpr std::array<ZoneRecord, ZoneCount> Zones = MakeZoneTable();
  platform::Memory& memory = machine_.memory();
  for (size_t index = 0; index < Zones.size(); ++index) {
    const ZoneRecord& zone = Zones[index];
    const std::array<int16_t, FieldsPerZone> fields{zone.x, zone.y, zone.width, zone.height,
                                                    zone.code};
    for (size_t field = 0; field < fields.size(); ++field) {
      // With five words to a record, the height (field 3) of zone 3 lies at 3 * 10 + 3 * 2 = 36.
      const auto offset =
          static_cast<uint16_t>(index * sizeof(ZoneRecord) + field * sizeof(int16_t));
      memory.write16({offset, run_.ZoneTableSegment}, static_cast<uint16_t>(fields[field]));
    }
  }
}

// `index` is not checked and must be below ZoneCount. The words are cast back to signed, so
// negative values survive the trip through memory.
ZoneRecord Player::Zone(int index) const {
  const platform::Memory& memory = machine_.memory();
  std::array<int16_t, FieldsPerZone> fields{};
  for (size_t field = 0; field < fields.size(); ++field) {
    const auto offset = static_cast<uint16_t>(static_cast<size_t>(index) * sizeof(ZoneRecord) +
                                              field * sizeof(int16_t));
    fields[field] = static_cast<int16_t>(memory.read16({offset, run_.ZoneTableSegment}));
  }
  return {fields[0], fields[1], fields[2], fields[3], fields[4]};
}

// The sign of the code picks the look and its magnitude the zone; codes other than the sliders and
// the two time strip codes draw nothing.
void Player::DrawZoneButton(int16_t code) {
  const int magnitude = code < 0 ? -code : code;
  const bool slider =
      magnitude >= input_code::VolumeFirst && magnitude <= input_code::TransposeLast;
  const bool strip = magnitude == input_code::TimeStrip || magnitude == input_code::TimeStrip + 1;
  if (!slider && !strip) return;
  const ZoneRecord zone = Zone(magnitude - input_code::ZoneBase);
  DrawButton(zone, code < 0 ? button_style::Pressed : button_style::Raised);
}

void Player::ToggleEgaScroll() {
  if (input_.VideoModeInUse != platform::video_mode::Ega640x350) return;
  if (!input_.EgaScrolled) {
    // The cursor stays hidden while the view is scrolled.
    HideCursor();
    // One row per step with a display update after each, so time and meters keep moving while the
    // view slides.
    for (int16_t row = 1; row <= EgaScrollRows; ++row) {
      graphics_.SetDisplayStart(0, row);
      UpdateDisplay();
    }
    input_.EgaScrolled = true;
  } else {
    // Starts at 129 because the view already stands at 130, and ends at 0; only then does the
    // cursor come back.
    for (int16_t row = EgaScrollRows - 1; row >= 0; --row) {
      graphics_.SetDisplayStart(0, row);
      UpdateDisplay();
    }
    input_.EgaScrolled = false;
    ShowCursor();
  }
}

}  // namespace player
