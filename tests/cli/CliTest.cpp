// zu-cli through the real program, against the board emulator on a
// pseudo-terminal served from this process.
#include "CliFixture.h"
#include "CliOptions.h"
#include "CommaLocale.h"
#include "Unprivileged.h"
#include "project/ProjectFile.h"
#include "sim/PtyServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

namespace zu {
namespace {

// The program is run once per call, so every check here is on what a user would see. Status 0 for
// help separates it from wrong usage, which gives 2.
TEST_F(Cli, HelpForTheProgramAndEachVerb) {
    Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: zu-cli [--port NAME | --project FILE]"), std::string::npos);
    for (const char* verb : {"send", "read", "write", "dump", "convert"}) {
        r = run({verb, "--help"});
        // Help may be asked for before or after the verb, and both orders must print the same
        // text. For the order with --help first the output is compared but not the status.
        EXPECT_EQ(run({"--help", verb}).out, r.out);
        EXPECT_EQ(r.status, 0) << verb;
        EXPECT_NE(r.out.find(std::string(verb) + " "), std::string::npos) << r.out;
        // "VERB ..." marks the program's general usage text. Finding it here would mean that the
        // verb was ignored and the global help printed instead.
        EXPECT_EQ(r.out.find("VERB ..."), std::string::npos) << "the verb's own help";
    }
    // What dump keeps: three agreeing read-backs, not two.
    r = run({"dump", "--help"});
    // The expected text runs across a line break and the two-space indent after it, so rewrapping
    // the help fails this check just as rewording it does.
    EXPECT_NE(r.out.find("A value is kept once three\n  read-backs of it agree"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("twice"), std::string::npos) << r.out;
}

TEST_F(Cli, WrongUsageExitsWithTwo) {
    // Most rows break one rule of the argument syntax. Register numbers are hex, so index 1g is
    // not a number and 100 is 256, one more than a byte can hold. Rows with /dev/null do name a
    // port, so a missing port cannot be what refuses them.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"--port"},
        {"--baud", "fast", "read", "88", "10"},
        {"--baud", " 9600", "read", "88", "10"}, // a rate is one whole number
        {"--baud", "9600 ", "read", "88", "10"},
        {"--port", "/dev/null", "read", "88"},
        {"--port", "/dev/null", "read", "88", "1g"},
        {"--port", "/dev/null", "read", "88", "100"},
        {"--port", "/dev/null", "write", "88", "10"},
        {"--port", "/dev/null", "send", "a.txt", "--fast"},
        {"--port", "/dev/null", "dump", "out.txt"},
        {"--port", "/dev/null", "dump", "--format", "xml", "out.txt"},
        {"--port", "/dev/null", "dump", "--format", "table", "--only-difference", "out.txt"},
        {"--port", "/dev/null", "dump", "--format", "table", "out.txt", "--reference"},
        {"convert", "text2xml", "a", "b"},
        {"read", "88", "10"}, // no port and no project
    };
    for (const auto& args : cases) {
        const Result r = run(args);
        // The arguments are joined again so that a failure shows the command line it belongs to;
        // the table rows carry no names.
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        // Status 2 is kept for a command line that is refused. Work that was understood but
        // failed, such as an unanswered read, gives 1, so a calling script can tell the two apart.
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_NE(r.err.find("zu-cli: "), std::string::npos) << joined;
        // Complaints go to standard error alone, so that a caller who captures the output does not
        // take a message for a value.
        EXPECT_TRUE(r.out.empty()) << joined;
    }
}

// The verbs' entries in a usage overview: the lines that start with the
// verb's name (after an optional "zu-cli "), with the lines that go on them.
std::map<std::string, std::string> UsageEntries(const std::string& overview) {
    // Keyed by verb name; a verb whose entry takes several lines, or that starts several lines,
    // collects them all in one string.
    std::map<std::string, std::string> entries;
    std::istringstream in(overview);
    // The variable current names the verb whose entry is open. While it is empty, lines that start
    // with no verb are dropped.
    std::string line, current;
    while (std::getline(in, line)) {
        std::size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos)
            break; // the overview ends at its first blank line
        // The seven characters are the program name with its space. After stepping over them,
        // "zu-cli read ..." and a bare "read ..." give the same first word.
        if (line.compare(at, 7, "zu-cli ") == 0)
            at += 7;
        const std::string rest = line.substr(at);
        // With no space in the line, find gives npos and substr takes the whole rest, so a verb
        // alone on its line is recognised too.
        const std::string word = rest.substr(0, rest.find(' '));
        bool verb = false;
        // The walk relies on Send being the first verb, Watch the last and the values between them
        // having no gaps. A verb added outside that range would not be recognised here or checked
        // in the test below.
        for (int k = int(cli::Verb::Send); k <= int(cli::Verb::Watch); ++k)
            verb = verb || word == cli::VerbName(static_cast<cli::Verb>(k));
        // A verb opens an entry. A line starting with '[', '-' or '(' continues the open one, and
        // anything else closes it. So "read DEV INDEX" followed by "[--x]" is stored under "read"
        // as " read DEV INDEX [--x]".
        if (verb)
            current = word;
        else if (rest[0] != '[' && rest[0] != '-' && rest[0] != '(')
            current.clear(); // a line of its own, not part of an entry
        // Lines are joined with a space, so a "..." at the end of a line is followed by a space or
        // by the end of the entry, which is what the test's pattern for elided entries needs.
        if (!current.empty())
            entries[current] += " " + rest;
    }
    return entries;
}

// The global help, each verb's help, the README (and the man page, made from
// the helps) name the same options: an overview entry that lists options at
// all lists every one of them. An entry that stops at " ..." leaves them to
// the verb's help.
TEST(CliOptions, OverviewsListEveryOptionOfEachVerb) {
    std::ifstream readmeFile(ZU_CLI_README);
    // Without a readable README there is nothing to compare, so the test stops here with the path
    // it tried.
    ASSERT_TRUE(readmeFile) << ZU_CLI_README;
    std::stringstream readme;
    readme << readmeFile.rdbuf();
    const std::string text = readme.str();
    const auto start = text.find("    zu-cli [--port NAME");
    ASSERT_NE(start, std::string::npos);
    // The parsing starts on the line after the synopsis line that was found, since that line lists
    // the general options and belongs to no verb. The program's own usage text loses its first
    // line below for the same reason.
    const auto readmeEntries = UsageEntries(text.substr(text.find('\n', start) + 1));
    const std::string global = cli::UsageText();
    const auto globalEntries = UsageEntries(global.substr(global.find('\n') + 1));

    const std::regex option("--[a-z][a-z-]*");
    const std::regex elided(" \\.\\.\\.( |$)");
    for (int k = int(cli::Verb::Send); k <= int(cli::Verb::Watch); ++k) {
        const auto verb = static_cast<cli::Verb>(k);
        const std::string name = cli::VerbName(verb), help = cli::UsageText(verb);
        // A set, because the help may mention an option more than once and each needs one check.
        // The iterator below points into help, so help must stay a named string that outlives the
        // loop.
        std::set<std::string> options;
        for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
             it != std::sregex_iterator(); ++it)
            options.insert(it->str());
        // These belong to the program and not to one verb, so the overview does not have to repeat
        // them in each entry.
        for (const char* general : {"--port", "--project", "--baud", "--help"})
            options.erase(general);
        for (const auto* entries : {&globalEntries, &readmeEntries}) {
            const char* where = entries == &globalEntries ? "zu-cli --help" : "cli/README.md";
            const auto e = entries->find(name);
            // ASSERT leaves the test when the verb has no entry, so the end iterator is not
            // dereferenced below.
            ASSERT_NE(e, entries->end()) << name << " is missing from " << where;
            // An entry with " ..." in it sends the reader to the verb's help, so its options are
            // not looked for.
            if (std::regex_search(e->second, elided))
                continue;
            for (const std::string& o : options)
                EXPECT_NE(e->second.find(o), std::string::npos)
                    << where << " leaves " << o << " out of " << name << ":" << e->second;
        }
    }
}

