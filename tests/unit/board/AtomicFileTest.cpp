#include "board/AtomicFile.h"

#include "TempDir.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace zu {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public test::TempDirTest {
  protected:
    // Names in the folder, so a test sees any temporary file left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(m_dir))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    static unsigned modeOf(const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
};

TEST_F(AtomicFileTest, CreatesAndReplacesWithExactBytesAndNoLeftovers) {
    const std::string p = pathOf("regs.txt");
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(p, std::string("a\r\nb\0c", 6), &error)) << error;
    EXPECT_EQ(readFile(p), std::string("a\r\nb\0c", 6));
    ASSERT_TRUE(WriteFileAtomic(p, "second", &error)) << error;
    EXPECT_EQ(readFile(p), "second");
    ASSERT_TRUE(WriteFileAtomic(p, "", &error)) << error;
    EXPECT_EQ(readFile(p), "");
    EXPECT_EQ(names(), std::vector<std::string>{"regs.txt"});
}

TEST_F(AtomicFileTest, KeepsThePermissionBitsOfTheFileItReplaces) {
    for (unsigned mode : {0600u, 0640u, 0755u}) {
        const std::string p = writeFile("p.qm", "old");
        ::chmod(p.c_str(), mode);
        ASSERT_TRUE(WriteFileAtomic(p, "new"));
        EXPECT_EQ(modeOf(p), mode) << std::oct << mode;
    }
}

TEST_F(AtomicFileTest, ReplacesTheFileALinkPointsToAndKeepsTheLink) {
    const std::string real = writeFile("store/real.qm", "old");
    ::chmod(real.c_str(), 0600);
    // A relative link from another folder, through a second link.
    fs::create_directories(m_dir / "work");
    fs::create_symlink("../store/real.qm", m_dir / "work" / "hop.qm");
    fs::create_symlink("hop.qm", m_dir / "work" / "project.qm");
    const std::string link = pathOf("work/project.qm");

    std::string error;
    ASSERT_TRUE(WriteFileAtomic(link, "new", &error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(pathOf("work/hop.qm")));
    EXPECT_EQ(readFile(real), "new");
    EXPECT_EQ(modeOf(real), 0600u);
    EXPECT_EQ(fs::read_symlink(link), fs::path("hop.qm"));
}

TEST_F(AtomicFileTest, RefusesWhatCannotBeAFileAndSaysWhy) {
    fs::create_directories(m_dir / "folder");
    fs::create_symlink("loop", m_dir / "loop");
    for (const std::string& p :
         {pathOf("folder"), pathOf("missing/x.txt"), pathOf("loop"), std::string()}) {
        std::string error;
        EXPECT_FALSE(WriteFileAtomic(p, "x", &error)) << p;
        EXPECT_FALSE(error.empty()) << p;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "loop"}));
    EXPECT_TRUE(fs::is_empty(m_dir / "folder"));
}

// A write that the system refuses part-way (here the file size limit, standing
// in for a full disk) leaves the old file and no temporary file.
TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileAndRemovesTheTemporaryOne) {
    const std::string p = writeFile("keep.txt", "precious");
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = WriteFileAtomic(p, "a much longer text than four bytes", &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(readFile(p), "precious");
    EXPECT_EQ(names(), std::vector<std::string>{"keep.txt"});
}

// A file made read-only is protected on purpose: whoever runs the program,
// it stays as it is and the system's reason is given.
TEST_F(AtomicFileTest, AReadOnlyFileIsNeverReplaced) {
    const std::string p = writeFile("golden.c", "golden");
    ::chmod(p.c_str(), 0444);
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(p, "new", &error));
    EXPECT_EQ(error, "Permission denied");
    EXPECT_EQ(readFile(p), "golden");
    EXPECT_EQ(modeOf(p), 0444u);
    EXPECT_EQ(WhyCannotWrite(p), "Permission denied");
    EXPECT_EQ(names(), std::vector<std::string>{"golden.c"});
}

// The permission cases as a user whom the system checks: a file the user may
// not write is refused even in a folder the user may write; a writable file
// in a folder the user may not write is written in place.
TEST_F(AtomicFileTest, AsAnUnprivilegedUserThePermissionsOfTheFileDecide) {
    const auto user = test::UnprivilegedUser::Find();
    if (!user.whyNot.empty())
        GTEST_SKIP() << user.whyNot;
    ::chmod(m_dir.c_str(), 0755);
    fs::create_directories(m_dir / "open");
    fs::create_directories(m_dir / "closed");
    const std::string readOnly = writeFile("open/golden.c", "golden");
    const std::string writable = writeFile("closed/regs.txt", "old and longer than the new");
    for (const auto& p : {m_dir / "open", m_dir / "closed", fs::path(readOnly), fs::path(writable)})
        user.give(p);
    ::chmod(readOnly.c_str(), 0444);
    ::chmod(writable.c_str(), 0640);
    ::chmod((m_dir / "closed").c_str(), 0555);

    const std::string got = user.run([&] {
        std::string e1, e2, e3;
        const bool a = WriteFileAtomic(readOnly, "new", &e1);
        const bool b = WriteFileAtomic(writable, "new", &e2);
        const bool c = WriteFileAtomic((m_dir / "closed" / "fresh.txt").string(), "x", &e3);
        return std::string(a ? "1" : "0") + e1 + "|" + (b ? "1" : "0") + e2 + "|" +
               (c ? "1" : "0") + e3 + "|" + WhyCannotWrite(readOnly) + "|" +
               WhyCannotWrite(writable);
    });
    EXPECT_EQ(got, "0Permission denied|1|0Permission denied|Permission denied|");
    EXPECT_EQ(readFile(readOnly), "golden");
    EXPECT_EQ(readFile(writable), "new");
    EXPECT_EQ(modeOf(writable), 0640u);
    ::chmod((m_dir / "closed").c_str(), 0755);
    std::vector<std::string> closed;
    for (const auto& e : fs::directory_iterator(m_dir / "closed"))
        closed.push_back(e.path().filename().string());
    EXPECT_EQ(closed, std::vector<std::string>{"regs.txt"}) << "nothing left beside it";
}

// Someone else's file in a shared folder with the sticky bit (/tmp): the
// temporary file can be made but not renamed over it; the file may be
// written, so it is written in place. Needs a second user: root only.
TEST_F(AtomicFileTest, AnotherUsersWritableFileInAStickyFolderIsWrittenInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a file owned by another user, so root";
    const auto user = test::UnprivilegedUser::Find();
    if (!user.whyNot.empty())
        GTEST_SKIP() << user.whyNot;
    ::chmod(m_dir.c_str(), 01777);
    const std::string shared = writeFile("shared.txt", "root's");
    ::chmod(shared.c_str(), 0666);
    const std::string got = user.run([&] {
        std::string e;
        return WriteFileAtomic(shared, "nobody's", &e) ? std::string("ok") : e;
    });
    EXPECT_EQ(got, "ok");
    EXPECT_EQ(readFile(shared), "nobody's");
    EXPECT_EQ(names(), std::vector<std::string>{"shared.txt"});
}

} // namespace
} // namespace zu
