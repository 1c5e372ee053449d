/*
 * Parses the gamma options, builds the tables of the three colours and moves them between files
 * and the board. ParseGammaOptions comes first and settles the action, chip and bit depth that the
 * later functions rely on. For a save or a write, BuildGammaTables makes the tables from gamma
 * values or a file; a read gets them from the board, and SaveTables writes them out after a save
 * or a read. The board functions print nothing and return a GammaBoardOutcome, which
 * RunGammaOnBoard turns into messages and an exit status.
 */
#include "GammaVerb.h"

#include "CliOptions.h"
#include "CliText.h"
#include "board/AtomicFile.h"
#include "board/BoardTexts.h"
#include "board/Numbers.h"
#include "board/Pump.h"
#include "board/SendEngine.h"
#include "gamma/GammaFiles.h"
#include "gamma/GammaTransfer.h"
#include "regtable/RegisterSave.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>

namespace zu::cli {

using namespace zu::gamma;

namespace {

// Accepts 0.1 to 4.0 and leaves g alone when it refuses. The margin of 1e-9 is there for the end
// values, as 0.1 has no exact binary form, and is far too small to admit 0.09 or 4.01.
bool ParseGamma(const std::string& text, double& g) {
    // Digits only, as every number on the command line: no sign.
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        return false;
    const auto v = ReadDouble(text);
    if (!v || *v < 0.1 - 1e-9 || *v > 4.0 + 1e-9)
        return false;
    g = *v;
    return true;
}

// Ignores case, so a.CAL counts. Names under four characters are turned away first, since the
// subtraction below would wrap round and substr would throw.
bool EndsWithCal(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    // tolower takes the values of unsigned char and EOF, so a char that may be negative has to be
    // cast first.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".cal";
}

} // namespace

// Gamma values come before a file to load. The tables start at gamma 1.0 in all colours, so they
// hold defined values before a loader gets them.
bool BuildGammaTables(const GammaOptions& o, GammaTables& t, std::ostream& err) {
    ApplyGamma(t, kAll, 1.0);
    if (o.gammas) {
        for (int c = 0; c < kColours; ++c)
            ApplyGamma(t, c, (*o.gammas)[c]);
        return true;
    }
    std::string text, message;
    if (!ReadWholeFile(o.load, text, message)) {
        err << "zu-cli: " << message << '\n';
        return false;
    }
    // The ending of the name alone picks the parser. The bit depth goes to the C array loader and
    // not to the calibration loader.
    const LoadResult r =
        EndsWithCal(o.load) ? LoadCalibration(text, t) : LoadCArrays(text, o.tenBit, t);
    // A message is printed even when ok is set, so a load can succeed with a remark; ok alone
    // decides the result.
    if (!r.message.empty())
        err << "zu-cli: " << o.load << ": " << r.message << '\n';
    return r.ok;
}

namespace {

// Format "c" gives C arrays, and any other value the downloadable script. The text is complete
// before the file is touched.
int SaveTables(const GammaOptions& o, const GammaTables& t, std::ostream& err) {
    const ChipParams chip = SelectChip(o.chip);
    const std::string text = o.format == "c" ? CArrayText(chip, t, o.tenBit, BuildDate())
                                             : DownloadableText(chip, t, o.tenBit, BuildDate());
    std::string error;
    if (!WriteFileAtomic(o.out, text, &error)) {
        err << "zu-cli: Cannot write file [" << o.out << "]" << (error.empty() ? "" : ": ") << error
            << '\n';
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

// Reads the options one by one, then checks how they fit together. The first problem ends the
// parse with its text in error; out may be half filled by then, so use it only after true.
bool ParseGammaOptions(const std::vector<std::string>& args, GammaOptions& out,
                       std::string& error) {
    out = GammaOptions{};
    if (args.empty() || (args[0] != "write" && args[0] != "read" && args[0] != "save")) {
        error = "gamma needs write, read or save";
        return false;
    }
    out.action = args[0];
    // No chip and zero bits stand for "not given", so the checks after the loop can tell a missing
    // option from a chosen one.
    std::optional<int> chip;
    int bits = 0;
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i onto the value, and the loop's own step then goes past it. At the last argument
        // it sets error and returns false.
        auto value = [&](std::string& into) { return TakeOptionValue(args, i, into, error); };
        std::string v;
        if (a == "--chip") {
            if (!value(v))
                return false;
            chip = FindChip(v);
            if (!chip) {
                error = "unknown chip: " + v;
                return false;
            }
        } else if (a == "--bits") {
            if (!value(v))
                return false;
            if (v != "8" && v != "10") {
                error = "--bits takes 8 or 10, not " + v;
                return false;
            }
            bits = v == "8" ? 8 : 10;
        } else if (a == "--gamma" && out.action != "read") {
            if (!value(v))
                return false;
            // A single value serves all three colours. In 2.2,2.1,2.0 the commas are at 3 and 7,
            // so the parts are the first three characters, three from position 4, and the rest
            // from 8. Two values such as 2.2,2.1 have no second comma and are refused.
            std::array<double, 3> g{};
            const auto c1 = v.find(',');
            bool ok;
            if (c1 == std::string::npos) {
                ok = ParseGamma(v, g[0]);
                g[1] = g[2] = g[0];
            } else {
                const auto c2 = v.find(',', c1 + 1);
                ok = c2 != std::string::npos && ParseGamma(v.substr(0, c1), g[0]) &&
                     ParseGamma(v.substr(c1 + 1, c2 - c1 - 1), g[1]) &&
                     ParseGamma(v.substr(c2 + 1), g[2]);
            }
            if (!ok) {
                error = "bad gamma: " + v + " (0.10 to 4.00, one or R,G,B)";
                return false;
            }
            out.gammas = g;
        } else if (a == "--load" && out.action != "read") {
            if (!value(out.load))
                return false;
        } else if (a == "--format" && out.action != "write") {
            if (!value(out.format))
                return false;
            if (out.format != "script" && out.format != "c") {
                error = "unknown format: " + out.format;
                return false;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            // A known option that does not suit the action lands here too, such as --load with
            // read or --format with write, because its branch above also tests the action. A lone
            // dash counts as a file name.
            error = "unknown option for gamma " + out.action + ": " + a;
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (!chip) {
        error = "gamma " + out.action + " needs --chip NAME";
        return false;
    }
    out.chip = *chip;
    const ChipParams params = SelectChip(*chip);
    // Without --bits the chip's own depth applies. Either way the depth then goes through the
    // check of what the chip allows.
    out.tenBit = bits == 0 ? params.tenBitAtSelection() : bits == 10;
    if (!params.allows(out.tenBit)) {
        error = params.name + " has no " + std::to_string(bits) + "-bit mode";
        return false;
    }
    // The two sides are equal when both sources are given (true and true) or neither is (false and
    // false), and both cases are refused. A read takes its tables from the board and is exempt.
    if (out.action != "read" && out.gammas.has_value() == !out.load.empty()) {
        error = "gamma " + out.action + " needs one of --gamma or --load";
        return false;
    }
    // The target of a write is the board, so it ends here; the format and OUT checks below are for
    // read and save.
    if (out.action == "write") {
        if (!positional.empty()) {
            error = "gamma write takes no file argument";
            return false;
        }
        return true;
    }
    if (out.format.empty()) {
        error = "gamma " + out.action + " needs --format script|c";
        return false;
    }
    if (positional.size() != 1) {
        error = "gamma " + out.action + " takes one OUT file";
        return false;
    }
    out.out = positional[0];
    return true;
}

// The output stream has no name because a save prints nothing there: the tables go to the OUT file
// and problems to err.
int RunGammaSave(const GammaOptions& o, std::ostream&, std::ostream& err) {
    GammaTables t;
    if (!BuildGammaTables(o, t, err))
        return kExitFailed;
    return SaveTables(o, t, err);
}

namespace {

// What the board's failure looks like on one line: a lost connection once,
// else the quiet board with the link's first message.
std::string FailureText(const GammaBoard& board, bool lost, const std::string& lostAt,
                        const std::string& quiet) {
    // A lost port comes first and leaves the held messages out, as they would only repeat it.
    if (lost)
        return texts::PortLostText(board.port) + lostAt;
    // Just the first held message is added, with its line breaks turned into "; " to keep the
    // whole text on one line. held may be null.
    std::string text = quiet;
    if (board.held && !board.held->empty())
        text += "; " + OneLine(board.held->front(), "; ");
    return text;
}

// Drops one carriage return at the end, so that a command can be quoted inside a message. It edits
// its own copy.
std::string Unterminated(std::string line) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The write and the read carry the enable bits: the chip's state is kept.
std::optional<bool> chipEnableState(GammaLink& link, const ChipParams& chip,
                                    const GammaBoard& board, GammaBoardOutcome& out) {
    // When this comes back empty, out.error is already filled in, so the callers return out as it
    // stands.
    const auto enabled = ReadGammaEnable(link, chip);
    if (!enabled)
        out.error =
            FailureText(board, board.portLost(), " at the read of the gamma control register",
                        "no answer from the board on " + board.port +
                            " to the read of the gamma control register");
    return enabled;
}

} // namespace

// The enable state is read first because the write steps are built from it; if the board does not
// answer, no table is written. The cancelled flag lets the caller tell a stop from an error.
GammaBoardOutcome WriteGammaToBoard(const GammaOptions& o, const GammaTables& t, GammaBoard& board,
                                    const std::atomic<bool>& cancel,
                                    const std::function<void(int)>& progress) {
    GammaBoardOutcome out;
    const ChipParams chip = SelectChip(o.chip);
    GammaLink link{board.engine, board.ring, board.pump, board.device};
    const auto enabled = chipEnableState(link, chip, board, out);
    if (!enabled)
        return out;
    // The whole list of steps is worked out before the first command goes out. Sending and waiting
    // are handed over as callbacks, which tie the steps to this board's engine and pump.
    const WriteResult r = RunWriteSteps(
        WriteSteps(chip, board.device, t, o.tenBit, *enabled),
        [&](const std::string& line) { return board.engine.SendCommand(line); },
        [&](int ms) { board.pump.sleepMs(ms); }, cancel, progress);
    if (r.end == TransferEnd::Cancelled) {
        out.cancelled = true;
        out.error = "the gamma write was cancelled";
        return out;
    }
    if (r.end != TransferEnd::Finished) {
        const std::string line = Unterminated(r.failedLine);
        // portLost is called without a test, so whoever makes the GammaBoard has to set it, as Run
        // does. It is asked after the failure, when the answer matters.
        out.error =
            FailureText(board, board.portLost(), " during the gamma write, at \"" + line + "\"",
                        "no answer from the board on " + board.port + " to \"" + line + "\"") +
            "; the gamma write stopped";
        return out;
    }
    out.ok = true;
    return out;
}

// Goes the same way as the write: the enable state first, then the tables, with entryDone passed
// on to ReadGammaTables. The tables are handed over on success alone, so a partial read does not
// reach the caller.
GammaBoardOutcome ReadGammaFromBoard(const GammaOptions& o, GammaBoard& board,
                                     const std::function<bool(int)>& entryDone) {
    GammaBoardOutcome out;
    const ChipParams chip = SelectChip(o.chip);
    GammaLink link{board.engine, board.ring, board.pump, board.device};
    const auto enabled = chipEnableState(link, chip, board, out);
    if (!enabled)
        return out;
    GammaTables start;
    const ReadResult r = ReadGammaTables(link, chip, o.tenBit, *enabled, start, entryDone);
    if (r.end == TransferEnd::Cancelled) {
        out.cancelled = true;
        out.error = "the gamma read was cancelled";
        return out;
    }
    if (r.end != TransferEnd::Finished) {
        // r.colour is used as the index, so it has to lie in 0 to 2, in the order of these names.
        static const char* const kNames[3] = {"red", "green", "blue"};
        char reg[8];
        // The mask leaves two digits at most, which fit with the final zero; register 5 is shown
        // as 05.
        std::snprintf(reg, sizeof reg, "%02x", r.reg & 0xFF);
        const std::string where =
            std::string(kNames[r.colour]) + ", level " + std::to_string(r.level);
        out.error = FailureText(board, board.portLost(), " during the gamma read (" + where + ")",
                                "no answer from the board on " + board.port +
                                    " to the read of register " + reg + " (" + where + ")");
        return out;
    }
    out.ok = true;
    out.tables = r.tables;
    return out;
}

// An action other than write is treated as a read, so save must not come here; Run sends it to
// RunGammaSave beforehand.
int RunGammaOnBoard(const GammaOptions& o, GammaBoard& board, std::ostream& out,
                    std::ostream& err) {
    GammaTables t;
    if (o.action == "write") {
        if (!BuildGammaTables(o, t, err))
            return kExitFailed;
        // Nothing sets this flag, so a write from the command line goes on until it finishes or
        // fails. The empty braces mean that no progress is reported.
        std::atomic<bool> cancel{false};
        const GammaBoardOutcome r = WriteGammaToBoard(o, t, board, cancel, {});
        if (!r.ok) {
            err << "zu-cli: " << r.error << '\n';
            return kExitFailed;
        }
        out << "Finished!\n" << std::flush;
        return kExitOk;
    }
    // Whether OUT exists is noted before the board is asked: a failed read
    // leaves it as it was.
    const std::string untouched = std::filesystem::exists(o.out) ? "; " + o.out + " left as it was"
                                                                 : "; nothing written to " + o.out;
    // The callback answers true for each entry, so the command line does not ask the read to stop.
    const GammaBoardOutcome r = ReadGammaFromBoard(o, board, [](int) { return true; });
    if (!r.ok) {
        err << "zu-cli: " << r.error << untouched << '\n';
        return kExitFailed;
    }
    // Reached only with complete tables from the board. SaveTables reports its own failure,
    // without the remark about the untouched file.
    return SaveTables(o, r.tables, err);
}

} // namespace zu::cli
