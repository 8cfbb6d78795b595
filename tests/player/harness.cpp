#include "harness.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/firmware/key_codes.h"
#include "platform/machine_clock.h"
#include "player/main/composition.h"
#include "player/main/program.h"

namespace player::testing {

namespace {

void ReleaseButtons(platform::Machine& machine) {
  machine.mouse().setButtons(0);
}

}  // namespace

Script& Script::key(std::string_view name) {
  const std::optional<platform::KeyStroke> stroke = platform::keyFromName(name);
  if (!stroke) throw std::invalid_argument("no key named " + std::string(name));
  return action([key = *stroke](platform::Machine& machine) { machine.keyboard().push(key); });
}

Script& Script::wait(double seconds) {
  scriptTime_ += platform::clocksFromSeconds(seconds);
  return *this;
}

Script& Script::click(int16_t x, int16_t y, uint16_t buttons) {
  return action([this, x, y, buttons](platform::Machine& machine) {
    machine.mouse().setPosition({x, y});
    machine.mouse().setButtons(buttons);
    clickHeld_ = true;
    clickReadsLeft_ = 1;
  });
}

Script& Script::hold(int16_t x, int16_t y, double seconds, uint16_t buttons) {
  action([x, y, buttons](platform::Machine& machine) {
    machine.mouse().setPosition({x, y});
    machine.mouse().setButtons(buttons);
  });
  wait(seconds);
  return action(ReleaseButtons);
}

Script& Script::action(std::function<void(platform::Machine&)> step) {
  steps_.push_back({scriptTime_, std::move(step)});
  return *this;
}

Script& Script::quitAfter(double seconds) {
  guardAt_ = platform::clocksFromSeconds(seconds);
  return *this;
}

void Script::beforeMouseService(platform::Machine& machine) {
  if (clickHeld_ && clickReadsLeft_ == 0) {
    ReleaseButtons(machine);
    clickHeld_ = false;
  }
  runDueSteps(machine);
  if (clickHeld_) --clickReadsLeft_;
}

void Script::runDueSteps(platform::Machine& machine) {
  const uint64_t now = machine.clock().now();
  while (next_ < steps_.size() && steps_[next_].at <= now) steps_[next_++].run(machine);
  if (!guardFired_ && now >= guardAt_) {
    guardFired_ = true;
    machine.keyboard().push(*platform::keyFromName("alt-x"));
  }
}

namespace {

std::filesystem::path MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ploven-player-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  return pattern;
}

void RemoveFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

void WriteFileIn(const std::filesystem::path& folder, const std::string& name,
                 std::span<const uint8_t> bytes) {
  const std::filesystem::path path = folder / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::unique_ptr<platform::Machine> MakeMachine(const std::filesystem::path& folder,
                                               std::string tail, const RunOptions& options,
                                               std::function<void(std::string_view)> output,
                                               VirtualTime& time, Script& script) {
  platform::MachineConfig config;
  config.dos.commandTail = std::move(tail);
  config.dos.root = folder;
  config.dos.currentDirectory = folder;
  config.dos.writeOutput = std::move(output);
  config.adapter = options.adapter;
  config.mousePresent = options.mouse;
  config.adlibCardPresent = options.card;
  auto machine = std::make_unique<platform::Machine>(config);
  machine->setMainProgramTime(&time);
  machine->setInputSource(&script);
  return machine;
}

}  // namespace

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

std::vector<uint16_t> LevelRecorder::levelsOf(uint16_t channel) const {
  std::vector<uint16_t> levels;
  for (const Call& call : calls) {
    if (call.channel == channel) levels.push_back(call.level);
  }
  return levels;
}

midi::MidiDeviceTable LevelRecorder::deviceTable() {
  midi::MidiDevice device;
  device[midi::Slot::Open] = {[](void*, const midi::SlotArguments&) { return midi::SlotResult{}; },
                              this};
  device[midi::Slot::SetLevel] = {
      [](void* recorder, const midi::SlotArguments& arguments) {
        static_cast<LevelRecorder*>(recorder)->calls.push_back({arguments.first, arguments.third});
        return midi::SlotResult{};
      },
      this};
  return {device, device};
}

ProgramRun::ProgramRun(std::string commandTail, RunOptions options)
    : commandTail_(std::move(commandTail)), options_(options), folder_(MakeFolder()) {}

ProgramRun::~ProgramRun() {
  machine_.reset();
  RemoveFolder(folder_);
}

void ProgramRun::writeFile(const std::string& name, std::span<const uint8_t> bytes) {
  WriteFileIn(folder_, name, bytes);
}

void ProgramRun::writeFile(const std::string& name, std::string_view text) {
  writeFile(name, Bytes(text));
}

platform::Machine& ProgramRun::machine() {
  if (!machine_) {
    machine_ = MakeMachine(
        folder_, commandTail_, options_, [this](std::string_view text) { output_ += text; }, time_,
        script_);
  }
  return *machine_;
}

int ProgramRun::run() {
  return RunProgram(machine());
}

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

PlayerRig::PlayerRig(std::string commandTail, RunOptions options) : folder_(MakeFolder()) {
  machine_ = MakeMachine(
      folder_, std::move(commandTail), options, [](std::string_view) {}, time_, script_);
  machine_->setProgressMonitor(&progress_);
  adlib_ = std::make_unique<adlib::Driver>(*machine_);
  midi_ = std::make_unique<midi::Library>(
      *machine_, options.recordLevels ? levels_.deviceTable() : AdlibDevices(*adlib_),
      options.recordLevels ? midi::EventHooks{} : AdlibHooks(*adlib_));
  if (!options.recordLevels) adlib_->connect(&midi_->state().song);
  graphics_ = std::make_unique<graphics::Graphics>(*machine_);
  player_ = std::make_unique<Player>(*machine_, *midi_, *adlib_, *graphics_);
}

PlayerRig::~PlayerRig() {
  machine_->setProgressMonitor(nullptr);
  player_.reset();
  graphics_.reset();
  midi_.reset();
  adlib_.reset();
  machine_.reset();
  RemoveFolder(folder_);
}

void PlayerRig::writeFile(const std::string& name, std::span<const uint8_t> bytes) {
  WriteFileIn(folder_, name, bytes);
}

void PlayerRig::writeFile(const std::string& name, std::string_view text) {
  writeFile(name, Bytes(text));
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
    graphics->SetVideoMode(adapter == platform::AdapterKind::Ega ? 16 : 18);
    graphics->SetLogicalScreen(640, 480);
  }
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<graphics::Graphics> graphics;
};

platform::AdapterKind AdapterOf(const platform::RgbFrame& frame) {
  return frame.height == 350 ? platform::AdapterKind::Ega : platform::AdapterKind::Vga;
}

}  // namespace

bool ShowsText(const platform::RgbFrame& frame, std::string_view text, int16_t x, int16_t y,
               int16_t advance, int16_t colour) {
  ScratchScreen scratch(AdapterOf(frame));
  scratch.graphics->UseSegmentFont();
  const int16_t end = scratch.graphics->DrawText(0, text, x, y, colour, 8, advance);
  return SameArea(frame, scratch.machine->adapter()->render(), x, y, end - x, 14);
}

bool SameArea(const platform::RgbFrame& a, const platform::RgbFrame& b, int x, int y, int w,
              int h) {
  for (int row = y; row < y + h; ++row) {
    for (int column = x; column < x + w; ++column) {
      if (a.pixel(column, row) != b.pixel(column, row)) return false;
    }
  }
  return true;
}

uint32_t PaletteColour(int index, platform::AdapterKind adapter) {
  ScratchScreen scratch(adapter);
  scratch.graphics->FillWindow(0, static_cast<int16_t>(index));
  return scratch.machine->adapter()->render().pixel(0, 0);
}

}  // namespace player::testing
