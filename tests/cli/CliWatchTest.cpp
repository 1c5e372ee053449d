// zu-cli watch end to end against the emulator with a drifting register.
#include "CliFixture.h"

#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

namespace zu {
namespace {

// Splits on CRLF and drops the ending itself. For "a\r\nb\r\n" start moves 0, 3, 6 and ends at the
// size; text after the last CRLF is not returned, but start then stops short and the check reports
// it. Empty input gives no rows and passes.
std::vector<std::string> Rows(const std::string& csv) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t p; (p = csv.find("\r\n", start)) != std::string::npos; start = p + 2)
        rows.push_back(csv.substr(start, p - start));
    EXPECT_EQ(start, csv.size()) << "the last row is not ended";
    return rows;
}

// The cells of a row after its time.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    // Without a comma, find gives npos and adding 1 wraps to 0, so the whole row becomes one cell.
    std::size_t start = row.find(',') + 1;
    for (std::size_t p; (p = row.find(',', start)) != std::string::npos; start = p + 1)
        cells.push_back(row.substr(start, p - start));
    // The last cell has no comma after it. A row that stops right after a comma gets an empty cell
    // here, which the Ctrl-C test looks for.
    cells.push_back(row.substr(start));
    return cells;
}

class CliWatch : public Cli {
  protected:
    // Each limit counts command lines, and -1 leaves it off. A silentAfter of 0 means that not
    // even the first line is answered.
    void startDrifting(long silentAfter = -1, long hangUpAfter = -1) {
        sim::ServerOptions o;
        o.monitor.drifts.push_back({0x8a, 0x10, 1, 10});
        o.silentAfterLines = silentAfter;
        o.hangUpAfterLines = hangUpAfter;
        startBoard(o);
    }
};

TEST_F(CliWatch, PrintsAHeaderAndOneRowPerSampleWithRisingValues) {
    startDrifting();
    const Result r =
        run({"--port", port(), "watch", "--interval", "30", "--count", "6", "8a:10", "8a:13[7:4]"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = Rows(r.out);
    // The header and six samples.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], "time,8a:10,8a:13[7:4]");
    const std::regex time(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d,)");
    // Below any reading, so the first row passes the comparison too.
    int previous = -1;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        EXPECT_TRUE(std::regex_search(rows[k], time)) << rows[k];
        const auto cells = Cells(rows[k]);
        ASSERT_EQ(cells.size(), 2u) << rows[k];
        EXPECT_EQ(cells[1], "9"); // 13 ^ 8a = 99, bits 7..4
        // Six samples 30 ms apart span about 150 ms, some 15 counts, so a register starting at 9a
        // ends near a9, well short of ff.
        const int v = std::stoi(cells[0]);
        // 9a and up, one count every 10 ms: rising, far from wrapping.
        EXPECT_GT(v, previous) << rows[k];
        previous = v;
    }
}

TEST_F(CliWatch, WritesTheCsvFileForADurationAndLeavesStandardOutputAlone) {
    startDrifting();
    const std::string csv = (dir / "watch.csv").string();
    const Result r = run(
        {"--port", port(), "watch", "--interval", "100", "--duration", "1", "--csv", csv, "8a:10"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const auto rows = Rows(read(csv));
    EXPECT_EQ(rows.front(), "time,8a:10");
    // One second at 100 ms gives about ten samples and a header; the bounds leave room for a slow
    // start or an extra sample at the end.
    EXPECT_GE(rows.size(), 8u);
    EXPECT_LE(rows.size(), 12u);
}

TEST_F(CliWatch, ASilentBoardFailsAndLeavesAnExistingFileAsItWas) {
    startDrifting(0);
    const std::string csv = write("old.csv", "old\r\n");
    const Result r =
        run({"--port", port(), "watch", "--interval", "10", "--count", "2", "--csv", csv, "8a:10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no answer to `( 8a 10`"), std::string::npos) << r.err;
    // The run named this file as its output, so it may be replaced only once a sample has been
    // answered.
    EXPECT_EQ(read(csv), "old\r\n");
}

TEST_F(CliWatch, ALostLinkFailsWithTheRowsReadSoFar) {
    startDrifting(-1, 3);
    // No count and no duration: only the lost link can end this run.
    const Result r = run({"--port", port(), "watch", "--interval", "20", "8a:10"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Connection to " + port() + " lost"), std::string::npos) << r.err;
    EXPECT_EQ(Rows(r.out).size(), 4u); // the header and the three lines answered
}

TEST_F(CliWatch, CtrlCEndsTheFileCleanly) {
    startDrifting();
    const std::string csv = (dir / "run.csv").string();
    const std::vector<std::string> args{ZU_CLI_PATH, "--port", port(), "watch", "--interval",
                                        "20",        "--csv",  csv,    "8a:10"};
    // The pointers lead into the strings of args, which must stay alive and unchanged until the
    // spawn.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Spawned directly rather than through run(), which returns only with a result, because the
    // test needs the pid while the program is still working.
    ASSERT_EQ(posix_spawn(&pid, ZU_CLI_PATH, nullptr, nullptr, argv.data(), environ), 0);
    // Wait for samples to be taken (the board counts the lines).
    for (int n = 0; n < 500 && board->stats().linesExecuted < 5; ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    // False if the signal itself killed the process, so this tells a handled SIGINT from the
    // default action.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto rows = Rows(read(csv));
    // The header and the five lines the board had executed before the signal: a sample already
    // taken must still reach the file.
    EXPECT_GE(rows.size(), 6u);
    for (std::size_t k = 1; k < rows.size(); ++k)
        EXPECT_FALSE(Cells(rows[k])[0].empty()) << rows[k];
}

TEST_F(CliWatch, WrongUsageExitsWithTwo) {
    // The port "x" is never the complaint: status 2, not the 1 of a failed run, shows that the
    // arguments are judged first. The cases are no register, two limits at once, an interval of 5,
    // a number with an exponent and a count of zero.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--port", "x", "watch"},
          {"--port", "x", "watch", "--count", "2", "--duration", "1", "88:10"},
          {"--port", "x", "watch", "--interval", "5", "88:10"},
          {"--port", "x", "watch", "--interval", "1e3", "88:10"},
          {"--port", "x", "watch", "--count", "0", "88:10"}}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args.back() << r.err;
    }
    startDrifting();
    // The bit range runs upwards, 3 to 4, where 7:4 is accepted above. The board is working here,
    // so only the register can be at fault.
    const Result r = run({"--port", port(), "watch", "--count", "1", "88:10[3:4]"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bad register 88:10[3:4]"), std::string::npos) << r.err;
}

} // namespace
} // namespace zu
