#pragma once
// Path helpers of the project subsystem. Plain text operations on paths as
// the user and the project file give them; nothing here touches the disk.
//
// Both '/' and '\' count as separators, so that project files written on
// Windows (relative "sub\panel.cfg" entries) are split the same way; every
// folder this code produces ends in the separator it found, or '/' when it
// adds one itself.
#include <string>
#include <string_view>

namespace zu {

// The folder part of path including its trailing separator; empty when path
// has no separator (a bare file name lies in the current directory).
std::string FolderOf(std::string_view path);

// The name part of path (after the last separator).
std::string FileNameOf(std::string_view path);

// The name part without its extension. A dot at the very start of the name
// (".hidden") does not begin an extension.
std::string FileNameWithoutExtension(std::string_view path);

// path with its extension replaced by ext (which includes the dot), or with
// ext appended when it has none: "a/b" -> "a/b.qm", "a/b.txt" -> "a/b.qm".
std::string ChangeExtension(std::string_view path, std::string_view ext);

// Whether path is anchored on its own, i.e. must not be prefixed with the
// project folder. On this platform that is an absolute path ("/..."); a
// Windows drive ("X:") or network share ("\\") start counts too, as project
// files may come from Windows.
bool HasDrivePart(std::string_view path);

// How a register table definition file or the reference file is stored in a
// project: the bare file name when the file lies directly in projectFolder
// (exact, case-sensitive comparison of the folder part), else the full path.
std::string StoredDefinitionPath(std::string_view file, std::string_view projectFolder);

// The path a stored path stands for: stored itself when it has a drive part
// or is empty (empty means "no file"), else folder + stored with every '\'
// turned into '/', so that a project made on Windows ("tables\regs.txt")
// finds its files here.
std::string ResolveAgainst(std::string_view folder, std::string_view stored);

// The form in which the project file keeps a toolbar entry's path: the part
// after projectFolder when path starts with it, else path unchanged. An empty
// projectFolder shortens nothing.
std::string ShortenedToolbarPath(std::string_view path, std::string_view projectFolder);

} // namespace zu
