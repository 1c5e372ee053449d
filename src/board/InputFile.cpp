/*
 * Checks and reads input files under a size limit. Both public functions open through OpenChecked,
 * where an empty reason means success and a descriptor the caller must close. InputFileProblem
 * stops there, while ReadInputFile goes on to read the content and applies the limit again to the
 * bytes it gets.
 */
#include "board/InputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zu {
namespace {

std::string SizeText(std::uint64_t bytes) {
    // Only whole multiples are shortened: 67108864 gives "64 MiB", 1572864 stays "1572864 bytes".
    if (bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Opens path for reading; -1 with reason set when it is not a readable
// regular file (or a device, which some bench set-ups read from).
int OpenChecked(const std::string& path, std::uint64_t maxBytes, std::string& reason) {
    if (path.empty()) {
        reason = "no file name";
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // Asks about the open descriptor rather than the path, so the answer concerns the very file
    // that will be read.
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    // Opening a folder read-only succeeds, so it has to be refused here.
    if (S_ISDIR(st.st_mode)) {
        reason = std::strerror(EISDIR);
        ::close(fd);
        return -1;
    }
    // Only a regular file's st_size is compared; a device passes and is limited while reading.
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        reason = "larger than " + SizeText(maxBytes);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string InputFileProblem(const std::string& path, std::uint64_t maxBytes) {
    std::string reason;
    const int fd = OpenChecked(path, maxBytes, reason);
    if (fd >= 0)
        ::close(fd);
    return reason;
}

bool ReadInputFile(const std::string& path, std::string& bytes, std::string& message,
                   std::uint64_t maxBytes) {
    std::string reason;
    const int fd = OpenChecked(path, maxBytes, reason);
    bytes.clear();
    if (fd >= 0) {
        char buf[65536];
        while (true) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                reason = std::strerror(errno);
                break;
            }
            if (n == 0)
                break;
            // Checked before appending, so bytes never grows past maxBytes; exactly maxBytes is
            // accepted. This also catches a file that grew after the size check.
            if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
                reason = "larger than " + SizeText(maxBytes);
                break;
            }
            bytes.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }
    // A read that fails halfway discards what it had, so the caller gets no partial content. On
    // success message is left untouched.
    if (!reason.empty()) {
        bytes.clear();
        message = "Cannot read " + path + ": " + reason;
        return false;
    }
    return true;
}

} // namespace zu
