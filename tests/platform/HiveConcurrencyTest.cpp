#ifndef _WIN32

#include "platform/RegHiveFormat.h"
#include "platform/RegistryService.h"
#include "platform/TextConv.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace {

using namespace std::chrono_literals;
using platform::RootKey;

// A process that writes count values named prefix + number into the current user's hive.
std::unique_ptr<testsupport::Program> startWriter(const std::string& prefix, int count) {
    return std::make_unique<testsupport::Program>(
        VELLICOR_HIVE_WRITER, std::vector<std::string>{prefix, std::to_string(count)});
}

// Two processes write different values into one hive at the same time while this one reads the
// file over and over: each read must parse, and in the end no write may be missing.
TEST(HiveConcurrency, TwoWritersLoseNothingAndTheFileAlwaysParses) {
    testsupport::RegistrySandbox sandbox;
    constexpr int kCount = 150;
    const auto first = startWriter("first", kCount);
    const auto second = startWriter("second", kCount);

    int parsed = 0;
    std::vector<std::string> failures;
    while (!first->ended() || !second->ended()) {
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
    for (testsupport::Program* writer : {first.get(), second.get()}) {
        const int status = writer->waitUntilEnded(0s).value();
        EXPECT_EQ(testsupport::exitCode(status), 0) << testsupport::describeStatus(status) << "\n"
                                                    << writer->err();
    }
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
