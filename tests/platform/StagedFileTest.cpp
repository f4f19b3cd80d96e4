// A file written aside and put in its target's place whole: the target is its old self or a whole
// version of the new text at every moment, the name is never followed to another file, and no
// side file stays once the writer is done.

#include "platform/StagedFile.h"
#include "platform/RegHiveFile.h"
#include "platform/TempFolder.h"
#include "platform/UserFolders.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using platform::StagedFile;
using testsupport::readFile;
using testsupport::TempDir;

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// Each publish shows everything written so far, and only then; what was published stays as it
// was while the next part is written (a reader holding it never sees it change).
TEST(StagedFile, EachPublishPutsEverythingWrittenSoFarInPlaceWhole) {
    TempDir dir("vellicor-staged");
    const fs::path target = dir / "changes.csv";
    {
        StagedFile file(target, "change map file");
        EXPECT_FALSE(file.targetExisted());
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(file.unpublished());
        ASSERT_FALSE(file.publish()); // an empty output exists all the same
        EXPECT_EQ(readFile(target), "");
        EXPECT_FALSE(file.unpublished());

        std::string expected;
        for (int part = 1; part <= 5; ++part) {
            const std::string text = "part " + std::to_string(part) + "\r\n" +
                                     std::string(static_cast<std::size_t>(part) * 100000, 'x') +
                                     "\r\n";
            ASSERT_FALSE(file.write(text.substr(0, text.size() / 2)));
            EXPECT_EQ(readFile(target), expected) << "a half part is never in place";
            ASSERT_FALSE(file.write(text.substr(text.size() / 2)));
            EXPECT_TRUE(file.unpublished());
#ifndef _WIN32
            // Windows replaces no file another program holds open.
            std::ifstream held(target, std::ios::binary); // a reader of the last version
#endif
            ASSERT_FALSE(file.publish());
            expected += text;
            EXPECT_EQ(readFile(target), expected);
#ifndef _WIN32
            const std::string seen((std::istreambuf_iterator<char>(held)),
                                   std::istreambuf_iterator<char>());
            EXPECT_EQ(seen.size(), expected.size() - text.size());
#endif
        }
    }
    // The writer gone, only the target is left.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"changes.csv"});
}

// A writer that ends without its last publish (a failure, a stop) leaves the target as it was
// last published, or as it was before when never, and no side files.
TEST(StagedFile, AWriterEndedEarlyLeavesTheLastWholeVersion) {
    TempDir dir("vellicor-staged-early");
    const fs::path target = dir / "report.txt";
    writeText(target, "last night's report\n");
    {
        StagedFile file(target, "report file");
        EXPECT_TRUE(file.targetExisted());
        EXPECT_EQ(file.targetSize(), 20u);
        ASSERT_FALSE(file.write("tonight's first part\n"));
    }
    EXPECT_EQ(readFile(target), "last night's report\n");
    {
        StagedFile file(target, "report file");
        ASSERT_FALSE(file.write("first\n"));
        ASSERT_FALSE(file.publish());
        ASSERT_FALSE(file.write("second, never published\n"));
    }
    EXPECT_EQ(readFile(target), "first\n");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"report.txt"});
}

