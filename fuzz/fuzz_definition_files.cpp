// Register definition files at file level: up to four files (split at 0x00
// bytes, one of them possibly missing) with the Total Page the first byte
// picks. The valid map has the table's size and the page list is never
// empty, ascending and inside the pages.
#include "FuzzSupport.h"

#include "regtable/RegisterDefinitions.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int totalPage = 1 + (data[0] & 0x3F);
    const std::string all(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> files;
    std::size_t start = 0;
    for (int k = 0; k < 4 && start <= all.size(); ++k) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        files.push_back(
            zu::fuzz::ScratchFile("def" + std::to_string(k), all.substr(start, end - start)));
        start = end + 1;
    }
    if (data[0] & 0x40)
        files.push_back("/nonexistent/zu-fuzz-definitions");
    const zu::RegisterDefinitions d = zu::ReadRegisterDefinitions(files, totalPage);
    if (d.pages < 1 || d.valid.size() != std::size_t(d.pages) * 256 || d.pageList.empty())
        std::abort();
    if (!std::is_sorted(d.pageList.begin(), d.pageList.end()))
        std::abort();
    for (int p : d.pageList)
        if (p < 0 || p >= d.pages)
            std::abort();
    if (!d.fromFiles && std::count(d.valid.begin(), d.valid.end(), 0) != 0)
        std::abort();
    return 0;
}
