/*
 * Builds the driver, library, graphics and player on one machine, then either plays a command line
 * through to program exit or only reads its play list. Each object is handed ones built before it,
 * so the declaration order matters.
 */
#include "player/program.h"

#include <cstddef>

#include "adlib/adlib.h"
#include "graphics/graphics.h"
#include "midi/midi.h"
#include "platform/machine.h"
#include "player/exit_message.h"
#include "player/player.h"
#include "player/text_fields.h"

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
  // The player's scope has closed by now: its memory blocks are released, and its shut-down has
  // already set text mode for this message.
  machine.dos().print(ExitMessage(status, fileName));
  const uint8_t code = ExitCode(status);
  machine.dos().terminate(code);
  return code;
}

PlayListLines ReadPlayList(platform::Machine& machine) {
  adlib::Driver adlib(machine);
  midi::Library midi(machine, adlib);
  graphics::Graphics graphics(machine);
  Player player(machine, midi, adlib, graphics);
  PlayListLines lines;
  const std::string tail(machine.dos().commandTail());
  std::string line = CommandLine(tail);
  if (!line.starts_with('@')) {
    // A plain line is its own single entry, kept as the raw tail, not the trimmed, upper-cased
    // copy.
    lines.entries.push_back(tail);
    return lines;
  }
  // An "@" line opens no device: parsing it only reads the list.
  lines.status = player.ParseEntry(line);
  lines.fileName = line;
  for (int16_t index = 0; index < player.ListCount; ++index) {
    lines.entries.push_back(player.PlayList[static_cast<size_t>(index)]);
  }
  lines.repeatCount = player.RepeatCount;
  return lines;
}

}  // namespace player
