/*
 * Checks how eng cleans and splits path strings, and what its directory and file functions return,
 * throw and leave on disk. The path tests run tables of input and expected text and need no files;
 * the others build their entries in a testsupport::TempDir of their own. Failures arrive in two
 * ways: the directory functions throw eng::IOException, while the file writers return the errno
 * value.
 */
#include <eng/Exception>
#include <eng/File>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// A std::string rather than a literal, since the tables build paths with +, which cannot join two
// literals.
const std::string BS = "\\";

// A ".." right after the root is dropped, so "/../../a" becomes "/a", but "a/../b" keeps it. A
// lone "." stays, whereas "./" becomes empty.
TEST(SimplifyPath, Table) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a" + BS + "b" + BS + "c" + BS, "a/b/c"},
        {"//server/share", BS + BS + "server/share"},
        {BS + BS + "server/share", BS + BS + "server/share"},
        {BS + BS + "server" + BS + "share", BS + BS + "server/share"},
        {"///a", BS + BS + "/a"}, // the third slash is not merged with the prefix
        {"a" + BS + BS + "b", "a/b"},
        {"x//y/./z/.", "x/y/z"},
        {"a/././b", "a/b"},
        {"./a", "a"},
        {"././a", "a"},
        {"./", ""},
        {"/../../a", "/a"},
        {"/..", "/"},
        {"/.", "/"},
        {"/", "/"},
        {"C:/.", "C:/"},
        {"C:/", "C:/"},
        {"c:" + BS, "c:/"},
        {"C:/dir/", "C:/dir"},
        {"../a", "../a"},
        {"a/../b", "a/../b"},
        {"a/..", "a/.."},
        {"a/.", "a"},
        {"a//", "a"},
        {".", "."},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string once = eng::simplifyPath(c.in);
        EXPECT_EQ(c.out, once);
        EXPECT_EQ(once, eng::simplifyPath(once)) << "not idempotent";
    }
}

TEST(PathParts, Table) {
    struct Case {
        std::string path, dir, base, ext;
    } cases[] = {
        {"dir/model.afe", "dir", "model.afe", "afe"},
        {"archive.tar.gz", "", "archive.tar.gz", "gz"},
        {"dir/", "dir", "", ""},
        {"name", "", "name", ""},
        {"file.", "", "file.", ""},
        {"a.b/c", "a.b", "c", "b/c"}, // the extension search does not stop at "/"
        {"/top", "", "top", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.dir, eng::dirName(c.path));
        EXPECT_EQ(c.base, eng::baseName(c.path));
        EXPECT_EQ(c.ext, eng::extension(c.path));
    }
    // simplifiedDirName cleans the path as well as cutting off the name, while joinPath just puts
    // a "/" between its parts: "a/" and "./b" keep the doubled slash and the dot.
    EXPECT_EQ("x/y", eng::simplifiedDirName("x//y/./f.png"));
    EXPECT_EQ("a/b", eng::joinPath("a", "b"));
    EXPECT_EQ("a//./b", eng::joinPath("a/", "./b"));

    // A root is "/" alone, or a letter, a colon and a slash; "C:" without its slash and "1:/" do
    // not count.
    for (const char* root : {"/", "C:/", "z:/"}) EXPECT_TRUE(eng::isRootPath(root)) << root;
    for (const char* notRoot : {"", "//", "C:", "C:/x", "1:/", "/a"}) EXPECT_FALSE(eng::isRootPath(notRoot)) << notRoot;
}

