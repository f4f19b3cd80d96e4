/*
 * Exercises path splitting, existence checks, folder creation and absolute paths against real
 * temporary folders and the process's current directory. Expected paths are built from the
 * platform's delimiter or converted from std::filesystem paths, so the shared cases hold on each
 * system. Each test that creates files makes its own temporary folder and so needs nothing from
 * another test.
 */
#include "platform/FileSystem.h"
#include "platform/UniversalPath.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using platform::fromFsPath;
using platform::kPathDelim;

// A string and not a character: D + u"apps" must join text, while adding a character to a literal
// would move the pointer.
const std::u16string D(1, kPathDelim);

TEST(PathParts, SplitAtTheLastDelimiter) {
    const struct {
        std::u16string path, folder, name;
    } cases[] = {
        {D + u"apps" + D + u"Vellicor", D + u"apps" + D, u"Vellicor"},
        {D + u"apps" + D + u"Vellicor.exe", D + u"apps" + D, u"Vellicor.exe"},
        {D + u"apps" + D, D + u"apps" + D, u""},
        {D + u"Vellicor", D, u"Vellicor"},
        {u"Vellicor", u"", u"Vellicor"},
        {u"", u"", u""},
    };
    // In each row folder + name gives back the path, because the folder keeps its closing
    // delimiter.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::extractFilePath(c.path), c.folder);
        EXPECT_EQ(platform::extractFileName(c.path), c.name);
    }
#ifdef _WIN32
    // With no delimiter in the path, the drive colon ends the folder part and stays with it.
    EXPECT_EQ(platform::extractFilePath(u"C:Vellicor.exe"), u"C:");
    EXPECT_EQ(platform::extractFileName(u"C:Vellicor.exe"), u"Vellicor.exe");
#else
    // A backslash or colon is an ordinary character here.
    EXPECT_EQ(platform::extractFilePath(u"/a/b\\c:d"), u"/a/");
    EXPECT_EQ(platform::extractFileName(u"/a/b\\c:d"), u"b\\c:d");
#endif
}

TEST(FileTests, FilesAndFoldersAreToldApart) {
    testsupport::TempDir tmp;
    fs::create_directory(tmp / "folder");
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the checks below.
    std::ofstream(tmp / "file") << "x";
    const std::u16string folder = fromFsPath(tmp / "folder");
    const std::u16string file = fromFsPath(tmp / "file");

    EXPECT_TRUE(platform::fileExists(file));
    EXPECT_FALSE(platform::fileExists(folder));
    EXPECT_FALSE(platform::fileExists(fromFsPath(tmp / "missing")));
    EXPECT_FALSE(platform::fileExists(u""));

    EXPECT_TRUE(platform::folderExists(folder));
    EXPECT_TRUE(platform::folderExists(folder + D));
    EXPECT_FALSE(platform::folderExists(file));
    EXPECT_FALSE(platform::folderExists(u""));

    // A doubled delimiter before a file name names the same file.
    EXPECT_TRUE(platform::fileExists(fromFsPath(tmp.path()) + D + D + u"file"));
}

TEST(FileTests, NonAsciiNamesRoundTrip) {
    testsupport::TempDir tmp;
    // The euro sign lies outside Latin-1, so a conversion that keeps one byte per character would
    // fail here.
    const std::u16string name = fromFsPath(tmp.path()) + D + u"Cr\u00e8me \u20ac";
    ASSERT_TRUE(platform::forceFolders(name));
    EXPECT_TRUE(fs::is_directory(platform::toFsPath(name)));
    EXPECT_EQ(fromFsPath(platform::toFsPath(name)), name);
}

TEST(ForceFolders, CreatesTheWholeChain) {
    testsupport::TempDir tmp;
    const fs::path deep = tmp.path() / "a" / "b" / "c";
    // The two closing delimiters must not count as a further folder with an empty name.
    EXPECT_TRUE(platform::forceFolders(fromFsPath(deep) + D + D));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(platform::forceFolders(fromFsPath(deep))); // exists already

    std::ofstream(tmp / "file") << "x";
    // A plain file at the end or in the middle of the path is a failure, so true means that a
    // folder is there.
    EXPECT_FALSE(platform::forceFolders(fromFsPath(tmp / "file")));
    EXPECT_FALSE(platform::forceFolders(fromFsPath(tmp / "file") + D + u"sub"));
    EXPECT_FALSE(platform::forceFolders(u""));
}

TEST(UniversalPath, LocalPathsBecomeAbsoluteOnly) {
    const fs::path cwd = fs::current_path();
    EXPECT_EQ(platform::universalFileName(u"rel" + D), fromFsPath(cwd / "rel") + D);
    // The test creates no "rel" folder: ".." is expected to cancel the name before it.
    EXPECT_EQ(platform::universalFileName(u"rel" + D + u".." + D + u"other"),
              fromFsPath(cwd / "other"));
    const std::u16string root = fromFsPath(cwd.root_path());
    EXPECT_EQ(platform::universalFileName(root + u"apps" + D), root + u"apps" + D);
    EXPECT_EQ(platform::universalFileName(root), root);
    // Empty input stays empty and does not turn into the current directory.
    EXPECT_EQ(platform::universalFileName(u""), u"");
}

} // namespace
