#pragma once

// Every file the programs write (projects, the settings file, register saves,
// conversions) goes through WriteFileAtomic, so a failed or interrupted write
// never leaves a half-written file behind and a good one survives a power cut.

#include <string>
#include <string_view>

namespace zu {

// Writes bytes to path: a uniquely named temporary file is created
// exclusively in the same folder, written, synced, given the permission bits
// of the file it replaces and renamed over it; the folder is synced after the
// rename. When path is a symbolic link the file it points to is replaced and
// the link stays a link. On failure the target is left as it was, the
// temporary file is removed and error (when given) holds the system's reason
// ("No space left on device", "Permission denied", ...).
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

} // namespace zu
