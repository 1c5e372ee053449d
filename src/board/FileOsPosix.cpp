/*
 * Carries out the file steps of an atomic write with POSIX calls on the descriptor held in
 * NewFile. CreateExclusive or OpenExisting fills the handle, the writing and permission calls use
 * it, and SyncAndClose or Close ends it and resets it to -1. Failures hand back the errno text
 * through fail.
 */
#include "FileOs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zu::fileos {

namespace {

// Returns false in every case, so a caller can report and leave in one statement.
bool fail(std::string* reason, int code) {
    if (reason)
        *reason = std::strerror(code);
    return false;
}

} // namespace

CreateResult CreateExclusive(const std::string& path, NewFile& file, std::string* reason) {
    // O_EXCL makes an existing name, even a dangling link, fail with EEXIST. The process's umask
    // narrows 0666.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved first, since strerror may change errno before the tests below.
        const int code = errno;
        fail(reason, code);
        if (code == EEXIST)
            return CreateResult::NameTaken;
        return code == EACCES || code == EPERM ? CreateResult::Refused : CreateResult::Failed;
    }
    file.handle = fd;
    return CreateResult::Created;
}

bool OpenExisting(const std::string& path, NewFile& file, std::string* reason) {
    // Non-blocking, so that a special file that slipped in never hangs here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(reason, errno);
    file.handle = fd;
    return true;
}

bool Overwrite(NewFile& file, std::string_view bytes, std::string* reason) {
    // Undoes the O_NONBLOCK from OpenExisting; with it a write could fail with EAGAIN, which
    // WriteAll reports as an error.
    const int flags = ::fcntl(file.handle, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK))
        ::fcntl(file.handle, F_SETFL, flags & ~O_NONBLOCK);
    if (::lseek(file.handle, 0, SEEK_SET) < 0)
        return fail(reason, errno);
    if (!WriteAll(file, bytes, reason))
        return false;
    // Cutting comes last: 40 bytes over a 100-byte file first replace the start, then the old last
    // 60 go.
    if (::ftruncate(file.handle, static_cast<off_t>(bytes.size())) != 0)
        return fail(reason, errno);
    return true;
}

bool WriteAll(NewFile& file, std::string_view bytes, std::string* reason) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(file.handle, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(reason, errno);
        }
        // Without this a write that makes no progress would loop forever.
        if (n == 0)
            return fail(reason, EIO);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SetPermissions(NewFile& file, unsigned bits, std::string* reason) {
    // The mask drops the file type bits, so a mode of 0100644 becomes 0644. Unlike the mode given
    // to open, fchmod ignores the umask.
    if (::fchmod(file.handle, static_cast<mode_t>(bits & 07777)) != 0)
        return fail(reason, errno);
    return true;
}

bool SyncAndClose(NewFile& file, std::string* reason) {
    // Keeps the first error: a failed close does not replace the reason fsync gave.
    int code = 0;
    if (::fsync(file.handle) != 0)
        code = errno;
    // close can report a deferred write error (network file systems).
    if (::close(file.handle) != 0 && code == 0 && errno != EINTR)
        code = errno;
    file.handle = -1;
    return code == 0 ? true : fail(reason, code);
}

void Close(NewFile& file) {
    if (file.handle >= 0)
        ::close(file.handle);
    file.handle = -1;
}

void SyncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace zu::fileos
