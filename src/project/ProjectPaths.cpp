/*
 * Splits, joins and shortens paths purely as text. NameStart and ExtensionDot find two cut
 * positions, and the folder, name and extension helpers slice there, so a folder and its file name
 * join back to the original path. The storing helpers drop the project folder from a path, and
 * ResolveAgainst puts a folder in front again.
 */
#include "project/ProjectPaths.h"

namespace zu {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Position just past the last separator, 0 when there is none.
std::size_t NameStart(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1]))
            return i;
    }
    return 0;
}

// Position of the extension's dot in path, or npos.
std::size_t ExtensionDot(std::string_view path) {
    const std::size_t start = NameStart(path);
    const std::size_t dot = path.rfind('.');
    // The dot must lie past the first character of the name. In "a.b/c" the last dot is at 1 and
    // the name starts at 4, so the folder's dot is not taken for an extension.
    if (dot == std::string_view::npos || dot <= start)
        return std::string_view::npos;
    return dot;
}

} // namespace

std::string FolderOf(std::string_view path) {
    return std::string(path.substr(0, NameStart(path)));
}

std::string FileNameOf(std::string_view path) {
    return std::string(path.substr(NameStart(path)));
}

std::string FileNameWithoutExtension(std::string_view path) {
    const std::size_t start = NameStart(path);
    const std::size_t dot = ExtensionDot(path);
    if (dot == std::string_view::npos)
        return std::string(path.substr(start));
    return std::string(path.substr(start, dot - start));
}

std::string ChangeExtension(std::string_view path, std::string_view ext) {
    const std::size_t dot = ExtensionDot(path);
    std::string out(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
    out += ext;
    return out;
}

bool HasDrivePart(std::string_view path) {
    if (path.empty())
        return false;
    if (path[0] == '/')
        return true;
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\')
        return true;
    const char c = path[0];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return letter && path.size() >= 2 && path[1] == ':';
}

std::string StoredDefinitionPath(std::string_view file, std::string_view projectFolder) {
    // Separators are compared as written: a folder part "p\" does not equal "p/", so such a file
    // keeps its full path.
    if (FolderOf(file) == projectFolder)
        return FileNameOf(file);
    return std::string(file);
}

std::string ResolveAgainst(std::string_view folder, std::string_view stored) {
    if (stored.empty() || HasDrivePart(stored))
        return std::string(stored);
    // No separator is added, so folder must already end in one: "/p" and "t.txt" would give
    // "/pt.txt". Backslashes within folder itself stay.
    std::string out(folder);
    for (char c : stored)
        out += c == '\\' ? '/' : c;
    return out;
}

std::string ShortenedToolbarPath(std::string_view path, std::string_view projectFolder) {
    // Only a leading match: on this platform a folder's text can also occur
    // inside an unrelated absolute path ("/backup/home/p/" holds "/home/p/").
    if (!projectFolder.empty() && path.substr(0, projectFolder.size()) == projectFolder)
        return std::string(path.substr(projectFolder.size()));
    return std::string(path);
}

} // namespace zu
