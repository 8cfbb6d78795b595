/*
 * Builds the sound libraries, the graphics and the player on one machine, then either plays the
 * DOS command tail or only lists what it would play. The player is constructed from the other
 * objects, so they come first and outlive it. Both functions return plain structs filled with
 * copies, because the player and its view are gone once they return.
 */
#include "player/main/program.h"

#include <cstddef>

#include "graphics/graphics.h"
#include "platform/firmware/dos.h"
#include "platform/machine.h"
#include "player/exit_message.h"
#include "player/main/composition.h"
#include "player/player.h"
#include "player/text_fields.h"

namespace player {

ProgramEnd RunProgram(platform::Machine& machine) {
  SoundLibraries sound(machine);
  graphics::Graphics graphics(machine);
  ProgramEnd end;
  {
    // The inner block destroys the player before the exit message is printed, so the results are
    // copied out of its view first.
    Player player(machine, sound.midi, sound.adlib, graphics);
    end.status = player.Run();
    end.fileName = player.view().run.reportedFile();
    end.bankProblem = player.view().run.BankProblem;
    if (player.view().run.StatusOfSkippedEntry) end.statusEnd = StatusEnd::ListPlayedPast;
  }
  machine.dos().print(ExitMessage(end.status, end.fileName, end.bankProblem, end.statusEnd));
  const uint8_t code = ExitCode(end.status);
  machine.dos().terminate(code);
  end.exitCode = code;
  return end;
}

PlayListLines ReadPlayList(platform::Machine& machine) {
  SoundLibraries sound(machine);
  graphics::Graphics graphics(machine);
  Player player(machine, sound.midi, sound.adlib, graphics);
  PlayListLines lines;
  const std::string tail(machine.dos().commandTail());
  std::string line = CommandLine(tail);
  // A tail without '@' is a single entry: status stays 0, repeatCount 1 and responseFile empty.
  if (!line.starts_with('@')) {
    lines.entries.push_back(tail);
    lines.songFiles.push_back(EntryName(line));
    return lines;
  }
  lines.responseFile = EntryName(line).substr(1);
  // An "@" line opens no device: parsing it only reads the list.
  lines.status = player.ParseEntry(line);
  lines.fileName = line;
  const PlayListState& list = player.view().list;
  for (int16_t index = 0; index < list.ListCount; ++index) {
    const std::string& entry = list.PlayList[static_cast<size_t>(index)];
    lines.entries.push_back(entry);
    // Only an entry with options is parsed before its song is read (StartEntry).
    lines.songFiles.push_back(entry.find('/') != std::string::npos ? EntryName(entry) : entry);
  }
  lines.repeatCount = list.RepeatCount;
  return lines;
}

}  // namespace player
