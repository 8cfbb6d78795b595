/*
 * Carries out the interrupt 10h services on the emulated machine. A mode set first records the
 * mode in the BIOS data area, which the query functions later read back, then loads the adapter's
 * registers through its I/O ports and finally prepares planes or character shapes. The constructor
 * puts the fonts in ROM before its own mode set, because that mode set points a vector at them.
 * Without an adapter only text mode and the get-mode query do anything.
 */
#include "platform/firmware/bios_video.h"

#include <array>

#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/interrupt_table.h"
#include "platform/firmware/vga_rom_fonts.h"
#include "platform/hardware/vga_adapter.h"
#include "platform/hardware/vga_registers.h"
#include "platform/machine.h"

namespace platform {

namespace {

// The register sets the BIOS loads for a mode, in the order of the hardware reference's tables.
struct ModeRegisters {
  // Written before the other sets; see programAdapter for why.
  uint8_t misc;
  std::array<uint8_t, vga_seq::Count> sequencer;
  std::array<uint8_t, vga_crtc::Count> crtc;
  std::array<uint8_t, vga_attr::Count> attributes;
  std::array<uint8_t, vga_gc::Count> graphics;
};

constexpr std::array<uint8_t, vga_attr::Count> GraphicsAttributes{
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00};
constexpr std::array<uint8_t, vga_attr::Count> TextAttributes{
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
constexpr std::array<uint8_t, vga_gc::Count> GraphicsController{0x00, 0x00, 0x00, 0x00, 0x00,
                                                                0x00, 0x05, 0x0F, 0xFF};
constexpr std::array<uint8_t, vga_gc::Count> TextGraphicsController{0x00, 0x00, 0x00, 0x00, 0x00,
                                                                    0x10, 0x0E, 0x00, 0xFF};

constexpr ModeRegisters VgaText{
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    TextAttributes,
    TextGraphicsController};
constexpr ModeRegisters Vga640x350{
    0xA3,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xE3, 0xFF},
    GraphicsAttributes,
    GraphicsController};
constexpr ModeRegisters Vga640x480{
    0xE3,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
    GraphicsAttributes,
    GraphicsController};
constexpr ModeRegisters EgaText{
    0xA7,
    {0x03, 0x01, 0x03, 0x00, 0x03},
    {0x5B, 0x4F, 0x53, 0x37, 0x51, 0x5B, 0x6C, 0x1F, 0x00, 0x0D, 0x0B, 0x0C, 0x00,
     0x00, 0x00, 0x00, 0x5E, 0x2B, 0x5D, 0x28, 0x0F, 0x5E, 0x0A, 0xA3, 0xFF},
    TextAttributes,
    TextGraphicsController};
constexpr ModeRegisters Ega640x350{
    0xA7,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5B, 0x4F, 0x53, 0x37, 0x52, 0x00, 0x6C, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x5E, 0x2B, 0x5D, 0x28, 0x0F, 0x5F, 0x0A, 0xE3, 0xFF},
    GraphicsAttributes,
    GraphicsController};

// The BIOS data area values of each mode.
struct ModeGeometry {
  uint16_t pageSize;
  // Kept in the form that ScreenRows wants: 24 stands for 25 rows.
  uint8_t rowsMinusOne;
  uint8_t characterHeight;
};

constexpr uint16_t TextBufferSegment = 0xB800;
// Eight text pages of 1000h bytes each.
constexpr uint16_t TextBufferBytes = 0x8000;
constexpr uint16_t BlankCell = 0x0720;  // a space in light grey on black

// EGA information: a colour display, 256 KB, the enhanced colour display's switch setting.
constexpr uint8_t EgaMemory256K = 0x03;
constexpr uint8_t EnhancedDisplaySwitches = 0x09;
constexpr uint8_t MiscInfoMemory256K = 0x60;  // 0040:0087 bits 5-6
constexpr uint8_t MiscInfoKeepMemory = 0x80;  // 0040:0087 bit 7: the last mode set kept memory
constexpr uint8_t VgaActive400Lines = 0x11;   // 0040:0089: VGA active, 400-line text
constexpr uint8_t VgaColourDisplay = 0x08;    // display combination code
constexpr uint8_t TextModeControl = 0x29;     // 0040:0065 in an 80-column colour text mode
constexpr uint8_t DefaultPaletteByte = 0x30;  // 0040:0066

}  // namespace

