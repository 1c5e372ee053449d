/*
 * Turns one parsed command line into an exit status. Run answers a request for help, looks over
 * the input files and finishes the verbs that work on files alone before it builds a Link and
 * loads the settings; a switch then picks the verb's function. The functions borrow that Link,
 * with its port, receive path, engine, prompts and project settings. openPort and loadSettings
 * return an exit status when the run must end and a negative number when it may go on. Engine
 * messages collect in link.prompts.held while holding is set, so that a failure can be told once.
 */
#include "CliRunner.h"
#include "PanelVerbs.h"

#include "CliFirmware.h"
#include "CliLink.h"
#include "CliText.h"
#include "FlashVerbs.h"
#include "RegisterVerbs.h"
#include "WatchVerb.h"

#include "board/AtomicFile.h"
#include "board/BoardTexts.h"
#include "board/Connection.h"
#include "board/InputFile.h"
#include "board/Port.h"
#include "board/Prompts.h"
#include "board/ReceivePath.h"
#include "board/RegisterCommands.h"
#include "board/ReplyRing.h"
#include "board/SendEngine.h"
#include "board/SimulationImage.h"
#include "board/TerminalModel.h"
#include "board/TextUtil.h"
#include "convert/FormatConvertor.h"
#include "platform/EventPump.h"
#include "platform/SerialPortAdapter.h"
#include "project/ProjectFile.h"
#include "project/ProjectPaths.h"
#include "project/ProjectTexts.h"
#include "regtable/PageField.h"
#include "regtable/ReferenceValues.h"
#include "regtable/RegTableTexts.h"
#include "regtable/RegisterSave.h"
#include "regtable/RegisterTable.h"
#include "script/ScriptReader.h"
#include "script/ScriptTexts.h"
#include "script/SendText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <vector>

