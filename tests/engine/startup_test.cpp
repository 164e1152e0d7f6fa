// The program end to end: help, fatal screens, run to completion, credits,
// screenshots, and our own double-dash options.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/startup.h"
#include "support/test_support.h"

using testsupport::makeTempDir;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::writeFile;

namespace {

// The help screen exactly as the program prints it for -h or -help; the double-dash help prints
// this same text first and then adds its own option lines after it.
const std::string helpText =
    "PYX Engine - Help section\n\n"
    " -matliste : Genere un fichier script textures\n"
    " -soft     : Force le rendu en mode Software\n"
    " -3dfx     : Force le rendu en mode 3DFX\n"
    " -double   : Double le nombre d'etapes entre chaque clefs du keyframer\n"
    " -triple   : Triple le nombre d'etapes entre chaque clefs du keyframer\n"
    " -replayer : Force le moteur a passer en mode replayer\n";

// A fresh temporary directory with a PYX.INI naming the given render device and a small texture
// script; no scene or music file is written, so any run that gets past its options stops later at
// a missing file.
std::string scriptedDir(const std::string& device = "SOFT")
{
    std::string dir = makeTempDir("startup");
    writeFile(dir + "/PYX.INI", "RENDER_DEVICE " + device +
                                    "\nTEXTURE_SCRIPT scene.tex\nMIDAS_MODE 0\nXM_NAME vorn-1.xm\n");
    writeFile(dir + "/scene.tex", "VERSION 13\nSCENE_NAME scene.3ds\nSECTOR_TRACK NONE\nFRAME_RATE 1\n");
    return dir;
}

TEST(Program, HelpIsPrintedByteForByteAndEndsWith255)
{
    // Each spelling sits between other single-dash options: "-soft" before it and "-s" after it
    // neither change the text nor stop the help, and the status is still 255.
    for (const char* opt : {"-h", "-help"}) {
        auto r = runProgram(PYX_BIN, {"-soft", opt, "-s"}, makeTempDir("help"));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, helpText);
    }
}

TEST(Program, DoubleDashHelpListsEveryOptionTheReadmeNames)
{
    // The misspelled "--recrod" comes after "--help" and raises no error: the help is printed and
    // the status is 0.
    auto r = runProgram(PYX_BIN, {"--headless", "--help", "--recrod"}, makeTempDir("help"));
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.rfind(helpText, 0), 0u) << r.out;
    // Whatever follows the shared help text is the double-dash part, which the checks below
    // inspect.
    const std::string ours = r.out.substr(std::string(helpText).size());

    // Every "--name" the README's "Running by hand" section names.
    const std::string readme = readFile(std::string(PYX_SOURCE_DIR) + "/README.md");
    const std::size_t from = readme.find("## Running by hand");
    ASSERT_NE(from, std::string::npos);
    // The section runs from its heading to the next level-two heading; if no heading follows, find
    // gives npos and substr takes the rest of the file.
    const std::string section = readme.substr(from, readme.find("\n## ", from + 1) - from);
    int named = 0;
    for (std::size_t at = section.find("`--"); at != std::string::npos; at = section.find("`--", at + 1)) {
        // An option name ends at a space, backtick or equals sign, so "`--fps=N`" gives "--fps";
        // the help must then hold a line that starts with a space, the name and another space.
        const std::size_t end = section.find_first_of(" `=", at + 1);
        const std::string option = section.substr(at + 1, end - at - 1);
        EXPECT_NE(ours.find("\n " + option + " "), std::string::npos) << option << " is not in\n" << ours;
        ++named;
    }
    // Stops the loop above from passing with nothing checked, as when the section holds no "`--"
    // at all.
    EXPECT_GE(named, 10);
    // One line each, within a terminal's 80 columns.
    std::istringstream lines(ours);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LT(line.size(), 80u) << line;
}

TEST(Program, AnUnknownDoubleDashOptionStopsButAnUnknownDashOneIsIgnored)
{
    // In order: an unknown name, a wrong case, a value given to a plain flag, a bare "--", and a
    // value given to --help; each is refused before the show prints anything.
    for (auto args : std::vector<std::vector<std::string>>{
             {"--recrod", "show.mp4"}, {"--headless", "--Record", "x"}, {"--headless=1"}, {"--"}, {"--help=x"}}) {
        auto r = runProgram(PYX_BIN, args, scriptedDir());
        EXPECT_EQ(r.status, 255) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "") << "the show started";
        // The message names the bad argument, which is the second one when "--headless" comes
        // first: {"--headless", "--Record", "x"} names "--Record". {"--headless=1"} has only one
        // argument, so args[0] is named.
        const std::string& typo = args[0].rfind("--headless", 0) == 0 && args.size() > 1 ? args[1] : args[0];
        EXPECT_EQ(r.err, "pyx: unknown option " + typo + " (pyx --help lists the options)\n");
    }
    // The system's own rule for its single-dash options: the show starts and
    // stops at the missing initialisation script.
    auto r = runProgram(PYX_BIN, {"-recrod", "--headless", "-x"}, makeTempDir("dash"));
    // Single-dash options the program does not know pass without a word, so the run reaches the
    // empty directory and fails there.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, ".PYX. - Error Handler -\nUnable to open initialisation script !\nEngine stopped...\n");
}

