#pragma once
// The lines the program prints when it ends: the status line, the file hint for file errors and
// the usage text for negative statuses.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace player {

inline constexpr auto UsageText = std::to_array<std::string_view>({
    "",
    "Use C>ploven midifile.ext /dn [/mx] [/pn] [/rn] [/vn]",
    "",
    "/dn where n is device ID (/d0=AdLib melodic, /d1=percussive) REQUIRED",
    "    /d0 plays channels 0-8, /d1 plays 0-10, others not sounded with AdLib",
    "    /d2=melodic, /d3=percussive with voices shared by all channels 0-15",
    "/mx where x is patch map (/mGM=Gen MIDI Level 1, /mMT=MT-32, or no /m=PIANO)",
    "/pn where n is percussive channel to map (/p9 is typical (0-15 based) if any)",
    "/rn where n is times to repeat selection (0-9 where 0=infinity)",
    "/vn where n is initial volume boost for all melodic channels (0-9)",
    "",
    "Can also specify response file by preceding file.ext with @,",
    "",
    " C>ploven @file.rsp [/rn]  where file.rsp is in current directory and contains",
    "a list of files (max=128) to play with options as listed above. For example:",
    "",
    "highways.mid /d1 /mGM /p0 /r2   ;<-if ROL-based /d/m/p don't matter",
    "\\snd\\cmf\\zardoz.cmf /d0 /v3     ;include paths if you want",
    "u1.mid /d1 /mMT /p9 /r0         ;comments after a semi-colon",
    "",
    "This is BETA 0.8 -- Look for 1.0 with ZOBRIK-MIDI programming library.",
});

// How the status came to be the run's: it ended the run, or the list played to its end past
// entries whose songs could not be played, and it is the first one's.
enum class StatusEnd { EndedTheRun, ListPlayedPast };

// "PLOVEN:" and the status (a blank before it unless negative, one after it), then for a status
// above 10 the file it concerns, for a refused bank the file and `bankProblem`, and for a negative
// status the usage text; every line ended. A list that played past its skipped entries names the
// first one's file whatever its status, and shows no usage text: its lines were fine.
std::string ExitMessage(int16_t status, std::string_view fileName,
                        std::string_view bankProblem = {}, StatusEnd end = StatusEnd::EndedTheRun);

// The process exit code: the low 8 bits of the status.
constexpr uint8_t ExitCode(int16_t status) {
  return static_cast<uint8_t>(status & 0xFF);
}

}  // namespace player
