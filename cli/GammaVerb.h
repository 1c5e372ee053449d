#pragma once
// zu-cli's "gamma" verb: write the gamma tables to the chip, read them back
// into a file, or save them to a file without a board.
//
//   gamma write --chip NAME [--bits 8|10] (--gamma G | --gamma R,G,B | --load FILE)
//   gamma read  --chip NAME [--bits 8|10] --format script|c OUT
//   gamma save  --chip NAME [--bits 8|10] (--gamma G | --gamma R,G,B | --load FILE)
//               --format script|c OUT
#include "gamma/GammaTables.h"

#include <array>
#include <atomic>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace zu {
class IPump;
class ReplyRing;
class SendEngine;
} // namespace zu

namespace zu::cli {

struct GammaOptions {
    std::string action; // "write", "read", "save"
    int chip = 0;       // entry index
    bool tenBit = false;
    std::optional<std::array<double, 3>> gammas; // red, green, blue
    std::string load;                            // C or .cal file
    std::string format;                          // "script" or "c"
    std::string out;
};

inline constexpr const char* kGammaUsage =
    "usage: zu-cli [--port NAME | --project FILE] [--baud RATE]\n"
    "         gamma write --chip NAME [--bits 8|10] (--gamma G | --gamma R,G,B | --load FILE)\n"
    "         gamma read --chip NAME [--bits 8|10] --format script|c OUT\n"
    "       zu-cli gamma save --chip NAME [--bits 8|10]\n"
    "         (--gamma G | --gamma R,G,B | --load FILE) --format script|c OUT\n"
    "  write  builds the tables and writes them to the chip's gamma RAM; prints\n"
    "         \"Finished!\" (the chip's gamma enable state is kept)\n"
    "  read   reads the tables from the chip and saves them to OUT\n"
    "  save   builds the tables and saves them to OUT; needs no port\n"
    "  NAME   the chip entry, e.g. QM7001, QM7012,13, Others\n"
    "  --bits the bit mode (default: the chip's own; 8 for chips with both)\n"
    "  G      gamma 0.10 to 4.00, for all colours or red, green and blue\n"
    "  FILE   C arrays as \"Save as C File\" writes them, or a calibration (.cal)\n"
    "         file with RGB_I, RGB_R, RGB_G, RGB_B columns\n"
    "  --format script  Downloadable script; c  C arrays\n";

// Parses the arguments after "gamma". False with a message on a usage error.
bool ParseGammaOptions(const std::vector<std::string>& args, GammaOptions& out, std::string& error);

// "save": no board. Returns the exit status.
int RunGammaSave(const GammaOptions& o, std::ostream& out, std::ostream& err);

// The link "write" and "read" work over; the port is open.
struct GammaBoard {
    SendEngine& engine;
    ReplyRing& ring;
    IPump& pump;
    int device;
    std::string port;
    // True when the last command failed because the port went away (a
    // hang-up, a server that closed the connection), not a quiet board.
    std::function<bool()> portLost = [] { return false; };
    // The link's messages held back for the one line the verb prints.
    const std::vector<std::string>* held = nullptr;
};

// The tables the options describe (--gamma or --load); false with a message
// on err, which also gets the file's notes.
bool BuildGammaTables(const GammaOptions& o, gamma::GammaTables& t, std::ostream& err);

struct GammaBoardOutcome {
    bool ok = false;
    bool cancelled = false;
    std::string error;         // what happened on which port
    gamma::GammaTables tables; // read: the tables read
};

// Writes t to the chip's gamma RAM, keeping the chip's gamma enable state.
// cancel is checked after every table entry; progress gets the entry count.
GammaBoardOutcome WriteGammaToBoard(const GammaOptions& o, const gamma::GammaTables& t,
                                    GammaBoard& board, const std::atomic<bool>& cancel,
                                    const std::function<void(int)>& progress);
// Reads the three tables; entryDone runs after every entry and returns false
// to cancel.
GammaBoardOutcome ReadGammaFromBoard(const GammaOptions& o, GammaBoard& board,
                                     const std::function<bool(int)>& entryDone);

int RunGammaOnBoard(const GammaOptions& o, GammaBoard& board, std::ostream& out, std::ostream& err);

} // namespace zu::cli