BiosVideo::BiosVideo(Machine& machine) : machine_(machine) {
  Memory& memory = machine_.memory();
  // Copies glyphs into machine memory, where the program can read them through the far pointers
  // that function 11h gives out.
  const auto place = [&memory](FarPtr at, std::span<const uint8_t> glyphs) {
    auto bytes = memory.bytes(at, static_cast<uint32_t>(glyphs.size()));
    std::copy(glyphs.begin(), glyphs.end(), bytes.begin());
  };
  if (machine_.adapter() != nullptr) {
    // The option ROM's signature, so that the adapter's ROM looks like one.
    memory.write8({0, video_rom::Segment}, 0x55);
    memory.write8({1, video_rom::Segment}, 0xAA);
    place(video_rom::Font8x14, RomFont8x14);
    // An EGA gets no 8 x 16 font, which is why fontInformation refuses that set for it.
    if (machine_.adapter()->generation() == VgaGeneration::Vga)
      place(video_rom::Font8x16, RomFont8x16);
    // The adapter receives a pointer straight into machine memory at B800h, not a copy made here.
    machine_.adapter()->setTextBuffer(memory.bytes({0, TextBufferSegment}, TextBufferBytes).data());
  }
  const FarPtr handler = machine_.interrupts().defineRoutine(
      CodeArea::BiosRom, [this](Registers& registers) { service(registers); });
  machine_.interrupts().setVector(Vector, handler);
  // Comes last, since it needs the fonts in place and the text buffer handed over.
  setMode(video_mode::Text80x25);
}

// A function that is unknown, or that the present adapter lacks, leaves the registers as they
// were. Callers detect the hardware that way: after AX = 1A00h, AL is still 00h unless a VGA
// answered.
void BiosVideo::service(Registers& registers) {
  VgaAdapter* adapter = machine_.adapter();
  Memory& memory = machine_.memory();
  switch (registers.ah()) {
    case 0x00:
      setMode(registers.al());
      break;
    case 0x0F: {
      uint8_t mode = memory.read8(bda::at(bda::VideoMode));
      // Bit 7 tells whether the last mode set kept memory: a request for 90h stores mode 10h and
      // sets the flag, so this reads back 90h.
      if (adapter != nullptr) mode |= memory.read8(bda::at(bda::EgaMiscInfo)) & MiscInfoKeepMemory;
      registers.setAl(mode);
      // The field is 16 bits wide, but setMode stores 80 there, so its low byte is enough.
      registers.setAh(memory.read8(bda::at(bda::ScreenColumns)));
      registers.setBh(memory.read8(bda::at(bda::ActivePage)));
      break;
    }
    case 0x11:
      if (adapter != nullptr && registers.al() == 0x30) fontInformation(registers);
      break;
    case 0x12:
      // BL is both the subfunction number on entry and the memory size on return, so a BL still at
      // 10h tells the caller that no EGA or VGA answered.
      if (adapter != nullptr && registers.bl() == 0x10) {
        registers.setBh(0x00);  // colour
        registers.setBl(EgaMemory256K);
        registers.setCh(0x00);
        registers.setCl(EnhancedDisplaySwitches);
      }
      break;
    case 0x1A:
      if (adapter != nullptr && adapter->generation() == VgaGeneration::Vga &&
          registers.al() == 0x00) {
        // Repeating the function number in AL is the sign that the function exists.
        registers.setAl(0x1A);
        registers.bx = VgaColourDisplay;  // BL active display, BH no inactive display
      }
      break;
    default:
      break;
  }
}

