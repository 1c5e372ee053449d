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
//
// An existing file is replaced only when this user may open it for writing,
// and never when it has no write permission at all (a file made read-only
// stays as it is, whoever runs the program). When the folder refuses new
// files but the file itself may be written, the file is overwritten in place
// (written, cut to length, synced): not atomic, but the save succeeds as the
// user expects of a writable file.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Why WriteFileAtomic could not write path (the same reasons), or empty when
// it could as far as can be told without writing; for checks made before
// anything else is done.
std::string WhyCannotWrite(const std::string& path);

} // namespace zu