TEST(SafeRelativePath, RefusesEverythingThatLeavesTheRoot) {
    // Dots are refused only as a whole ".." component, so "..." and "a..b/c.." pass. A colon
    // passes in "x/a:b", though "a:b" below is refused.
    for (const char* ok : {"a", "tex.png", "dir/sub/file.lua", "a/./b", "...", "a..b/c..", "x/a:b"}) {
        EXPECT_TRUE(eng::isSafeRelativePath(ok)) << ok;
    }
    // The elements are std::string because the last one holds a NUL: the explicit length 3 keeps
    // "a\0b" whole, where a plain C string would end after "a" and be accepted.
    for (const std::string& bad :
         {std::string(), std::string(".."), std::string("../x"), std::string("a/../../x"), std::string("a/.."),
          "a" + BS + ".." + BS + "x", ".." + BS + "x", std::string("/etc/passwd"), BS + "x", BS + BS + "host/share",
          std::string("//host/share"), std::string("C:/x"), std::string("c:x"), std::string("a:b"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(eng::isSafeRelativePath(bad)) << bad;
    }
}

TEST(ListDirectory, EntriesAsFullPaths) {
    testsupport::TempDir tmp;
    EXPECT_TRUE(eng::listDirectory(tmp.path()).empty());

    tmp.write("b.txt", "b");
    tmp.write("a.png", "a");
    tmp.write("sub/inner.txt", "deep"); // not listed: no recursion
    std::vector<std::string> entries = eng::listDirectory(tmp.path());
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> expected = {tmp.file("a.png"), tmp.file("b.txt"), tmp.file("sub")};
    EXPECT_EQ(expected, entries);
}

TEST(ListDirectory, MissingDirectoryThrowsWithSystemText) {
    testsupport::TempDir tmp;
    std::string missing = tmp.file("nope");
    try {
        eng::listDirectory(missing);
        FAIL() << "no exception";
    } catch (const eng::IOException& e) {
        // The system's text is part of message() itself, so the errno of the failed call has to
        // survive until the message is built.
        EXPECT_EQ("cannot read directory `" + missing + "':\n" + std::strerror(ENOENT), e.message());
    }
    EXPECT_THROW(eng::listDirectory(tmp.write("file", "x")), eng::IOException); // not a directory
}

TEST(CreateDirectories, CreatesEveryMissingLevel) {
    testsupport::TempDir tmp;
    std::string deep = tmp.file("a/b/c");
    eng::createDirectories(deep);
    EXPECT_TRUE(eng::directoryExists(tmp.file("a")));
    EXPECT_TRUE(eng::directoryExists(tmp.file("a/b")));
    EXPECT_TRUE(eng::directoryExists(deep));
    EXPECT_FALSE(eng::fileExists(deep));

    // Existing directories, an existing file of the same name and roots are accepted.
    eng::createDirectories(deep);
    eng::createDirectory(deep);
    // A plain file in the way is accepted without an exception, so a normal return does not prove
    // that a directory is there; directoryExists tells.
    eng::createDirectory(tmp.write("plain", "x"));
    eng::createDirectories("/");

    // Trailing and doubled separators.
    eng::createDirectories(tmp.path() + "//x//y/");
    EXPECT_TRUE(eng::directoryExists(tmp.file("x/y")));
}

TEST(CreateDirectory, FailureNamesPathAndSystemError) {
    testsupport::TempDir tmp;
    std::string orphan = tmp.file("missing/child");
    try {
        eng::createDirectory(orphan);
        FAIL() << "no exception";
    } catch (const eng::IOException& e) {
        EXPECT_EQ("cannot create directory `" + orphan + "':\n" + std::strerror(ENOENT), e.message());
    }
    EXPECT_FALSE(eng::directoryExists(orphan));

    // A file in the way of a parent: the first level that cannot be made fails.
    std::string blocked = tmp.write("file", "x") + "/sub/dir";
    EXPECT_THROW(eng::createDirectories(blocked), eng::IOException);
}

// Both writers put the new bytes in place whole, with the old file's permissions, and leave nothing
// else in the folder; where the file cannot be written they return the system's error and leave
// the folder as it was.
TEST(ReplaceFileContents, BothWritersReplaceWholeOrNotAtAll) {
    typedef int (*Writer)(const std::string&, const void*, std::size_t);
    const struct {
        const char* name;
        Writer write;
    } writers[] = {
        {"replaceFileContents",
         [](const std::string& path, const void* data, std::size_t size) {
             // Without captures the lambda converts to the plain pointer type Writer, and it calls
             // with just three arguments. publishFileContents fits Writer as it is.
             return eng::replaceFileContents(path, data, size);
         }},
        {"publishFileContents", &eng::publishFileContents},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        testsupport::TempDir tmp;
        // The old text is longer than the new one on purpose: writing over it without cutting the
        // rest would leave "newolder and longer text".
        const std::string path = tmp.write("listing.txt", "an older and longer text");
        // chmod ignores the umask, so the mode to be kept is exactly 0640 wherever the test runs.
        ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
        const std::string text = "new";
        EXPECT_EQ(0, writer.write(path, text.data(), text.size()));
        EXPECT_EQ(text, tmp.read("listing.txt"));
        struct stat st;
        ASSERT_EQ(0, ::stat(path.c_str(), &st));
        // st_mode also holds the file type; the mask leaves the permission bits and the set-id and
        // sticky bits.
        EXPECT_EQ(0640u, st.st_mode & 07777u);
        EXPECT_EQ(std::vector<std::string>{path}, eng::listDirectory(tmp.path()));

        EXPECT_EQ(ENOENT, writer.write(tmp.file("missing/listing.txt"), text.data(), text.size()));
        // A folder in the way: the temporary file was written, and goes again.
        tmp.write("taken/inside", "x");
        EXPECT_EQ(EISDIR, writer.write(tmp.file("taken"), text.data(), text.size()));
        std::vector<std::string> left = eng::listDirectory(tmp.path());
        std::sort(left.begin(), left.end());
        // The extra parentheses keep the macro from taking the comma inside the braces as the end
        // of its argument.
        EXPECT_EQ((std::vector<std::string>{path, tmp.file("taken")}), left);
    }
}

} // namespace
