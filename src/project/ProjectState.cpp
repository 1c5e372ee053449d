/*
 * Sets the project's path and name together at start, after a load or save and for a new project,
 * clearing the changed flag each time; the unsaved state is recognised by the path text alone.
 */
#include "project/ProjectState.h"

#include "project/ProjectPaths.h"
#include "project/ProjectTexts.h"

namespace zu {

bool ProjectState::isUnsaved() const {
    return path == kUnsavedProjectPath;
}

ProjectState InitialProjectState(const std::string& programFolder) {
    ProjectState s;
    s.programFolder = programFolder;
    s.name = std::string(kInitialProjectName);
    s.path = programFolder + s.name + std::string(kProjectExtension);
    s.folder = programFolder;
    s.projectChanged = false;
    return s;
}

void AdoptProjectPath(ProjectState& state, const std::string& path) {
    state.path = path;
    state.name = FileNameWithoutExtension(path);
    // A bare file name in path gives an empty folder.
    state.folder = FolderOf(path);
    state.projectChanged = false;
}

void ResetToNewProject(ProjectState& state) {
    state.name = std::string(kNewProjectName);
    state.path = std::string(kUnsavedProjectPath);
    state.projectChanged = false;
}

} // namespace zu
