#include "platform/host/exit_reason.h"

#include <array>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/firmware/dos.h"
#include "platform/host/host_files.h"
#include "platform/machine_config.h"

namespace platform::host {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t LongestFile = 65'520;
constexpr int MostTracks = 16;

// The program's statuses, as its exit line prints them.
namespace program_status {
inline constexpr int16_t SongAlreadyEnded = 1;
inline constexpr int16_t NoGraphicsAdapter = 4;
inline constexpr int16_t OutOfMemory = 8;
inline constexpr int16_t BadLineOrDevice = -1;  // also: an SMF format above 1
inline constexpr int16_t TooManyTracks = -2;
inline constexpr int16_t BadLengthOrTimeCode = -3;
inline constexpr int16_t NotMusic = -4;
inline constexpr int16_t NoDeviceOption = -98;
}  // namespace program_status

std::string withThousands(uintmax_t number) {
  std::string digits = std::to_string(number);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The start of a Standard MIDI File's header.
struct SmfHeader {
  uint16_t format = 0;
  uint16_t tracks = 0;
  uint16_t division = 0;
};

std::optional<SmfHeader> readSmfHeader(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 14> bytes{};
  if (!in.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) return std::nullopt;
  if (std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) != "MThd") {
    return std::nullopt;
  }
  auto word = [&](size_t at) { return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]); };
  return SmfHeader{word(8), word(10), word(12)};
}

class Explainer {
 public:
  Explainer(const ProgramOutcome& outcome, const RunContext& context)
      : outcome_(outcome), context_(context) {
    std::string_view name = outcome.fileName;
    responseFile_ = name.starts_with('@');
    if (responseFile_) name.remove_prefix(1);
    dosName_ = trimmed(name.substr(0, name.find('/')));
    const ResolvedName resolved = context.dos.resolve(dosName_);
    resolved_ = resolved.error;
    matches_ = resolved.matches;
    if (resolved.error == dos_error::None) hostFile_ = resolved.hostPath;
  }

  std::string reason() const {
    const int16_t status = outcome_.status;
    if (status > 10) return fileError();
    switch (status) {
      case 0:
        return "";
      case program_status::SongAlreadyEnded:
        return shown() + " ends within its first tick: it has nothing to play";
      case program_status::NoGraphicsAdapter:
        return "no EGA or VGA adapter" +
               std::string(context_.adapter == AdapterKind::None ? " (--adapter=none)" : "") +
               ": PLOVEN's panel needs one";
      case program_status::OutOfMemory:
        return "DOS could not give PLOVEN the memory for its buffers";
      case program_status::BadLineOrDevice:
        return badLine();
      case program_status::TooManyTracks: {
        const std::optional<SmfHeader> header = smfHeader();
        return shown() + " has " + (header ? std::to_string(header->tracks) : "too many") +
               " tracks; PLOVEN plays at most " + std::to_string(MostTracks);
      }
      case program_status::BadLengthOrTimeCode:
        return badLength();
      case program_status::NotMusic:
        return shown() + " is neither a Standard MIDI File nor a CMF file (or its header is cut)";
      case program_status::NoDeviceOption:
        if (listedByUser()) {
          return "the first entry of " + responseFileShown() + ", " + shown() +
                 ", has no /D option: add /d0 or /d1 to its line";
        }
        return "no /D option: add /d0 or /d1, see ploven --help";
      default:
        break;
    }
    if (status > 0) return "DOS error " + std::to_string(status) + " while reading " + shown();
    return shown() + " was refused by ZOBRIK-MIDI (status " + std::to_string(status) + ")";
  }

 private:
  // The name as the user gave it when the host handed it over, else as the program has it.
  std::string shown() const {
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
    tail.remove_prefix(1);
    const std::string name(trimmed(tail.substr(0, tail.find('/'))));
    const auto user = context_.userNames.find(dosUpperCase(name));
    return user != context_.userNames.end() ? user->second : name;
  }

