/*
 * Routes port accesses to the register blocks and ties the display start address to the machine
 * clock. Accepted register writes raise a change count, to which the display window's own count of
 * memory writes is added. A new start address rests in the CRTC until a retrace has begun since it
 * was written. No event marks that retrace: the adapter works it out when the start is next
 * written or asked for, so rendering goes through that step first.
 */
#include "platform/hardware/vga_adapter.h"

#include "platform/hardware/vga_registers.h"
#include "platform/hardware/vga_renderer.h"

namespace platform {

namespace {
// What input status 0 reads on a colour display with the switch sense bit set.
constexpr uint8_t InputStatus0Value = 0x70;
}  // namespace

VgaAdapter::VgaAdapter(VgaGeneration generation, Memory& memory, IoBus& io,
                       const MachineClock& clock)
    : generation_(generation), memory_(memory), clock_(clock) {
  ports_.emplace_back(io, vga_port::AttributeIndexData, 0x10, *this);
  // Both bases are claimed because the selection can change at run time; the read and write
  // handlers then ignore the base that is not selected.
  for (const uint16_t base : {vga_port::CrtcIndexMono, vga_port::CrtcIndexColour}) {
    ports_.emplace_back(io, base, 2, *this);
    ports_.emplace_back(io, static_cast<uint16_t>(base + vga_port::InputStatus1FromCrtc), 1, *this);
  }
  memory_.attachDisplayWindow(&window_);
}

VgaAdapter::~VgaAdapter() {
  // Memory is only referenced here and can outlive the adapter, so it must not keep a pointer to
  // the window member.
  memory_.attachDisplayWindow(nullptr);
}

uint16_t VgaAdapter::crtcBasePort() const {
  // misc_ starts at 0, so the mono base answers until a write to the miscellaneous output register
  // sets the colour bit.
  return (misc_ & vga_misc::ColourIoAddress) ? vga_port::CrtcIndexColour : vga_port::CrtcIndexMono;
}

int VgaAdapter::frameRateHz() const {
  // The EGA's enhanced display runs at 60 Hz; the VGA's 480-line modes at 60, its others at 70.
  if (generation_ == VgaGeneration::Ega) return 60;
  return crtc_.visibleLines() >= 480 ? 60 : 70;
}

uint8_t VgaAdapter::inputStatus1() const {
  const VgaFrameTiming frame = timing();
  const uint64_t now = clock_.now();
  uint8_t status = 0;
  // Retrace raises both bits, so a program polling for an inactive display sees it during retrace
  // too.
  if (frame.inVerticalRetrace(now))
    status |= vga_status::VerticalRetrace | vga_status::DisplayInactive;
  if (frame.displayInactive(now)) status |= vga_status::DisplayInactive;
  return status;
}

uint8_t VgaAdapter::readPort(uint16_t port) {
  // The ports at 3C0h-3CFh first: the drawing's traffic goes there, and no CRTC base lies among
  // them.
  switch (port) {
    case vga_port::AttributeIndexData:
      return attributes_.readIndex();
    case vga_port::AttributeDataRead:
      return attributes_.readData();
    case vga_port::InputStatus0:
      return InputStatus0Value;
    case vga_port::SequencerIndex:
      return sequencer_.index();
    case vga_port::SequencerData:
      return sequencer_.readData();
    case vga_port::MiscOutputRead:
      return misc_;
    case vga_port::GraphicsIndex:
      return gc_.index();
    case vga_port::GraphicsData:
      return gc_.readData();
    default:
      break;
  }
  const uint16_t base = crtcBasePort();
  if (port == base) return crtc_.index();
  if (port == base + 1) return crtc_.readData();
  if (port == base + vga_port::InputStatus1FromCrtc) {
    // The next write to the attribute port is then taken as an index. A read at the unselected
    // base does not get here and leaves the flip-flop alone.
    attributes_.resetFlipFlop();
    return inputStatus1();
  }
  return IoBus::FloatingBus;
}

void VgaAdapter::writePort(uint16_t port, uint8_t value) {
  switch (port) {
    case vga_port::GraphicsIndex:
      gc_.writeIndex(value);
      break;
    case vga_port::GraphicsData:
      gc_.writeData(value);
      break;
    case vga_port::SequencerIndex:
      sequencer_.writeIndex(value);
      break;
    case vga_port::SequencerData:
      sequencer_.writeData(value);
      break;
    case vga_port::AttributeIndexData:
      attributes_.write(value);
      break;
    case vga_port::MiscOutputWrite:
      misc_ = value;
      break;
    default:
      // A port that nothing accepts leaves the change count as it was.
      if (!writeCrtcPort(port, value)) return;
      break;
  }
  changed();
}

// The low byte must go first: it selects the register that the high byte then fills. The word
// 1234h puts 34h in the index port and 12h in the data port.
void VgaAdapter::writePortBytes(uint16_t port, uint16_t value) {
  writePort(port, static_cast<uint8_t>(value));
  writePort(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

bool VgaAdapter::writeCrtcPort(uint16_t port, uint8_t value) {
  const uint16_t base = crtcBasePort();
  if (port == base) {
    crtc_.writeIndex(value);
    return true;
  }
  if (port != base + 1) return false;
  const uint8_t index = crtc_.index();
  if (index == vga_crtc::StartAddressHigh || index == vga_crtc::StartAddressLow) {
    // This must come before the data write: if a retrace has passed since the last start write,
    // the old address is what the display took, and the write would destroy it. Two halves written
    // within one frame appear together; a retrace between them shows the new half joined to the
    // old one.
    settleDisplayStart();
    startWrittenAt_ = clock_.now();
  }
  crtc_.writeData(value);
  return true;
}

void VgaAdapter::settleDisplayStart() {
  const VgaFrameTiming frame = timing();
  // Both counts use the present timing. A start written after 120 retraces is taken once the count
  // reaches 121; at 120 the displayed start stays.
  if (frame.retracesBegunBy(clock_.now()) > frame.retracesBegunBy(startWrittenAt_)) {
    displayedStart_ = crtc_.startAddress();
  }
}

uint16_t VgaAdapter::displayedStartAddress() {
  settleDisplayStart();
  return displayedStart_;
}

void VgaAdapter::maskedWrites(std::span<const MaskedWrite> writes) {
  // This path bypasses the ports and the window, so both counts are raised by hand: three writes
  // add 6 here and 3 in the window, 9 in changeCount().
  gc_.maskedWrites(planes_, writes, sequencer_.mapMask());
  // Each write's Bit Mask counts as two byte writes to the ports, its byte as a display write.
  changes_ += 2 * writes.size();
  window_.countWrites(writes.size());
}

void VgaAdapter::latchDisplayStart() {
  displayedStart_ = crtc_.startAddress();
  changed();
}

void VgaAdapter::loadCharacterGenerator(std::span<const uint8_t> glyphs, int height) {
  // The glyphs are copied, so the caller's span may go away afterwards; the text buffer, in
  // contrast, is kept as a bare pointer and must stay alive.
  characterGenerator_.assign(glyphs.begin(), glyphs.end());
  characterHeight_ = height;
  changed();
}

RgbFrame VgaAdapter::render() {
  const VgaPicture picture{planes_, crtc_, attributes_, displayedStartAddress()};
  if (graphicsMode()) return renderGraphics(picture);
  // Without text or glyphs the graphics renderer serves only to give a frame of the right size,
  // which is then blacked out.
  if (textBuffer_ == nullptr || characterGenerator_.empty()) {
    RgbFrame frame = renderGraphics(picture);
    frame.rgb.assign(frame.rgb.size(), 0);
    return frame;
  }
  return renderText(picture, textBuffer_, characterGenerator_.data(), characterHeight_);
}

}  // namespace platform
