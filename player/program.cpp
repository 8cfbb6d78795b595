#include "player/program.h"

#include <cstddef>

#include "adlib/adlib.h"
#include "graphics/graphics.h"
#include "midi/midi.h"
#include "platform/machine.h"
#include "player/exit_message.h"
#include "player/player.h"

namespace player {

ProgramEnd RunProgram(platform::Machine& machine) {
  adlib::Driver adlib(machine);
  midi::Library midi(machine, adlib);
  graphics::Graphics graphics(machine);
  ProgramEnd end;
  {
    Player player(machine, midi, adlib, graphics);
    end.status = player.Run();
    end.fileName = player.FileName;
    end.device = player.Device;
  }
  machine.dos().print(ExitMessage(end.status, end.fileName));
  const uint8_t code = ExitCode(end.status);
  machine.dos().terminate(code);
  end.exitCode = code;
  return end;
}

}  // namespace player
