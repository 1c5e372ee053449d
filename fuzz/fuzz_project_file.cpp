// Project files from anywhere: the reader must never crash, and a failed
// read must leave the data as it was.
#include "project/ProjectFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        char tmpl[] = "/tmp/zu_fuzz_project_XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd >= 0)
            close(fd);
        return std::string(tmpl);
    }();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    zu::ProjectData before;
    before.link.LineDelay = 1234;
    zu::ProjectData data1 = before;
    const auto result = zu::ReadProjectFile(path, data1, "/p/");
    if (result != zu::ProjectLoadResult::Ok && !(data1 == before))
        std::abort();
    if (data1.toolbar.size() > std::size_t(zu::kMaxProjectToolbarEntries))
        std::abort();
    return 0;
}
