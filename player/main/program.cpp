#include "player/main/program.h"

#include <cstddef>

#include "graphics/graphics.h"
#include "platform/machine.h"
#include "player/exit_message.h"
#include "player/main/composition.h"
#include "player/player.h"

namespace player {

int RunProgram(platform::Machine& machine) {
  SoundLibraries sound(machine);
  graphics::Graphics graphics(machine);
  int16_t status = 0;
  std::string fileName;
  {
    Player player(machine, sound.midi, sound.adlib, graphics);
    status = player.Run();
    fileName = player.view().run.FileName;
  }
  machine.dos().print(ExitMessage(status, fileName));
  const uint8_t code = ExitCode(status);
  machine.dos().terminate(code);
  return code;
}

}  // namespace player
