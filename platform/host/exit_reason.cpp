/*
 * Turns the status record of a run into one sentence for the user. Constructing an Explainer
 * reduces the reported name to its DOS form and resolves it again; reason() then chooses the
 * wording by the kind of status, file problems first, the song loader's refusals next and the
 * remaining statuses last. The branches share that lookup and prefer the user's own spelling of a
 * name where the host recorded one. A status of Ok gives an empty string.
 */
#include "platform/host/exit_reason.h"

#include <optional>
#include <string_view>

#include "platform/firmware/dos.h"
#include "platform/host/host_files.h"
#include "platform/machine_config.h"

namespace platform::host {

namespace {

namespace fs = std::filesystem;

namespace status = program::status;
namespace load_status = program::load_status;

// The program's devices: 0 and 1 give each channel a voice of its own, 2 and 3 share the voices.
constexpr int16_t HighestDevice = 3;
constexpr std::string_view DeviceOptions = "/d0, /d1, /d2 or /d3";

// Commas go in from the right, so the positions still to come are not shifted: 1234567 becomes
// 1234,567 and then 1,234,567.
std::string withThousands(uintmax_t number) {
  std::string digits = std::to_string(number);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// The result is a view into the caller's text, which must outlive it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Holds references to the status and the context, so both must outlive it; the functions at the
// end use it as a temporary within one expression.
class Explainer {
 public:
  // The order matters: the "@" goes first, then everything from the first "/", then the blanks
  // around the rest. "@LIST.RSP /d1" becomes LIST.RSP with responseFile_ set.
  Explainer(const program::RunStatus& reported, const RunContext& context)
      : reported_(reported), context_(context) {
    std::string_view name = reported.fileName;
    responseFile_ = name.starts_with('@');
    if (responseFile_) name.remove_prefix(1);
    dosName_ = trimmed(name.substr(0, name.find('/')));
    // Resolving the name afresh gives more than the reported status holds: which lookup error
    // applies now, and the files that an ambiguous name matches.
    const ResolvedName resolved = context.dos.resolve(dosName_);
    resolved_ = resolved.error;
    matches_ = resolved.matches;
  }

  std::string reason() const {
    const std::string why = statusReason();
    // An empty reason is passed on unchanged, so the note on skipped entries appears only in front
    // of a real explanation.
    if (reported_.skippedEntries == 0 || why.empty()) return why;
    const uint16_t count = reported_.skippedEntries;
    return std::to_string(count) + (count == 1 ? " entry" : " entries") +
           " of the list could not be played and " + (count == 1 ? "was" : "were") +
           " skipped (each is told above); the status is the first one's: " + why;
  }

 private:
  std::string statusReason() const {
    // File problems are tested before the source, so a file that could not be opened for a song is
    // explained as a file error and not as a refusal by the song loader.
    if (program::isFileProblem(reported_.status)) return fileError();
    if (reported_.source == program::StatusSource::SongLoad) return songRefusal();
    switch (reported_.status) {
      case status::Ok:
        return "";
      case status::NoGraphicsAdapter:
        return "no EGA or VGA adapter" +
               std::string(context_.adapter == AdapterKind::None ? " (--adapter=none)" : "") +
               ": PLOVEN's panel needs one";
      case status::OutOfMemory:
        if (reported_.source == program::StatusSource::BankRead) {
          return "DOS had no room for the instrument bank of " + shown();
        }
        return "DOS could not give PLOVEN the memory for its buffers";
      case status::BadBank:
        return shown() + " is no whole instrument bank PLOVEN reads (the line above says why)";
      case status::BadLine:
        return badLine();
      case status::BadFileLength:
        return badLength();
      case status::NoDeviceOption:
        if (listedByUser()) {
          return "the first entry of " + responseFileShown() + ", " + shown() +
                 ", has no /D option: add " + std::string(DeviceOptions) + " to its line";
        }
        return "no /D option: add " + std::string(DeviceOptions) + ", see ploven --help";
      default:
        return otherStatus();
    }
  }

  // The name as the user gave it when the host handed it over, else as the program has it.
  std::string shown() const {
    // The lookup is by upper-case DOS name, so the keys of userNames must be in that form for the
    // user's spelling to be found.
    const auto user = context_.userNames.find(dosUpperCase(dosName_));
    return user != context_.userNames.end() ? user->second : dosName_;
  }

  // The tail named a response file of the user's (not the list the host wrote for several files).
  bool listedByUser() const {
    const std::string_view tail = trimmed(context_.commandTail);
    return tail.starts_with('@') && !tail.substr(1).starts_with(FileListName);
  }

  std::string responseFileShown() const {
    std::string_view tail = trimmed(context_.commandTail);
    // Needs a tail that starts with "@"; the caller has checked that with listedByUser(), so there
    // is a character to remove.
    tail.remove_prefix(1);
    const std::string name(trimmed(tail.substr(0, tail.find('/'))));
    const auto user = context_.userNames.find(dosUpperCase(name));
    return user != context_.userNames.end() ? user->second : name;
  }

  // The drive letter the name starts with, if it has one.
  std::optional<char> driveLetter() const {
    if (dosName_.size() < 2 || dosName_[1] != ':') return std::nullopt;
    return dosUpperCase(dosName_.substr(0, 1)).front();
  }

  // The folder a name is relative to: another drive's folder for a name on that drive, the root
  // drive's folder for a leading slash, otherwise the current directory. A root drive letter is
  // dropped first, so the rest of the name decides between the last two. A drive with no folder
  // gives an empty string.
  std::string where() const {
    const DosFolders& folders = context_.dos.folders();
    std::string_view name = dosName_;
    const std::optional<char> letter = driveLetter();
    if (letter) name.remove_prefix(2);
    if (letter && *letter != DosFolders::RootDrive) {
      return driveFolder(folders, *letter).value_or(fs::path()).string();
    }
    if (name.starts_with('\\') || name.starts_with('/')) {
      return driveFolder(folders, DosFolders::RootDrive).value_or(fs::path()).string();
    }
    return folders.currentDirectory.string();
  }

  // Where a name without a drive was looked for: an entry of the user's response file in a folder
  // of its own in that folder first (the host looked there), then from the current folder.
  std::string whereLooked() const {
    // The list's folder is mentioned only for a relative entry of the user's own response file;
    // the response file itself, a name with a drive and a name from the root are reported with
    // where() alone.
    const bool fromRoot = dosName_.starts_with('\\') || dosName_.starts_with('/');
    if (context_.listFolder.empty() || responseFile_ || driveLetter() || fromRoot ||
        !listedByUser()) {
      return where();
    }
    return context_.listFolder.string() + " or in " + where();
  }

  // The first folder of the name, in the user's spelling, that the DOS layer does not find; empty
  // when every folder on the way is there.
  std::string missingFolder() const {
    const std::string user = shown();
    // Tries ever longer prefixes, each ending before a separator: for SONGS\OLD\A.MID first SONGS,
    // then SONGS\OLD. The file name itself is not tried.
    for (size_t at = dosName_.find_first_of("\\/"); at != std::string::npos;
         at = dosName_.find_first_of("\\/", at + 1)) {
      // A separator at the start, or right after the drive and its colon, marks a root and has no
      // folder name before it.
      if (at == 0 || (driveLetter() && at == 2)) continue;
      const ResolvedName prefix = context_.dos.resolve(dosName_.substr(0, at));
      if (prefix.error == dos_error::FileNotFound) {
        // The position was found in the DOS name, so it is applied to the user's spelling only
        // when both have the same length; otherwise the DOS form is shown.
        return user.size() == dosName_.size() ? user.substr(0, at) : dosName_.substr(0, at);
      }
      // A prefix that is a folder may resolve with PathFileAccess, so that error lets the walk go
      // on. Any other error ends it with no folder named, and the caller falls back to a general
      // sentence.
      if (prefix.error != dos_error::None && prefix.error != dos_error::PathFileAccess) break;
    }
    return "";
  }

  // What ZOBRIK-MIDI's loader said of the song, with the figures it read.
  std::string songRefusal() const {
    switch (reported_.status) {
      case status::SongAlreadyEnded:
        return shown() + " ends within its first tick: it has nothing to play";
      case load_status::UnsupportedFormat:
        return shown() + " is a format " + std::to_string(reported_.format) +
               " MIDI file; PLOVEN plays formats 0 and 1";
      case load_status::TimeCodeDivision:
        return shown() + " is timed in SMPTE frames; PLOVEN plays songs timed in beats";
      case load_status::NotMusic:
        return shown() + " is neither a Standard MIDI File nor a CMF file (or its header is cut)";
      default:
        return otherStatus();
    }
  }

  std::string otherStatus() const {
    const int16_t status = reported_.status;
    // Positive values are worded as DOS errors; zero and negative ones are left to the song
    // loader's wording.
    if (status > 0) return "DOS error " + std::to_string(status) + " while reading " + shown();
    return shown() + " was refused by ZOBRIK-MIDI (status " + std::to_string(status) + ")";
  }

  std::string fileError() const {
    const std::string kind = responseFile_ ? "response file " : "";
    // A host path the user named: what is wrong with it as the host found it.
    if (const auto problem = context_.hostProblems.find(dosUpperCase(dosName_));
        problem != context_.hostProblems.end() && !problem->second.empty()) {
      // The host's own finding comes before the DOS lookup. An entry with an empty text does not
      // count and falls through to the switch below.
      return (responseFile_ ? "response file " : "") + problem->second;
    }
    // The fresh lookup's error wins over the reported status, which is used when the name now
    // resolves without error.
    switch (resolved_ != dos_error::None ? resolved_ : reported_.status) {
      case dos_error::FileNotFound:
        return "there is no " + kind + shown() + " in " + whereLooked();
      case dos_error::PathNotFound:
        // An unmounted drive is told first, since no folder on it could be looked up and naming a
        // missing one would mislead.
        if (const std::optional<char> letter = driveLetter();
            letter && !driveFolder(context_.dos.folders(), *letter)) {
          return shown() + " is on drive " + std::string(1, *letter) +
                 ":, which this run has not mounted: C: is the current folder, and each file " +
                 "named on the command line has its folder's drive";
        }
        if (const std::string folder = missingFolder(); !folder.empty()) {
          return shown() + ": the folder " + folder + " does not exist (looked for in " +
                 whereLooked() + ")";
        }
        return "a folder on the way to " + shown() + " does not exist (looked for from " +
               whereLooked() + ")";
      case dos_error::AmbiguousName: {
        std::string names;
        for (size_t i = 0; i < matches_.size(); ++i) {
          // Nothing goes before the first name, "and" before the last and a comma before those
          // between: three matches read "A, B and C".
          names += (i == 0                     ? ""
                    : i + 1 == matches_.size() ? " and "
                                               : ", ") +
                   matches_[i].filename().string();
        }
        return shown() + " matches " + names + " in " + where() +
               ", which differ only in case: name the one you mean as it is spelled";
      }
      case dos_error::BadFileName:
        return shown() + " is no usable DOS file name";
      case dos_error::PathFileAccess:
        return shown() + " is a folder or may not be read";
      case dos_error::DeviceIo:
        return shown() + " could not be read (an input/output error)";
      default:
        break;
    }
    // Reached when the value chosen for the switch has no wording there, so the reported status is
    // looked at by itself.
    if (reported_.status == dos_error::NotARegularFile) {
      return shown() +
             " is not a regular file (a FIFO or a device); PLOVEN reads songs and response files "
             "only from regular files";
    }
    if (reported_.status == dos_error::PathFileAccess) return shown() + " may not be read";
    return "file error " + std::to_string(reported_.status) + " with " + shown();
  }

  std::string badLine() const {
    // The checks run from the most basic mistake onwards: no name, a misplaced "@", a device out
    // of range, no card, no device. Each one returns, so the last sentence is left for a valid
    // device with a card present.
    if (dosName_.empty() && reported_.fileName.empty()) {
      return "no song named: ploven SONG.MID /d1, see ploven --help";
    }
    // An "@" at position 0 marks a response file and is passed over; in "A.MID @LIST.RSP" the
    // first one is at 6, so this message applies.
    if (const size_t at = reported_.fileName.find('@'); at != std::string::npos && at >= 1) {
      return reported_.fileName + ": \"@\" names a response file only as the first character " +
             "of the line (ploven @LIST.RSP)";
    }
    if (reported_.device > HighestDevice) {
      return "/D" + std::string(1, static_cast<char>(reported_.device + '0')) +
             " names no device: use /d0 (AdLib melodic), /d1 (percussive), /d2 or /d3 (melodic "
             "or percussive, the voices shared by all channels)";
    }
    // A missing card is reported only once a device has been chosen; with a negative device the
    // user is told about the option first.
    if (reported_.device >= 0 && !context_.cardPresent) {
      return "no AdLib card answers at 388h (--no-card): PLOVEN plays only on an AdLib card";
    }
    if (reported_.device < 0) {
      return shown() + " has options but no /D: add " + std::string(DeviceOptions) + " to its line";
    }
    return "the AdLib device could not be opened for " + shown();
  }

  // The file was refused for its length: empty, longer than a response file or a bank may be, or
  // a song longer than the memory DOS can give the program holds.
  std::string badLength() const {
    // Zero is tested before any limit is quoted, because an empty file is not too long.
    if (reported_.fileLength == 0) return shown() + " is empty";
    const std::string refused = shown() + " is " + withThousands(reported_.fileLength) + " bytes; ";
    const std::string limit = withThousands(reported_.longestFile) + " bytes";
    // A response file is recognised by its "@" before the source is considered; what is neither
    // that nor a bank is described as a song.
    if (responseFile_) return refused + "PLOVEN plays response files up to " + limit;
    if (reported_.source == program::StatusSource::BankRead) {
      return refused + "PLOVEN reads instrument banks up to " + limit;
    }
    return refused + "PLOVEN's memory holds songs up to " + limit;
  }

  const program::RunStatus& reported_;
  const RunContext& context_;
  bool responseFile_ = false;
  std::string dosName_;
  int16_t resolved_ = dos_error::None;
  std::vector<fs::path> matches_;
};

}  // namespace

// Returns an empty string when the status is Ok.
std::string exitReason(const program::RunStatus& reported, const RunContext& context) {
  return Explainer(reported, context).reason();
}

std::string skippedEntryReason(const program::RunStatus& skipped, const RunContext& context) {
  return Explainer(skipped, context).reason() + "; skipped, the list goes on";
}

}  // namespace platform::host