// Every decimal number on the command line is digits only: a sign is wrong
// usage wherever it is typed, and the same digits without it are taken.
TEST(CliOptions, DecimalOptionsTakeDigitsAndRefuseASign) {
    const std::string p = "/dev/null";
    // "@" marks where the number goes, and the second member holds its digits. The numbers stand
    // after an option and, in the last row, in the middle of a comma-separated list.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--port", p, "--baud", "@", "read", "88", "10"}, "9600"},
        {{"--port", p, "watch", "--interval", "@", "88:10"}, "100"},
        {{"--port", p, "watch", "--count", "@", "88:10"}, "5"},
        {{"--port", p, "watch", "--duration", "@", "88:10"}, "5"},
        {{"--port", p, "spi", "9f", "--read", "@"}, "3"},
        {{"--port", p, "gamma", "write", "--chip", "QM7001", "--bits", "@", "--gamma", "2.2"},
         "8"},
        {{"--port", p, "gamma", "write", "--chip", "QM7001", "--gamma", "@"}, "2.2"},
        {{"--port", p, "gamma", "write", "--chip", "QM7001", "--gamma", "1.8,@,2.2"}, "2.0"},
    };
    for (const auto& [args, digits] : cases) {
        // The same digits run three times, bare and with each sign. For the last row "+" gives
        // "1.8,+2.0,2.2", which must be refused although the numbers around it are good.
        for (const std::string& sign : {"", "+", "-"}) {
            std::vector<std::string> a = args;
            for (std::string& s : a)
                if (const auto at = s.find('@'); at != std::string::npos)
                    s.replace(at, 1, sign + digits);
            // Options and error are new for each try, so nothing an earlier parse left behind can
            // make this one pass or fail.
            cli::Options o;
            std::string error;
            const bool ok = cli::ParseOptions(a, o, error);
            std::string joined;
            for (const auto& s : a)
                joined += s + " ";
            // This works both ways: the bare digits must be taken, which shows that the rest of
            // the row is valid, and so a refusal of the signed form comes from the sign.
            EXPECT_EQ(ok, sign.empty()) << joined << error;
            // The message has to quote the number as typed, sign included, for example "+9600", so
            // the user can see which argument was refused.
            if (!sign.empty())
                EXPECT_NE(error.find(sign + digits), std::string::npos) << joined << error;
        }
    }
}

