#pragma once
// The command line of zu-cli, parsed apart from main() so tests reach it.
//
//   zu-cli [--port NAME | --project FILE] [--baud RATE] VERB ...
//     send FILE [--no-handshake] [--cut-comments] [--echo-off]
//     read DEV INDEX
//     write DEV INDEX VALUE
//     dump --format table|downloadable|firmware [--only-difference --reference FILE] OUT
//     convert text2c|c2text|table2text IN OUT
//     panel CFG list|read-all|get|set|registers|bitmap|save|macro|calc|block ...
//     eval [--hex] EXPRESSION
//     merge [--format bin|hex|dump] OUT [START:FILE ...]
//     upload [--no-init] [START:FILE ...]
//     xmodem send FILE | xmodem receive [--start TEXT] OUT
//     gamma write|read|save ... (see GammaVerb.h)
//     flash [--via spi|isp] [--erase chip|block|sector|none] [--block 32k|64k]
//           [--sector 4k|32k] [--changed-only] [--skip-verify] [--ignore-id]
//           [--no-reboot] [START:FILE ...]
//     flash id [--via spi|isp]
//     spi BYTES [--read N]
//     watch [--interval MS] [--count N | --duration S] [--csv FILE] [--panel CFG] ITEM...
//
// DEV, INDEX and VALUE are hexadecimal (one or two digits, "0x" allowed), as
// on the monitor's lines; RATE is in bits per second.
#include "GammaVerb.h"
#include "WatchVerb.h"

#include <optional>
#include <string>
#include <vector>

namespace zu::cli {

enum class Verb {
    None,
    Send,
    Read,
    Write,
    Dump,
    Convert,
    Panel,
    Eval,
    Merge,
    Upload,
    Xmodem,
    Gamma,
    Flash,
    Spi,
    Watch
};

// Exit status.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // the board did not answer, a file could not be used
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130; // SIGINT or SIGTERM, as a shell reports Ctrl-C

struct Options {
    // Global.
    std::string port;
    std::string project;
    std::optional<int> baud; // bits per second
    bool help = false;       // general help, or help of the verb

    Verb verb = Verb::None;
    // send
    std::string file;
    bool noHandshake = false;
    bool cutComments = false;
    bool echoOff = false;
    // read, write
    int device = 0;
    int index = 0;
    int value = 0;
    // dump
    std::string format; // "table", "downloadable", "firmware"
    bool onlyDifference = false;
    std::string reference; // a file dump wrote earlier, or a Downloadable script
    // dump and convert
    std::string out;
    // convert
    std::string conversion; // "text2c", "c2text", "table2text"
    std::string in;
    // panel CFG ACTION ARGS..., and eval EXPRESSION
    std::string panelFile;
    std::string
        panelAction; // list, read-all, get, set, registers, bitmap, save, macro, calc, block
    std::vector<std::string> panelArgs;
    bool decimal = false;  // panel: values in decimal display
    bool hex = false;      // eval, calc: the hexadecimal display
    bool comments = false; // panel save
    std::string expression;
    // merge, upload: banks as START:FILE; empty for the project's
    std::vector<std::string> banks;
    std::string mergeFormat; // "bin", "hex", "dump"; empty for the project's
    bool noInit = false;     // upload without the boot loader dialogue
    // xmodem
    std::string xmodemAction; // "send", "receive"
    std::string startText;    // receive: sent with a CR first
    // gamma
    GammaOptions gamma;
    // watch
    WatchOptions watch;
    // flash: banks as for merge
    std::string via = "spi";     // "spi" (the dongle's SPI mode) or "isp"
    std::string erase = "block"; // "chip", "block", "sector", "none"
    int blockSize = 0x10000;     // --block 32k|64k
    int sectorSize = 0x1000;     // --sector 4k|32k
    bool changedOnly = false;
    bool skipVerify = false;
    bool ignoreId = false;
    bool noReboot = false; // isp: no "Reboot SPI" after success
    bool flashId = false;  // flash id
    // spi: bytes out, then bytes read
    std::vector<int> spiBytes;
    int spiRead = 0;
};

// Parses the arguments after the program name. False with a message for a
// usage error (exit status 2).
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);

// The general usage, or the usage of one verb.
std::string UsageText(Verb verb = Verb::None);

const char* VerbName(Verb verb);

// "88", "0x8a", "F": a register byte. None when not hexadecimal or above FF.
std::optional<int> ParseByte(const std::string& text);

} // namespace zu::cli