TEST(Program, FatalScreens)
{
    // An empty directory: there is no PYX.INI to open.
    auto r = runProgram(PYX_BIN, {"--headless"}, makeTempDir("noini"));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, ".PYX. - Error Handler -\nUnable to open initialisation script !\nEngine stopped...\n");

    std::string dir = makeTempDir("badini");
    // A PYX.INI with no XM_NAME line; the error screen names the key it could not find.
    writeFile(dir + "/PYX.INI", "RENDER_DEVICE SOFT\nTEXTURE_SCRIPT scene.tex\nMIDAS_MODE 0\n");
    r = runProgram(PYX_BIN, {"--headless"}, dir);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, ".PYX. - Error Handler -\nString ERROR !\nscene.tex\n"
                     "Impossible de trouver la chaine --> XM_NAME\nEngine stopped...\n");
}

TEST(Program, NoDisplayStopsWithTheVesaMessage)
{
    // runProgram clears DISPLAY and WAYLAND_DISPLAY; SDL then has no display
    // it can show anything on.
    auto r = runProgram(PYX_BIN, {}, scriptedDir());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("VESA Failure - Failed to change resolution\nUNIVBE Required\n code 0\n"),
              std::string::npos)
        << r.err;
}

TEST(Program, CreditsScreenLines)
{
    // The run itself needs the show's data set: the orderly end of a whole
    // headless run is checked with the demo sequence (tests/demo).
    const std::string out = pyx_creditsText();
    const std::string header = "\n\n---------------The holly credits---------------\n";
    // The credits open with two blank lines and a dashed title.
    ASSERT_EQ(out.rfind(header, 0), 0u) << out;
    // Eleven lines of exactly 47 characters, in the roles' order.
    std::string rest = out.substr(header.size());
    const char* roles[] = {"3D Engine + link ", "2D Effects ", "Nice Particles ", "Modelling + textures ",
                           "Alien part + fullscreen pictures ", "Soundtrack ",
                           "Additional modelling & texturing ", "Missing cadaver scene ",
                           "Additional gfxs.", "VESA library ", "Sound System "};
    std::size_t pos = 0;
    for (const char* role : roles) {
        std::size_t eol = rest.find('\n', pos);
        ASSERT_NE(eol, std::string::npos);
        std::string line = rest.substr(pos, eol - pos);
        EXPECT_EQ(line.size(), 47u) << line;
        EXPECT_EQ(line.rfind(role, 0), 0u) << line;
        const std::size_t lastDot = line.find_last_of('.');
        // After the last dot in the line comes exactly one space and then a non-space character,
        // so the name starts right after that single space.
        EXPECT_EQ(line[lastDot + 1], ' ') << line;
        EXPECT_NE(line[lastDot + 2], ' ') << line;
        pos = eol + 1;
    }
    // Nothing may follow the eleventh line.
    EXPECT_EQ(pos, rest.size());
}