namespace zu::cli {

namespace {

// Holds the engine's messages until Send returns, so that they can be filtered as a whole. Any
// outcome but Finished gives kExitFailed.
int runSend(const Options& o, Link& link, const RunEnvironment& env) {
    // A script that cannot be read fails before anything goes to the board.
    if (!ScriptReader::FileSize(o.file)) {
        *env.err << "zu-cli: " << texts::kCannotOpenScript << " [" << o.file << "]\n";
        return kExitFailed;
    }
    if (const int r = openPort(o, link, *env.err); r >= 0)
        return r;
    SimulationImage image; // not used: the command line never simulates
    SendTextEngine sender(link.engine, link.rx, link.pump, link.prompts, link.project.link, image,
                          [] { return false; });
    sender.options.noHandshake = o.noHandshake;
    sender.options.cutComment = o.cutComments;
    sender.options.echoOff = o.echoOff;
    sender.hooks.progress = [&](std::int64_t pos, std::int64_t size) {
        // A size of zero counts as 100%, which also avoids a division by zero. The product is
        // taken in 64 bits before the division: 512 of 2048 bytes gives 51200 / 2048 = 25.
        const int percent = size > 0 ? int(pos * 100 / size) : 100;
        link.prompts.progress(link.pump.nowMs(), texts::SendingText(pos) + " of " +
                                                     std::to_string(size) + " (" +
                                                     std::to_string(percent) + "%)");
    };
    link.prompts.holding = true;
    const SendTextOutcome outcome = sender.Send(o.file);
    link.prompts.clearProgress();
    // The run's own message names the lost port and the line; the engine's
    // "Com Port Connection Error" before it would only repeat it.
    const auto& held = link.prompts.held;
    // rfind with position 0 can match at the first character alone, so it tests for a prefix. A
    // message with these words further on does not count.
    const bool lostSaid = std::any_of(held.begin(), held.end(), [](const std::string& m) {
        return m.rfind("Connection to ", 0) == 0;
    });
    // Holding must end before the loop, or message() would keep each text instead of showing it.
    // The loop walks a copy, so it does not depend on what message() does to held.
    link.prompts.holding = false;
    for (const std::string& m : std::vector<std::string>(held))
        if (!(lostSaid && m == texts::kComPortConnectionError))
            link.prompts.message(m, {});
    return outcome == SendTextOutcome::Finished ? kExitOk : kExitFailed;
}

// One path serves both verbs because the reply to a write carries a value as well. A reply without
// a value has the reason in error, and that is the line shown; the held engine messages are not
// printed.
int runRegister(const Options& o, Link& link, const RunEnvironment& env) {
    if (const int r = openPort(o, link, *env.err); r >= 0)
        return r;
    // Set before the command goes out, so that its reply is already received in the mode the
    // project asks for.
    link.rx.setLineMode(link.project.link.DisplayDebugString != 0);
    link.prompts.holding = true;
    const RegisterReply reply = o.verb == Verb::Write
                                    ? WriteRegister(link, o.device, o.index, o.value)
                                    : ReadRegister(link, o.device, o.index);
    if (!reply.value) {
        *env.err << "zu-cli: " << reply.error << '\n';
        return kExitFailed;
    }
    char buf[8];
    // The mask leaves at most two hex digits, which fit the buffer with the final zero: 10 prints
    // as 0a, and 0x1ff would print as ff.
    std::snprintf(buf, sizeof buf, "%02x", *reply.value & 0xFF);
    *env.out << buf << '\n' << std::flush;
    return kExitOk;
}

// Joins the registers read from the board with the reference values and writes them in the chosen
// format. The text is built whole before the file is replaced, so a failed reference, port or dump
// leaves an existing output file alone.
int runDump(const Options& o, Link& link, const RunEnvironment& env) {
    std::ostream& err = *env.err;
    // Both files are checked before anything goes to the board.
    if (const std::string why = CannotReplace(o.out); !why.empty()) {
        err << "zu-cli: " << CannotOpenFileMessage(o.out) << ": " << why << '\n';
        return kExitFailed;
    }
    const PageSettings pageSettings = PageSettingsOf(link.project.link);
    RegisterValues reference;
    // Sized to the project's page count before the reference is read, because ReadReferenceValues
    // fills the table it is given.
    reference.resize(EffectiveTotalPage(link.project.link));
    if (!o.reference.empty()) {
        std::string bytes, why;
        if (!ReadInputFile(o.reference, bytes, why)) {
            err << "zu-cli: " << texts::kCannotOpenReference << " [" << o.reference << "] " << why
                << '\n';
            return kExitFailed;
        }
        std::istringstream in(bytes);
        std::string problem;
        const int taken = ReadReferenceValues(in, pageSettings, reference, &problem);
        // A line whose number is unreadable could be a page write: the values
        // after it would be compared with the wrong page.
        if (!problem.empty()) {
            err << "zu-cli: bad number in the reference [" << o.reference << "] at " << problem
                << '\n';
            return kExitFailed;
        }
        // A reference that parses well can still hold nothing for the project's device. It is
        // refused, since there would be no values to compare with.
        if (taken == 0) {
            err << "zu-cli: no register values of device "
                << HexText(unsigned(pageSettings.i2cAddress)) << " in the reference ["
                << o.reference << "]\n";
            return kExitFailed;
        }
    }
    if (const int r = openPort(o, link, err); r >= 0)
        return r;
    const DumpOutcome dump = DumpRegisters(link);
    if (!dump.ok) {
        // The dump has not touched the output file, so the wording depends on whether one is
        // there: an old file is left as it was, otherwise nothing was written.
        const std::string untouched = std::filesystem::exists(o.out)
                                          ? o.out + " left as it was"
                                          : "nothing written to " + o.out;
        err << "zu-cli: " << dump.failureText() << "; " << untouched << '\n';
        return kExitFailed;
    }
    RegisterValues values = dump.values;
    // The dump supplies the board's values and the reference file the values to compare them with.
    // Without a reference file this is the resized table with nothing read into it.
    values.reference = reference.reference;
    const int pageIndex = link.project.link.PageIndex;
    std::string text;
    // A format other than table and firmware gives the downloadable text. The table takes the save
    // time, but neither the page index nor the onlyDifference choice.
    if (o.format == "table")
        text = TableText(values, LocalSaveTime());
    else if (o.format == "firmware")
        text = FirmwareText(values, pageIndex, o.onlyDifference);
    else
        text = DownloadableText(values, pageIndex, o.onlyDifference);
    std::string why;
    if (!WriteFileAtomic(o.out, text, &why)) {
        err << "zu-cli: " << CannotOpenFileMessage(o.out) << ": " << why << '\n';
        return kExitFailed;
    }
    return kExitOk;
}

// Works from file to file and so needs no Link. A conversion name other than c2text and table2text
// means TextToC.
int runConvert(const Options& o, const RunEnvironment& env) {
    ConvertKind kind = ConvertKind::TextToC;
    if (o.conversion == "c2text")
        kind = ConvertKind::CToText;
    else if (o.conversion == "table2text")
        kind = ConvertKind::TableToText;
    std::string why;
    const ConvertResult r = ConvertFile(kind, o.in, o.out, &why);
    if (r == ConvertResult::Ok)
        return kExitOk;
    // The message names the file concerned: the input when it could not be opened, the output for
    // every other failure.
    const bool input = r == ConvertResult::CannotOpenInput;
    *env.err << "zu-cli: " << ConvertMessage(kind, r) << " [" << (input ? o.in : o.out) << "]"
             << (why.empty() ? "" : ": " + why) << '\n';
    return kExitFailed;
}

// The files a verb reads, each checked by the one input reader before
// anything else happens: a folder or an oversized file ends the verb with
// its name and the reason.
std::vector<std::string> InputFiles(const Options& o) {
    std::vector<std::string> files;
    // Empty names are dropped here, so the cases below can add an option without asking whether it
    // was given.
    auto add = [&](const std::string& f) {
        if (!f.empty())
            files.push_back(f);
    };
    add(o.project);
    switch (o.verb) {
    case Verb::Send:
        add(o.file);
        break;
    case Verb::Dump:
        add(o.reference);
        break;
    case Verb::Convert:
        add(o.in);
        break;
    case Verb::Panel:
        add(o.panelFile);
        break;
    case Verb::Xmodem:
        // The file is an input for the send action alone; with another action it is not looked at
        // here.
        if (o.xmodemAction == "send")
            add(o.file);
        break;
    case Verb::Gamma:
        add(o.gamma.load);
        break;
    case Verb::Merge:
    case Verb::Upload:
    case Verb::Flash:
        for (const std::string& b : o.banks) {
            // START:FILE or START:hex:FILE / START:bin:FILE
            const auto colon = b.find(':');
            // No file name can be cut from an entry without a colon, so it is passed over without
            // a message.
            if (colon == std::string::npos)
                continue;
            // The cut is at the first colon, so a later one stays in the name. 1000:hex:a.hex
            // gives hex:a.hex and, less four characters, a.hex; 1000:a.bin gives a.bin at once.
            std::string f = b.substr(colon + 1);
            if (f.rfind("hex:", 0) == 0 || f.rfind("bin:", 0) == 0)
                f = f.substr(4);
            add(f);
        }
        break;
    default:
        break;
    }
    return files;
}

} // namespace

// A verb belongs here only if its code looks at env.interrupt and ends on it, as RunFlashVerb does
// for Flash and Spi.
bool HandlesInterrupt(const Options& o) {
    return o.verb == Verb::Upload || o.verb == Verb::Xmodem || o.verb == Verb::Flash ||
           o.verb == Verb::Spi;
}

// A signal other than SIGTERM is named SIGINT. The text has no line break at its end; the caller
// adds it.
std::string InterruptedLine(int signal, const std::string& what) {
    return std::string("zu-cli: interrupted (") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
           "): " + what;
}

int Run(const Options& o, const RunEnvironment& env) {
    if (o.help) {
        *env.out << UsageText(o.verb);
        return kExitOk;
    }
    // Done before any verb starts, so an unfit input ends the run while there is no link and
    // nothing has been written.
    for (const std::string& f : InputFiles(o)) {
        // A missing or unreadable file gets the verb's own message below.
        if (::access(f.c_str(), R_OK) != 0)
            continue;
        if (const std::string why = InputFileProblem(f); !why.empty()) {
            *env.err << "zu-cli: Cannot read " << f << ": " << why << '\n';
            return kExitFailed;
        }
    }
    if (o.verb == Verb::Convert)
        return runConvert(o, env);
    if (o.verb == Verb::Eval)
        return RunEval(o, env);
    // Saving gamma tables takes the options and the chip's parameters, not a board. The write and
    // read actions go on to the port below.
    if (o.verb == Verb::Gamma && o.gamma.action == "save")
        return RunGammaSave(o.gamma, *env.out, *env.err);
    // This one Link lives until Run returns and is lent by reference to whichever function runs
    // the verb.
    Link link(*env.err);
    link.prompts.enabled = env.progress;
    if (o.verb == Verb::Merge && o.project.empty())
        return RunFirmwareVerb(o, link, env); // no board, no settings needed
    // A panel's list and views come from its file alone: no port is needed,
    // and without a project the Default Device has its usual settings.
    const bool fileOnly = o.verb == Verb::Panel && o.port.empty() && o.project.empty() &&
                          PanelActionNeedsNoBoard(o.panelAction);
    if (!fileOnly)
        if (const int r = loadSettings(o, link, *env.err); r >= 0)
            return r;
    switch (o.verb) {
    case Verb::Send:
        return runSend(o, link, env);
    case Verb::Read:
    case Verb::Write:
        return runRegister(o, link, env);
    case Verb::Dump:
        return runDump(o, link, env);
    case Verb::Merge:
    case Verb::Upload:
    case Verb::Xmodem:
        return RunFirmwareVerb(o, link, env);
    case Verb::Flash:
    case Verb::Spi:
        return RunFlashVerb(o, link, env);
    case Verb::Watch:
        return RunWatch(o.watch, o, link, env);
    case Verb::Panel: {
        // Set by the last callback below and read after RunPanel: once that callback has told of a
        // lost port, the held messages are dropped. The callbacks capture locals by reference, so
        // cli must not outlive this block.
        bool lostSaid = false;
        PanelCli cli{link.engine,
                     link.rx,
                     link.pump,
                     link.prompts,
                     link.project,
                     [&] { return openPort(o, link, *env.err); },
                     [&] { return link.project.link.Port; },
                     [&] {
                         lostSaid = link.portGoneAfterFailure();
                         return lostSaid ? link.portLostText() : std::string();
                     }};
        // The engine's messages are held: after a lost port they would only
        // repeat it as a time-out, and their lines go out as one.
        link.prompts.holding = true;
        const int r = RunPanel(o, cli, env);
        link.prompts.holding = false;
        if (!lostSaid)
            for (const std::string& m : std::vector<std::string>(link.prompts.held))
                link.prompts.message(OneLine(m, "; "), {});
        return r;
    }
    case Verb::Gamma: {
        if (const int r = openPort(o, link, *env.err); r >= 0)
            return r;
        GammaBoard board{link.engine, link.ring, link.pump, link.project.link.I2CAddress,
                         link.project.link.Port};
        board.portLost = [&link] { return link.portGoneAfterFailure(); };
        // Passed as a pointer, so that a failure text quotes the list as it stands when the
        // failure happens, not as it is now.
        board.held = &link.prompts.held;
        // One line sums up a failure: a port that is gone fails every later
        // command, and each would say so.
        link.prompts.holding = true;
        return RunGammaOnBoard(o.gamma, board, *env.out, *env.err);
    }
    // Convert and Eval have returned above, so a verb that gets here has no function to run it and
    // ends with the usage text.
    default:
        break;
    }
    *env.err << UsageText();
    return kExitUsage;
}

} // namespace zu::cli
