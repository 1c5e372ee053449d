#include "AtomicFile.h"

#include "FileOs.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace zu {

namespace fs = std::filesystem;

namespace {

bool fail(std::string* error, const std::string& reason) {
    if (error)
        *error = reason;
    return false;
}

// The file a chain of symbolic links ends at (the path itself when it is
// none). Only the last component is followed, so the link survives the
// rename; a loop ends like the system's own limit.
bool resolveLinks(fs::path& target, std::string* error) {
    std::error_code ec;
    for (int hops = 0; hops < 40; ++hops) {
        if (!fs::is_symlink(fs::symlink_status(target, ec)))
            return true;
        fs::path next = fs::read_symlink(target, ec);
        if (ec)
            return fail(error, ec.message());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return fail(error, std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
}

std::string randomSuffix() {
    thread_local std::mt19937_64 rng{[] {
        std::random_device rd;
        return (std::uint64_t(rd()) << 32) ^ rd();
    }()};
    char buf[24];
    std::snprintf(buf, sizeof buf, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
    return buf;
}

// The existing target, held open for writing while the new content is
// prepared: opening it is how the system says whether this user may write it.
class OpenTarget {
  public:
    ~OpenTarget() { fileos::Close(file); }
    fileos::NewFile file;
};

// What WriteFileAtomic would find at path: the file it replaces (links
// followed) and whether it exists. Fails for what can never be written.
struct Target {
    fs::path path;
    fs::file_status status;
    bool exists = false;
};

bool examine(const std::string& path, Target& t, std::string* error) {
    t.path = fs::path(path);
    if (path.empty() || t.path.filename().empty())
        return fail(error, "not a file name");
    if (!resolveLinks(t.path, error))
        return false;
    std::error_code ec;
    t.status = fs::status(t.path, ec);
    t.exists = !ec && fs::exists(t.status);
    if (t.exists && fs::is_directory(t.status))
        return fail(error, std::make_error_code(std::errc::is_a_directory).message());
    if (t.exists && !fs::is_regular_file(t.status))
        return fail(error, "not a regular file");
    // A file without any write permission is protected on purpose (a golden
    // file made read-only), also from a user whom the system lets write it.
    constexpr auto anyWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (t.exists && (t.status.permissions() & anyWrite) == fs::perms::none)
        return fail(error, std::make_error_code(std::errc::permission_denied).message());
    return true;
}

// A new, uniquely named hidden file beside target.
fileos::CreateResult createBeside(const fs::path& target, fileos::NewFile& file, fs::path& temp,
                                  std::string* reason) {
    fileos::CreateResult created = fileos::CreateResult::NameTaken;
    for (int attempt = 0; attempt < 16 && created == fileos::CreateResult::NameTaken; ++attempt) {
        temp = target.parent_path() / ("." + target.filename().string() + randomSuffix());
        created = fileos::CreateExclusive(temp.string(), file, reason);
    }
    return created;
}

// The folder refuses new files but the file itself may be written: its
// content is replaced where it is (not atomic, but what the user asked for).
bool writeInPlace(OpenTarget& target, std::string_view bytes, std::string* error) {
    std::string reason;
    if (!fileos::Overwrite(target.file, bytes, &reason))
        return fail(error, reason);
    if (!fileos::SyncAndClose(target.file, &reason))
        return fail(error, reason);
    return true;
}

} // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    Target t;
    if (!examine(path, t, error))
        return false;
    std::string reason;
    OpenTarget existing;
    if (t.exists && !fileos::OpenExisting(t.path.string(), existing.file, &reason))
        return fail(error, reason);

    const fs::path folder = t.path.parent_path();
    fileos::NewFile file;
    fs::path temp;
    const fileos::CreateResult created = createBeside(t.path, file, temp, &reason);
    if (created == fileos::CreateResult::Refused && t.exists)
        return writeInPlace(existing, bytes, error);
    if (created != fileos::CreateResult::Created)
        return fail(error, reason);

    auto removeTemp = [&] {
        fileos::Close(file);
        std::error_code ignored;
        fs::remove(temp, ignored);
    };
    auto abandon = [&](const std::string& why) {
        removeTemp();
        return fail(error, why);
    };
    if (!fileos::WriteAll(file, bytes, &reason))
        return abandon(reason);
    if (t.exists &&
        !fileos::SetPermissions(file, static_cast<unsigned>(t.status.permissions()), &reason))
        return abandon(reason);
    if (!fileos::SyncAndClose(file, &reason))
        return abandon(reason);
    std::error_code ec;
    fs::rename(temp, t.path, ec);
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
        // A folder with the sticky bit lets only the owner replace a file
        // that others may write.
        if (t.exists) {
            removeTemp();
            return writeInPlace(existing, bytes, error);
        }
    }
    if (ec)
        return abandon(ec.message());
    fileos::SyncFolder(folder.string());
    return true;
}

std::string WhyCannotWrite(const std::string& path) {
    Target t;
    std::string why;
    if (!examine(path, t, &why))
        return why;
    if (t.exists) {
        OpenTarget existing;
        fileos::OpenExisting(t.path.string(), existing.file, &why);
        return why;
    }
    // A new file needs a folder that takes it: try one beside it.
    fileos::NewFile probe;
    fs::path probePath;
    if (createBeside(t.path, probe, probePath, &why) != fileos::CreateResult::Created)
        return why;
    fileos::Close(probe);
    std::error_code ignored;
    fs::remove(probePath, ignored);
    return {};
}

} // namespace zu
