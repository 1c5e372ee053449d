#pragma once
// The one wait for a register's read-back in the reply ring, and the one
// rule for reads that must agree. Every consumer of read-backs (register
// table, panels, gamma transfer, zu-cli) waits through ReadBack with a named
// policy, so a mend for a noisy line lands once.
//
// Threading: a ReadBack belongs to the thread that waits with it, which must
// be the one the pump runs (the receive path fills the ring inside the
// pump's waits).
#include "board/ReplyRing.h"

#include <functional>
#include <optional>

namespace zu {

class IPump;

// Which entry answers the wait.
enum class ReadBackTake {
    // Every entry from the read position on is taken in turn (its taken mark
    // set, the position advanced); the first that matches answers. For the
    // consumers with a ring read position of their own.
    InTurn,
    // The newest matching entry stored since the position answers; entries
    // are only looked at, not taken. For the gamma transfer, which looks at
    // the newest entries only.
    Newest,
};

struct ReadBackPolicy {
    // How long the wait goes on while no entry comes, in milliseconds of the
    // pump's clock (each wait step counts at least 1 ms). 0: only the entries
    // already stored count.
    int idleLimitMs = 100;
    ReadBackTake take = ReadBackTake::InTurn;
};

namespace readback {
// A panel's read or write, and zu-cli's: 100 idle milliseconds.
inline constexpr ReadBackPolicy kPanel{100, ReadBackTake::InTurn};
// The register table: SendCommand returned after the prompt, and the
// monitor sends its read-backs before it, so only what is stored counts.
inline constexpr ReadBackPolicy kStored{0, ReadBackTake::InTurn};
// The gamma transfer's read with wait: 20 idle milliseconds, the newest
// matching entry.
inline constexpr ReadBackPolicy kGamma{20, ReadBackTake::Newest};
} // namespace readback

enum class ReadBackEnd {
    Matched,
    IdleLimit, // no matching entry within the idle limit
    Stopped,   // the caller's stop said so
};

struct ReadBackResult {
    std::optional<ReplyEntry> entry;
    ReadBackEnd end = ReadBackEnd::IdleLimit;
};

class ReadBack {
  public:
    using Match = std::function<bool(const ReplyEntry&)>;
    // Sees every entry taken in turn, with its ring position, before it is
    // matched (InTurn only).
    using Seen = std::function<void(int pos, const ReplyEntry&)>;
    using Stop = std::function<bool()>;

    ReadBack(ReplyRing& ring, IPump& pump);

    // Only entries stored from now on count: the read position becomes the
    // ring's write position. Call it before sending the command.
    void start();
    int position() const { return m_pos; }
    void setPosition(int pos);

    // Takes the entry at the read position (sets its taken mark and
    // advances); none when the position has reached the write position.
    std::optional<ReplyEntry> take();

    ReadBackResult wait(const ReadBackPolicy& policy, const Match& match, const Seen& seen = {},
                        const Stop& stop = {});

    // The usual match: this device's entry for this register.
    static Match Register(int device, int index);

  private:
    ReplyRing& m_ring;
    IPump& m_pump;
    int m_pos = 0;
};

// Reads that must agree: a value counts once `agreeing` read-backs gave it.
// A byte damaged on a noisy line changes one of them, and a damaged line
// that still parses would otherwise pass for the register's value.
struct AgreePolicy {
    int agreeing = 2;
    int maxReads = 3;
    // The agreeing values must be the last ones read (reads without a
    // read-back in between do not break the row); otherwise any earlier
    // read-backs of the value count.
    bool inARow = true;
};

namespace agree {
// The page register, whose other bits are written back as read: two reads
// in a row, at most four.
inline constexpr AgreePolicy kPageRegister{2, 4, true};
// A single register of zu-cli's read and write: any two of five reads.
inline constexpr AgreePolicy kRegister{2, 5, false};
// A register of a dump, of which hundreds are read: any three.
inline constexpr AgreePolicy kDump{3, 8, false};
} // namespace agree

struct AgreedRead {
    std::optional<int> value;
    bool answered = false; // some read gave a read-back
};

// Calls read() until the policy's agreement or its read limit, or until
// giveUp() says so before a read. first: a read-back already at hand.
AgreedRead ReadAgreed(const AgreePolicy& policy, const std::function<std::optional<int>()>& read,
                      const std::function<bool()>& giveUp = {},
                      std::optional<int> first = std::nullopt);

} // namespace zu
