/*
 * Turns the argument list of zu-cli into a filled Options record or an error message, and supplies
 * the help texts. Two constant tables tie each verb's enumerator, word and usage text together,
 * and lookups go through both. ParseOptions reads global options up to the verb, hands the rest to
 * a separate parser for gamma and watch, and otherwise sorts it into options and positional
 * arguments. Only then does a switch on the verb check the number and form of the positionals and
 * copy them into Options. Results travel through the out and error parameters; nothing is
 * remembered between calls.
 */
#include "CliOptions.h"

#include "CliText.h"

#include "board/Numbers.h"
#include "board/TextUtil.h"

#include <cstdlib>

namespace zu::cli {

namespace {

// One row of the verb tables. The pointers refer to constant text that lasts as long as the
// program, so rows and their strings can be handed out without copying.
struct VerbInfo {
    Verb verb;
    // The exact word typed on the command line; ParseOptions also puts it into its error messages.
    const char* name;
    // Complete help text with its own line breaks, ending in a newline.
    const char* usage;
};

// A new verb needs more than a row here: an enumerator in Verb, a case in the switch of
// ParseOptions, and a line in the general text of UsageText, which is written by hand and not
// built from these rows. Option names and limits quoted in the texts must also be kept in step
// with the parser by hand.
constexpr VerbInfo kVerbs[] = {
    {Verb::Send, "send",
     "usage: zu-cli [--port NAME | --project FILE] [--baud RATE]\n"
     "         send FILE [--no-handshake] [--cut-comments] [--echo-off]\n"
     "  Sends a script of monitor command lines, line by line, waiting for the\n"
     "  board's prompt after each (DELAY= lines wait, directives apply).\n"
     "  --no-handshake  send each line with CR LF and go on at once\n"
     "  --cut-comments  send each line only up to its first ';'\n"
     "  --echo-off      send \"echo off\" before the script and \"echo on\" after it\n"},
    {Verb::Read, "read",
     "usage: zu-cli [--port NAME | --project FILE] [--baud RATE]\n"
     "         read DEV INDEX\n"
     "  Reads register INDEX of device DEV and prints its value (two hex digits).\n"
     "  DEV and INDEX are hexadecimal, e.g. read 88 1f.\n"},
    {Verb::Write, "write",
     "usage: zu-cli [--port NAME | --project FILE] [--baud RATE]\n"
     "         write DEV INDEX VALUE\n"
     "  Writes VALUE to register INDEX of device DEV and prints the value the\n"
     "  board reads back (two hex digits). Numbers are hexadecimal.\n"},
    {Verb::Dump, "dump",
     "usage: zu-cli [--port NAME | --project FILE] [--baud RATE]\n"
     "         dump --format table|downloadable|firmware\n"
     "              [--only-difference --reference FILE] OUT\n"
     "  Reads every valid register of the Default Device (the project's\n"
     "  definition files say which are valid; without them, all), page by page,\n"
     "  and saves them to OUT in the chosen format. A value is kept once three\n"
     "  read-backs of it agree: the table is read three times, then registers\n"
     "  still without three agreeing read-backs are read again, a few at a\n"
     "  time, up to eight more rounds. When any register did not answer (or\n"
     "  never gave three agreeing values), nothing is written, an existing OUT\n"
     "  stays as it was and the exit status is 1.\n"
     "  --only-difference  only registers that differ from the reference\n"
     "  --reference FILE   the reference: a file dump wrote earlier (any\n"
     "                     format) or a Downloadable script\n"},
    {Verb::Convert, "convert",
     "usage: zu-cli convert text2c|c2text|table2text IN OUT\n"
     "  Converts a register file; no board is needed.\n"
     "  text2c      Downloadable script -> C pairs (0x10, 0x3F,)\n"
     "  c2text      C pairs -> Downloadable script (w 10 3F)\n"
     "  table2text  Table dump -> Downloadable script\n"},
    {Verb::Merge, "merge",
     "usage: zu-cli [--project FILE] merge [--format bin|hex|dump] OUT [START:FILE ...]\n"
     "  Merges up to eight banks into one image and writes it to OUT.\n"
     "  START:FILE  a bank at START (hexadecimal); a FILE ending in .hex, .ihx or\n"
     "              .h00 to .h07 (any case) is Intel HEX, others binary; hex: or\n"
     "              bin: before FILE forces the type. Without banks, the\n"
     "              project's merge settings.\n"
     "  --format    bin, hex (rebuilt when a bank is binary, else the banks'\n"
     "              records combined) or dump (one byte per line); default the\n"
     "              project's output type, else hex\n"},
    {Verb::Upload, "upload",
     "usage: zu-cli [--port NAME | --project FILE] [--baud RATE]\n"
     "         upload [--no-init] [START:FILE ...]\n"
     "  Replaces the board microcontroller's firmware: enters its boot loader\n"
     "  (ESC, \"* 2\", \"y\", \"X\") and sends the merged banks by XMODEM.\n"
     "  Banks as for merge, or the project's. --no-init skips the boot loader\n"
     "  dialogue (the board already waits for the file).\n"},
    {Verb::Xmodem, "xmodem",
     "usage: zu-cli [--port NAME | --project FILE] [--baud RATE]\n"
     "         xmodem send FILE\n"
     "         xmodem receive [--start TEXT] OUT\n"
     "  send     waits for the receiver's 'C' or NAK, sends FILE in 128-byte\n"
     "           blocks, ends with EOT\n"
     "  receive  a CRC receiver; TEXT, if given, is sent first with a CR; writes\n"
     "           every received block to OUT, padding included\n"},
    {Verb::Gamma, "gamma", kGammaUsage},
    {Verb::Watch, "watch", kWatchUsage},
    {Verb::Flash, "flash",
     "usage: zu-cli [--port NAME | --project FILE] [--baud RATE]\n"
     "         flash [--via spi|isp] [--erase chip|block|sector|none] [--block 32k|64k]\n"
     "               [--sector 4k|32k] [--changed-only] [--skip-verify] [--ignore-id]\n"
     "               [--no-reboot] [START:FILE ...]\n"
     "         flash id [--via spi|isp]\n"
     "  Programs the board's SPI flash with the merged banks (as for merge, or the\n"
     "  project's): identifies the flash, erases what the image needs, writes\n"
     "  every bank by XMODEM at its address and compares each 64 KiB with the CRC\n"
     "  the board computes. Prints the flash found, the stages and the result.\n"
     "  --via spi        through the dongle's SPI mode (110 baud; default)\n"
     "  --via isp        through the chip's ISP monitor at 115200 baud\n"
     "  --erase          whole chip, blocks (default), sectors and blocks, or none\n"
     "  --block, --sector  erase unit sizes (default 64k and 4k)\n"
     "  --changed-only   first compares two CRCs per erase unit with the image and\n"
     "                   skips the units that already hold it\n"
     "  --skip-verify    no CRC comparison after writing\n"
     "  --ignore-id      no JEDEC identification\n"
     "  --no-reboot      with --via isp only: leave the board in the ISP monitor\n"
     "                   afterwards (the SPI path reboots nothing)\n"
     "  flash id         prints the JEDEC bytes and the vendor's name\n"},
    {Verb::Spi, "spi",
     "usage: zu-cli [--port NAME | --project FILE] [--baud RATE] spi BYTES [--read N]\n"
     "  One SPI flash transaction through the dongle's SPI mode, as the SPI Direct\n"
     "  Test window runs it: chip select, up to 8 BYTES (hexadecimal) out, N bytes\n"
     "  (0 to 8) read back and printed, chip select off. E.g. spi 9f --read 3\n"
     "  prints EF 40 18.\n"},
};

// A second table of the same shape. findVerb, VerbName and UsageText each walk kVerbs first and
// then this one, so a further lookup has to visit both or it will miss panel and eval.
constexpr VerbInfo kPanelVerbs[] = {
    {Verb::Panel, "panel",
     "usage: zu-cli [--port NAME | --project FILE] [--baud RATE] panel CFG ACTION ...\n"
     "  The control panel of configuration file CFG, without its window.\n"
     "  list                    one line per component: number, label, device, fields\n"
     "  read-all [--decimal]    Read All; each component's label and value\n"
     "  get COMPONENT           read one component and print its value\n"
     "  set COMPONENT VALUE     write as Enter in its control does, print the read-back\n"
     "                          (check box, combo, radio: the item's number or caption)\n"
     "  registers | bitmap      the register list or bit map of the Registers window\n"
     "  save --format downloadable|firmware [--comments] OUT\n"
     "                          Read All, then save the registers the panel uses\n"
     "  macro COMPONENT         run a macro button's command lines\n"
     "  calc COMPONENT [--hex]  a calculated field: the expression and its result\n"
     "  block FRAME read|write  everything inside a framed area (bevel)\n"
     "  COMPONENT is the label the panel shows or #N, the number list prints. Values\n"
     "  are hexadecimal unless --decimal is given. Without a board no action but\n"
     "  list, registers and bitmap runs.\n"},
    {Verb::Eval, "eval",
     "usage: zu-cli eval [--hex] EXPRESSION\n"
     "  Evaluates the result line of a calculation without variables and prints it\n"
     "  as a calculated field shows it (grouped decimal, or hexadecimal with --hex).\n"
     "  Equal ranks go from the right (10-3-2 is 9); \"-\" outranks \"+\" and \"/\"\n"
     "  outranks \"*\"; results are truncated, not rounded. No port is needed.\n"},
};

// Finds the row for a typed word by exact, case-sensitive comparison: "read" matches, "Read" and
// "rea" do not. The pointer leads into a static table, so the caller may keep it and must not free
// it.
const VerbInfo* findVerb(const std::string& name) {
    for (const auto& v : kVerbs)
        if (name == v.name)
            return &v;
    for (const auto& v : kPanelVerbs)
        if (name == v.name)
            return &v;
    // Null means an unknown verb; ParseOptions tests for it before using the row.
    return nullptr;
}

// Shared by the global options, the gamma and watch scans and the verb's own arguments, so help is
// spelled the same in all of them.
bool isHelp(const std::string& a) {
    return a == "--help" || a == "-h";
}

} // namespace

const char* VerbName(Verb verb) {
    for (const auto& v : kVerbs)
        if (v.verb == verb)
            return v.name;
    for (const auto& v : kPanelVerbs)
        if (v.verb == verb)
            return v.name;
    // Reached for Verb::None, which has no row. The result is an empty string and not null, so it
    // can be printed or put into a std::string directly.
    return "";
}

std::string UsageText(Verb verb) {
    for (const auto& v : kVerbs)
        if (v.verb == verb)
            return v.usage;
    for (const auto& v : kPanelVerbs)
        if (v.verb == verb)
            return v.usage;
    // No row matched, as with Verb::None, the default argument. ParseOptions leaves the verb at
    // None when help is asked for without one, so passing on the parsed verb yields this general
    // text.
    return "usage: zu-cli [--port NAME | --project FILE] [--baud RATE] VERB ...\n"
           "  send FILE [--no-handshake] [--cut-comments] [--echo-off]\n"
           "  merge [--format bin|hex|dump] OUT [START:FILE ...]\n"
           "  upload [--no-init] [START:FILE ...]\n"
           "  xmodem send FILE | xmodem receive [--start TEXT] OUT\n"
           "  read DEV INDEX            prints the value, two hex digits\n"
           "  write DEV INDEX VALUE     prints the read-back value\n"
           "  dump --format table|downloadable|firmware [--only-difference --reference FILE] OUT\n"
           "  convert text2c|c2text|table2text IN OUT\n"
           "  panel CFG list|read-all|get|set|registers|bitmap|save|macro|calc|block ...\n"
           "  eval [--hex] EXPRESSION\n"
           "  gamma write|read|save --chip NAME ...   (zu-cli gamma --help)\n"
           "  flash [--via spi|isp] [--erase chip|block|sector|none] [--block 32k|64k]\n"
           "        [--sector 4k|32k] [--changed-only] [--skip-verify] [--ignore-id]\n"
           "        [--no-reboot] [START:FILE ...]\n"
           "  flash id [--via spi|isp]  prints the JEDEC bytes and the vendor\n"
           "  spi BYTES [--read N]      one SPI flash transaction\n"
           "  watch [--interval MS] [--count N | --duration S] [--csv FILE] [--panel CFG]\n"
           "        ITEM...\n"
           "\n"
           "  --port NAME     serial port (e.g. /dev/ttyUSB0), or a board on a serial\n"
           "                  server: rfc2217://HOST:PORT, tcp://HOST:PORT; overrides\n"
           "                  the project's\n"
           "  --project FILE  project file (.qm): port, rate, delays, Default Device,\n"
           "                  register table definition files\n"
           "  --baud RATE     bits per second; overrides the project's rate\n"
           "  Numbers DEV, INDEX, VALUE are hexadecimal, as on the monitor's lines.\n"
           "  zu-cli VERB --help shows the help of one verb.\n"
           "Exit status: 0 success, 1 the board did not answer or a file could not\n"
           "be used, 2 wrong usage.\n";
}

// Strips an optional prefix, limits the length, then lets ReadHex convert with 0xFF as the upper
// bound. "0x8a" becomes "8a" and gives 138; "F" gives 15.
std::optional<int> ParseByte(const std::string& text) {
    std::string s = text;
    // The prefix goes only when something follows it. A bare "0x" stays as it is and is not turned
    // into an empty string.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s = s.substr(2);
    // The limit is on digits, not on the value: "001" is refused although it would fit a byte, and
    // so is "0x123", which is "123" by now.
    if (s.size() > 2)
        return std::nullopt;
    const auto v = ReadHex(s, 0xFF);
    if (!v)
        return std::nullopt;
    return static_cast<int>(*v);
}

// Works in three stages: global options, the verb's options, then the verb's positionals. On
// false, out may be partly filled and should not be used. On success the code here leaves error
// untouched, so its text has meaning only after a false return.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
    // Starts from the defaults, so a reused Options object carries nothing over. The appends to
    // expression and spiBytes further down rely on this.
    out = Options{};
    // One index serves both loops and the gamma and watch branches: when the first loop ends at a
    // verb, i is the verb's position.
    std::size_t i = 0;
    // Fetches the value that belongs to the option at args[i]. i is captured by reference, so the
    // helper works at the current position of whichever loop calls it; the loops themselves step
    // by one argument only and leave the value to TakeOptionValue.
    auto value = [&](std::string& into) {
        return TakeOptionValue(args, i, into, error);
    };
    // Global options, up to the verb.
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (isHelp(a)) {
            // The loop goes on after help so that a verb behind it is still found: "--help read"
            // gives the help of read. A bad global option after --help is therefore still an
            // error.
            out.help = true;
        } else if (a == "--port") {
            if (!value(out.port))
                return false;
        } else if (a == "--project") {
            if (!value(out.project))
                return false;
        } else if (a == "--baud") {
            std::string rate;
            if (!value(rate))
                return false;
            // The rate is decimal, from 1 to 4000000, which also keeps the cast to int below
            // within range.
            const auto r = ReadInteger(rate, policy::DecimalDigits(1, 4000000));
            if (!r) {
                error = "bad rate: " + rate;
                return false;
            }
            out.baud = static_cast<int>(*r);
        } else if (!a.empty() && a[0] == '-') {
            // Covers a lone "-" too, since no verb begins with a dash. An empty argument is not
            // caught here; it ends the loop and is then reported as an unknown verb.
            error = "unknown option: " + a;
            return false;
        } else {
            break;
        }
    }
    // The arguments ran out before a verb. That is fine for a plain "--help", where the verb stays
    // None, and an error otherwise.
    if (i >= args.size()) {
        if (out.help)
            return true;
        error = "no verb given";
        return false;
    }
    // The row is kept beyond this lookup because later error messages need its name.
    const VerbInfo* verb = findVerb(args[i]);
    if (!verb) {
        error = "unknown verb: " + args[i];
        return false;
    }
    out.verb = verb->verb;
    if (out.help)
        return true; // "zu-cli --help VERB": the verb's help

    // gamma has its own parser and never reaches the loops and the switch below. It gets only the
    // arguments behind the verb, hence the + 1.
    if (out.verb == Verb::Gamma) {
        const std::vector<std::string> rest(args.begin() + long(i) + 1, args.end());
        // Help is looked for in all the arguments before any is parsed, so "gamma" with a mistake
        // and --help still shows help instead of the error.
        for (const auto& a : rest)
            if (isHelp(a)) {
                out.help = true;
                return true;
            }
        return ParseGammaOptions(rest, out.gamma, error);
    }
    // Same arrangement as for gamma: copy what follows the verb, let help win wherever it stands,
    // and leave the rest to the verb's own parser.
    if (out.verb == Verb::Watch) {
        const std::vector<std::string> rest(args.begin() + long(i) + 1, args.end());
        for (const auto& a : rest)
            if (isHelp(a)) {
                out.help = true;
                return true;
            }
        return ParseWatchOptions(rest, out.watch, error);
    }

    // The verb's options may stand anywhere among its arguments.
    std::vector<std::string> positional;
    // The first ++i steps over the verb itself. Positionals are only collected here and checked
    // after the loop, since options may still follow them.
    for (++i; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Tested before the verb is considered, so it also applies to eval, where other dash words
        // are expression text. Arguments are taken from left to right: "read --bogus --help" fails
        // at --bogus, while "read --help --bogus" shows help.
        if (isHelp(a)) {
            out.help = true;
            return true;
        }
        // The first matching branch wins, so the order counts. For eval, --hex is an option, a
        // "--" ahead of the first word is dropped, and anything else is expression text: "eval
        // -5+3" keeps "-5+3". Those tests have to stay ahead of the final test for unknown
        // options, which would refuse it.
        const Verb v = out.verb;
        if (v == Verb::Send && a == "--no-handshake")
            out.noHandshake = true;
        else if (v == Verb::Send && a == "--cut-comments")
            out.cutComments = true;
        else if (v == Verb::Send && a == "--echo-off")
            out.echoOff = true;
        else if (v == Verb::Eval && a == "--hex")
            out.hex = true;
        else if (v == Verb::Eval && a == "--" && positional.empty())
            continue;
        else if (v == Verb::Eval)
            positional.push_back(a); // an expression may begin with "-"
        else if (v == Verb::Panel && a == "--hex")
            out.hex = true;
        else if (v == Verb::Panel && a == "--decimal")
            out.decimal = true;
        else if (v == Verb::Panel && a == "--comments")
            out.comments = true;
        else if (v == Verb::Panel && a == "--format") {
            // Named panel options are matched before the branch for set below. In "panel CFG set 3
            // -5" the -5 therefore becomes the value, while --decimal in the same place is still
            // an option. That branch applies only once CFG and "set" are collected; before that,
            // an unmatched dash word is an error.
            if (!value(out.format))
                return false;
            // Panel accepts two formats; "table" is valid only for dump, which fills the same
            // field but checks it against its own list.
            if (out.format != "downloadable" && out.format != "firmware") {
                error = "unknown format: " + out.format;
                return false;
            }
        } else if (v == Verb::Panel && !positional.empty() && positional.size() >= 2 &&
                   (positional[1] == "set") && a.size() > 1 && a[0] == '-')
            positional.push_back(a); // a negative value
        else if (v == Verb::Merge && a == "--format") {
            // Kept apart from the format field of dump and panel. Left empty when the option is
            // absent, which merge allows.
            if (!value(out.mergeFormat))
                return false;
            if (out.mergeFormat != "bin" && out.mergeFormat != "hex" && out.mergeFormat != "dump") {
                error = "unknown format: " + out.mergeFormat;
                return false;
            }
        } else if ((v == Verb::Flash) && a == "--via") {
            // Also valid with "flash id", as the id form is recognised only after the loop.
            if (!value(out.via))
                return false;
            if (out.via != "spi" && out.via != "isp") {
                error = "--via takes spi or isp, not " + out.via;
                return false;
            }
        } else if (v == Verb::Flash && a == "--erase") {
            if (!value(out.erase))
                return false;
            if (out.erase != "chip" && out.erase != "block" && out.erase != "sector" &&
                out.erase != "none") {
                error = "--erase takes chip, block, sector or none, not " + out.erase;
                return false;
            }
        } else if (v == Verb::Flash && (a == "--block" || a == "--sector")) {
            std::string size;
            if (!value(size))
                return false;
            // Both options share this branch. 32k suits either and sets 0x8000 in the field chosen
            // here; 64k is accepted for --block only and 4k for --sector only, so "--sector 64k"
            // ends in the error below.
            const bool block = a == "--block";
            if (size == "32k" || size == "32K")
                (block ? out.blockSize : out.sectorSize) = 0x8000;
            else if (block && (size == "64k" || size == "64K"))
                out.blockSize = 0x10000;
            else if (!block && (size == "4k" || size == "4K"))
                out.sectorSize = 0x1000;
            else {
                // a was bound to the option before its value was fetched, so the message still
                // names --block or --sector and not the size.
                error = a + (block ? " takes 32k or 64k" : " takes 4k or 32k");
                return false;
            }
        } else if (v == Verb::Flash && a == "--changed-only")
            out.changedOnly = true;
        else if (v == Verb::Flash && a == "--skip-verify")
            out.skipVerify = true;
        else if (v == Verb::Flash && a == "--ignore-id")
            out.ignoreId = true;
        else if (v == Verb::Flash && a == "--no-reboot")
            out.noReboot = true;
        else if (v == Verb::Spi && a == "--read") {
            std::string n;
            if (!value(n))
                return false;
            // Zero is allowed and equals leaving the option out; the check for spi after the loop
            // then asks for at least one byte to send.
            const auto count = ReadInteger(n, policy::DecimalDigits(0, 8));
            if (!count) {
                error = "--read takes 0 to 8, not " + n;
                return false;
            }
            out.spiRead = static_cast<int>(*count);
        } else if (v == Verb::Upload && a == "--no-init")
            out.noInit = true;
        else if (v == Verb::Xmodem && a == "--start") {
            if (!value(out.startText))
                return false;
        } else if (v == Verb::Dump && a == "--only-difference")
            out.onlyDifference = true;
        else if (v == Verb::Dump && a == "--reference") {
            if (!value(out.reference))
                return false;
        } else if (v == Verb::Dump && a == "--format") {
            if (!value(out.format))
                return false;
            if (out.format != "table" && out.format != "downloadable" && out.format != "firmware") {
                error = "unknown format: " + out.format;
                return false;
            }
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            // Reached when no branch above knew the option for this verb. A global option placed
            // after the verb ends here as well: "read --port X 88 1f" reports --port. A lone "-"
            // and an empty argument count as positionals.
            error = "unknown option for " + std::string(verb->name) + ": " + a;
            return false;
        } else {
            positional.push_back(a);
        }
    }

    // Checks for an exact number of positionals. The cases below call it before they index the
    // vector; "read 88" gives "read takes 2 arguments, got 1".
    auto expect = [&](std::size_t n) {
        if (positional.size() == n)
            return true;
        error = std::string(verb->name) + " takes " + std::to_string(n) + " argument" +
                (n == 1 ? "" : "s") + ", got " + std::to_string(positional.size());
        return false;
    };
    // Converts one positional and names the argument in the message when that fails. The target is
    // written only on success.
    auto byte = [&](const std::string& text, const char* what, int& into) {
        const auto b = ParseByte(text);
        if (!b) {
            error = std::string("bad ") + what + ": " + text + " (hexadecimal 00 to ff)";
            return false;
        }
        into = *b;
        return true;
    };
    switch (out.verb) {
    case Verb::Send:
        if (!expect(1))
            return false;
        out.file = positional[0];
        return true;
    case Verb::Read:
        // The && chain matters: the count is checked first, so the indexing behind it stays within
        // the vector, and the first failure stops the chain and leaves its own message. "read 88
        // 1f" stores 136 and 31.
        return expect(2) && byte(positional[0], "DEV", out.device) &&
               byte(positional[1], "INDEX", out.index);
    case Verb::Write:
        return expect(3) && byte(positional[0], "DEV", out.device) &&
               byte(positional[1], "INDEX", out.index) && byte(positional[2], "VALUE", out.value);
    case Verb::Dump:
        // --format has no default for dump, so an empty string here means it was not given. The
        // choice of words was already checked in the loop.
        if (out.format.empty()) {
            error = "dump needs --format table|downloadable|firmware";
            return false;
        }
        // Only this direction is required: --reference without --only-difference is accepted.
        if (out.onlyDifference && out.reference.empty()) {
            error = "dump --only-difference needs --reference FILE";
            return false;
        }
        if (!expect(1))
            return false;
        out.out = positional[0];
        return true;
    case Verb::Convert:
        if (!expect(3))
            return false;
        // The conversion word counts as one of the three positionals, so IN and OUT follow at 1
        // and 2.
        out.conversion = positional[0];
        if (out.conversion != "text2c" && out.conversion != "c2text" &&
            out.conversion != "table2text") {
            error = "unknown conversion: " + out.conversion;
            return false;
        }
        out.in = positional[1];
        out.out = positional[2];
        return true;
    case Verb::Eval: {
        // A lone "--" also ends up here, because the loop drops it. Otherwise the words are joined
        // with single blanks: the arguments 10, - and 3 become "10 - 3".
        if (positional.empty()) {
            error = "eval needs an EXPRESSION";
            return false;
        }
        // Blanks are part of an expression: several words are one expression.
        for (std::size_t k = 0; k < positional.size(); ++k)
            out.expression += (k ? " " : "") + positional[k];
        return true;
    }
    case Verb::Panel: {
        // CFG and the action must exist before they are indexed and before begin() + 2 is formed.
        // Everything behind them belongs to the action.
        if (positional.size() < 2) {
            error = "panel needs CFG and an action";
            return false;
        }
        out.panelFile = positional[0];
        out.panelAction = positional[1];
        out.panelArgs.assign(positional.begin() + 2, positional.end());
        struct Action {
            const char* name;
            // Number of arguments after the action word; CFG, the action and options are not
            // counted. "set" has 2: COMPONENT and VALUE.
            std::size_t args;
        };
        static constexpr Action kActions[] = {
            {"list", 0},   {"read-all", 0}, {"get", 1},   {"set", 2},  {"registers", 0},
            {"bitmap", 0}, {"save", 1},     {"macro", 1}, {"calc", 1}, {"block", 2},
        };
        for (const Action& act : kActions)
            if (out.panelAction == act.name) {
                if (out.panelArgs.size() != act.args) {
                    error = "panel " + out.panelAction + " takes " + std::to_string(act.args) +
                            " argument" + (act.args == 1 ? "" : "s");
                    return false;
                }
                // --format is demanded for save alone. The output path of save stays in
                // panelArgs[0]; it is not copied to out.out.
                if (out.panelAction == "save" && out.format.empty()) {
                    error = "panel save needs --format downloadable|firmware";
                    return false;
                }
                // Indexing panelArgs[1] relies on the count check above, which has already fixed
                // block at two arguments.
                if (out.panelAction == "block" && out.panelArgs[1] != "read" &&
                    out.panelArgs[1] != "write") {
                    error = "panel block takes read or write";
                    return false;
                }
                return true;
            }
        error = "unknown panel action: " + out.panelAction;
        return false;
    }
    case Verb::Merge:
        if (positional.empty()) {
            error = "merge needs OUT";
            return false;
        }
        // The first positional is OUT and the others are banks. They are stored as typed,
        // START:FILE unsplit, so a malformed bank is not noticed at this point. No banks at all is
        // valid.
        out.out = positional[0];
        out.banks.assign(positional.begin() + 1, positional.end());
        return true;
    case Verb::Upload:
        out.banks = positional;
        return true;
    case Verb::Xmodem:
        // The size is tested first, so positional[0] is read only when it exists. Both directions
        // take exactly one path.
        if (positional.size() != 2 || (positional[0] != "send" && positional[0] != "receive")) {
            error = "xmodem takes send FILE or receive OUT";
            return false;
        }
        // The path goes where its direction needs it: "send" fills file, the input, and "receive"
        // fills out, the output. The other field stays empty.
        out.xmodemAction = positional[0];
        (out.xmodemAction == "send" ? out.file : out.out) = positional[1];
        return true;
    case Verb::Flash:
        // Only the ISP monitor is rebooted at the end; through the dongle's
        // SPI mode there is nothing to leave out, so the option is a mistake.
        if (out.noReboot && out.via != "isp") {
            error = "--no-reboot needs --via isp: the SPI path ends without a reboot";
            return false;
        }
        // Only the first positional is compared with "id". The exact count then refuses "flash id"
        // with banks behind it, and the bank list stays empty in this form.
        if (!positional.empty() && positional[0] == "id") {
            out.flashId = true;
            return expect(1);
        }
        out.banks = positional;
        return true;
    case Verb::Spi:
        // Either half of the transaction may be absent, but not both: "spi --read 3" passes
        // without bytes to send, "spi" alone does not.
        if (positional.empty() && out.spiRead == 0) {
            error = "spi needs BYTES or --read N";
            return false;
        }
        // The limit counts bytes as separate arguments, since each positional goes through
        // ParseByte and may hold two hex digits at most.
        if (positional.size() > 8) {
            error = "spi sends at most 8 bytes";
            return false;
        }
        for (const std::string& b : positional) {
            int v = 0;
            if (!byte(b, "byte", v))
                return false;
            // Appended in the order typed. A bad byte later on leaves the earlier ones in the
            // list, but the call then returns false.
            out.spiBytes.push_back(v);
        }
        return true;
    // Gamma and Watch have returned before the loop, and no table row carries None, so these cases
    // are not reached. Listing them in place of a default lets a compiler warn when a new
    // enumerator has no case.
    case Verb::Gamma:
    case Verb::Watch:
    case Verb::None:
        break;
    }
    return false;
}

} // namespace zu::cli
