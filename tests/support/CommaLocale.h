#pragma once
// A comma-decimal locale (de_DE.UTF-8) for tests of number reading and
// writing. Machines often lack it: then it is built with localedef into a
// scratch folder, and LOCPATH points there (for this process and the
// programs it starts).
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zu::test {

inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

class CommaLocale {
  public:
    ~CommaLocale() {
        std::error_code ec;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ec);
    }

    // Makes the locale loadable; false with the reason. LOCPATH is set when
    // the locale had to be built.
    bool prepare(std::string& error) {
        if (loadable())
            return true;
        char scratch[] = "/tmp/zu_locale_XXXXXX";
        if (!::mkdtemp(scratch)) {
            error = "cannot make a scratch folder";
            return false;
        }
        m_folder = scratch;
        const std::string out = m_folder + "/" + kCommaLocale;
        const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
        pid_t pid = 0;
        int status = -1;
        if (::posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv),
                           environ) != 0 ||
            ::waitpid(pid, &status, 0) != pid) {
            error = "localedef could not be run (the Debian package libc-bin)";
            return false;
        }
        ::setenv("LOCPATH", m_folder.c_str(), 1);
        if (!loadable()) {
            error = "localedef -i de_DE -f UTF-8 failed (exit " +
                    std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                    "; the Debian package locales holds its sources)";
            return false;
        }
        return true;
    }

    // Sets the whole process to the locale, as a Qt application object does
    // with the user's locale.
    static bool apply() { return std::setlocale(LC_ALL, kCommaLocale) != nullptr; }

  private:
    static bool loadable() {
        const std::string before = std::setlocale(LC_ALL, nullptr);
        const bool ok = std::setlocale(LC_ALL, kCommaLocale) != nullptr;
        std::setlocale(LC_ALL, before.c_str());
        return ok;
    }

    std::string m_folder;
};

} // namespace zu::test
