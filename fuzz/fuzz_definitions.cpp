// Register table definition files: any bytes, never a mark outside the
// valid map, the page carried within Total Page.
#include "regtable/RegisterDefinitions.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses Total Page (1 to 8) and the starting page.
    const int totalPage = 1 + (data[0] & 7);
    int page = (data[0] >> 3) % totalPage;
    std::vector<std::uint8_t> valid(std::size_t(totalPage) * 256, 0);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    zu::ScanDefinitionText(in, totalPage, page, valid);
    if (valid.size() != std::size_t(totalPage) * 256)
        std::abort();
    if (page < 0 || page >= totalPage)
        std::abort();
    return 0;
}
