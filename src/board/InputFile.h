#pragma once

// Every file a verb reads (banks, a file to send, a reference, a script)
// goes through ReadInputFile: a folder, a file that cannot be read or one
// larger than the caller can use is refused with a message that names it,
// never with an exception or a silently empty result.

#include <cstdint>
#include <string>

namespace zu {

// The image a merge can fill; the largest input any verb takes.
inline constexpr std::uint64_t kMaxInputFileSize = 0x1000000 * 4ULL;

// Why path cannot be read as an input of at most maxBytes bytes ("Is a
// directory", "No such file or directory", "larger than 64 MiB"); empty when
// it can. Does not read the content.
std::string InputFileProblem(const std::string& path, std::uint64_t maxBytes = kMaxInputFileSize);

// Reads the whole file. False with message = "Cannot read PATH: reason".
bool ReadInputFile(const std::string& path, std::string& bytes, std::string& message,
                   std::uint64_t maxBytes = kMaxInputFileSize);

} // namespace zu