TEST(StagedFile, AFolderOrAMissingFolderIsRefusedNamingTheFile) {
    TempDir dir("vellicor-staged-refused");
    const auto refusal = [](const fs::path& target) {
        try {
            StagedFile file(target, "report file");
        } catch (const platform::StagedFileError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_NE(refusal(dir.path()).find("is a folder"), std::string::npos) << refusal(dir.path());
    const std::string missing = refusal(dir / "gone" / "r.txt");
    EXPECT_NE(missing.find("cannot write the report file"), std::string::npos) << missing;
    EXPECT_TRUE(entriesOf(dir.path()).empty());
}

TEST(StagedFile, IdentityTellsOneFileHoweverItIsReached) {
    TempDir dir("vellicor-staged-identity");
    writeText(dir / "a.txt", "a");
    writeText(dir / "b.txt", "b");
    fs::create_directory(dir / "sub");
    const auto a = platform::identityOf(dir / "a.txt");
    ASSERT_TRUE(a);
    EXPECT_EQ(platform::identityOf(dir / "sub" / ".." / "a.txt"), a);
    EXPECT_NE(platform::identityOf(dir / "b.txt"), a);
    int error = -1;
    EXPECT_FALSE(platform::identityOf(dir / "missing", &error));
    EXPECT_EQ(error, 0);
}

#ifndef _WIN32

// The name is never followed: a link or a FIFO at the target is refused, and a link planted at
// the name while the file is written is replaced by the file, its target left alone.
TEST(StagedFile, TheTargetsNameIsNeverFollowed) {
    TempDir dir("vellicor-staged-links");
    const fs::path victim = dir / "victim.fdb", target = dir / "changes.csv";
    writeText(victim, "a database");
    fs::create_symlink(victim, dir / "link.csv");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const auto& [name, message] : std::vector<std::pair<std::string, std::string>>{
             {"link.csv", "is a symbolic link"},
             {"fifo", "is not a regular file (a FIFO, a device or a socket)"}}) {
        try {
            StagedFile file(dir / name, "change map file");
            ADD_FAILURE() << name << " taken";
        } catch (const platform::StagedFileError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    try {
        StagedFile file("/dev/null", "change map file");
        ADD_FAILURE() << "/dev/null taken";
    } catch (const platform::StagedFileError& e) {
        EXPECT_NE(std::string(e.what()).find("is not a regular file"), std::string::npos);
    }

    StagedFile file(target, "change map file");
    ASSERT_FALSE(file.write("one\n"));
    ASSERT_FALSE(file.publish());
    fs::remove(target);
    fs::create_symlink(victim, target); // planted between two publishes
    ASSERT_FALSE(file.write("two\n"));
    ASSERT_FALSE(file.publish());
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(readFile(target), "one\ntwo\n");
    EXPECT_EQ(readFile(victim), "a database");
}

// The published file keeps the old one's mode; a new one takes the umask's.
TEST(StagedFile, ThePublishedFileKeepsTheOldOnesMode) {
    TempDir dir("vellicor-staged-mode");
    const fs::path target = dir / "report.txt";
    writeText(target, "old");
    ::chmod(target.c_str(), 0640);
    {
        StagedFile file(target, "report file");
        ASSERT_FALSE(file.write("new"));
        ASSERT_FALSE(file.publish());
    }
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(readFile(target), "new");
}

// The temporary folder is never relative: an empty or relative TMPDIR is no folder.
TEST(TemporaryFolder, IsNeverRelative) {
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(""), std::optional<std::string>("relative/tmp"),
          std::optional<std::string>()}) {
        testsupport::ScopedEnv tmp("TMPDIR", value);
        testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(platform::temporaryFolder(), fs::path("/tmp"));
        std::string problem;
        const auto folder = platform::privateRuntimeFolder("vellicor-staged-test", problem);
        ASSERT_TRUE(folder) << problem;
        EXPECT_TRUE(folder->is_absolute()) << *folder;
        fs::remove(*folder);
    }
    testsupport::ScopedEnv tmp("TMPDIR", "/nonexistent-vellicor");
    EXPECT_EQ(platform::temporaryFolder(), fs::path("/nonexistent-vellicor"));
    const auto problem = platform::temporaryFolderProblem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(*problem, "the temporary folder /nonexistent-vellicor (set by TMPDIR) cannot be "
                        "used: No such file or directory");
}

// A settings file is read only when it is a regular file of a sane size: a huge one is refused
// before it fills the memory.
TEST(HiveFile, AHugeSettingsFileIsRefusedUnread) {
    testsupport::RegistrySandbox sandbox;
    const fs::path hive = sandbox.hive(platform::RootKey::LocalMachine);
    writeText(hive, "");
    fs::resize_file(hive, platform::hive::kMaxHiveBytes + 1); // sparse: costs no disk
    std::unique_ptr<platform::hive::HiveKey> root;
    try {
        platform::hive::HiveFile(platform::RootKey::LocalMachine).load(root);
        ADD_FAILURE() << "read";
    } catch (const platform::RegistryFileError& e) {
        EXPECT_NE(std::string(e.what()).find("is larger than 16 MiB"), std::string::npos)
            << e.what();
    }
}

#endif

} // namespace
