// The reason line after the exit line: told from what the program reported of its status (the
// step that raised it and its figures) and what the host knows of the run, never from the file.
#include "platform/host/exit_reason.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/firmware/dos.h"
#include "platform/machine.h"
#include "tests/support/scratch_folder.h"

namespace platform::host {
namespace {

using program::RunStatus;
using program::StatusSource;
namespace status = program::status;
namespace load_status = program::load_status;

// No program is run here: each status is built by hand and handed to exitReason with what the host
// knows. The same number means different things by its source, so -1 is a bad line from the
// player, a failed open from the device or an unsupported format from the loader.
TEST(ExitReason, EachStatusIsToldByTheStepThatRaisedIt) {
  const test_support::ScratchFolder folder;
  // A plain song on disk: whatever the program reported of SONG.MID is what the line says.
  folder.write("SONG.MID", std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14));
  // Empty on disk, while a case below reports 65,521 bytes for it; the expected line repeats the
  // reported figure, which shows that the file itself is not measured.
  folder.write("BIG.RSP", "");
  MachineConfig config;
  config.dos.root = folder.root();
  config.dos.currentDirectory = folder.root();
  const Machine machine(config);
  // Maps a DOS name to the name as the user typed it. A name found here is told in the typed form,
  // so GRAND.MID comes out as grand.mid; one without an entry is told as the program reported it.
  const std::map<std::string, std::string> userNames{{"GRAND.MID", "grand.mid"}};
  const std::string here = folder.root().string();

