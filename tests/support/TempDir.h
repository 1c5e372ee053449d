/*
 * Gives each test built on the fixture its own directory under the system's temporary path, plus
 * helpers that move whole files in and out as raw bytes. The helpers that resolve names rely on
 * m_dir, which SetUp fills, so a derived fixture overriding SetUp must call this one first.
 */
#pragma once
// A fresh, empty folder per test, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace zu::test {

class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        std::random_device rd;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("zu_test_") + info->name() + "_" + std::to_string(rd());
        // Parameterized test names hold slashes: "Reads/0" would nest a folder, and teardown would
        // leave its parent behind.
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        m_dir = fs::temp_directory_path() / name;
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }

    void TearDown() override {
        namespace fs = std::filesystem;
        std::error_code ec;
        // Tests may leave read-only folders behind; make them removable.
        for (auto it = fs::recursive_directory_iterator(m_dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // An entry is visited before the iterator descends into it, so a locked subfolder is
            // opened up in time.
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }

    // The folder with a trailing separator, as the program keeps folders.
    std::string folder() const { return m_dir.string() + "/"; }
    // An absolute name replaces m_dir altogether.
    std::string pathOf(const std::string& name) const { return (m_dir / name).string(); }

    std::string writeFile(const std::string& name, const std::string& bytes) const {
        const std::string p = pathOf(name);
        // Lets name hold subfolders: "a/b.txt" creates "a" first.
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream f(p, std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    static std::string readFile(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        // A missing file reads as "", just like an empty one.
        ss << f.rdbuf();
        return ss.str();
    }

    std::filesystem::path m_dir;
};

} // namespace zu::test