TEST(Program, StartTakesSecondsOrMinutesAndSecondsAndRefusesTheRest)
{
    // Refused at once, with the option's own message; a time past the show's
    // end is only known once the show gets there (the show tests).
    const std::string malformed = "pyx: bad --start (seconds or minutes:seconds, as 312, 5:12 or 5:12.5): ";
    const struct {
        std::vector<std::string> args;
        // Examples of refusals: "5:75" has more than 59 seconds, "5:123" has three digits of
        // seconds, "5." has nothing after its dot, and ".5" has nothing before it.
        std::string err;  // empty: accepted
    } cases[] = {
        {{"--start", "-5"}, "pyx: bad --start (a time of the show, from 0 on): -5\n"},
        {{"--start", "-0:01"}, "pyx: bad --start (a time of the show, from 0 on): -0:01\n"},
        {{"--start", "5:75"}, malformed + "5:75\n"},
        {{"--start", "5:123"}, malformed + "5:123\n"},
        {{"--start", "1:02:03"}, malformed + "1:02:03\n"},
        {{"--start", "5."}, malformed + "5.\n"},
        {{"--start=.5"}, malformed + ".5\n"},
        {{"--start", "12s"}, malformed + "12s\n"},
        {{"--start", ""}, malformed + "\n"},
        {{"--start"}, "pyx: missing value after: --start\n"},
        {{"--start", "312"}, ""},
        {{"--start=5:12.5"}, ""},
        {{"--start", "0:07"}, ""},
        {{"--start", "0"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = runProgram(PYX_BIN, args, scriptedDir());
        // An accepted time leaves stderr free of "pyx: " messages, and the run goes on to the
        // engine's error screen, since this directory has no scene.
        if (c.err.empty()) {
            EXPECT_EQ(r.err.find("pyx: "), std::string::npos) << ::testing::PrintToString(c.args) << r.err;
            EXPECT_NE(r.out.find("Error Handler"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.status, 255) << ::testing::PrintToString(c.args);
            EXPECT_EQ(r.err, c.err);
        }
    }
}

TEST(Program, BadExtensionArgumentsAreRefused)
{
    // Refused here: values at both ends of a range (ticks 0 and 71, part 0 and 19), trailing junk
    // ("7x", "2x", "12x"), a missing value, and combinations such as --scale or --fps without
    // --record, or --record-every with a video file name.
    for (auto args : std::vector<std::vector<std::string>>{
             {"--key", "F13@1"}, {"--key", "ESC"}, {"--key", "ESC@5-2"}, {"--data"}, {"--data", "/no/such/dir"},
             {"--record", "frames", "--record-every", "0"}, {"--record", "frames", "--record-every", "7x"},
             {"--record-every", "7"}, {"--record", "show.mp4", "--record-every", "7"}, {"--ticks-per-frame", "0"},
             {"--ticks-per-frame", "71"}, {"--ticks-per-frame", "2x"},
             {"--record", "frames", "--ticks-per-frame", "2"}, {"--part", "0"}, {"--part", "19"},
             {"--part", "12x"}, {"--part"}, {"--part=0"}, {"--record", "show.mp4", "--scale", "3"},
             {"--record", "frames", "--scale", "0"}, {"--record", "frames", "--scale", "9"},
             {"--record", "frames", "--fps", "71"}, {"--record", "frames", "--fps=0"}, {"--scale", "2"},
             {"--fps", "60"}, {"--record", "frames", "--fps", "60", "--record-every", "2"}}) {
        auto r = runProgram(PYX_BIN, args, scriptedDir());
        EXPECT_EQ(r.status, 255) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        // Every refusal is a single "pyx: " message on stderr and nothing on stdout.
        EXPECT_EQ(r.err.rfind("pyx: ", 0), 0u) << r.err;
    }
    // Accepted: the run goes on to the scripts (and stops there, without data).
    for (auto args : std::vector<std::vector<std::string>>{{"--record", "show.mkv", "--scale", "3"},
                                                           {"--record=show.mp4", "--scale=6", "--fps=60"},
                                                           {"--record", "frames", "--scale", "5", "--fps", "1"}}) {
        auto r = runProgram(PYX_BIN, args, scriptedDir());
        EXPECT_EQ(r.err.find("pyx: "), std::string::npos) << ::testing::PrintToString(args) << r.err;
        EXPECT_NE(r.out.find("Error Handler"), std::string::npos) << r.out;
    }
}

TEST(Program, The3dfxOptionTakesTheCardAndSoftKeepsTheSoftwareDevice)
{
    // The sector mode refuses the card before it reads anything, so its
    // message tells which device the options left.
    const std::string refusal = "The sector mode runs on the software device only";
    // PYX.INI says SOFT, yet -3dfx moves the run to the card, so the sector mode refuses to start.
    auto r = runProgram(PYX_BIN, {"-s", "-3dfx", "--headless"}, scriptedDir("SOFT"));
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find(refusal), std::string::npos) << r.out;
    // With -soft also given after -3dfx, the software device stays and that refusal does not
    // appear.
    r = runProgram(PYX_BIN, {"-s", "-3dfx", "-soft", "--headless"}, scriptedDir("SOFT"));
    EXPECT_EQ(r.out.find(refusal), std::string::npos) << r.out;
}

TEST(Program, DataOptionChangesDirectoryBeforeReading)
{
    std::string dir = scriptedDir();
    // The scripts are read from DIR; the demo sequence then stops at its
    // first missing file, which is not the initialisation script.
    auto r = runProgram(PYX_BIN, {"--data", dir, "--headless"}, makeTempDir("elsewhere"));
    EXPECT_EQ(r.out.find("Unable to open initialisation script"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Impossible de trouver"), std::string::npos) << r.out;
    // The same empty directory without --data has no PYX.INI, which shows that the run above read
    // its scripts from the --data directory.
    r = runProgram(PYX_BIN, {"--headless"}, makeTempDir("elsewhere"));
    EXPECT_NE(r.out.find("Unable to open initialisation script"), std::string::npos) << r.out;
}

}  // namespace