// Returns the font address in ES:BP, while CX and DL describe the current mode and not the font
// asked for: in mode 12h, BH = 2 gives the 14-line font but CX = 16. It uses the adapter
// unchecked, so service tests for one first.
void BiosVideo::fontInformation(Registers& registers) {
  Memory& memory = machine_.memory();
  const bool vga = machine_.adapter()->generation() == VgaGeneration::Vga;
  FarPtr font;
  switch (registers.bh()) {
    case 0:
      // Vectors 1Fh and 43h hold the addresses of font data, not of code. They are read at the
      // time of the call, so a font the program has installed there is the one reported.
      font = machine_.interrupts().vector(0x1F);
      break;
    case 1:
      font = machine_.interrupts().vector(GraphicsFontVector);
      break;
    case 2:
      font = video_rom::Font8x14;
      break;
    case 6:
      if (!vga) return;
      font = video_rom::Font8x16;
      break;
    default:
      return;  // the 8 x 8 and 9-dot sets are not in this ROM
  }
  registers.es = font.segment;
  registers.bp = font.offset;
  registers.cx = memory.read16(bda::at(bda::CharacterHeight));
  registers.setDl(memory.read8(bda::at(bda::ScreenRows)));
}

// Bit 7 of the argument asks to keep display memory; the other seven bits are the mode. The steps
// that follow write the data area first and the adapter after it.
void BiosVideo::setMode(uint8_t modeAndFlags) {
  VgaAdapter* adapter = machine_.adapter();
  const uint8_t mode = modeAndFlags & 0x7F;
  const bool keepMemory = (modeAndFlags & video_mode::KeepMemory) != 0;
  const bool vga = adapter != nullptr && adapter->generation() == VgaGeneration::Vga;
  // Text mode works on every machine, 10h needs an EGA or a VGA, and 12h needs a VGA.
  // programAdapter relies on this filter.
  const bool supported = mode == video_mode::Text80x25 ||
                         (adapter != nullptr && mode == video_mode::Ega640x350) ||
                         (vga && mode == video_mode::Vga640x480);
  if (!supported) return;
  // Runs after the mode is accepted and before anything is changed, so the observer still finds
  // the old mode's state.
  machine_.displayObserver().beforeModeSet(machine_, mode);

  Memory& memory = machine_.memory();
  // Page sizes are rounded up from the bytes a screen uses: 80 x 25 cells take 4000 bytes of 1000h
  // (4096), 80 x 350 takes 28000 of 8000h (32768), and 80 x 480 takes 38400 of A000h (40960).
  ModeGeometry geometry{0x1000, 24, static_cast<uint8_t>(vga ? 16 : 14)};
  if (mode == video_mode::Ega640x350) geometry = {0x8000, 24, 14};
  if (mode == video_mode::Vga640x480) geometry = {0xA000, 29, 16};

  memory.write8(bda::at(bda::VideoMode), mode);
  memory.write16(bda::at(bda::ScreenColumns), 80);
  memory.write16(bda::at(bda::PageSize), geometry.pageSize);
  memory.write16(bda::at(bda::PageStart), 0);
  // One word for each of the eight pages puts every cursor at row 0, column 0.
  for (uint16_t page = 0; page < 8; ++page)
    memory.write16(bda::at(bda::CursorPositions + 2 * page), 0);
  memory.write8(bda::at(bda::ActivePage), 0);
  memory.write16(bda::at(bda::CrtcBase), vga_port::CrtcIndexColour);
  if (mode == video_mode::Text80x25) memory.write8(bda::at(bda::ModeControl), TextModeControl);
  memory.write8(bda::at(bda::ColourPalette), DefaultPaletteByte);

  if (mode == video_mode::Text80x25 && !keepMemory) {
    // Blanks all eight pages, 16384 cells, and not just the visible one. The counter stops at
    // 8000h, which still fits in 16 bits.
    for (uint16_t cell = 0; cell < TextBufferBytes; cell += 2)
      memory.write16({cell, TextBufferSegment}, BlankCell);
  }
  if (adapter == nullptr) return;  // a colour text adapter keeps no EGA/VGA fields

  memory.write8(bda::at(bda::ScreenRows), geometry.rowsMinusOne);
  memory.write16(bda::at(bda::CharacterHeight), geometry.characterHeight);
  memory.write8(bda::at(bda::EgaMiscInfo),
                static_cast<uint8_t>(MiscInfoMemory256K | (keepMemory ? MiscInfoKeepMemory : 0)));
  memory.write8(bda::at(bda::EgaSwitches), EnhancedDisplaySwitches);
  memory.write8(bda::at(bda::VgaFlags), vga ? VgaActive400Lines : 0);
  // Keeps vector 43h in step with the character height: 16 lines in VGA text and mode 12h, 14 in
  // EGA text and mode 10h. fontInformation gives this address out for BH = 1.
  machine_.interrupts().setVector(GraphicsFontVector, geometry.characterHeight == 16
                                                          ? video_rom::Font8x16
                                                          : video_rom::Font8x14);

  programAdapter(mode);
  // Only graphics modes clear the planes here; the text cells in machine memory were blanked
  // above.
  if (!keepMemory && mode != video_mode::Text80x25) adapter->planes().clear();
  // The shapes are loaded on each text mode set, even when memory is to be kept. Their height must
  // match the characterHeight recorded above.
  if (mode == video_mode::Text80x25) {
    if (vga) {
      adapter->loadCharacterGenerator(RomFont8x16, 16);
    } else {
      adapter->loadCharacterGenerator(RomFont8x14, 14);
    }
  }
  // Must follow programAdapter, which by now has written all CRTC registers, the start address
  // among them.
  adapter->latchDisplayStart();
}