TEST_F(Cli, ReadAndWriteWaitForTheReadBack) {
    startBoard();
    Result r = run({"--port", port(), "read", "88", "1F"});
    EXPECT_EQ(r.status, 0) << r.err;
    char expected[8];
    // The expected value comes from the emulator's own start values, asked for by device, page and
    // index, and is printed as two lower-case hex digits with a line feed.
    std::snprintf(expected, sizeof expected, "%02x\n", sim::InitialRegister(0x88, 0, 0x1F));
    EXPECT_EQ(r.out, expected);

    // The device is given as 0x88 here and as 88 in the read above; both forms are accepted. The
    // output is the value of the register after the write.
    r = run({"--port", port(), "write", "0x88", "10", "5a"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "5a\n");
    // The printed value comes from the program, so the emulator's register is looked at as well to
    // show that the write arrived.
    EXPECT_EQ(boardReg(0x10), 0x5a);
}

TEST_F(Cli, NoAnswerIsAFailureWithTheKnownMessage) {
    startBoard();
    // No such device: no read-back. The message names the port and the
    // line that went unanswered.
    Result r = run({"--port", port(), "read", "77", "10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Communication Error2 (Timeout): no answer to `( 77 10` on " + port()),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty());
    // A write to an absent device must fail too, since it waits for a read-back. The message
    // quotes the line that was sent, which starts with `)` for a write and with `(` for a read.
    r = run({"--port", port(), "write", "77", "10", "5a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no answer to `) 77 10 5a` on " + port()), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());

    // A path that does not exist fails when the port is opened, before a line can go unanswered,
    // and so has a message of its own.
    r = run({"--port", (dir / "no-such-port").string(), "read", "88", "10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Com Port Connection Error"), std::string::npos) << r.err;
}

TEST_F(Cli, SendRunsAScriptWithItsOptions) {
    startBoard();
    // The script has one of each kind of line: a plain write, a delay, a comment alone and a write
    // with a comment after it, all with CRLF ends.
    const auto script =
        write("s.txt", "w 20 11\r\nDELAY=5\r\n; only a comment\r\nw 21 22 ; set\r\n");
    Result r = run({"--port", port(), "send", script, "--cut-comments", "--echo-off"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(boardReg(0x20), 0x11);
    EXPECT_EQ(boardReg(0x21), 0x22) << "sent without its comment";
    // Turning the echo off must not outlast the run: once the program has ended, the emulator's
    // echo is on again.
    EXPECT_TRUE(board->withMonitor([](sim::BoardMonitor& m) { return m.echoOn(); }));

    r = run({"--port", port(), "send", (dir / "missing.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot open file"), std::string::npos) << r.err;
}

TEST_F(Cli, SendStopsWhenTheBoardFallsSilent) {
    sim::ServerOptions options;
    options.silentAfterLines = 2;
    startBoard(options);
    const auto script = write("s.txt", "w 20 01\nw 21 02\nw 22 03\nw 23 04\n");
    const Result r = run({"--port", port(), "send", script});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Communication Error (Timeout) at line 3 of " + script +
                         ": no prompt after `w 22 03` on " + port()),
              std::string::npos)
        << r.err;
    EXPECT_EQ(boardReg(0x21), 0x02);
    EXPECT_NE(boardReg(0x23), 0x04);
}

TEST_F(Cli, SendSaysWhereTheBoardHungUp) {
    sim::ServerOptions options;
    options.hangUpAfterLines = 2;
    startBoard(options);
    const auto script = write("s.txt", "w 20 01\nw 21 02\nw 22 03\nw 23 04\n");
    const Result r = run({"--port", port(), "send", script, "--echo-off"});
    EXPECT_EQ(r.status, 1);
    // "echo off" and line 1 were answered; the hang-up came with line 2's.
    EXPECT_NE(r.err.find("Connection to " + port() + " lost at line "), std::string::npos) << r.err;
    // A closed connection is known at once and must not be reported as a board that was slow to
    // answer.
    EXPECT_EQ(r.err.find("Timeout"), std::string::npos) << r.err;
    // One newline means one message: the loss is not reported a second time while the program
    // cleans up.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(Cli, ProjectGivesThePortAndTheDevice) {
    startBoard();
    ProjectData project;
    project.link.Port = port();
    project.link.CharDelay = 0;
    const auto qm = (dir / "board.qm").string();
    ASSERT_TRUE(WriteProjectFile(qm, project, dir.string() + "/"));
    // No --port is given, so the write can reach the board only through the port stored in the
    // project file.
    Result r = run({"--project", qm, "write", "88", "30", "c3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "c3\n");

    // The command line is well formed and the file exists, but its content is wrong, so the status
    // is 1 and not 2.
    r = run({"--project", write("bad.qm", "not a project\n"), "read", "88", "30"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is not a ZU_Zidurire project file."), std::string::npos) << r.err;
}

TEST_F(Cli, ConvertNeedsNoBoard) {
    const auto in = write("in.txt", "c 88\r\nw 10 3F ; contrast\r\n");
    const auto c = (dir / "out.c").string();
    Result r = run({"convert", "text2c", in, c});
    EXPECT_EQ(r.status, 0) << r.err;
    // The `c 88` line has no counterpart in the C text. Only the write is carried over, with its
    // comment, so converting back gives the `w` line without the device line.
    EXPECT_EQ(read(c), "0x10, 0x3F, // contrast\r\n");
    r = run({"convert", "c2text", c, (dir / "back.txt").string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read((dir / "back.txt").string()), "w 10 3F ; contrast\r\n");

    r = run({"convert", "table2text", (dir / "missing.txt").string(), c});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot open Input file..."), std::string::npos) << r.err;
    // The same output path as in the first conversion is used for both failing runs, so its old
    // content can show whether a failed run touched it.
    r = run({"convert", "c2text", (dir / "missing.c").string(), c});
    EXPECT_NE(r.err.find("Cannot open Firmware file..."), std::string::npos) << r.err;
    EXPECT_EQ(read(c), "0x10, 0x3F, // contrast\r\n") << "a failed conversion leaves it";
}

// As a user whom the system checks (root passes every check): an output the
// user may not write stays as it was and the reason is given; a writable
// output in a folder that takes no new files is written where it is.
TEST_F(Cli, ConvertKeepsAnOutputTheUserMayNotWrite) {
    auto user = test::UnprivilegedUser::Find();
    // From here run() starts the program as the other user, until the prefix is cleared at the end
    // of the test.
    runner = user.commandPrefix();
    // Where no such user can be had, the permission checks would prove nothing, so the test
    // reports itself as skipped instead of passing.
    if (!user.whyNot.empty())
        GTEST_SKIP() << user.whyNot;
    const auto in = write("in.txt", "w 10 3F\r\n");
    fs::create_directories(dir / "open");
    fs::create_directories(dir / "closed");
    const auto golden = (dir / "open" / "golden.c").string();
    const auto writable = (dir / "closed" / "out.c").string();
    std::ofstream(golden) << "golden";
    std::ofstream(writable) << "old";
    // Ownership is handed over before the modes are narrowed below. The user then owns the files,
    // and what stops the writes is the mode bits alone.
    for (const auto& p : {dir, dir / "open", dir / "closed", fs::path(golden), fs::path(writable)})
        user.give(p);
    fs::permissions(golden, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Read and execute without write: files already in the folder can be opened, but none can be
    // created or renamed there. Saving by way of a temporary file beside the output would
    // therefore fail, and the output has to be written in place.
    fs::permissions(dir / "closed", fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);

    Result r = run({"convert", "text2c", in, golden});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zu-cli: Cannot open Output file... [" + golden + "]: Permission denied\n");
    EXPECT_EQ(read(golden), "golden");

    r = run({"convert", "text2c", in, writable});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read(writable), "0x10, 0x3F,\r\n");
    // Later runs start the program directly again.
    runner.clear();
    // The owner needs write permission on the folder before the file in it can be deleted. The add
    // option leaves the other bits as they are.
    fs::permissions(dir / "closed", fs::perms::owner_all, fs::perm_options::add);
}

TEST_F(Cli, DumpReadsEveryValidRegisterAndSavesEachFormat) {
    startBoard();
    ProjectData project;
    project.link.Port = port();
    project.link.CharDelay = 0;
    project.link.TotalPage = 2;
    // Page 0: registers 10 and 11; page 1: register 20.
    project.formatRegisterTable[0] = "regs.fmt";
    project.enFormatRegisterTable[0] = 1;
    // Registers before the first "Page" belong to page 0, so this names 10 and 11 there and 20 on
    // page 1.
    write("regs.fmt", "0x10 0x11 Page 1 0x20\n");
    const auto qm = (dir / "board.qm").string();
    ASSERT_TRUE(WriteProjectFile(qm, project, dir.string() + "/"));

    const auto out = (dir / "dump.txt").string();
    Result r = run({"--project", qm, "dump", "--format", "downloadable", out});
    ASSERT_EQ(r.status, 0) << r.err;
    char expected[256];
    // Each page starts with the write to FF that selects it and ends with a blank line, so the
    // dump can be sent back to a board as a script. The values are upper-case hex here, unlike the
    // output of read.
    std::snprintf(expected, sizeof expected,
                  "w FF 00  ; Page 00\r\nw 10 %02X\r\nw 11 %02X\r\n\r\n"
                  "w FF 01  ; Page 01\r\nw 20 %02X\r\n\r\n",
                  sim::InitialRegister(0x88, 0, 0x10), sim::InitialRegister(0x88, 0, 0x11),
                  sim::InitialRegister(0x88, 1, 0x20));
    EXPECT_EQ(read(out), expected);

    r = run({"--project", qm, "dump", "--format", "firmware", out});
    EXPECT_EQ(r.status, 0) << r.err;
    // A position of 0 means that the file begins with this text. The value of register 10 is left
    // out of the pattern.
    EXPECT_EQ(read(out).find("0xFF, 0x00,  //; Page 0\r\n0x10, "), 0u) << read(out);

    r = run({"--project", qm, "dump", "--format", "table", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read(out).find(" (Page 01)"), std::string::npos);
    EXPECT_NE(read(out).find("==== Register Table ===="), std::string::npos);
}

TEST_F(Cli, DumpFromASilentBoardFails) {
    startBoard();
    // The board is silent from the start, so not one register is answered and there is nothing to
    // save.
    board->setSilent(true);
    ProjectData project;
    project.link.Port = port();
    project.link.CharDelay = 0;
    project.link.LineDelay = 50;
    const auto qm = (dir / "board.qm").string();
    ASSERT_TRUE(WriteProjectFile(qm, project, dir.string() + "/"));
    const auto out = (dir / "dump.txt").string();
    const Result r = run({"--project", qm, "dump", "--format", "table", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Timeout"), std::string::npos) << r.err;
    // A failed dump must not leave an empty or partial file that could be taken for a result.
    EXPECT_FALSE(fs::exists(out));
}

// ---- panel and eval ---------------------------------------------------------

const char* kCliPanel =
    "=== Component ===\r\n[TBevel]\r\nLeft=0\r\nTop=0\r\nWidth=400\r\nHeight=100\r\n---\r\n"
    "=== End ===\r\n"
    "=== Component ===\r\n[Register]\r\nIndex=0x12[7:0]\r\n---\r\n[TEdit]\r\nLeft=60\r\n"
    "Top=10\r\nWidth=40\r\n---\r\n[TLabel]\r\nCaption=Gain\r\n---\r\n[TUpDown]\r\n---\r\n"
    "=== End ===\r\n"
    "=== Component ===\r\n[Register]\r\nIndex=0x13[1:0]\r\n---\r\n[TComboBox]\r\nLeft=60\r\n"
    "Top=40\r\nWidth=80\r\nItems=Off/On/Auto/\r\n---\r\n[TLabel]\r\nCaption=Mode\r\n---\r\n"
    "=== End ===\r\n"
    "=== Component ===\r\n[TEdit]\r\nLeft=60\r\nTop=70\r\nWidth=60\r\n---\r\n[TLabel]\r\n"
    "Caption=Sum\r\n---\r\n[TButton]\r\nCaption=Calc\r\nLeft=130\r\nTop=70\r\nWidth=40\r\n"
    "Macro=a=REG(0x12[7:0])\\nb=REG(0x13[1:0]){100,200,400,800}\\nresult=a*16+b\r\n---\r\n=== End "
    "===\r\n"
    "=== Component ===\r\n[TButton]\r\nCaption=Reset\r\nLeft=200\r\nTop=120\r\n"
    "Macro=) 88 12 00\\n) 88 13 00\r\n---\r\n=== End ===\r\n";

// The panel has a frame (#0), the fields Gain on 12[7:0] and Mode on 13[1:0], the calculated field
// Sum, which uses both, and the button Reset, whose macro writes 00 to both registers. The
// expected values in the next tests follow from these.
TEST_F(Cli, PanelListAndViewsNeedNoBoard) {
    const std::string cfg = write("p.cfg", kCliPanel);
    // As the help says: no port for the file's own views.
    for (const char* action : {"list", "registers", "bitmap"})
        EXPECT_EQ(run({"panel", cfg, action}).status, 0) << action;
    // Reading a field needs a board, so without a port the same file that could be listed is now
    // wrong usage.
    EXPECT_EQ(run({"panel", cfg, "get", "Gain"}).status, 2);
    Result r = run({"--port", "/dev/null", "panel", cfg, "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The index is printed with the page as its first digit, so 0x12 on page 0 becomes 012. The
    // panel names no device, and 88 is shown.
    EXPECT_NE(r.out.find("#2\tGain\t88\t012[7:0]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("#3\tMode\t88\t013[1:0]\n"), std::string::npos) << r.out;
    r = run({"--port", "/dev/null", "panel", cfg, "bitmap"});
    EXPECT_EQ(r.status, 0);
    // One group of eight bits stands for each register from 10 on, highest bit first. No field
    // uses 10 or 11, Gain fills all of 12, and Mode takes the low two bits of 13, hence
    // "------11".
    EXPECT_NE(r.out.find("10: -------- -------- 11111111 ------11 "), std::string::npos) << r.out;
    // Leaving out the component is wrong usage and gives 2. A name that the panel lacks, or a
    // panel file that is not there, gives 1.
    EXPECT_EQ(run({"--port", "/dev/null", "panel", cfg, "get"}).status, 2);
    EXPECT_EQ(run({"--port", "/dev/null", "panel", cfg, "get", "Nothing"}).status, 1);
    EXPECT_EQ(run({"--port", "/dev/null", "panel", (dir / "none.cfg").string(), "list"}).status, 1);
}

TEST_F(Cli, PanelReadsWritesAndCalculatesOnTheBoard) {
    startBoard();
    const std::string cfg = write("p.cfg", kCliPanel);
    // The value is typed and printed as hex, so 3f is 63. The decimal results further down build
    // on it.
    Result r = run({"--port", port(), "panel", cfg, "set", "Gain", "3f"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3F\n");
    EXPECT_EQ(boardReg(0x12), 0x3F);
    // Text that is no number writes nothing.
    r = run({"--port", port(), "panel", cfg, "set", "Gain", "-1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(boardReg(0x12), 0x3F);
    // Items=Off/On/Auto/ numbers the choices from 0, so Auto is 2, and that number is printed and
    // written.
    r = run({"--port", port(), "panel", cfg, "set", "Mode", "Auto"});
    EXPECT_EQ(r.out, "2\n");
    // The mask looks at the two bits that belong to Mode; the others in register 13 are outside
    // the field.
    EXPECT_EQ(boardReg(0x13) & 3, 2);
    r = run({"--port", port(), "panel", cfg, "read-all", "--decimal"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Sum is Gain times 16 plus the entry of {100,200,400,800} that Mode selects: 63*16 + 400 =
    // 1408. Calculated results have a thousands separator.
    EXPECT_EQ(r.out, "Gain\t63\nMode\t2\nSum\t1,408\n");
    r = run({"--port", port(), "panel", cfg, "calc", "Sum"});
    // The first line is the equation with the values read from the board put in, so the result can
    // be checked by hand.
    EXPECT_EQ(r.out, "(63)*16+(400)\n= 1,408\n");
    r = run({"--port", port(), "panel", cfg, "macro", "Reset"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(boardReg(0x12), 0);
    // A frame or a macro button has no register: there is no value to print.
    for (const char* component : {"#0", "Reset"}) {
        r = run({"--port", port(), "panel", cfg, "get", component});
        EXPECT_EQ(r.status, 2) << component;
        EXPECT_EQ(r.out, "") << component;
        EXPECT_NE(r.err.find("has no register to read"), std::string::npos) << r.err;
    }
    r = run({"--port", port(), "panel", cfg, "block", "#0", "read"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The macro has just set both registers to 0. Gain, with eight bits, prints two hex digits and
    // Mode, with two bits, prints one.
    EXPECT_NE(r.out.find("Gain\t00\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Mode\t0\n"), std::string::npos) << r.out;

    board->setSilent(true);
    r = run({"--port", port(), "panel", cfg, "read-all"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty()); // nothing that was not read is printed
    EXPECT_NE(r.err.find("Communication Error2 (Timeout)"), std::string::npos) << r.err;
}

// A board that hangs up during a panel action is a lost connection, said
// once on one line, never a time-out.
TEST_F(Cli, PanelOnABoardThatHangsUpSaysTheConnectionIsLost) {
    const std::vector<std::vector<std::string>> actions = {
        {"read-all"}, {"get", "Gain"}, {"set", "Gain", "12"}, {"macro", "Reset"},
        {"calc", "Sum"}, {"block", "#0", "read"}};
    // A board that has hung up is of no more use, so each action gets a new one, and the arguments
    // are built again because they contain its port.
    for (const auto& action : actions) {
        sim::ServerOptions options;
        options.hangUpAfterLines = 1;
        startBoard(options);
        const std::string cfg = write("p.cfg", kCliPanel);
        std::vector<std::string> args = {"--port", port(), "panel", cfg};
        args.insert(args.end(), action.begin(), action.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, 1) << action[0];
        // The whole of standard error is compared, so a second line or any mention of a time-out
        // fails here.
        EXPECT_EQ(r.err, "zu-cli: Connection to " + port() + " lost\n") << action[0];
        board->stop();
        board.reset();
    }
}

// The save holds every register the panel uses, on every page, and no page
// beyond Total Page (2 here: the settings' default).
TEST_F(Cli, PanelSaveKeepsRegistersOfEveryPage) {
    startBoard();
    board->withMonitor([](sim::BoardMonitor& m) {
        // Values are set in the emulator directly, one on each page. The panel's 0x1a5 means index
        // A5 on page 1, so both pages must be visited to find them.
        m.setReg(0x88, 0, 0x12, 0x3C);
        m.setReg(0x88, 1, 0xA5, 0x5A);
        return 0;
    });
    const std::string cfg = write(
        "p.cfg", "=== Component ===\r\n[Register]\r\nIndex=0x12[7:0]\r\n---\r\n[TEdit]\r\n---\r\n"
                 "[TLabel]\r\nCaption=Gain\r\n---\r\n=== End ===\r\n"
                 "=== Component ===\r\n[Register]\r\nIndex=0x1a5[7:0]\r\n---\r\n[TEdit]\r\n---\r\n"
                 "[TLabel]\r\nCaption=Bias\r\n---\r\n=== End ===\r\n");
    const std::string out = (dir / "saved.txt").string();
    const Result r = run({"--port", port(), "panel", cfg, "save", "--format", "downloadable", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = read(out);
    EXPECT_NE(text.find("w 12 3C"), std::string::npos) << text;
    // The page number in this heading has no leading zero, while dump writes "Page 01"; the two
    // patterns do not match each other.
    EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
    EXPECT_NE(text.find("w A5 5A"), std::string::npos) << text;
    EXPECT_EQ(text.find("Page 2"), std::string::npos) << text;

    // An OUT that cannot be written is refused, with the reason, before the
    // board is read.
    const auto lines = [&] {
        return board->withMonitor([](sim::BoardMonitor& m) { return m.linesExecuted(); });
    };
    // The emulator counts the lines it has executed. An equal count after the refused save shows
    // that the board was sent nothing.
    const auto before = lines();
    const std::string bad = (dir / "no-folder" / "saved.txt").string();
    const Result refused =
        run({"--port", port(), "panel", cfg, "save", "--format", "downloadable", bad});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("[" + bad + "]: No such file or directory"), std::string::npos)
        << refused.err;
    EXPECT_EQ(lines(), before);
}

// The cases fix the evaluator's own rules: subtraction groups from the right, so 10-3-2 is
// 10-(3-2) = 9, and a leading minus binds before the power, so -2^2 is 4. The numbers in an
// equation are decimal even with --hex: 18*16+5 = 293, which is printed as 125.
TEST_F(Cli, EvalPrintsTheFieldsDisplayOrTheFailure) {
    struct Case {
        std::vector<std::string> args;
        int status;
        // The exact standard output. A calculation that fails prints its message here as well, as
        // the field would show it, and only the status tells it from a result.
        std::string out;
    } cases[] = {
        {{"eval", "10-3-2"}, 0, "9\n"},
        {{"eval", "-2^2"}, 0, "4\n"},
        {{"eval", "1234.5"}, 0, "1,234.50\n"},
        {{"eval", "--hex", "(18)*16+(5)"}, 0, "125\n"},
        {{"eval", "7%0"}, 1, "7%0\n>>> Calculation Failed: Divide by Zero???\n"},
        // The result line's name rule: "x10" is a name, and no name is known.
        {{"eval", "0x10"}, 1, ">>> Equation Error 2\n"},
        {{"eval", "x"}, 1, ">>> Equation Error 2\n"},
        {{"eval", "INT(7/2)+1"}, 0, "4\n"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
    }
}

// The user's locale does not change numbers: under a comma-decimal one zu-cli
// still reads and prints "1.5" (the calculated fields, calibration files).
TEST_F(Cli, NumbersKeepTheirDecimalPointUnderACommaLocale) {
    // Static, so the prepared locale lasts beyond this test's body.
    static test::CommaLocale locale;
    std::string error;
    ASSERT_TRUE(locale.prepare(error)) << error;
    // Two rows are enough for a curve: at full input red reaches 0.5 while green and blue reach
    // 1.0. A reader that took the comma for the decimal point would stop at the '.' and make 0 of
    // the 0.5.
    const auto cal = write("m.cal", "BEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
                                    "BEGIN_DATA\n0.0 0.0 0.0 0.0\n1.0 0.5 1.0 1.0\nEND_DATA\n");
    const auto c = (dir / "m.c").string();
    ::setenv("LC_ALL", test::kCommaLocale, 1);
    // LC_ALL is set just for these runs, which take it over from this process. The results are
    // checked after it is unset, because an ASSERT that left the test early would leave the locale
    // set for the tests that follow.
    const Result sum = run({"eval", "1.5+1"});
    const Result grouped = run({"eval", "1234.5"});
    const Result gamma =
        run({"gamma", "save", "--chip", "QM7001", "--load", cal, "--format", "c", c});
    ::unsetenv("LC_ALL");
    EXPECT_EQ(sum.status, 0);
    EXPECT_EQ(sum.out, "2.50\n");
    // The comma here groups the thousands and belongs to the program's own format; it is there
    // with or without the locale.
    EXPECT_EQ(grouped.out, "1,234.50\n");
    ASSERT_EQ(gamma.status, 0) << gamma.err;
    EXPECT_NE(read(c).find("0x80,\r\n};"), std::string::npos) << "red ends at 0.5";
}

// A board on the emulator with two pages; the project names n registers of
// page 0 and one of page 1.
std::string HexIndex(int i) {
    // Two lower-case digits, padded with a zero: 5 gives "05" and 0x2A gives "2a". This suits both
    // the definition file and the index argument of read.
    char b[8];
    std::snprintf(b, sizeof b, "%02x", i);
    return b;
}

class CliDump : public Cli {
  protected:
    // wholeTable: no definition file, so all 512 registers of both pages.
    std::string project(int lineDelay = 200, bool wholeTable = false) {
        // The file stores the port of the board that is running now, so project() is called after
        // startBoard() and again for each new board.
        ProjectData project;
        project.link.Port = port();
        project.link.CharDelay = 0;
        project.link.LineDelay = lineDelay;
        project.link.TotalPage = 2;
        // The definition file lists 00 to 3F on page 0 and 20 on page 1, which makes 65 registers
        // to read. Without the file the dump covers both pages in full.
        if (!wholeTable) {
            project.formatRegisterTable[0] = "regs.fmt";
            project.enFormatRegisterTable[0] = 1;
            std::string regs = "Page 0";
            for (int i = 0; i < 0x40; ++i)
                regs += " 0x" + HexIndex(i);
            write("regs.fmt", regs + " Page 1 0x20\n");
        }
        const auto qm = (dir / "board.qm").string();
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(WriteProjectFile(qm, project, dir.string() + "/"));
        return qm;
    }
    // Text that no dump could produce, so finding it afterwards proves that the file was not
    // rewritten.
    static constexpr const char* kOld = "an earlier dump\r\n";
};

// A board that stops part-way: nothing made up is written, an earlier file
// stays, one line says what happened.
TEST_F(CliDump, ABoardLostPartWayFailsAndLeavesTheOutputAsItWas) {
    struct Case {
        const char* name;
        bool hangUp;
        const char* says;
    };
    // Both boards stop after ten lines, with part of the registers read. They differ in whether
    // the port stays open, and the message has to tell these two apart.
    for (const Case c : {Case{"silent", false, "registers did not answer"},
                         Case{"hang-up", true, " lost during dump"}}) {
        sim::ServerOptions options;
        (c.hangUp ? options.hangUpAfterLines : options.silentAfterLines) = 10;
        startBoard(options);
        const auto qm = project(100);
        const auto out = write("dump.txt", kOld);
        const Result r = run({"--project", qm, "dump", "--format", "downloadable", out});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(out + " left as it was"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        // The values that did arrive are thrown away: a partial dump must not replace a complete
        // earlier file.
        EXPECT_EQ(read(out), kOld) << c.name;
        board->stop();
        board.reset();
    }
}

TEST_F(CliDump, AnOutputThatCannotBeWrittenFailsBeforeTheBoardIsRead) {
    startBoard();
    const auto qm = project();
    const Result r =
        run({"--project", qm, "dump", "--format", "table", (dir / "no/such/dump.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    // A count of 0 shows that the output is tried before the first line goes to the board, so the
    // user does not wait through a dump that cannot be saved.
    EXPECT_EQ(board->stats().linesExecuted, 0u);
}

// Here the output exists and its mode refuses the write, whereas the test above has no folder to
// write into. Both must be found out before the dump starts.
TEST_F(CliDump, AReadOnlyOutputIsKeptAndNothingIsRead) {
    startBoard();
    const auto qm = project();
    const auto out = write("golden.txt", "golden");
    fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Result r = run({"--project", qm, "dump", "--format", "table", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot open file [" + out + "]: Permission denied"), std::string::npos)
        << r.err;
    EXPECT_EQ(read(out), "golden");
    EXPECT_EQ(board->stats().linesExecuted, 0u);
}

TEST_F(CliDump, OnlyDifferenceWritesWhatDiffersFromTheReference) {
    startBoard();
    const auto qm = project();
    const int r01 = sim::InitialRegister(0x88, 0, 0x01);
    const int r20 = sim::InitialRegister(0x88, 1, 0x20);
    char ref[256];
    // Register 00 differs; 01 and page 1's 20 are the same; the others are
    // not in the reference at all.
    std::snprintf(ref, sizeof ref,
                  "c 88\nw ff 00\nw 00 %02x\nw 01 %02x ; same\nw ff 01\nw 20 %02x\n",
                  sim::InitialRegister(0x88, 0, 0x00) ^ 0xFF, r01, r20);
    const auto reference = write("ref.txt", ref);
    const auto out = (dir / "diff.txt").string();
    Result r = run({"--project", qm, "dump", "--format", "downloadable", "--only-difference",
                    "--reference", reference, out});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string diff = read(out);
    // The line end in front of the pattern ties it to the start of a line, so it cannot match in
    // the middle of another one.
    EXPECT_NE(diff.find("\r\nw 00 "), std::string::npos) << diff;
    EXPECT_NE(diff.find("\r\nw 02 "), std::string::npos) << "no reference: differs";
    EXPECT_EQ(diff.find("\r\nw 01 "), std::string::npos) << diff;
    // Page 1 is searched on its own because page 0 also has a register 20. That one is missing
    // from the reference, so it counts as different and does appear in the file.
    const std::string page1 = diff.substr(diff.find("Page 01"));
    EXPECT_EQ(page1.find("\r\nw 20 "), std::string::npos) << diff;

    // A full dump in each format serves as the reference: nothing differs.
    for (const char* format : {"table", "downloadable", "firmware"}) {
        const auto full = (dir / (std::string(format) + ".txt")).string();
        ASSERT_EQ(run({"--project", qm, "dump", "--format", format, full}).status, 0);
        r = run({"--project", qm, "dump", "--format", "downloadable", "--only-difference",
                 "--reference", full, out});
        ASSERT_EQ(r.status, 0) << format << ": " << r.err;
        // The page selections are written even when a page has no differences, so the result is
        // two headings with nothing under them.
        EXPECT_EQ(read(out), "w FF 00  ; Page 00\r\n\r\nw FF 01  ; Page 01\r\n\r\n") << format;
    }

    r = run({"--project", qm, "dump", "--format", "table", "--only-difference", "--reference",
             (dir / "missing.txt").string(), out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot open Reference file..."), std::string::npos) << r.err;

    // A number that cannot be read is reported with its line: skipped, a
    // page write would leave the values after it on the wrong page.
    const std::string before = read(out);
    // The samples put the bad number in a page write, in a device line and in a cell of a table
    // row, which covers both the script and the table form of a reference. Lines are counted from
    // 1.
    for (const auto& [text, line] : std::vector<std::pair<std::string, std::string>>{
             {"w ff 00\nw 00 12\nw ff 0G\nw 20 34\n", "line 3: w ff 0G"},
             {"c 8Z\nw 00 12\n", "line 1: c 8Z"},
             {" (Page 00)\n  00 | 12 ZZ\n", "line 2:   00 | 12 ZZ"}}) {
        const auto bad = write("bad.txt", text);
        r = run({"--project", qm, "dump", "--format", "downloadable", "--only-difference",
                 "--reference", bad, out});
        EXPECT_EQ(r.status, 1) << text;
        EXPECT_NE(r.err.find("bad number in the reference [" + bad + "] at " + line),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read(out), before) << text;
    }
}

// A noisy line: dump and read either fail or give every value right. The
// seeds are fixed so that a failure can be repeated.
TEST_F(CliDump, ANoisyLineNeverGivesAWrongValue) {
    int failures = 0, runs = 0;
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        // Each seed is used twice, once with characters changed on the line and once with
        // characters lost, and never with both at a time.
        for (const bool corrupt : {false, true}) {
            sim::ServerOptions options;
            options.seed = seed;
            (corrupt ? options.corruptFraction : options.dropFraction) = 0.01;
            startBoard(options);
            const auto qm = project(100);
            const auto out = (dir / "noisy.txt").string();
            // A file left by the previous round would make the check for a missing output fail, or
            // be taken for this round's result.
            fs::remove(out);
            const Result r = run({"--project", qm, "dump", "--format", "downloadable", out});
            ++runs;
            // Giving up is allowed on a bad line, but it must be the ordinary status 1 and must
            // leave no file. A run that reports success has to be right in every byte.
            if (r.status != 0) {
                ++failures;
                EXPECT_EQ(r.status, 1) << r.err;
                EXPECT_FALSE(fs::exists(out));
            } else {
                std::string expected = "w FF 00  ; Page 00\r\n";
                char line[16];
                for (int i = 0; i < 0x40; ++i) {
                    std::snprintf(line, sizeof line, "w %02X %02X\r\n", i,
                                  sim::InitialRegister(0x88, 0, i));
                    expected += line;
                }
                std::snprintf(line, sizeof line, "w 20 %02X\r\n",
                              sim::InitialRegister(0x88, 1, 0x20));
                // The first line end is the blank line that closes page 0; the heading and the one
                // register of page 1 follow.
                expected += "\r\nw FF 01  ; Page 01\r\n" + std::string(line) + "\r\n";
                EXPECT_EQ(read(out), expected)
                    << "seed " << seed << (corrupt ? " corrupt" : " drop");
            }
            for (int index : {0x10, 0x2A}) {
                const Result v = run({"--project", qm, "read", "88", HexIndex(index)});
                ++runs;
                if (v.status != 0) {
                    ++failures;
                    EXPECT_EQ(v.status, 1) << v.err;
                    // There is no value to compare after a failed read. The failure has been
                    // counted, and the next index is tried.
                    continue;
                }
                char want[8];
                std::snprintf(want, sizeof want, "%02x\n", boardReg(index));
                EXPECT_EQ(v.out, want) << "seed " << seed << (corrupt ? " corrupt" : " drop");
            }
            board->stop();
            board.reset();
        }
    }
    // Each round makes one dump and two reads, 36 runs in all. If all of them failed, no value
    // would have been compared, so at least one must succeed.
    EXPECT_LT(failures, runs) << "a noisy line should still let most runs through";
}

// The whole table on a noisy line: the registers the range reads left
// unsettled are read again one by one, so most dumps go through, and every
// one that does holds the board's values.
TEST_F(CliDump, MostDumpsOfTheWholeTableGoThroughANoisyLine) {
    std::string expected;
    // The longest line built here is the page heading with 20 characters and its terminator, which
    // is why the buffer is larger than the one in the test above.
    char line[32];
    for (int page = 0; page < 2; ++page) {
        std::snprintf(line, sizeof line, "w FF %02X  ; Page %02X\r\n", page, page);
        expected += line;
        // All 256 indexes are listed, so FF appears twice on each page: in the heading that
        // selects the page and as the last register read.
        for (int i = 0; i < 0x100; ++i) {
            // The page register reads the page it selects.
            const int v = i == 0xFF ? page : sim::InitialRegister(0x88, page, std::uint8_t(i));
            std::snprintf(line, sizeof line, "w %02X %02X\r\n", i, v);
            expected += line;
        }
        expected += "\r\n";
    }
    int passed = 0, runs = 0;
    for (std::uint32_t seed : {11u, 12u, 13u, 14u, 15u}) {
        for (const bool corrupt : {false, true}) {
            sim::ServerOptions options;
            options.seed = seed;
            (corrupt ? options.corruptFraction : options.dropFraction) = 0.01;
            startBoard(options);
            const auto qm = project(100, true);
            const auto out = (dir / "whole.txt").string();
            fs::remove(out);
            const Result r = run({"--project", qm, "dump", "--format", "downloadable", out});
            ++runs;
            const std::string what =
                "seed " + std::to_string(seed) + (corrupt ? " corrupt" : " drop");
            if (r.status == 0) {
                ++passed;
                EXPECT_EQ(read(out), expected) << what;
            } else {
                EXPECT_EQ(r.status, 1) << what << ": " << r.err;
                EXPECT_FALSE(fs::exists(out)) << what;
            }
            board->stop();
            board.reset();
        }
    }
    // Five seeds with two kinds of noise make 10 runs, so at least 7 dumps must succeed.
    // Multiplying before dividing keeps the integer result exact.
    EXPECT_GE(passed, runs * 7 / 10) << passed << " of " << runs << " dumps went through";
}

TEST_F(Cli, GammaSaveNeedsNoBoardAndGammaWriteThenReadRoundTrips) {
    const auto script = (dir / "g.txt").string();
    Result r =
        run({"gamma", "save", "--chip", "QM7001", "--gamma", "2.2", "--format", "script", script});
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with position 0 tests whether the text starts with the pattern. What follows the comma
    // is left open.
    EXPECT_EQ(read(script).rfind("; Gamma Data for QM7001, ", 0), 0u);
    EXPECT_NE(read(script).find("w f2 14\r\n"), std::string::npos);

    sim::ServerOptions o;
    // The emulated chip is chosen before the board starts and must be the one given with --chip in
    // the runs below.
    o.monitor.gamma = sim::FindGammaChip("QM7002");
    startBoard(o);
    const auto c = (dir / "g.c").string();
    r = run({"gamma", "save", "--chip", "QM7002", "--gamma", "2.2,1.0,0.5", "--format", "c", c});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"--port", port(), "gamma", "write", "--chip", "QM7002", "--load", c});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Finished!\n");
    // "Finished!" is the program's own word. Two entries from different channels are looked up in
    // the emulator's table to show that the data arrived.
    board->withMonitor([](sim::BoardMonitor& m) {
        EXPECT_EQ(m.gamma()->entry(0, 255), 1022);
        EXPECT_EQ(m.gamma()->entry(1, 100), 400);
    });
    const auto back = (dir / "back.c").string();
    // This closes the circle from file to board to file: what is read back is saved in the same
    // format as the file that was loaded, so the two can be compared as text.
    r = run({"--port", port(), "gamma", "read", "--chip", "QM7002", "--format", "c", back});
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the date line may differ, and both were written by one build.
    EXPECT_EQ(read(back), read(c));
}

// A board that stops part-way: one line says whether it fell silent or the
// connection went, and an earlier output stays.
TEST_F(Cli, GammaOnABoardThatStopsFailsWithOneLineAndLeavesTheOutput) {
    struct Case {
        const char* action;
        bool hangUp;
        const char* says;
    };
    for (const Case c :
         {Case{"read", false, "no answer from the board on "}, Case{"read", true, "Connection to "},
          Case{"write", false, "no answer from the board on "},
          Case{"write", true, "Connection to "}}) {
        const std::string what = std::string(c.action) + (c.hangUp ? ", hang-up" : ", silent");
        sim::ServerOptions o;
        o.monitor.gamma = sim::FindGammaChip("QM7001");
        (c.hangUp ? o.hangUpAfterLines : o.silentAfterLines) = 10;
        startBoard(o);
        const auto out = write("old.c", "old");
        ProjectData project;
        project.link.Port = port();
        project.link.LineDelay = 50;
        const auto qm = (dir / "board.qm").string();
        ASSERT_TRUE(WriteProjectFile(qm, project, dir.string() + "/"));
        const Result r =
            std::string(c.action) == "read"
                ? run({"--project", qm, "gamma", "read", "--chip", "QM7001", "--format", "script",
                       out})
                : run({"--project", qm, "gamma", "write", "--chip", "QM7001", "--gamma", "2.2"});
        EXPECT_EQ(r.status, 1) << what;
        // The message has to begin with this text and the port, so the user learns at once which
        // of the two things happened and where.
        EXPECT_EQ(r.err.rfind(std::string("zu-cli: ") + c.says + port(), 0), 0u)
            << what << ": " << r.err;
        // Each kind of failure must also be free of the other's wording: a hang-up does not speak
        // of a missing answer, and silence does not speak of a lost connection.
        EXPECT_EQ(r.err.find(c.hangUp ? "no answer" : " lost"), std::string::npos)
            << what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
        // A write that was cut short must not print its closing "Finished!", and a read must not
        // print part of the table.
        EXPECT_TRUE(r.out.empty()) << what << ": " << r.out;
        EXPECT_EQ(read(out), "old") << what;
        board->stop();
        board.reset();
    }
}

TEST_F(Cli, GammaUsageErrors) {
    // The first element spells out its type so that the list's element type can be deduced; the
    // plain braces after it then convert to that type. The rows leave out a needed argument or
    // give an unknown chip, a bit width that does not go with the chip, or a gamma out of range.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"gamma"},
          {"gamma", "save", "--gamma", "2.2", "--format", "c", "x"},
          {"gamma", "save", "--chip", "QM7999", "--gamma", "2.2", "--format", "c", "x"},
          {"gamma", "save", "--chip", "QM7002", "--bits", "8", "--gamma", "2", "--format", "c",
           "x"},
          {"gamma", "save", "--chip", "QM7001", "--gamma", "9", "--format", "c", "x"},
          {"gamma", "save", "--chip", "QM7001", "--format", "c", "x"},
          {"gamma", "read", "--chip", "QM7001", "x"}}) {
        const Result r = run(args);
        // The rows have no names, so the number of arguments and the message help to find the one
        // that failed.
        EXPECT_EQ(r.status, 2) << args.size() << " " << r.err;
    }
}

} // namespace
} // namespace zu
