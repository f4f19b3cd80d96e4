#ifndef _WIN32

#include "platform/RegHiveFile.h"
#include "suite/uOrvoReg.h"
#include "suite/uOrvoRegBasic.h"
#include "testsupport/OrdinaryUser.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::RootKey;

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
const std::string kMachineHive = kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvane\\Orvo]\n"
                                           "\"Where\"=\"machine\"\n\n";
const std::string kUserHive = kHeader + "[HKEY_CURRENT_USER\\SOFTWARE\\Korvane\\Orvo]\n"
                                        "\"Where\"=\"user\"\n\n";

// What a process without write rights on the local machine's hive must see, as an exit code:
// 0 when both twins chose the current user, read its settings and wrote there.
template <class Store>
int checkStoreWithoutMachineRights(int base) {
    Store reg;
    if (reg.root() != RootKey::CurrentUser)
        return base + 1;
    if (reg.readString(u"", u"Where", u"") != u"user")
        return base + 2;
    reg.writeString(u"", u"Written", u"by an ordinary user");
    if (reg.readString(u"", u"Written", u"") != u"by an ordinary user")
        return base + 3;
    return 0;
}

int checkWithoutMachineRights() {
    try {
        if (const int rc = checkStoreWithoutMachineRights<uOrvoReg::TOrvoReg>(10))
            return rc;
        return checkStoreWithoutMachineRights<uOrvoRegBasic::TOrvoReg>(20);
    } catch (...) {
        return 99;
    }
}

TEST(OrvoRegRoot, WithWriteRightsOnTheMachineHiveTheStoreWorksThere) {
    testsupport::RegistrySandbox sandbox;
    sandbox.writeHive(RootKey::LocalMachine, kMachineHive);
    sandbox.writeHive(RootKey::CurrentUser, kUserHive);
    uOrvoReg::TOrvoReg reg;
    EXPECT_EQ(reg.root(), RootKey::LocalMachine);
    EXPECT_EQ(reg.readString(u"", u"Where", u""), u"machine");
    uOrvoRegBasic::TOrvoReg basic;
    EXPECT_EQ(basic.root(), RootKey::LocalMachine);
    EXPECT_EQ(basic.readString(u"", u"Where", u""), u"machine");
}

// Without rights on the local machine's hive the store falls back to the current user. The
// denial must be real for the system's own access check, and the tests run as root in CI, where
// permission bits do not stop anybody. So under root the check runs in a child process that has
// become the unprivileged user "nobody". The sandbox folder is made sticky and writable for all
// (like /tmp): nobody may then create files there and replace its own hive, but not the machine
// hive, which stays root's with mode 0644. A non-root run needs no child: a read-only machine
// hive already stops it.
TEST(OrvoRegRoot, WithoutWriteRightsOnTheMachineHiveTheStoreWorksUnderTheCurrentUser) {
    testsupport::RegistrySandbox sandbox;
    sandbox.writeHive(RootKey::LocalMachine, kMachineHive);
    sandbox.writeHive(RootKey::CurrentUser, kUserHive);
    const auto machineHive = sandbox.hive(RootKey::LocalMachine);
    const auto userHive = sandbox.hive(RootKey::CurrentUser);

    if (!testsupport::canActAsOrdinaryUser()) {
        ASSERT_EQ(::chmod(machineHive.c_str(), 0444), 0);
        EXPECT_EQ(checkWithoutMachineRights(), 0);
    } else {
        const testsupport::OrdinaryUser user = testsupport::ordinaryUser();
        ASSERT_EQ(::chmod(sandbox.folder().c_str(), 01777), 0);
        ASSERT_EQ(::chmod(machineHive.c_str(), 0644), 0);
        ASSERT_EQ(::chown(userHive.c_str(), user.uid, user.gid), 0);
        EXPECT_EQ(testsupport::runAsOrdinaryUser(checkWithoutMachineRights), 0);
    }

    EXPECT_EQ(sandbox.readHive(RootKey::LocalMachine), kMachineHive);
    EXPECT_NE(sandbox.readHive(RootKey::CurrentUser).find("\"Written\"=\"by an ordinary user\""),
              std::string::npos);
}

// Root may write anywhere by the permission bits; a hive folder whose parent is a regular file
// cannot be created by anybody, so neither root is writable there.
TEST(OrvoRegRoot, WhereNoHiveCanBeWrittenReadsGiveDefaultsAndWritesDoNothing) {
    testsupport::RegistrySandbox sandbox;
    const auto file = sandbox.folder() / "plain-file";
    std::ofstream(file) << "x";
    testsupport::ScopedEnv env(platform::hive::kRegistryDirVariable, (file / "reg").string());
    uOrvoReg::TOrvoReg reg;
    EXPECT_EQ(reg.root(), RootKey::CurrentUser);
    reg.writeString(u"A", u"B", u"c");
    reg.writeInteger(u"A", u"I", 1);
    reg.setLastUsedDB(u"X");
    EXPECT_EQ(reg.readString(u"A", u"B", u"def"), u"def");
    EXPECT_EQ(reg.readInteger(u"A", u"I", 5), 5);
    uOrvoRegBasic::TOrvoReg basic;
    EXPECT_EQ(basic.readString(u"A", u"B", u"def"), u"def");
    std::vector<std::u16string> list{u"untouched"};
    basic.GetValueNames(u"A", list);
    EXPECT_EQ(list, std::vector<std::u16string>{u"untouched"});
}

} // namespace

#endif
