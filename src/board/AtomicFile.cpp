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

} // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    fs::path target(path);
    if (path.empty() || target.filename().empty())
        return fail(error, "not a file name");
    if (!resolveLinks(target, error))
        return false;

    std::error_code ec;
    const fs::file_status existing = fs::status(target, ec);
    const bool exists = !ec && fs::exists(existing);
    if (exists && fs::is_directory(existing))
        return fail(error, std::make_error_code(std::errc::is_a_directory).message());
    if (exists && !fs::is_regular_file(existing))
        return fail(error, "not a regular file");

    const fs::path folder = target.parent_path();
    fileos::NewFile file;
    fs::path temp;
    std::string reason;
    fileos::CreateResult created = fileos::CreateResult::NameTaken;
    for (int attempt = 0; attempt < 16 && created == fileos::CreateResult::NameTaken; ++attempt) {
        temp = folder / ("." + target.filename().string() + randomSuffix());
        created = fileos::CreateExclusive(temp.string(), file, &reason);
    }
    if (created != fileos::CreateResult::Created)
        return fail(error, reason);

    auto abandon = [&](const std::string& why) {
        fileos::Close(file);
        std::error_code ignored;
        fs::remove(temp, ignored);
        return fail(error, why);
    };
    if (!fileos::WriteAll(file, bytes, &reason))
        return abandon(reason);
    if (exists &&
        !fileos::SetPermissions(file, static_cast<unsigned>(existing.permissions()), &reason))
        return abandon(reason);
    if (!fileos::SyncAndClose(file, &reason))
        return abandon(reason);
    fs::rename(temp, target, ec);
    if (ec)
        return abandon(ec.message());
    fileos::SyncFolder(folder.string());
    return true;
}

} // namespace zu
