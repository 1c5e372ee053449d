#pragma once
// Test doubles for the board link's outside interfaces. The port is the
// one board double (BoardDouble.h), silent unless a test scripts its far
// end; the pump here counts every call, for the send engine's own tests.
#include "BoardDouble.h"

#include "board/Prompts.h"
#include "board/Pump.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace zu::test {

// A fake clock: waitFor advances it and then lets the scripted far end act,
// as a real pump would run the port's receive event.
class FakePump : public IPump {
  public:
    int64_t now = 0;
    int64_t slept = 0;
    int processEventsCalls = 0;
    int waitCalls = 0;
    std::function<void()> onWait;

    void processEvents() override { ++processEventsCalls; }
    void waitFor(int ms) override {
        ++waitCalls;
        now += ms;
        if (onWait)
            onWait();
    }
    void sleepMs(int ms) override {
        slept += ms;
        now += ms;
    }
    int64_t nowMs() const override { return now; }
    bool onUiThread() const override { return true; }
};

class FakePrompts : public IPrompts {
  public:
    std::vector<std::string> messages;

    void message(const std::string& text, const std::string&) override { messages.push_back(text); }
    Answer question(const std::string&, const std::string&, Buttons) override {
        return Answer::Cancel;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return {}; }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return {}; }
};

} // namespace zu::test