  std::optional<SmfHeader> smfHeader() const {
    if (!hostFile_) return std::nullopt;
    return readSmfHeader(*hostFile_);
  }

  std::string where() const {
    std::string_view name = dosName_;
    if (name.size() >= 2 && name[1] == ':') {
      const auto drive = context_.dos.folders().drives.find(name[0]);
      if (drive != context_.dos.folders().drives.end()) return drive->second.string();
      name.remove_prefix(2);
    }
    if (name.starts_with('\\') || name.starts_with('/')) return context_.dos.folders().root;
    return context_.dos.folders().currentDirectory.string();
  }

  std::string fileError() const {
    const std::string kind = responseFile_ ? "response file " : "";
    switch (resolved_ != dos_error::None ? resolved_ : outcome_.status) {
      case dos_error::FileNotFound:
        return "there is no " + kind + shown() + " in " + where();
      case dos_error::PathNotFound:
        return "a folder on the way to " + shown() + " does not exist (looked for from " + where() +
               ")";
      case dos_error::AmbiguousName: {
        std::string names;
        for (size_t i = 0; i < matches_.size(); ++i) {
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
    if (outcome_.status == dos_error::NotARegularFile) {
      return shown() +
             " is not a regular file (a FIFO or a device); PLOVEN reads songs and response files "
             "only from regular files";
    }
    if (outcome_.status == dos_error::PathFileAccess) return shown() + " may not be read";
    return "file error " + std::to_string(outcome_.status) + " with " + shown();
  }

  std::string badLine() const {
    if (dosName_.empty() && outcome_.fileName.empty()) {
      return "no song named: ploven SONG.MID /d1, see ploven --help";
    }
    if (const size_t at = outcome_.fileName.find('@'); at != std::string::npos && at >= 1) {
      return outcome_.fileName + ": \"@\" names a response file only as the first character " +
             "of the line (ploven @LIST.RSP)";
    }
    if (outcome_.device > 1) {
      return "/D" + std::string(1, static_cast<char>(outcome_.device + '0')) +
             " names no device: use /d0 (AdLib melodic) or /d1 (percussive)";
    }
    if (outcome_.device >= 0 && !context_.cardPresent) {
      return "no AdLib card answers at 388h (--no-card): PLOVEN plays only on an AdLib card";
    }
    if (const std::optional<SmfHeader> header = smfHeader(); header && header->format > 1) {
      return shown() + " is a format " + std::to_string(header->format) +
             " MIDI file; PLOVEN plays formats 0 and 1";
    }
    if (outcome_.device < 0) return shown() + " has options but no /D: add /d0 or /d1 to its line";
    return "the AdLib device could not be opened for " + shown();
  }

  std::string badLength() const {
    std::error_code error;
    const uintmax_t size = hostFile_ ? fs::file_size(*hostFile_, error) : 0;
    const std::string what = responseFile_ ? "response files" : "files";
    if (hostFile_ && !error && size == 0) return shown() + " is empty";
    if (hostFile_ && !error && size > LongestFile) {
      return shown() + " is " + withThousands(size) + " bytes; PLOVEN plays " + what + " up to " +
             withThousands(LongestFile) + " bytes";
    }
    if (const std::optional<SmfHeader> header = smfHeader();
        header && (header->division & 0x8000) != 0) {
      return shown() + " is timed in SMPTE frames; PLOVEN plays songs timed in beats";
    }
    return shown() + " is empty or longer than " + withThousands(LongestFile) + " bytes";
  }

  const ProgramOutcome& outcome_;
  const RunContext& context_;
  bool responseFile_ = false;
  std::string dosName_;
  int16_t resolved_ = dos_error::None;
  std::vector<fs::path> matches_;
  std::optional<fs::path> hostFile_;
};

}  // namespace

std::string exitReason(const ProgramOutcome& outcome, const RunContext& context) {
  return Explainer(outcome, context).reason();
}

}  // namespace platform::host
