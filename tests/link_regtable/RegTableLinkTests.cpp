// The register table core through the Qt serial adapter against the board
// emulator on a pseudo-terminal: Read All, Write Difference, and a board
// that stops answering or hangs up in the middle.
#include "LinkFixture.h"

#include "project/ProjectState.h"
#include "regtable/RegTableTexts.h"
#include "regtable/RegisterTable.h"

#include <QCoreApplication>

#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace zu {
namespace {

class RegTableLink : public test::PtyLinkFixture {
  protected:
    void startBoard(sim::ServerOptions options = {},
                    std::function<void(std::string_view)> logger = {}) {
        startPtyBoard(options, 300, std::move(logger));
        if (HasFatalFailure())
            return;
        table = std::make_unique<RegisterTable>(engine, rx, pump, prompts, project, state);
    }
    void TearDown() override {
        table.reset();
        PtyLinkFixture::TearDown();
    }
    int boardRegister(int page, int index) {
        return server->withMonitor([&](sim::BoardMonitor& m) {
            return int(m.reg(0x88, page, std::uint8_t(index)).value_or(0xFFFF));
        });
    }
    void setBoardRegister(int page, int index, int value) {
        server->withMonitor([&](sim::BoardMonitor& m) {
            return m.setReg(0x88, page, std::uint8_t(index), std::uint8_t(value));
        });
    }

    ProjectState state;
    std::unique_ptr<RegisterTable> table;
};

TEST_F(RegTableLink, ReadAllTakesEveryRegisterOfEveryPage) {
    startBoard();
    EXPECT_EQ(table->readAll(), CommandResult::Done);
    EXPECT_TRUE(prompts.messages.empty());
    for (int page : {0, 1})
        for (int i = 0; i < 0xFF; ++i)
            ASSERT_EQ(table->values().currentValue(page, i), boardRegister(page, i))
                << page << " " << i;
    EXPECT_EQ(table->chipPage(), 0);
    EXPECT_EQ(table->cellText(0x7E), [&] {
        char b[8];
        std::snprintf(b, sizeof b, "%02X", boardRegister(0, 0x7E));
        return std::string(b);
    }());
}

TEST_F(RegTableLink, WriteDifferenceWritesOnlyChangedRegistersOnTheirPages) {
    startBoard();
    ASSERT_EQ(table->readAll(), CommandResult::Done);
    table->setCurrentAsReference();
    table->setCurrentValue(0, 0x10, 0x11);
    table->setCurrentValue(1, 0x10, 0x22);
    table->setCurrentValue(1, 0xA0, 0x33);
    const auto before = server->stats().linesExecuted;
    EXPECT_EQ(table->writeDifference(), CommandResult::Done);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(boardRegister(0, 0x10), 0x11);
    EXPECT_EQ(boardRegister(1, 0x10), 0x22);
    EXPECT_EQ(boardRegister(1, 0xA0), 0x33);
    // Two page selections of three lines each (two agreeing reads, the
    // write) and three writes.
    EXPECT_EQ(server->stats().linesExecuted - before, 9u);
}

TEST_F(RegTableLink, ABoardThatFallsSilentInReadAllLeavesWhatWasReadAndTheTableUsable) {
    // Page 0 is answered (selection and one range read), then nothing.
    std::atomic<int> lines{0};
    startBoard({}, [&](std::string_view news) {
        if (news.rfind("line: ", 0) == 0 && ++lines == 4)
            server->setSilent(true);
    });
    EXPECT_EQ(table->readAll(), CommandResult::TimedOut);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].rfind(std::string(texts::kTimeout5) + "\n", 0), 0u);
    EXPECT_EQ(table->values().currentValue(0, 0x80), boardRegister(0, 0x80));
    EXPECT_FALSE(table->running());
    server->setSilent(false);
    prompts.messages.clear();
    setBoardRegister(0, 0x30, 0x5A);
    EXPECT_EQ(table->readPage(), CommandResult::Done);
    EXPECT_EQ(table->values().currentValue(0, 0x30), 0x5A);
}

TEST_F(RegTableLink, AnUnpluggedBoardInWriteAllEndsWithTheMessage) {
    sim::ServerOptions o;
    o.hangUpAfterLines = 40;
    startBoard(o);
    // An unplugged dongle's device node is gone; a freed pty number could be
    // handed to another test's board at once, so the name goes instead.
    PortEvents events = port.events();
    events.beforeClose = [this] { port.setPortName("/nonexistent/unplugged"); };
    port.setEvents(events);
    // Values to write: a register never read is left out.
    for (int page = 0; page < 2; ++page)
        for (int i = 0; i < 256; ++i)
            table->setCurrentValue(page, i, 0x00);
    EXPECT_EQ(table->writeAll(), CommandResult::TimedOut);
    ASSERT_FALSE(prompts.messages.empty());
    EXPECT_EQ(prompts.messages.back(), texts::kTimeout6);
    EXPECT_FALSE(table->running());
    EXPECT_FALSE(port.isOpen());
}

} // namespace
} // namespace zu
