#pragma once

// An ordinary (non-root) user for tests of what such a user may and may not do. Root passes
// every permission check, so these tests run their work as the system's "nobody" user.

#ifndef _WIN32

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>

namespace testsupport {

struct OrdinaryUser {
    uid_t uid;
    gid_t gid;
};

// Whether this process may become another user (it runs as root).
bool canActAsOrdinaryUser();
// The user "nobody" (65534 where the system has no such entry).
OrdinaryUser ordinaryUser();

// Makes this process the user, without supplementary groups; false when the system refused. For
// a child process just made: it cannot be undone, and it is safe between fork and exec.
bool becomeUser(const OrdinaryUser& user);

// Runs `work` in a child process that has become the ordinary user (no supplementary groups),
// and returns what it returned, or -1 when the child did not end normally. An exception in
// `work` ends the child with 99.
int runAsOrdinaryUser(const std::function<int()>& work);

// The file or folder and everything below it handed to the ordinary user.
void giveToOrdinaryUser(const std::filesystem::path& path);

} // namespace testsupport

#endif
