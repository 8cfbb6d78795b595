/*
 * Appends the message piece by piece, choosing the parts by status and by how the run ended.
 */
#include "player/exit_message.h"

#include "platform/program_status.h"

namespace player {

std::string ExitMessage(int16_t status, std::string_view fileName, std::string_view bankProblem,
                        StatusEnd end) {
  std::string text = "PLOVEN:";
  // Status 12 starts the text with "PLOVEN: 12 ", status -1 with "PLOVEN:-1 ".
  if (status >= 0) text += ' ';
  text += std::to_string(status);
  text += " \n";
  // Returns before the tests below, so a negative status gets no usage text here and a refused
  // bank no bank line.
  if (end == StatusEnd::ListPlayedPast) {
    text += "Could be a file problem with ";
    text += fileName;
    text += '\n';
    return text;
  }
  if (platform::program::isFileProblem(status)) {
    text += "Could be a file problem with ";
    text += fileName;
    text += '\n';
  }
  if (status == platform::program::status::BadBank) {
    text += "Bank ";
    text += fileName;
    text += " refused: ";
    text += bankProblem;
    text += '\n';
  }
  if (status < 0) {
    for (std::string_view line : UsageText) {
      text += line;
      text += '\n';
    }
  }
  return text;
}

}  // namespace player
