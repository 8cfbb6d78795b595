/*
 * Sets up headless machines for the player's tests and judges what they print and draw. A test
 * writes its files and queues its script steps first; the host then carries the steps out while
 * the program runs and asks for input. ProgramRun runs the whole program and gathers its text,
 * while PlayerRig builds the libraries and the player separately so that a test can reach each of
 * them. Pictures are checked by drawing the expected one on a second, scratch machine and
 * comparing pixels.
 */
#include "harness.h"

#include <optional>
#include <stdexcept>

#include "platform/firmware/key_codes.h"
#include "platform/hardware/rgb_frame.h"
#include "platform/hardware/vga_adapter.h"
#include "platform/machine_config.h"
#include "player/main/program.h"

namespace player::testing {

// An unknown name throws while the script is being built, so a misspelt key cannot pass as a step
// that does nothing. Like the other steps it returns the script for chaining.
Script& Script::key(std::string_view name) {
  const std::optional<platform::KeyStroke> stroke = platform::keyFromName(name);
  if (!stroke) throw std::invalid_argument("no key named " + std::string(name));
  host_.addStep(platform::host::KeyStep{*stroke});
  return *this;
}

Script& Script::wait(double seconds) {
  host_.addStep(platform::host::WaitStep{seconds});
  return *this;
}

Script& Script::click(int16_t x, int16_t y, uint16_t buttons) {
  host_.addStep(platform::host::ClickStep{x, y, buttons});
  return *this;
}

Script& Script::hold(int16_t x, int16_t y, double seconds) {
  host_.addStep(platform::host::HoldStep{x, y, seconds});
  return *this;
}

// The queued step keeps a pointer to this Script and hands over the machine when it is carried
// out, so the Script must stay alive and in place until the run is over.
Script& Script::action(std::function<void(platform::Machine&)> step) {
  host_.addStep(platform::host::CallStep{[this, step = std::move(step)] { step(machine_); }});
  return *this;
}

// Sets a limit on the host and adds no step, so it takes no place in the order of the queued ones.
Script& Script::quitAfter(double seconds) {
  host_.setMaxTime(seconds);
  return *this;
}

namespace {

// Root and current directory are the same folder, so a bare name in the tail finds what
// writeFile() put there. recordLevels is not a matter for the machine; PlayerRig reads it.
platform::MachineConfig ConfigFor(const std::filesystem::path& folder, std::string tail,
                                  const RunOptions& options,
                                  std::function<void(std::string_view)> output) {
  platform::MachineConfig config;
  config.dos.commandTail = std::move(tail);
  config.dos.root = folder;
  config.dos.currentDirectory = folder;
  config.dos.writeOutput = std::move(output);
  config.adapter = options.adapter;
  config.mousePresent = options.mouse;
  config.adlibCardPresent = options.card;
  return config;
}

}  // namespace

// Members are built in the order the class declares them, and that order matters: the
// configuration needs the folder's path, the host needs the machine, and the script refers to
// both.
HeadlessMachine::HeadlessMachine(std::string commandTail, const RunOptions& options,
                                 std::function<void(std::string_view)> output)
    : machine_(std::make_unique<platform::Machine>(
          ConfigFor(folder_.root(), std::move(commandTail), options, std::move(output)))),
      host_(*machine_, {}, 0, {}),
      script_(*machine_, host_) {}

HeadlessMachine::~HeadlessMachine() = default;

platform::RgbFrame HeadlessMachine::screen() {
  return machine_->adapter()->render();
}

// Each note sounds for 90 ticks and the next starts 6 later, 96 in all, which is one quarter. Two
// notes run from 0 to 90 and from 96 to 186. The track is left open so that the caller can add
// more.
song_builder::Track& AddNotes(song_builder::Track& track, int quarters, uint8_t channel,
                              uint8_t velocity) {
  for (int i = 0; i < quarters; ++i) {
    track.noteOn(i == 0 ? 0 : 6, channel, 60, velocity).noteOff(90, channel, 60);
  }
  return track;
}

std::vector<uint8_t> NotesSong(int quarters, uint8_t channel, uint8_t velocity) {
  song_builder::Smf smf(0, 96);
  AddNotes(smf.addTrack(), quarters, channel, velocity).endOfTrack();
  return smf.bytes();
}

// Levels come back in the order they were sent, repeats included.
std::vector<uint16_t> LevelRecorder::levelsOf(uint16_t channel) const {
  std::vector<uint16_t> levels;
  for (const Call& call : calls) {
    if (call.channel == channel) levels.push_back(call.level);
  }
  return levels;
}

// The slots are plain functions that get the recorder back through the pointer stored beside them,
// so the recorder must outlive any library using the table. Both entries hold the same device.
midi::MidiDeviceTable LevelRecorder::deviceTable() {
  midi::MidiDevice device;
  device[midi::Slot::Open] = {[](void*, const midi::SlotArguments&) { return midi::SlotResult{}; },
                              this};
  device[midi::Slot::SetLevel] = {
      [](void* recorder, const midi::SlotArguments& arguments) {
        // The slot's first argument is the channel and its third the level; the second is not
        // recorded.
        static_cast<LevelRecorder*>(recorder)->calls.push_back({arguments.first, arguments.third});
        return midi::SlotResult{};
      },
      this};
  return {device, device};
}

// The base class is built before output_, so the callback may store the pointer now but must not
// be called until construction is done.
ProgramRun::ProgramRun(std::string commandTail, RunOptions options)
    : HeadlessMachine(std::move(commandTail), options,
                      [this](std::string_view text) { output_ += text; }) {}

int ProgramRun::run() {
  return RunProgram(machine()).exitCode;
}

// A final line end adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b". Text after the last line end counts as a line, and no output gives an empty list.
std::vector<std::string> ProgramRun::outputLines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = output_.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(output_.substr(start, end - start));
  }
  if (start < output_.size()) lines.push_back(output_.substr(start));
  return lines;
}

}  // namespace player::testing

