#pragma once
// Reading, writing and dumping registers over an open link, as zu-cli's read,
// write and dump do and the Python module's Board does: values count only
// once read-backs agree, and a failure says why instead of giving a value.
#include "regtable/RegisterValues.h"

#include <optional>
#include <string>

namespace zu::cli {

struct Link;

struct RegisterReply {
    std::optional<int> value; // none: see error
    // "Communication Error2 (Timeout): no answer to `( 88 10` on PORT" (or
    // read-backs that did not agree), or the lost port
    std::string error;
    bool portLost = false;
};

inline constexpr const char* kCommunicationError2 = "Communication Error2 (Timeout)";

// The register's value once two read-backs agree (at most five reads).
RegisterReply ReadRegister(Link& link, int device, int index);
// Writes value and gives the value read back, confirmed the same way.
RegisterReply WriteRegister(Link& link, int device, int index, int value);

struct DumpOutcome {
    bool ok = false;
    bool portLost = false;
    // Every register of the Default Device; current and read hold the
    // settled values (those of registers that answered alike three times).
    RegisterValues values;
    int total = 0;
    int missing = 0;
    int firstMissing = -1; // RegisterValues::at of the first one missing
    std::string detail;    // the register table's own message, on one line
    std::string lostText;  // "Connection to PORT lost"
    // The reason in one line, without what happened to an output file.
    std::string failureText() const;
};

// Read All of the register table, three times, then the unsettled registers
// one by one (see cli/README.md). The port is open.
DumpOutcome DumpRegisters(Link& link);

} // namespace zu::cli
