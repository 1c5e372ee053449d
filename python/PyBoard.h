#pragma once
// The C++ side of the zidurire module: a Board over one link of zu-cli's
// (cli/CliLink.h) and a Panel over the panel engine, driven by the same
// functions zu-cli's verbs use. Python types appear only where a call hands
// something back to Python (progress callables, Ctrl-C).
//
// Threads: a Board's port and event pump belong to the thread that opened
// it, and every call must come from that thread; a call from another thread,
// or a call made while one is running (from a progress callable), raises
// instead of interleaving on the line. Calls release the GIL while they wait
// on the board, so Boards on other threads run meanwhile.
#include "CliLink.h"
#include "CliOptions.h"
#include "GammaVerb.h"
#include "board/SimulationImage.h"
#include "merge/HexMerge.h"
#include "panels/PanelEngine.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace zu::python {

namespace py = pybind11;

// A failure on the link, raised as zidurire.BoardError or a subclass.
struct BoardFailure : std::runtime_error {
    enum class Kind { Board, Timeout, ConnectionLost };
    BoardFailure(Kind k, const std::string& text, std::string portName)
        : std::runtime_error(text), kind(k), port(std::move(portName)) {}
    Kind kind;
    std::string port;
};

// A calculated field's or an expression's error: zidurire.EquationError.
struct EquationFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a long call hands back to Python while it runs with the GIL released:
// the progress callable (at most ten calls a second), and Ctrl-C. Either one
// raising stops the call the way Cancel does; rethrow() then raises it.
class PythonSide {
  public:
    explicit PythonSide(py::object progress = py::none());
    ~PythonSide();
    PythonSide(const PythonSide&) = delete;
    PythonSide& operator=(const PythonSide&) = delete;

    // GIL released. True once the call is to stop.
    bool stopRequested();
    // GIL released. done of total; rate-limited.
    void progress(std::int64_t done, std::int64_t total);
    // GIL released. The last progress of a finished call: (total, total),
    // once, still within the rate.
    void finished(std::int64_t total);
    bool stopped() const { return m_stopped; }
    // GIL held. Raises what stopped the call, if anything did.
    void rethrow();

  private:
    void keepError(); // GIL held, a Python error set
    using Clock = std::chrono::steady_clock;
    py::object m_progress;
    Clock::time_point m_lastPoll;
    std::optional<Clock::time_point> m_lastProgress;
    std::int64_t m_lastDone = -1;
    bool m_stopped = false;
    PyObject* m_type = nullptr;
    PyObject* m_value = nullptr;
    PyObject* m_trace = nullptr;
};

struct FlashOutcome {
    bool verified = false;
    int unitsCompared = 0;
    int unitsSkipped = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> verifiedRanges;
    std::string flashName;
    std::vector<std::string> stages;
};

class Panel;

class Board {
  public:
    Board(const std::optional<std::string>& port, const std::optional<std::string>& project,
          std::optional<int> baud, std::optional<int> timeoutMs);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    void close();
    bool closed() const { return !m_link; }
    std::string port() const { return m_portName; }

    int read(int device, int index);
    int write(int device, int index, int value);
    std::map<std::pair<int, int>, int> dump();
    void send(const std::string& path, bool handshake, bool cutComments, bool echoOff);
    std::vector<std::string> command(const std::string& line);
    std::tuple<int, int, int> flashId(const std::string& via);
    FlashOutcome flash(const std::vector<std::string>& banks, const std::string& via,
                       const std::string& erase, bool changedOnly, bool verify,
                       py::object progress);
    void upload(const std::vector<std::string>& banks, py::object progress);
    void gammaWrite(const std::vector<std::string>& args,
                    const std::optional<std::vector<std::vector<int>>>& tables);
    std::tuple<std::vector<int>, std::vector<int>, std::vector<int>>
    gammaRead(const std::vector<std::string>& args);

    // Guards one call: the right thread, nothing else running, still open.
    class Use {
      public:
        explicit Use(Board& board);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        cli::Link& link() { return *m_board.m_link; }

      private:
        Board& m_board;
    };

    // The failure of the last command, as the exception to raise.
    [[noreturn]] void raiseFailure(const std::string& fallback);
    [[noreturn]] void raiseFailure(const std::string& text, bool portLost);

  private:
    friend class Panel;
    cli::Options baseOptions() const { return m_options; }
    std::string takeErrors(); // the messages held since the last call, one line
    cli::GammaBoard gammaBoard(cli::Link& link) const;
    void mergeBanks(cli::Link& link, const std::vector<std::string>& banks, MergeState& state);

    std::ostringstream m_err; // what zu-cli would print on standard error
    std::unique_ptr<cli::Link> m_link;
    cli::Options m_options;
    std::string m_portName;
    std::thread::id m_owner;
    std::atomic<bool> m_busy{false};
};

class Panel {
  public:
    Panel(std::shared_ptr<Board> board, const std::string& path);
    std::vector<std::string> components() const;
    std::vector<std::pair<std::string, std::optional<std::uint32_t>>> readAll();
    std::uint32_t get(const std::string& label);
    void setValue(const std::string& label, std::uint32_t value);
    void setText(const std::string& label, const std::string& text);
    void macro(const std::string& label);
    double calc(const std::string& label);
    std::vector<std::pair<std::string, std::uint32_t>> block(const std::string& frame,
                                                             const std::string& action);
    std::vector<std::string> notes() const { return m_notes; }

  private:
    int slotOf(const std::string& label) const;
    int accessibleSlot(const std::string& label) const;
    [[noreturn]] void raiseEngineFailure(const char* fallback);
    std::shared_ptr<Board> m_board;
    std::string m_path;
    std::vector<std::string> m_notes;
    SimulationImage m_image; // the module never simulates
    std::unique_ptr<panels::PanelEngine> m_engine;
};

// zu-cli eval.
double Evaluate(const std::string& expression);
// zu-cli merge into a file; the bytes of that file.
std::string MergeBytes(const std::vector<std::string>& banks, const std::string& format);

} // namespace zu::python
