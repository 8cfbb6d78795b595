#include "player/program.h"

#include <cstddef>

#include "adlib/adlib.h"
#include "graphics/graphics.h"
#include "midi/midi.h"
#include "platform/machine.h"
#include "player/exit_message.h"
#include "player/player.h"

namespace player {

int RunProgram(platform::Machine& machine) {
  adlib::Driver adlib(machine);
  midi::Library midi(machine, adlib);
  graphics::Graphics graphics(machine);
  int16_t status = 0;
  std::string fileName;
  {
    Player player(machine, midi, adlib, graphics);
    status = player.Run();
    fileName = player.FileName;
  }
  machine.dos().print(ExitMessage(status, fileName));
  const uint8_t code = ExitCode(status);
  machine.dos().terminate(code);
  return code;
}

}  // namespace player
