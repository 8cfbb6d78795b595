// Plays any bytes as a song through the whole program on the headless host: the file is named on
// the command tail, Enter starts it, the skip key jumps ahead twice, and virtual time runs until
// the song ends or the guard presses Alt-X. The exit line is not printed anywhere.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "player/main/program.h"

namespace {

// The program refuses anything longer before playing: what conventional memory holds beside it.
constexpr size_t LongestSong = 496'848;
constexpr double GuardSeconds = 12;
constexpr std::string_view Script = "enter wait:3 f wait:3 f wait:3";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > LongestSong) return 0;
  static const platform::host::ParsedScript script =
      platform::host::parseKeyScript(std::string(Script));
  platform::MachineConfig config;
  config.dos.commandTail = "FUZZ.MID /D1 /MGM /P9";
  config.dos.writtenFiles["FUZZ.MID"] = std::string(reinterpret_cast<const char*>(data), size);
  config.dos.writeOutput = [](std::string_view) {};
  platform::Machine machine(config);
  platform::host::HeadlessHost host(machine, script.steps, GuardSeconds, {});
  player::RunProgram(machine);
  return 0;
}