// Loads a full register set through the same ports a program would use. The caller must have
// checked that an adapter is present and that the mode is supported, because any other mode leaves
// no table selected.
void BiosVideo::programAdapter(uint8_t mode) {
  const bool vga = machine_.adapter()->generation() == VgaGeneration::Vga;
  const ModeRegisters* registers = nullptr;
  if (mode == video_mode::Text80x25) registers = vga ? &VgaText : &EgaText;
  if (mode == video_mode::Ega640x350) registers = vga ? &Vga640x350 : &Ega640x350;
  if (mode == video_mode::Vga640x480) registers = &Vga640x480;

  IoBus& io = machine_.io();
  // This register also selects whether the CRTC answers at 3B4h or 3D4h, so it must be set before
  // the CRTC writes below.
  io.write(vga_port::MiscOutputWrite, registers->misc);
  for (uint8_t i = 0; i < vga_seq::Count; ++i) {
    io.write(vga_port::SequencerIndex, i);
    io.write(vga_port::SequencerData, registers->sequencer[i]);
  }
  const uint16_t crtc = vga_port::CrtcIndexColour;
  // Register 11h is written twice. With VGA text it first gets 0Eh, so that 00h-07h accept their
  // values, and then the table's 8Eh when the loop reaches it, which protects them again.
  io.write(crtc, 0x11);
  io.write(crtc + 1, registers->crtc[0x11] & 0x7F);  // lift the write protection of 00h-07h
  for (uint8_t i = 0; i < vga_crtc::Count; ++i) {
    io.write(crtc, i);
    io.write(crtc + 1, registers->crtc[i]);
  }
  // The attribute controller takes index and data through one port, alternately. Reading input
  // status 1 makes the next write an index; without it the pairs below could be taken the wrong
  // way round.
  io.read(static_cast<uint16_t>(crtc + vga_port::InputStatus1FromCrtc));
  for (uint8_t i = 0; i < vga_attr::Count; ++i) {
    io.write(vga_port::AttributeIndexData, i);
    io.write(vga_port::AttributeIndexData, registers->attributes[i]);
  }
  // The indexes in the loop leave the palette address source bit clear, which cuts the display off
  // from the palette. Setting it here turns the picture back on.
  io.write(vga_port::AttributeIndexData, vga_attr::PaletteAddressSource);
  for (uint8_t i = 0; i < vga_gc::Count; ++i) {
    io.write(vga_port::GraphicsIndex, i);
    io.write(vga_port::GraphicsData, registers->graphics[i]);
  }
}

}  // namespace platform
