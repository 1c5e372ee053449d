#pragma once

// The few operating-system calls the atomic file writer needs, one file per
// system (FileOsPosix.cpp today). Reasons are the system's own texts.

#include <string>
#include <string_view>

namespace zu::fileos {

// A file this process holds open for writing: one it created, or the
// existing target opened to learn whether the user may write it.
struct NewFile {
    int handle = -1;
};

// Refused: the system does not let this user create the file there (the
// folder's permissions); Failed: any other reason.
enum class CreateResult { Created, NameTaken, Refused, Failed };

// Creates path exclusively (never opens an existing file or follows a link).
CreateResult CreateExclusive(const std::string& path, NewFile& file, std::string* reason);

// Opens an existing regular file for writing without changing it (no
// truncation); fails with the system's reason when the user may not write it.
bool OpenExisting(const std::string& path, NewFile& file, std::string* reason);

// Replaces the whole content of an open file: writes bytes from its start,
// then cuts it to their length (so a shorter text never needs free space).
bool Overwrite(NewFile& file, std::string_view bytes, std::string* reason);

// Writes all bytes, retrying short writes.
bool WriteAll(NewFile& file, std::string_view bytes, std::string* reason);

// Sets the permission bits (the low 12 bits of a POSIX mode).
bool SetPermissions(NewFile& file, unsigned bits, std::string* reason);

// Flushes the file to the device and closes it; the file is closed even when
// the sync fails.
bool SyncAndClose(NewFile& file, std::string* reason);

// Closes without syncing (failure paths).
void Close(NewFile& file);

// Flushes a folder's entries (the rename) to the device. Best effort: some
// file systems refuse it, which is no reason to fail a write that happened.
void SyncFolder(const std::string& folder);

} // namespace zu::fileos
