#pragma once
// What several fuzz targets share: a scratch file per process for parsers
// that read from a path, and quiet prompts. The targets that need a port
// use the tests' board double (tests/support/BoardDouble.h) with scripted
// answers and a pump whose clock jumps, so that no wait ever sleeps.
#include "board/Prompts.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace zu::fuzz {

// A file in the temporary folder, named after the process, holding bytes.
inline std::string ScratchFile(const std::string& tag, const std::string& bytes) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zu-fuzz-" +
                             std::to_string(::getpid()) + "-" + tag;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

class QuietPrompts : public IPrompts {
  public:
    void message(const std::string&, const std::string&) override { ++messages; }
    Answer question(const std::string&, const std::string&, Buttons) override {
        return Answer::Cancel;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return {}; }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return {}; }
    int messages = 0;
};

} // namespace zu::fuzz
