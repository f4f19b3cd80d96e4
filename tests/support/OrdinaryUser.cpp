/*
 * Lets a test running as root do part of its work with an ordinary user's rights. The user is
 * looked up by name, a forked child takes on its ids for good and runs the work, and the parent
 * turns the child's status into a return value. Files the work needs are handed over beforehand by
 * changing their owner.
 */
#ifndef _WIN32

#include "testsupport/OrdinaryUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

bool canActAsOrdinaryUser() {
    return ::geteuid() == 0;
}

OrdinaryUser ordinaryUser() {
    if (const passwd* pw = ::getpwnam("nobody"))
        return {pw->pw_uid, pw->pw_gid};
    return {65534, 65534};
}

bool becomeUser(const OrdinaryUser& user) {
    // Groups go first and the user id last, since a process that has given up root may no longer
    // change its groups.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
           ::setresuid(user.uid, user.uid, user.uid) == 0;
}

int runAsOrdinaryUser(const std::function<int()>& work) {
    // Looked up before the fork, because getpwnam is not among the calls allowed in the child of a
    // threaded process.
    const OrdinaryUser user = ordinaryUser();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // 98 tells a failed change of user from an exception in the work, which leaves 99.
        if (!becomeUser(user))
            ::_exit(98);
        int code = 99;
        try {
            code = work();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void giveToOrdinaryUser(const std::filesystem::path& path) {
    const OrdinaryUser user = ordinaryUser();
    // A file left to root makes the test that needs it fail on access, naming the file: a
    // failed change of owner needs no report of its own here.
    const auto give = [&](const std::filesystem::path& each) {
        // lchown changes a symbolic link itself, not the file it points to.
        [[maybe_unused]] const int ignored = ::lchown(each.c_str(), user.uid, user.gid);
    };
    give(path);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec) && !std::filesystem::is_symlink(path, ec))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
            give(entry.path());
}

} // namespace testsupport

#endif
