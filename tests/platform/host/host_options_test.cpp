// The host command line and the headless key script.
#include "platform/host/host_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>

#include "platform/firmware/bios_data_area.h"
#include "platform/firmware/bios_keyboard.h"
#include "platform/hardware/pit.h"
#include "platform/host/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/machine_config.h"
#include "platform/registers.h"

namespace platform::host {
namespace {

// The first argument that is no option ends the parsing: song.mid starts the tail, so
// --not-an-option behind it is kept as text and causes no error, though the same word in front
// would be refused.
TEST(HostOptions, OptionsComeFirstAndTheRestIsTheTail) {
  const ParsedOptions parsed =
      parseHostOptions({"--headless", "--adapter=ega", "--no-mouse", "--opl=dosbox", "--rate=48000",
                        "--max-time=12.5", "song.mid", "/d1", "--not-an-option", "/mgm"});
  ASSERT_EQ(parsed.error, "");
  const HostOptions& options = parsed.options;
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.adapter, AdapterKind::Ega);
  EXPECT_FALSE(options.mouse);
  // Nothing on this command line mentions the card, so this checks the default. Only --no-card
  // turns it off.
  EXPECT_TRUE(options.card);
  EXPECT_EQ(options.opl, "dosbox");
  EXPECT_EQ(options.sampleRate, 48000u);
  // maxTimeSeconds is an optional that is empty unless --max-time was given. The ASSERT on the
  // error above ends the test before this dereference when parsing failed.
  EXPECT_DOUBLE_EQ(*options.maxTimeSeconds, 12.5);
  EXPECT_EQ(options.tail, (std::vector<std::string>{"song.mid", "/d1", "--not-an-option", "/mgm"}));
}

// An empty script still counts as a script, so the parser must tell "given but empty" from "not
// given". The value may be empty only after the equals sign: a bare --keys is refused in the tests
// below.
TEST(HostOptions, AKeyScriptEvenAnEmptyOneRunsHeadless) {
  EXPECT_TRUE(parseHostOptions({"--keys=", "song.mid"}).options.runsHeadless());
  EXPECT_TRUE(parseHostOptions({"--keys=enter"}).options.runsHeadless());
  EXPECT_FALSE(parseHostOptions({"song.mid", "/d0"}).options.runsHeadless());
}

TEST(HostOptions, DoubleDashEndsTheOptions) {
  // The double dash itself is dropped, and whatever follows goes to the tail unread. That is why
  // --help neither sets the help flag nor gets lost here.
  const ParsedOptions parsed = parseHostOptions({"--render=a.wav", "--", "--help"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.options.runsHeadless());
  EXPECT_FALSE(parsed.options.help);
  EXPECT_EQ(parsed.options.tail, std::vector<std::string>{"--help"});
}

TEST(HostOptions, DashHAloneIsHelp) {
  EXPECT_TRUE(parseHostOptions({"-h"}).options.help);
  EXPECT_FALSE(parseHostOptions({"-h", "/d0"}).options.help) << "-h with more is the tail's";
}

TEST(HostOptions, MalformedOrUnknownOptionsAreRefusedWithOneLine) {
  // The rows cover different ways to go wrong: an unknown name, a value outside the list or range
  // (--rate=100 is under the floor of 8000), trailing letters after a number, a missing or empty
  // value, and a value given to a switch that takes none.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},      {"--adapter=cga"}, {"--opl=adlib"}, {"--rate=abc"},
      {"--rate=100"},   {"--scale=0"},     {"--scale=2x"},  {"--max-time=-1"},
      {"--max-time="},  {"--render"},      {"--render="},   {"--headless=yes"},
      {"--screenshot"}, {"--capture="},    {"--keys"},      {"--no-card=1"},
  };
  for (const auto& arguments : bad) {
    const ParsedOptions parsed = parseHostOptions(arguments);
    EXPECT_NE(parsed.error, "") << arguments[0];
    // The refusal must be a single line, without even a newline at its end. The exact words are
    // compared in the next test.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << arguments[0];
  }
}

// The words of each refusal are the user's guide to the option; each is made from the option's
// row, so one wrong piece would show here.
TEST(HostOptions, EachRefusalTellsWhatTheOptionTakes) {
  struct Case {
    std::vector<std::string> arguments;
    std::string_view refusal;
  };
  // Some rows hold two mistakes and so fix which one is reported. In the first, --bogus wins over
  // the equally wrong --headless=1 and is named without its value. With --flac and --jobs=2, both
  // lacking --render-each, the answer is about --jobs. A leading plus is refused for --rate even
  // though 8000 is in range, but is allowed once for --gain, as the checks after the loop show.
  const Case cases[] = {
      {{"--bogus=3", "--headless=1"}, "unknown option --bogus (see ploven --help)"},
      {{"--adapter"}, "--adapter must be vga, ega or none"},
      {{"--rate=+8000"}, "--rate needs a sample rate from 8000 to 192000 Hz"},
      {{"--rate=192001"}, "--rate needs a sample rate from 8000 to 192000 Hz"},
      {{"--scale=2x"}, "--scale needs a whole number from 1 to 8"},
      {{"--jobs=257"}, "--jobs needs a whole number from 1 to 256"},
      {{"--jobs=2.5"}, "--jobs needs a whole number from 1 to 256"},
      {{"--gain=41"}, "--gain needs a level change from -60 to 40 dB: --gain=-3"},
      {{"--gain=++3"}, "--gain needs a level change from -60 to 40 dB: --gain=-3"},
      {{"--max-time=1e7"}, "--max-time needs a number of seconds: --max-time=300"},
      {{"--max-time=+5"}, "--max-time needs a number of seconds: --max-time=300"},
      {{"--max-time=nan"}, "--max-time needs a number of seconds: --max-time=300"},
      {{"--fade=-1"}, "--fade needs a number of seconds from 0 to 86400: --fade=5"},
      {{"--fade=five"}, "--fade needs a number of seconds from 0 to 86400: --fade=5"},
      {{"--fade=86401"}, "--fade needs a number of seconds from 0 to 86400: --fade=5"},
      {{"--fade"}, "--fade needs a number of seconds from 0 to 86400: --fade=5"},
      {{"--fade=inf"}, "--fade needs a number of seconds from 0 to 86400: --fade=5"},
      {{"--render"}, "--render needs a file name: --render=FILE.wav"},
      {{"--screenshot="}, "--screenshot needs a file name: --screenshot=FILE.png"},
      {{"--capture"}, "--capture needs a file name: --capture=FILE.vgm"},
      {{"--keys"}, "--keys needs a script: --keys='enter wait:5 alt-x'"},
      {{"--render-each="}, "--render-each needs a folder: --render-each=DIR"},
      {{"--no-card=1"}, "--no-card takes no value"},
      {{"--help=1"}, "--help takes no value"},
      {{"--flac"}, "--flac goes with --render-each=DIR (a --render file's kind is its extension)"},
      {{"--flac", "--jobs=2"}, "--jobs goes with --render-each=DIR"},
      {{"--render-each=d", "--keys=", "--render=a.wav"},
       "--render-each writes a file of its own per entry; it does not go with --render"},
      {{"--render-each=d", "--capture=a.vgm"},
       "--render-each writes a file of its own per entry; it does not go with --capture"},
      {{"--mute=16"}, "--mute needs channels from 0 to 15, as the panel numbers them: --mute=0,9"},
      {{"--mute="}, "--mute needs channels from 0 to 15, as the panel numbers them: --mute=0,9"},
      {{"--mute=1,,2"},
       "--mute needs channels from 0 to 15, as the panel numbers them: --mute=0,9"},
      {{"--solo=1,"}, "--solo needs channels from 0 to 15, as the panel numbers them: --solo=9"},
      {{"--solo=-1"}, "--solo needs channels from 0 to 15, as the panel numbers them: --solo=9"},
      {{"-q", "-v"}, "give -q or -v, not both"},
      {{"--flac", "--render=a.flac"},
       "--flac goes with --render-each=DIR (a --render file's kind is its extension)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseHostOptions(c.arguments).error, c.refusal) << c.arguments[0];
  }
  // The cores are the table's to list, however many there are.
  const std::string oplRefusal = parseHostOptions({"--opl=adlib"}).error;
  // Only the start of the list is compared word for word. The loop below then looks for each name
  // of OplEmulatorNames, so a core added to that table needs no change here.
  EXPECT_TRUE(oplRefusal.starts_with("--opl must be nuked, mame")) << oplRefusal;
  for (const std::string_view core : OplEmulatorNames) {
    EXPECT_NE(oplRefusal.find(core), std::string::npos) << core;
  }
  // These are accepted neighbours of refused rows: one plus sign where ++3 fails, a time just
  // under the refused 1e7 seconds, and a fraction where --jobs=2.5 fails.
  EXPECT_EQ(parseHostOptions({"--gain=+3"}).options.gainDecibels, 3);
  EXPECT_EQ(*parseHostOptions({"--max-time=9999999.99"}).options.maxTimeSeconds, 9999999.99);
  EXPECT_EQ(parseHostOptions({"--fade=2.5"}).options.fadeSeconds, 2.5);
}

TEST(HostOptions, ChannelListsShortNamesAndFlacOnStandardOutput) {
  // --flac is accepted here without --render-each because --render=- names no file whose extension
  // could tell the kind; with --render=a.flac it is refused. The -v stands after song.mid, so it
  // does not clash with -q.
  const ParsedOptions parsed = parseHostOptions(
      {"-q", "--mute=0,9,9,15", "--solo=3", "--flac", "--render=-", "song.mid", "-v", "/d1"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.options.quiet);
  EXPECT_FALSE(parsed.options.verbose) << "-v in the tail is the tail's";
  // A channel given twice is kept once: 0,9,9,15 becomes 0, 9, 15.
  EXPECT_EQ(parsed.options.muted, (std::vector<int>{0, 9, 15}));
  EXPECT_EQ(parsed.options.soloed, (std::vector<int>{3}));
  EXPECT_TRUE(parsed.options.flac);
  EXPECT_EQ(parsed.options.tail, (std::vector<std::string>{"song.mid", "-v", "/d1"}));
  EXPECT_TRUE(parseHostOptions({"--verbose"}).options.verbose);
}

TEST(HostOptions, AnExcerptIsGivenInSecondsOrMinutesAndSecondsAndMustHoldSomething) {
  struct Case {
    std::vector<std::string> arguments;
    // An empty optional means the option was not given, which differs from zero: --start=0 must
    // yield 0 and not an empty value.
    std::optional<double> start;
    std::optional<double> end;
    std::string_view refusal;
  };
  // A time with a colon is minutes times 60 plus seconds, so 1:02.5 is 62.5 and 10:00 is 600. The
  // seconds then need two digits and must stay below 60, which rules out 1:5 and 1:60, and the
  // minutes may not be left out. Start and end are compared as values, so 30 and 0:30 are equal
  // and leave an empty excerpt.
  const Case cases[] = {
      {{"--render=a.wav", "--start=30", "--end=45"}, 30, 45, ""},
      {{"--render=a.wav", "--start=0:30", "--end=1:02.5"}, 30, 62.5, ""},
      {{"--render=a.wav", "--start=0"}, 0, std::nullopt, ""},
      {{"--render-each=d", "--end=10:00"}, std::nullopt, 600, ""},
      {{"--render=a.wav", "--start=45", "--end=30"},
       45,
       30,
       "--start=45 s is not before --end=30 s: the excerpt would hold nothing"},
      {{"--render=a.wav", "--start=30", "--end=0:30"},
       30,
       30,
       "--start=30 s is not before --end=30 s: the excerpt would hold nothing"},
      {{"--start=3"}, 3, std::nullopt, "--start and --end cut a render: add --render=FILE.wav"},
      {{"--start=1:60"}, {}, {}, "--start needs a time in seconds or m:ss: --start=1:30"},
      {{"--start=1:5"}, {}, {}, "--start needs a time in seconds or m:ss: --start=1:30"},
      {{"--start=:30"}, {}, {}, "--start needs a time in seconds or m:ss: --start=1:30"},
      {{"--start=1:-5"}, {}, {}, "--start needs a time in seconds or m:ss: --start=1:30"},
      {{"--end=-1"}, {}, {}, "--end needs a time in seconds or m:ss: --end=2:00"},
      {{"--end="}, {}, {}, "--end needs a time in seconds or m:ss: --end=2:00"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // The song goes into a copy, so c.arguments.back() in the messages below still names the row's
    // last option.
    arguments.push_back("song.mid");
    const ParsedOptions parsed = parseHostOptions(arguments);
    EXPECT_EQ(parsed.error, c.refusal) << c.arguments.back();
    // A refused row is checked for its message alone; the start and end written in it are not
    // compared.
    if (!c.refusal.empty()) continue;
    EXPECT_EQ(parsed.options.startSeconds, c.start) << c.arguments.back();
    EXPECT_EQ(parsed.options.endSeconds, c.end) << c.arguments.back();
  }
}

TEST(HostOptions, TheOptionsThatMakeARunHeadless) {
  struct Case {
    std::vector<std::string> arguments;
    bool headless;
  };
  // Rendering to a file or folder implies a headless run, while a screenshot, a capture or a time
  // limit leaves the choice to the other options.
  const Case cases[] = {
      {{"--headless"}, true},
      {{"--render=a.wav"}, true},
      {{"--render-each=out"}, true},
      {{"--screenshot=a.png"}, false},
      {{"--capture=a.vgm"}, false},
      {{"--max-time=5"}, false},
      {{"--no-mouse", "--no-card"}, false},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parseHostOptions(c.arguments);
    ASSERT_EQ(parsed.error, "") << c.arguments[0];
    EXPECT_EQ(parsed.options.runsHeadless(), c.headless) << c.arguments[0];
  }
}

// The names in backquotes in the first column of the README's table of host options, each
// without its "=VALUE".
std::set<std::string> readmeOptionNames() {
  // If the README cannot be opened, the loop reads no line and the set stays empty, which the
  // caller's ASSERT_FALSE reports.
  std::ifstream readme(std::string(PLOVEN_SOURCE_DIR) + "/README.md");
  std::set<std::string> names;
  bool inSection = false;
  for (std::string line; std::getline(readme, line);) {
    // Each second-level heading decides anew, so the next one after the section ends it. A "### "
    // heading does not match this prefix and leaves the state as it was.
    if (line.starts_with("## ")) inSection = line == "## Host options";
    if (!inSection || !line.starts_with("| `")) continue;
    // This takes the text between the leading bar and the first " | ". For a line that begins "|
    // `--rate=HZ` | ", the separator is found at 13, so 12 characters from position 1 are kept:
    // the quoted name with a space before it.
    const std::string firstColumn = line.substr(1, line.find(" | ") - 1);
    std::istringstream pieces(firstColumn);
    size_t index = 0;
    for (std::string piece; std::getline(pieces, piece, '`'); ++index) {
      // Splitting at backquotes puts the quoted text in the odd pieces: piece 0 is the space
      // before the first quote, piece 1 is --rate=HZ, which is stored as --rate. A cell with
      // several quoted names yields them all. Without an equals sign find returns npos and the
      // whole piece is kept.
      if (index % 2 == 1) names.insert(piece.substr(0, piece.find('=')));
    }
  }
  return names;
}

TEST(HostOptions, TheReadmeNamesEveryOptionAndNoOther) {
  const std::set<std::string> inReadme = readmeOptionNames();
  ASSERT_FALSE(inReadme.empty()) << "no table of host options in README.md";
  std::set<std::string> inTable;
  for (const HostOption& option : hostOptionTable()) {
    inTable.insert(std::string(option.name));
    // An option without an alias or short name has an empty string there. Inserting it would make
    // the README seem to lack a name.
    if (!option.alias.empty()) inTable.insert(std::string(option.alias));
    if (!option.shortName.empty()) inTable.insert(std::string(option.shortName));
  }
  // The sets are compared in both directions with one check per name, so a failure tells which
  // name is missing and on which side.
  for (const std::string& name : inTable) {
    EXPECT_TRUE(inReadme.contains(name)) << name << " is missing from the README's table";
  }
  for (const std::string& name : inReadme) {
    EXPECT_TRUE(inTable.contains(name)) << name << " is in the README's table but is no option";
  }
}

TEST(KeyScript, ParsesEveryKindOfStep) {
  // The two spaces after enter count as one separator, since exactly eight steps are expected. The
  // last step, e, shows that a single character is a key by itself.
  const ParsedScript parsed = parseKeyScript(
      "enter  wait:1.5 click:516,202 rclick:20,330 hold:20,320,2 shot:a.png alt-x e");
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.steps.size(), 8u);
  // A KeyStroke holds the character first and the scan code second. Alt-X has no character, hence
  // the 0 before 0x2D below. readKey returns the same pair with the scan code in the high byte, so
  // Enter appears there as 0x1C0D.
  EXPECT_EQ(std::get<KeyStep>(parsed.steps[0]).key, (KeyStroke{0x0D, 0x1C}));
  EXPECT_DOUBLE_EQ(std::get<WaitStep>(parsed.steps[1]).seconds, 1.5);
  EXPECT_EQ(std::get<ClickStep>(parsed.steps[2]).buttons, 1);
  EXPECT_EQ(std::get<ClickStep>(parsed.steps[3]).buttons, 2);
  EXPECT_DOUBLE_EQ(std::get<HoldStep>(parsed.steps[4]).seconds, 2);
  EXPECT_EQ(std::get<ShotStep>(parsed.steps[5]).file, "a.png");
  EXPECT_EQ(std::get<KeyStep>(parsed.steps[6]).key, (KeyStroke{0, 0x2D}));
}

TEST(KeyScript, RefusesWhatItDoesNotKnow) {
  // hold needs a duration as its third number, so two are too few, while rclick takes just a
  // position, so three are too many.
  for (const char* bad :
       {"enterr", "wait:", "wait:x", "click:1", "click:a,b", "hold:1,2", "shot:", "rclick:1,2,3"}) {
    EXPECT_NE(parseKeyScript(bad).error, "") << bad;
  }
}

// Returns the next key as scan code and character, or 0 when none is waiting. Function 1 only
// looks and sets the zero flag when there is no key; function 0 takes the key and is called only
// after that, because it waits for one. Each call is also a keyboard poll at which the host can
// move its script on, so the loops below make progress by calling it.
uint16_t readKey(Machine& machine) {
  Registers registers;
  registers.setAh(0x01);
  machine.interrupt(BiosKeyboard::Vector, registers);
  if (registers.zero) return 0;
  registers.setAh(0x00);
  machine.interrupt(BiosKeyboard::Vector, registers);
  return registers.ax;
}

TEST(HeadlessHost, KeysArriveOneAtATimeAndWaitsPassInVirtualTime) {
  Machine machine;
  // A maximum time of 0 sets no limit: the wait runs past one second here without an Alt-X turning
  // up.
  HeadlessHost host(machine, parseKeyScript("enter wait:1 esc").steps, 0, {});
  EXPECT_EQ(readKey(machine), 0x1C0D);
  uint64_t polls = 0;
  uint16_t key = 0;
  while ((key = readKey(machine)) == 0) ++polls;
  EXPECT_EQ(key, 0x011B);
  EXPECT_GE(machine.clock().now(), clocksFromSeconds(1.0));
  // Together with the check above this gives the wait a window of one millisecond of virtual time,
  // so the clock may not overshoot the end of the wait by more.
  EXPECT_LT(machine.clock().now(), clocksFromSeconds(1.001))
      << "polling moved the clock, nothing else";
  EXPECT_LT(polls, 100u) << "the passes that find nothing before the next event are moved over";
  // The BIOS timer ticks about 18.2 times a second, so just over one second holds 18 full ticks.
  // Skipping ahead must still deliver each of them.
  EXPECT_EQ(machine.memory().read32(bda::at(bda::TickCount)), 18u) << "every tick taken";
  EXPECT_TRUE(host.scriptFinished());
}

TEST(HeadlessHost, ADelayLoopOfStatusReadsTakesTheTimeOfItsReadsAndNoInterruptBreaksIn) {
  // The BIOS timer runs out 20 clocks into a loop of 41 reads, with interrupts held and not.
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "interrupts held" : "interrupts enabled");
    // Runs the same scenario on a fresh machine, with the reads done either in one call or one by
    // one. The two results must be equal, so the short cut may not change the time, the ticks or
    // the interrupts taken.
    const auto run = [held](bool atOnce) {
      auto machine = std::make_unique<Machine>();
      HeadlessHost host(*machine, {}, 0, {});
      // Stopping 20 clocks short of the expiry makes the timer run out during the reads, the case
      // where the single call and the loop could drift apart.
      machine->advanceTo(machine->pit().nextExpiry() - 20);
      {
        // Interrupts are held only while the optional has a value. The inner block ends the hold
        // before the results are read.
        std::optional<InterruptsDisabled> hold;
        if (held) hold.emplace(machine->cpu());
        if (atOnce) {
          machine->readRepeatedly(0x388, 41);
        } else {
          for (int read = 0; read < 41; ++read) machine->in8(0x388);
        }
      }
      // Values in braces are evaluated from left to right, so the clock, ticks and interrupts are
      // recorded before the last port read can change them.
      return std::tuple{machine->clock().now(), machine->memory().read32(bda::at(bda::TickCount)),
                        machine->interruptsTaken(), machine->in8(0x388)};
    };
    EXPECT_EQ(run(true), run(false));
  }
}

TEST(HeadlessHost, TheGuardPressesAltXAfterMaxTime) {
  Machine machine;
  HeadlessHost host(machine, {}, 0.5, {});
  uint16_t key = 0;
  // With an empty script nothing but the guard can supply a key, so this loop ends only when it
  // fires.
  while ((key = readKey(machine)) == 0) {
  }
  EXPECT_EQ(key, 0x2D00);
  EXPECT_GE(machine.clock().now(), clocksFromSeconds(0.5));
}

TEST(HeadlessHost, StepsAddedInCodeRunAtTheProgramsInputPollsAfterTheGivenOnes) {
  Machine machine;
  HeadlessHost host(machine, parseKeyScript("wait:0.5").steps, 0, {});
  std::vector<uint64_t> calledAt;
  host.addStep(CallStep{[&] { calledAt.push_back(machine.clock().now()); }});
  host.addStep(KeyStep{*keyFromName("esc")});
  // The limit lies beyond the script's end at about 1.5 seconds, so Esc must come first and the
  // guard's Alt-X after it.
  host.setMaxTime(2);
  machine.advanceTo(clocksFromSeconds(1));
  EXPECT_TRUE(calledAt.empty()) << "time passing alone carries out no step";
  uint16_t key = 0;
  while ((key = readKey(machine)) == 0) {
  }
  EXPECT_EQ(key, 0x011B);
  ASSERT_EQ(calledAt.size(), 1u);
  // The machine stood at 1 second when the first poll came, and the wait of 0.5 counts from there.
  // Had it counted from the start, the call would have come at the first poll, at about 1 second.
  EXPECT_GE(calledAt[0], clocksFromSeconds(1.5)) << "the wait began at the first poll";
  EXPECT_FALSE(host.guardFired());
  // The script is used up by now, so the next key can come only from the guard at 2 seconds.
  while ((key = readKey(machine)) == 0) {
  }
  EXPECT_EQ(key, 0x2D00);
  EXPECT_TRUE(host.guardFired());
}

TEST(HeadlessHost, AStopSignalsAltXIsNotTakenForTheGuards) {
  Machine machine;
  HeadlessDevices devices;
  // The request is there from the first poll on. Its Alt-X is the same key code as the guard's, so
  // only guardFired tells the two apart.
  devices.stopRequested = [] { return true; };
  HeadlessHost host(machine, {}, 0, devices);
  uint16_t key = 0;
  while ((key = readKey(machine)) == 0) {
  }
  EXPECT_EQ(key, 0x2D00);
  EXPECT_FALSE(host.guardFired());
}

TEST(HeadlessHost, AClickIsHeldForOneMouseStatusReadThenReleased) {
  Machine machine;
  std::vector<uint16_t> buttonStates;
  HeadlessDevices devices;
  // Records the button mask of each call and ignores the position: 1 for click, 2 for rclick, 0
  // for the release.
  devices.setMouse = [&](int, int, uint16_t buttons) { buttonStates.push_back(buttons); };
  HeadlessHost host(machine, parseKeyScript("rclick:10,20 enter").steps, 0, devices);
  host.beforeMouseService(machine);  // the status read that sees the press
  EXPECT_EQ(buttonStates, (std::vector<uint16_t>{2}));
  host.beforeMouseService(machine);  // the next read finds it released
  EXPECT_EQ(buttonStates, (std::vector<uint16_t>{2, 0}));
  EXPECT_EQ(readKey(machine), 0x1C0D) << "the script goes on after the click";
}

// The program's main loop polls the keyboard, then the mouse: a click seen in the pass that read a
// key takes that pass instead of the key, and one pressed while the program waits for the last
// click's release is taken for that one. So a click after a key or a click waits for the next
// keyboard poll that finds no key waiting.
TEST(HeadlessHost, AClickAfterAKeyOrAClickWaitsForTheProgramsNextPass) {
  Machine machine;
  std::vector<uint16_t> buttonStates;
  HeadlessDevices devices;
  devices.setMouse = [&](int, int, uint16_t buttons) { buttonStates.push_back(buttons); };
  HeadlessHost host(machine, parseKeyScript("enter click:10,20 rclick:30,40").steps, 0, devices);
  EXPECT_EQ(readKey(machine), 0x1C0D);  // the pass that reads the key
  host.beforeMouseService(machine);     // and polls the mouse after it
  EXPECT_EQ(buttonStates, (std::vector<uint16_t>{})) << "the click waits for the next pass";
  // Called directly, this stands for a keyboard poll that finds no key waiting, which is what lets
  // the pending click through.
  host.beforeKeyboardService(machine);  // the next pass
  host.beforeMouseService(machine);
  EXPECT_EQ(buttonStates, (std::vector<uint16_t>{1}));
  host.beforeMouseService(machine);  // the program's wait for the release
  // The first of these two reads releases the left button. The second must add nothing, because no
  // keyboard poll has come between and the right click is still held back.
  host.beforeMouseService(machine);
  EXPECT_EQ(buttonStates, (std::vector<uint16_t>{1, 0})) << "the right click waits too";
  host.beforeKeyboardService(machine);
  host.beforeMouseService(machine);
  EXPECT_EQ(buttonStates, (std::vector<uint16_t>{1, 0, 2}));
}

TEST(HeadlessHost, AClickWithoutAMousePassesAtOnce) {
  MachineConfig noMouse;
  // The mouse has to be switched off in the configuration before the machine is built from it.
  noMouse.mousePresent = false;
  Machine machine(noMouse);
  HeadlessHost host(machine, parseKeyScript("click:10,20 enter").steps, 0, {});
  // No mouse service is ever called here, so a click that waited for its status read would keep
  // Enter from arriving at this first poll.
  EXPECT_EQ(readKey(machine), 0x1C0D) << "the script is not held up by a click nobody reads";
}

}  // namespace
}  // namespace platform::host
