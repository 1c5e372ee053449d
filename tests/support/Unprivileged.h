#pragma once
// Runs part of a test as a user without privileges, so that the system's
// permission checks apply (root passes them all). Under root the part runs in
// a child process as "nobody"; under any other user, in a child process as
// that user. Tests skip, saying why, when no such user can be had.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zu::test {

struct UnprivilegedUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string whyNot; // set when the part cannot run unprivileged

    static UnprivilegedUser Find() {
        UnprivilegedUser u;
        if (::geteuid() != 0) {
            u.uid = ::geteuid();
            u.gid = ::getegid();
            return u;
        }
        const passwd* pw = ::getpwnam("nobody");
        if (!pw) {
            u.whyNot = "running as root and there is no user \"nobody\" to drop to";
            return u;
        }
        u.uid = pw->pw_uid;
        u.gid = pw->pw_gid;
        return u;
    }

    // The words that run a program as this user: setpriv under root, nothing
    // otherwise. Sets whyNot when root has no setpriv.
    std::vector<std::string> commandPrefix() {
        if (::geteuid() != 0 || !whyNot.empty())
            return {};
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        for (std::size_t start = 0; start <= dirs.size();) {
            const std::size_t end = std::min(dirs.find(':', start), dirs.size());
            const std::string candidate = dirs.substr(start, end - start) + "/setpriv";
            if (::access(candidate.c_str(), X_OK) == 0)
                return {candidate, "--reuid=" + std::to_string(uid),
                        "--regid=" + std::to_string(gid), "--clear-groups"};
            start = end + 1;
        }
        whyNot = "running as root without setpriv to drop to \"nobody\"";
        return {};
    }

    // Hands a file or folder made by the test to the user (nothing to do when
    // the test already runs as that user).
    void give(const std::filesystem::path& p) const {
        if (::geteuid() == 0 && ::chown(p.c_str(), uid, gid) != 0)
            throw std::filesystem::filesystem_error(
                "chown", p, std::error_code(errno, std::generic_category()));
    }

    // Runs fn in a child process as this user and returns the text it
    // returned (the child cannot report to the test framework itself), or
    // a text starting with "child:" when the child could not run it.
    std::string run(const std::function<std::string()>& fn) const {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return "child: no pipe";
        const pid_t pid = ::fork();
        if (pid < 0)
            return "child: no fork";
        if (pid == 0) {
            ::close(pipeFds[0]);
            std::string out;
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                out = "child: could not drop privileges";
            else if (::geteuid() == 0)
                out = "child: still privileged";
            else
                out = fn();
            for (std::size_t done = 0; done < out.size();) {
                const ssize_t n = ::write(pipeFds[1], out.data() + done, out.size() - done);
                if (n <= 0)
                    break;
                done += std::size_t(n);
            }
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::string got;
        char buf[512];
        for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            got.append(buf, std::size_t(n));
        }
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status))
            return "child: died";
        return got;
    }
};

} // namespace zu::test
