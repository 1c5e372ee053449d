#pragma once
// The current project's identity, owned by the main window and handed to
// whoever needs it. UI thread only.
#include <string>

namespace zu {

struct ProjectState {
    std::string path;          // full path of the project file; "0" = never saved
    std::string name;          // file name without extension
    std::string folder;        // folder of path, trailing separator; base of relative paths
    std::string programFolder; // folder of the program's own file, trailing separator
    bool projectChanged = false;

    // True for a new project that has never been saved (path "0").
    bool isUnsaved() const;
};

// The state at start: path = programFolder + "NewProject.qm", name
// "NewProject", folder = programFolder, unchanged.
ProjectState InitialProjectState(const std::string& programFolder);

// After a successful load or save under path: path, name and folder follow
// the file and the project counts as unchanged.
void AdoptProjectPath(ProjectState& state, const std::string& path);

// New Project: name "New", path "0", unchanged. The folder stays, so relative
// paths still have a base until the project is saved somewhere.
void ResetToNewProject(ProjectState& state);

} // namespace zu
