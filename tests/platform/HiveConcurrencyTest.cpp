#ifndef _WIN32

#include "platform/RegHiveFormat.h"
#include "platform/RegistryService.h"
#include "platform/TextConv.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using platform::RootKey;

pid_t startWriter(const std::string& prefix, int count) {
    std::string program = VELLICOR_HIVE_WRITER;
    std::string countText = std::to_string(count);
    std::string prefixText = prefix;
    char* argv[] = {program.data(), prefixText.data(), countText.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

// The exit code once the process has ended, -1 while it runs (or on a crash: -2).
int pollExit(pid_t pid, bool wait) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
    if (done == 0)
        return -1;
    if (done != pid || !WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status);
}

// Two processes write different values into one hive at the same time while this one reads the
// file over and over: each read must parse, and in the end no write may be missing.
TEST(HiveConcurrency, TwoWritersLoseNothingAndTheFileAlwaysParses) {
    testsupport::RegistrySandbox sandbox;
    constexpr int kCount = 150;
    const pid_t first = startWriter("first", kCount);
    const pid_t second = startWriter("second", kCount);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);

    int firstExit = -1;
    int secondExit = -1;
    int parsed = 0;
    std::vector<std::string> failures;
    while (firstExit == -1 || secondExit == -1) {
        if (firstExit == -1)
            firstExit = pollExit(first, false);
        if (secondExit == -1)
            secondExit = pollExit(second, false);
        std::ifstream in(sandbox.hive(RootKey::CurrentUser), std::ios::binary);
        if (!in)
            continue;
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        try {
            platform::hive::parseHive(bytes, RootKey::CurrentUser, "snapshot");
            ++parsed;
        } catch (const std::exception& e) {
            failures.push_back(e.what());
        }
    }
    EXPECT_EQ(firstExit, 0);
    EXPECT_EQ(secondExit, 0);
    EXPECT_TRUE(failures.empty()) << failures.front();
    // The writers run long enough (hundreds of locked, synced rewrites) for many snapshots.
    EXPECT_GT(parsed, 0);

    const platform::RegistryKey key =
        platform::RegistryKey::open(RootKey::CurrentUser, u"SOFTWARE\\Race",
                                    platform::KeyAccess::Read, platform::OpenMode::Existing);
    ASSERT_TRUE(key);
    std::vector<std::u16string> names;
    ASSERT_EQ(key.valueNames(names), platform::RegStatus::Ok);
    EXPECT_EQ(names.size(), 2u * kCount);
    for (const char* prefix : {"first", "second"}) {
        for (int i = 0; i < kCount; ++i) {
            const std::u16string name = platform::fromUtf8(prefix + std::to_string(i));
            platform::RegValue value;
            ASSERT_EQ(key.queryValue(name, value), platform::RegStatus::Ok)
                << platform::toUtf8(name);
            EXPECT_EQ(value.data,
                      (std::vector<std::uint8_t>{static_cast<std::uint8_t>(i),
                                                 static_cast<std::uint8_t>(i >> 8), 0, 0}));
        }
    }
}

} // namespace

#endif
