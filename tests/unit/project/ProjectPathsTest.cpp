/*
 * Checks the text rules for project paths and the project state built on them. A folder keeps its
 * trailing separator, so a stored name can be appended to it directly. Storing shortens a path to
 * its bare name when the file lies directly in the project folder, and resolving undoes that, so
 * the two have to agree. The state tests go from the start state through a reset to an adopted
 * path, checking that path, name and folder move together.
 */
#include "project/ProjectPaths.h"

#include <gtest/gtest.h>

#include <ostream>

#include "project/ProjectState.h"

namespace zu {
namespace {

struct SplitCase {
    const char* path;
    const char* folder;
    const char* bareName;
    const char* asQm;
};

// Cases print as their path, not as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << '"' << c.path << '"';
}

class PathSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathSplitTest, SplitsFolderNameAndExtension) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(FolderOf(c.path), c.folder);
    EXPECT_EQ(FileNameWithoutExtension(c.path), c.bareName);
    EXPECT_EQ(ChangeExtension(c.path, ".qm"), c.asQm);
}

// The extension starts at the last dot of the file name: board.v2.txt gives board.v2, while the
// dot in /home/u.d/ belongs to the folder. A dot that opens the name starts no extension, so
// .hidden becomes .hidden.qm.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathSplitTest,
    ::testing::Values(
        SplitCase{"/home/u/bench/board.qm", "/home/u/bench/", "board", "/home/u/bench/board.qm"},
        SplitCase{"/home/u/bench/board", "/home/u/bench/", "board", "/home/u/bench/board.qm"},
        SplitCase{"/home/u/bench/board.v2.txt", "/home/u/bench/", "board.v2",
                  "/home/u/bench/board.v2.qm"},
        SplitCase{"/home/u.d/board", "/home/u.d/", "board", "/home/u.d/board.qm"},
        SplitCase{"/home/u/.hidden", "/home/u/", ".hidden", "/home/u/.hidden.qm"},
        SplitCase{"board.QM", "", "board", "board.qm"},
        SplitCase{"C:\\qm\\Board.qm", "C:\\qm\\", "Board", "C:\\qm\\Board.qm"},
        SplitCase{"/", "/", "", "/.qm"}));

TEST(ProjectPaths, DrivePartMeansAbsoluteDriveOrShare) {
    for (const char* p : {"/abs", "C:\\x", "c:x", "\\\\share\\x"})
        EXPECT_TRUE(HasDrivePart(p)) << p;
    // One letter and a colon count even without a separator after them; a digit before the colon,
    // a bare colon or a single leading backslash do not.
    for (const char* p : {"", "rel/x", "sub\\x", "\\single", "1:x", ":x"})
        EXPECT_FALSE(HasDrivePart(p)) << p;
}

TEST(ProjectPaths, DefinitionFileIsStoredBareOnlyDirectlyInTheProjectFolder) {
    EXPECT_EQ(StoredDefinitionPath("/p/def.txt", "/p/"), "def.txt");
    EXPECT_EQ(StoredDefinitionPath("/p/sub/def.txt", "/p/"), "/p/sub/def.txt");
    EXPECT_EQ(StoredDefinitionPath("/q/def.txt", "/p/"), "/q/def.txt");
    // Folders compare case-sensitively, so /P/ is another folder and the full path is stored.
    EXPECT_EQ(StoredDefinitionPath("/P/def.txt", "/p/"), "/P/def.txt");
}

TEST(ProjectPaths, StoredPathsResolveAgainstTheFolder) {
    EXPECT_EQ(ResolveAgainst("/p/", "def.txt"), "/p/def.txt");
    EXPECT_EQ(ResolveAgainst("/p/", "sub/def.txt"), "/p/sub/def.txt");
    EXPECT_EQ(ResolveAgainst("/p/", "/q/def.txt"), "/q/def.txt");
    EXPECT_EQ(ResolveAgainst("/p/", "D:\\def.txt"), "D:\\def.txt");
    // An empty name stays empty instead of turning into the folder itself.
    EXPECT_EQ(ResolveAgainst("/p/", ""), "");
    // Made on Windows: the separators become this system's.
    EXPECT_EQ(ResolveAgainst("/p/", "tables\\regs.txt"), "/p/tables/regs.txt");
    EXPECT_EQ(ResolveAgainst("/p/", "..\\shared\\x.cfg"), "/p/../shared/x.cfg");
    // Storing and resolving again gives the file back.
    for (const char* f : {"/p/a.txt", "/p/s/a.txt", "/z/a.txt"})
        EXPECT_EQ(ResolveAgainst("/p/", StoredDefinitionPath(f, "/p/")), f);
}

TEST(ProjectState, StartsAsNewProjectInTheProgramFolder) {
    const ProjectState s = InitialProjectState("/opt/zu/");
    EXPECT_EQ(s.path, "/opt/zu/NewProject.qm");
    EXPECT_EQ(s.name, "NewProject");
    EXPECT_EQ(s.folder, "/opt/zu/");
    EXPECT_EQ(s.programFolder, "/opt/zu/");
    EXPECT_FALSE(s.projectChanged);
    EXPECT_FALSE(s.isUnsaved());
}

TEST(ProjectState, FollowsNewProjectAndAdoptedPaths) {
    ProjectState s = InitialProjectState("/opt/zu/");
    s.projectChanged = true;
    ResetToNewProject(s);
    // A reset project counts as unsaved, unlike the one the program starts with.
    EXPECT_TRUE(s.isUnsaved());
    EXPECT_EQ(s.name, "New");
    EXPECT_EQ(s.folder, "/opt/zu/");
    EXPECT_FALSE(s.projectChanged);

    // Raised again to show that adopting a path clears it too.
    s.projectChanged = true;
    AdoptProjectPath(s, "/home/u/bench/board.qm");
    EXPECT_EQ(s.path, "/home/u/bench/board.qm");
    EXPECT_EQ(s.name, "board");
    EXPECT_EQ(s.folder, "/home/u/bench/");
    EXPECT_FALSE(s.projectChanged);
    EXPECT_EQ(s.programFolder, "/opt/zu/");
}

} // namespace
} // namespace zu
