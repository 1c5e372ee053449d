#include "board/AtomicFile.h"

#include "TempDir.h"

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

} // namespace
} // namespace zu