  // The reported status and the line expected for it. The remaining members are the host's side
  // and default to an ordinary run, so a case names them only where they change the answer.
  struct Case {
    RunStatus reported;
    std::string expected;
    // The command tail the program was started with. It decides the wording where the status alone
    // is not enough: a missing /D is told of the line itself for SONG.MID, but of the first entry
    // of LIST.RSP when the tail is @LIST.RSP.
    std::string tail = "SONG.MID /D1";
    // Whether an AdLib card is present. A failed open of device 0 is put down to the missing card
    // only when this is false; with a card the same status gives the general line.
    bool card = true;
    AdapterKind adapter = AdapterKind::Vga;
  };
  // Neighbouring cases differ in as little as possible, so that each shows which member turns the
  // answer. Device 4 names no device while device 3 merely failed to open. A bad file length with
  // no figures reads as an empty file, and with figures it is told as too long, the numbers
  // grouped by thousands. An @ before the file name makes it a response file, and a bank read has
  // wording of its own for the same length status. An Ok status gives no line.
  const Case cases[] = {
      {{.status = status::Ok, .fileName = "SONG.MID"}, ""},
      // -1 from the player's reading of the line.
      {{.status = status::BadLine, .fileName = ""},
       "no song named: ploven SONG.MID /d1, see ploven --help"},
      {{.status = status::BadLine, .fileName = "SO@NG.MID /D0"},
       "SO@NG.MID /D0: \"@\" names a response file only as the first character of the line "
       "(ploven @LIST.RSP)"},
      {{.status = status::BadLine, .fileName = "SONG.MID"},
       "SONG.MID has options but no /D: add /d0, /d1, /d2 or /d3 to its line"},
      // -1 from the device's open.
      {{.status = -1, .source = StatusSource::DeviceOpen, .device = 4, .fileName = "SONG.MID"},
       "/D4 names no device: use /d0 (AdLib melodic), /d1 (percussive), /d2 or /d3 (melodic or "
       "percussive, the voices shared by all channels)"},
      {{.status = -1, .source = StatusSource::DeviceOpen, .device = 3, .fileName = "SONG.MID"},
       "the AdLib device could not be opened for SONG.MID"},
      {{.status = -1, .source = StatusSource::DeviceOpen, .device = 0, .fileName = "SONG.MID"},
       "no AdLib card answers at 388h (--no-card): PLOVEN plays only on an AdLib card",
       "SONG.MID /D0",
       false},
      {{.status = -1, .source = StatusSource::DeviceOpen, .device = 0, .fileName = "SONG.MID"},
       "the AdLib device could not be opened for SONG.MID"},
      {{.status = -2, .source = StatusSource::DeviceOpen, .device = 0, .fileName = "SONG.MID"},
       "SONG.MID was refused by ZOBRIK-MIDI (status -2)"},
      // -1, -3 and -4 from the song's loader, with the figures it read.
      {{.status = load_status::UnsupportedFormat,
        .source = StatusSource::SongLoad,
        .device = 1,
        .format = 2,
        .fileName = "SONG.MID"},
       "SONG.MID is a format 2 MIDI file; PLOVEN plays formats 0 and 1"},
      {{.status = load_status::TimeCodeDivision,
        .source = StatusSource::SongLoad,
        .device = 1,
        .fileName = "SONG.MID"},
       "SONG.MID is timed in SMPTE frames; PLOVEN plays songs timed in beats"},
      {{.status = load_status::NotMusic,
        .source = StatusSource::SongLoad,
        .device = 1,
        .fileName = "SONG.MID"},
       "SONG.MID is neither a Standard MIDI File nor a CMF file (or its header is cut)"},
      {{.status = status::SongAlreadyEnded,
        .source = StatusSource::SongLoad,
        .device = 1,
        .fileName = "SONG.MID"},
       "SONG.MID ends within its first tick: it has nothing to play"},
      // -3 from the file's read, with the length it was refused with.
      {{.status = status::BadFileLength,
        .source = StatusSource::FileRead,
        .device = 1,
        .fileName = "SONG.MID"},
       "SONG.MID is empty"},
      {{.status = status::BadFileLength,
        .source = StatusSource::FileRead,
        .device = 1,
        .fileLength = 791'817,
        .longestFile = 519'248,
        .fileName = "GRAND.MID"},
       "grand.mid is 791,817 bytes; PLOVEN's memory holds songs up to 519,248 bytes"},
      {{.status = status::BadFileLength,
        .source = StatusSource::FileRead,
        .device = 0,
        .fileLength = 65'521,
        .longestFile = 65'520,
        .fileName = "@BIG.RSP"},
       "BIG.RSP is 65,521 bytes; PLOVEN plays response files up to 65,520 bytes",
       "@BIG.RSP"},
      {{.status = dos_error::FileNotFound,
        .source = StatusSource::FileRead,
        .device = 1,
        .fileName = "NOPE.MID"},
       "there is no NOPE.MID in " + here},
      {{.status = dos_error::FileNotFound, .source = StatusSource::FileRead, .fileName = "@NO.RSP"},
       "there is no response file NO.RSP in " + here,
       "@NO.RSP"},
      // The player's own.
      {{.status = status::NoDeviceOption, .fileName = "SONG.MID"},
       "no /D option: add /d0, /d1, /d2 or /d3, see ploven --help",
       "SONG.MID"},
      {{.status = status::NoDeviceOption, .fileName = "SONG.MID"},
       "the first entry of LIST.RSP, SONG.MID, has no /D option: add /d0, /d1, /d2 or /d3 to its "
       "line",
       "@LIST.RSP"},
      {{.status = status::NoGraphicsAdapter, .device = 1, .fileName = "SONG.MID"},
       "no EGA or VGA adapter (--adapter=none): PLOVEN's panel needs one",
       "SONG.MID /D1",
       true,
       AdapterKind::None},
      {{.status = status::OutOfMemory, .fileName = ""},
       "DOS could not give PLOVEN the memory for its buffers"},
      {{.status = status::OutOfMemory, .source = StatusSource::BankRead, .fileName = "DOOM.OP2"},
       "DOS had no room for the instrument bank of DOOM.OP2"},
      {{.status = status::BadBank, .source = StatusSource::BankRead, .fileName = "DOOM.OP2"},
       "DOOM.OP2 is no whole instrument bank PLOVEN reads (the line above says why)"},
      {{.status = status::BadFileLength,
        .source = StatusSource::BankRead,
        .fileLength = 70'000,
        .longestFile = 65'520,
        .fileName = "HUGE.OP2"},
       "HUGE.OP2 is 70,000 bytes; PLOVEN reads instrument banks up to 65,520 bytes"},
  };
  // One machine serves all the cases, as only its DOS side is asked for; the card and the adapter
  // come from the case, not from the machine's configuration.
  for (const Case& c : cases) {
    const RunContext context{machine.dos(), c.tail, c.card, c.adapter, userNames};
    EXPECT_EQ(exitReason(c.reported, context), c.expected) << c.expected;
  }
}

// A list's entries: the skipped one's line, the end that counts them, and the folders a name was
// looked for in.
TEST(ExitReason, SkippedEntriesAreToldByTheirNameAsTyped) {
  const test_support::ScratchFolder folder;
  // The two keep.txt files are written for the sake of the folders they lie in; no status below
  // names them.
  folder.write("work/keep.txt", "");
  folder.write("lists/SUB/keep.txt", "");
  MachineConfig config;
  // The DOS root is work, so lists lies outside it and can be told only through the folder that
  // the context carries.
  config.dos.root = folder.root() / "work";
  config.dos.currentDirectory = folder.root() / "work";
  const Machine machine(config);
  const std::map<std::string, std::string> userNames{{"GONE.MID", "gone.mid"},
                                                     {"NOPE\\X.MID", "nope\\x.mid"}};
  const std::string work = (folder.root() / "work").string();
  const std::string lists = (folder.root() / "lists").string();
  // The file is missing from a folder that exists. The next status differs in its error, path not
  // found, where the line must name the missing folder instead of the file.
  const RunStatus missing{
      .status = dos_error::FileNotFound, .source = StatusSource::FileRead, .fileName = "GONE.MID"};
  const RunStatus noFolder{.status = dos_error::PathNotFound,
                           .source = StatusSource::FileRead,
                           .fileName = "NOPE\\X.MID"};
  // The name has a drive letter and no entry in userNames, so it can be explained only by what the
  // host noted when it handed the name over.
  const RunStatus hostPath{.status = dos_error::PathNotFound,
                           .source = StatusSource::FileRead,
                           .fileName = "D:SONG.MID"};
  // The same first failure, now at the end of a list that skipped two entries; the status stays
  // that of the first one.
  RunStatus twoSkipped = missing;
  twoSkipped.skippedEntries = 2;

  const RunContext plain{machine.dos(), "@LIST.RSP", true, AdapterKind::Vga, userNames};
  // The list was handed over from a folder of its own, given last, and names in such a list are
  // looked for there before the current directory.
  const RunContext elsewhere{machine.dos(),    "@D:LIST.RSP", true,
                             AdapterKind::Vga, userNames,     folder.root() / "lists"};
  // The last member maps a DOS name to what the host found wrong with the path behind it. Drive D
  // means nothing to the user, who typed none/song.mid.
  const RunContext handed{machine.dos(),
                          "D:SONG.MID /D1",
                          true,
                          AdapterKind::Vga,
                          userNames,
                          {},
                          {{"D:SONG.MID", "none/song.mid: the folder none does not exist"}}};
  // Told while the list is still running, so it ends by saying that the list goes on; the exit
  // line below is built from the same reason without that ending.
  EXPECT_EQ(skippedEntryReason(missing, plain),
            "there is no gone.mid in " + work + "; skipped, the list goes on");
  // The count comes from skippedEntries and the reason from the first failure, and the line points
  // to the earlier ones for the rest.
  EXPECT_EQ(exitReason(twoSkipped, plain),
            "2 entries of the list could not be played and were skipped (each is told above); the "
            "status is the first one's: there is no gone.mid in " +
                work);
  // Both folders are named in the order they were searched, the list's own first.
  EXPECT_EQ(exitReason(missing, elsewhere), "there is no gone.mid in " + lists + " or in " + work);
  EXPECT_EQ(exitReason(noFolder, plain),
            "nope\\x.mid: the folder nope does not exist (looked for in " + work + ")");
  // The host's note is the whole line. No searched folder is added, since the path never led to
  // one.
  EXPECT_EQ(exitReason(hostPath, handed), "none/song.mid: the folder none does not exist");
}

}  // namespace
}  // namespace platform::host
