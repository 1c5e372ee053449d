/*
 * Checks a list of recent project paths, newest first: how adding a path reorders it, how it
 * appears as menu items, and how it is read from and written to the settings file. Filled builds a
 * list in a given slot order and Slots reads it back, so tests can compare whole vectors. The file
 * holds one path per line in slot order. Reading fills the slots but does not mark the list as
 * rebuilt; adding a path does, and the tick in the menu depends on that mark.
 */
#include "project/History.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace zu {
namespace {

using Paths = std::vector<std::string>;

// Goes through count() and path(), so comparing the result checks the number of slots as well as
// their content.
Paths Slots(const ProjectHistory& h) {
    Paths out;
    for (int i = 0; i < h.count(); ++i)
        out.push_back(h.path(i));
    return out;
}

// The result matches the argument just for up to eight different paths: a repeated path would be
// moved instead of added, and a ninth would push one out. Adding also marks the list as rebuilt,
// which a test of freshly read items must avoid.
ProjectHistory Filled(const Paths& paths) {
    // AddToHistory puts the newest first, so add the oldest first.
    ProjectHistory h;
    for (auto it = paths.rbegin(); it != paths.rend(); ++it)
        h.AddToHistory(*it);
    return h;
}

// ---- AddToHistory -------------------------------------------------------------

struct MoveCase {
    const char* name;
    // Slot order, newest first, as Filled expects it.
    Paths before;
    std::string added;
    Paths after;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

class HistoryMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(HistoryMoves, AddToHistoryMovesEntriesAsSpecified) {
    const MoveCase& c = GetParam();
    ProjectHistory h = Filled(c.before);
    // Makes sure the starting list is as described, so that a later mismatch comes from the one
    // added path.
    ASSERT_EQ(Slots(h), c.before);
    h.AddToHistory(c.added);
    EXPECT_EQ(Slots(h), c.after);
}

// A full list: slot 0 holds 1.qm, the newest, and slot 7 holds 8.qm, the oldest.
const Paths kEight = {"/p/1.qm", "/p/2.qm", "/p/3.qm", "/p/4.qm",
                      "/p/5.qm", "/p/6.qm", "/p/7.qm", "/p/8.qm"};

// A known path moves to the top and only the entries above its old slot shift. With d in slot 3,
// a, b and c go down by one while e stays in slot 4. A new path shifts the whole list, so on a
// full one 8.qm drops out of slot 7. Adding 8.qm itself to the full list loses nothing, because
// its old slot is freed. Paths are compared with case, so Board.qm and board.qm both stay.
INSTANTIATE_TEST_SUITE_P(
    Table, HistoryMoves,
    ::testing::Values(
        MoveCase{"IntoEmpty", {}, "/p/a.qm", {"/p/a.qm"}},
        MoveCase{
            "NewGoesOnTop", {"/p/a.qm", "/p/b.qm"}, "/p/c.qm", {"/p/c.qm", "/p/a.qm", "/p/b.qm"}},
        MoveCase{"AlreadyOnTopStays", {"/p/a.qm", "/p/b.qm"}, "/p/a.qm", {"/p/a.qm", "/p/b.qm"}},
        MoveCase{"FromSlot3ToTopOthersKeepOrder",
                 {"/p/a.qm", "/p/b.qm", "/p/c.qm", "/p/d.qm", "/p/e.qm"},
                 "/p/d.qm",
                 {"/p/d.qm", "/p/a.qm", "/p/b.qm", "/p/c.qm", "/p/e.qm"}},
        MoveCase{"NinthPushesOldestOut",
                 kEight,
                 "/p/9.qm",
                 {"/p/9.qm", "/p/1.qm", "/p/2.qm", "/p/3.qm", "/p/4.qm", "/p/5.qm", "/p/6.qm",
                  "/p/7.qm"}},
        MoveCase{"FromSlot7OfAFullList",
                 kEight,
                 "/p/8.qm",
                 {"/p/8.qm", "/p/1.qm", "/p/2.qm", "/p/3.qm", "/p/4.qm", "/p/5.qm", "/p/6.qm",
                  "/p/7.qm"}},
        MoveCase{"CaseDifferentPathsAreTwoEntries",
                 {"/p/Board.qm"},
                 "/p/board.qm",
                 {"/p/board.qm", "/p/Board.qm"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- menu model ---------------------------------------------------------------

TEST(HistoryMenu, ItemsCarryCaptionHintTagAndTickOnceRebuilt) {
    ProjectHistory h = Filled({"/home/u/boards/Eval A.v2.qm", "/home/u/x"});
    const auto items = h.menuItems();
    ASSERT_EQ(items.size(), 2u);
    // Folder and last extension are cut, and earlier dots stay: "Eval A.v2.qm" gives "Eval A.v2".
    // A name without an extension is kept whole.
    EXPECT_EQ(items[0].caption, "Eval A.v2");
    EXPECT_EQ(items[0].hint, "$\"/home/u/boards/Eval A.v2.qm\"");
    EXPECT_EQ(items[1].caption, "x");
    EXPECT_TRUE(h.rebuilt());
    for (int i = 0; i < 2; ++i) {
        // The tag is the slot number, which lets a menu handler pass it straight to path().
        EXPECT_EQ(items[static_cast<std::size_t>(i)].tag, i);
        EXPECT_EQ(items[static_cast<std::size_t>(i)].slot, i);
        EXPECT_TRUE(items[static_cast<std::size_t>(i)].hasAction);
    }
    // The tick marks slot 0 of a rebuilt list.
    EXPECT_TRUE(items[0].checked);
    EXPECT_FALSE(items[1].checked);
}

class HistoryFile : public test::TempDirTest {};

// A failed start-up load must not leave dead menu items behind.
TEST_F(HistoryFile, ItemsReadFromTheFileActAtOnceAndAreTickedOnceAProjectIsAdded) {
    const std::string ini = writeFile("QM_Dadadari2.ini", "/p/a.qm\r\n/p/b.qm\r\n");
    ProjectHistory h;
    ASSERT_TRUE(h.Read(ini));
    // Read alone leaves the mark off, so slot 0 carries no tick although its action works.
    EXPECT_FALSE(h.rebuilt());
    int slot = 0;
    for (const HistoryMenuItem& item : h.menuItems()) {
        EXPECT_TRUE(item.hasAction);
        EXPECT_EQ(item.tag, slot++);
        EXPECT_FALSE(item.checked);
        EXPECT_FALSE(item.caption.empty());
    }
    // The start-up load of slot 0 failed; later a project is saved anew.
    h.AddToHistory("/q/new.qm");
    EXPECT_TRUE(h.rebuilt());
    const auto items = h.menuItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[2].hasAction);
    EXPECT_EQ(items[2].tag, 2);
    // The new path moved /p/b.qm from slot 1 to slot 2, and the tag follows the new position.
    EXPECT_EQ(h.path(items[2].tag), "/p/b.qm");
}

// ---- reading the settings file ----------------------------------------------

struct ReadCase {
    const char* name;
    // A std::string, because one case has a NUL byte inside its content.
    std::string bytes;
    Paths slots;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class HistoryRead : public test::TempDirTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(HistoryRead, FillsSlotsLineByLine) {
    const ReadCase& c = GetParam();
    ProjectHistory h;
    // Read succeeds for an empty file too; it then has zero slots.
    ASSERT_TRUE(h.Read(writeFile("QM_Dadadari2.ini", c.bytes)));
    EXPECT_EQ(Slots(h), c.slots);
}

// Builds lines numbered from 1, so the expected slots show which end of a long file is kept.
std::string Lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += "/p/" + std::to_string(i) + ".qm\r\n";
    return s;
}

// CR LF, a lone LF, a lone CR and NUL each end a line, and a last line needs no end. An empty line
// still takes a slot. The NUL case passes the length 11 (4 + 1 + 4 + 2), since the string would
// otherwise stop at the NUL. Lines are split after 10000 characters, so 10005 of them fill two
// slots with 10000 and 5.
INSTANTIATE_TEST_SUITE_P(
    Table, HistoryRead,
    ::testing::Values(ReadCase{"Empty", "", {}},
                      ReadCase{"CrLf", "/p/a.qm\r\n/p/b.qm\r\n", {"/p/a.qm", "/p/b.qm"}},
                      ReadCase{"LfAndCrAndNoFinalEnd",
                               "/p/a.qm\n/p/b.qm\r/p/c.qm",
                               {"/p/a.qm", "/p/b.qm", "/p/c.qm"}},
                      ReadCase{"SemicolonCutsThePath", "/p/a;b.qm\r\n", {"/p/a"}},
                      ReadCase{"EmptyLinesFillSlots", "\r\n\r\n/p/c.qm\r\n", {"", "", "/p/c.qm"}},
                      ReadCase{"AtMostEightOfTen",
                               Lines(10),
                               {"/p/1.qm", "/p/2.qm", "/p/3.qm", "/p/4.qm", "/p/5.qm", "/p/6.qm",
                                "/p/7.qm", "/p/8.qm"}},
                      ReadCase{"NulEndsALine", std::string("/p/a\0/p/b\r\n", 11), {"/p/a", "/p/b"}},
                      ReadCase{"HighBytesKept", "/p/\xE4\xF6\x01.qm\r\n", {"/p/\xE4\xF6\x01.qm"}},
                      ReadCase{"OverlongLineComesBackAsTwo",
                               std::string(10005, 'x') + "\r\n",
                               {std::string(10000, 'x'), "xxxxx"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryFile, MissingFileLeavesTheHistoryEmpty) {
    ProjectHistory h = Filled({"/p/a.qm"});
    // A failed Read still clears what was there: the one entry added before is gone.
    EXPECT_FALSE(h.Read(pathOf("QM_Dadadari2.ini")));
    EXPECT_EQ(h.count(), 0);
    EXPECT_TRUE(h.menuItems().empty());
}

// ---- writing at shut-down -----------------------------------------------------

TEST_F(HistoryFile, WritesFilledSlotsWithCrLfAndReadsThemBack) {
    const std::string ini = SettingsFilePath(folder());
    // The file name is appended to the folder text as it is, with no separator put in between.
    EXPECT_EQ(ini, folder() + "QM_Dadadari2.ini");
    writeFile("QM_Dadadari2.ini", "/old/1.qm\r\n/old/2.qm\r\n/old/3.qm\r\n");

    // A run started with a project on the command line never read the file:
    // only the projects of this run are written, the most recent first.
    ProjectHistory h;
    h.AddToHistory("/p/a.qm");
    h.AddToHistory("/p/b.qm");
    ASSERT_TRUE(h.Write(ini));
    // The file is replaced, not merged: none of the three old lines remains.
    EXPECT_EQ(readFile(ini), "/p/b.qm\r\n/p/a.qm\r\n");

    ProjectHistory back;
    ASSERT_TRUE(back.Read(ini));
    EXPECT_EQ(Slots(back), Slots(h));
}

TEST_F(HistoryFile, NinthProjectLeavesTheFileToo) {
    const std::string ini = SettingsFilePath(folder());
    ProjectHistory h = Filled(kEight);
    h.AddToHistory("/p/9.qm");
    ASSERT_TRUE(h.Write(ini));
    const std::string text = readFile(ini);
    EXPECT_EQ(text.find("/p/8.qm"), std::string::npos);
    // "/p/7.qm" and CR LF make 9 characters, so a match at size - 9 means this path is the last
    // line.
    EXPECT_EQ(text.rfind("/p/7.qm\r\n"), text.size() - 9);
}

TEST_F(HistoryFile, LineBreaksInsideAPathCannotMakeTwoEntries) {
    const std::string ini = SettingsFilePath(folder());
    ProjectHistory h;
    // If the break were written out, Read would find the two paths "/p/a" and "b.qm". It is taken
    // out and the rest joined.
    h.AddToHistory("/p/a\r\nb.qm");
    ASSERT_TRUE(h.Write(ini));
    EXPECT_EQ(readFile(ini), "/p/ab.qm\r\n");
}

TEST_F(HistoryFile, FailedWriteReturnsFalseAndKeepsEverything) {
    ProjectHistory h = Filled({"/p/a.qm"});
    // The program folder is gone.
    EXPECT_FALSE(h.Write(pathOf("gone/QM_Dadadari2.ini")));
    // A folder stands where the file should be: it is not replaced.
    std::filesystem::create_directory(pathOf("QM_Dadadari2.ini"));
    // The file inside makes a replaced or emptied folder show up in the check below.
    writeFile("QM_Dadadari2.ini/keep", "x");
    EXPECT_FALSE(h.Write(pathOf("QM_Dadadari2.ini")));
    EXPECT_EQ(readFile(pathOf("QM_Dadadari2.ini/keep")), "x");
    EXPECT_EQ(Slots(h), Paths{"/p/a.qm"});
    // No temporary file is left behind.
    int entries = 0;
    // The iterator does not go into subfolders, so the single entry expected is the folder
    // QM_Dadadari2.ini, and "keep" is not counted.
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(HistoryFile, ReadOnlyFolderReturnsFalseAndKeepsTheOldFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write into a read-only folder";
    const std::string ini = writeFile("QM_Dadadari2.ini", "/old.qm\r\n");
    // The old file can still be found and read, but no name can be created in the folder or
    // removed from it.
    std::filesystem::permissions(m_dir, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_exec);
    ProjectHistory h = Filled({"/p/a.qm"});
    EXPECT_FALSE(h.Write(ini));
    EXPECT_EQ(readFile(ini), "/old.qm\r\n");
}

} // namespace
} // namespace zu