namespace player::testing {

// Printed text is dropped. The player is built last because it is handed the MIDI library, the
// driver and the graphics by reference.
PlayerRig::PlayerRig(std::string commandTail, RunOptions options)
    : HeadlessMachine(std::move(commandTail), options, [](std::string_view) {}) {
  machine().setProgressMonitor(&progress_);
  adlib::Driver* driver = nullptr;
  // The player needs an AdLib driver even when levels are recorded, so one is made for it while
  // the MIDI library sends its calls to the recorder. midi_ points at whichever library is in use
  // and owns nothing.
  if (options.recordLevels) {
    idleDriver_ = std::make_unique<adlib::Driver>(machine());
    recordingMidi_ = std::make_unique<midi::Library>(machine(), levels_.deviceTable());
    driver = idleDriver_.get();
    midi_ = recordingMidi_.get();
  } else {
    sound_ = std::make_unique<SoundLibraries>(machine());
    driver = &sound_->adlib;
    midi_ = &sound_->midi;
  }
  graphics_ = std::make_unique<graphics::Graphics>(machine());
  player_ = std::make_unique<Player>(machine(), *midi_, *driver, *graphics_);
}

// The monitor is taken off first because progress_ goes before the machine, which belongs to the
// base class. The player then goes before the graphics it was given.
PlayerRig::~PlayerRig() {
  machine().setProgressMonitor(nullptr);
  player_.reset();
  graphics_.reset();
}

}  // namespace player::testing

namespace player::testing {

std::vector<std::string> RecordingProgress::names() const {
  std::vector<std::string> list;
  for (const Start& start : starts) list.push_back(start.name);
  return list;
}

namespace {

// A machine of `adapter` in the player's graphics mode with its 640 x 480 logical screen.
struct ScratchScreen {
  explicit ScratchScreen(platform::AdapterKind adapter) {
    platform::MachineConfig config;
    config.adapter = adapter;
    config.mousePresent = false;
    config.adlibCardPresent = false;
    machine = std::make_unique<platform::Machine>(config);
    graphics = std::make_unique<graphics::Graphics>(*machine);
    // BIOS mode 16 is the EGA's 640 x 350 and mode 18 the VGA's 640 x 480.
    graphics->SetVideoMode(adapter == platform::AdapterKind::Ega ? 16 : 18);
    graphics->SetLogicalScreen(640, 480);
  }
  // Declared before graphics so that it is destroyed after it, since graphics is built on this
  // machine.
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<graphics::Graphics> graphics;
};

// Tells the adapters apart by picture height: 350 rows mean EGA, and any other height is taken as
// VGA.
platform::AdapterKind AdapterOf(const platform::RgbFrame& frame) {
  return frame.height == 350 ? platform::AdapterKind::Ega : platform::AdapterKind::Vga;
}

}  // namespace

// DrawText returns the x where the text ends, which sets the width compared; the height is 14
// rows. The background is compared too, so the right letters on another colour do not match.
bool ShowsText(const platform::RgbFrame& frame, std::string_view text, int16_t x, int16_t y,
               int16_t advance, int16_t colour) {
  ScratchScreen scratch(AdapterOf(frame));
  scratch.graphics->UseSegmentFont();
  const int16_t end = scratch.graphics->DrawText(0, text, x, y, colour, 8, advance);
  return SameArea(frame, scratch.machine->adapter()->render(), x, y, end - x, 14);
}

// Stops at the first pixel that differs. A width or height of zero or less compares nothing and
// gives true. The rectangle is not clipped, so it should lie within both frames.
bool SameArea(const platform::RgbFrame& a, const platform::RgbFrame& b, int x, int y, int w,
              int h) {
  for (int row = y; row < y + h; ++row) {
    for (int column = x; column < x + w; ++column) {
      if (a.pixel(column, row) != b.pixel(column, row)) return false;
    }
  }
  return true;
}

// Fills the window with the index and reads one pixel back from the rendered picture, so the
// result is the colour shown and not the index.
uint32_t PaletteColour(int index, platform::AdapterKind adapter) {
  ScratchScreen scratch(adapter);
  scratch.graphics->FillWindow(0, static_cast<int16_t>(index));
  return scratch.machine->adapter()->render().pixel(0, 0);
}

}  // namespace player::testing
