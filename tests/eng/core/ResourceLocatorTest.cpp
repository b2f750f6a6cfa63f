/*
 * Exercises the registry that maps a type number to an ordered list of locators, and the locator
 * that serves files below one directory. The registry tests register small stub locators, look
 * names up through the tool functions and read the text back to see which locator answered. The
 * registry outlives a single test, so the fixture empties it after each one. The directory tests
 * build a real tree in a temporary directory and check what is found, what is refused and what is
 * listed.
 */
#include <eng/Exception>
#include <eng/File>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using eng::Handle;
using eng::ResourceLocator;
using eng::ResourceSource;
namespace Tool = eng::ResourceLocatorTool;

typedef std::vector<Handle<ResourceSource> > SourceList;

// Serves fixed texts by name and remembers how often it was asked.
class TextLocator : public ResourceLocator {
public:
    // The pairs have a const key to match the map's value type, so the list goes straight into its
    // constructor. Only the pointers are stored: the texts must outlive the locator, as string
    // literals do.
    explicit TextLocator(std::initializer_list<std::pair<const std::string, const char*> > entries) : texts(entries) {}
    Handle<ResourceSource> locateResource(const std::string& name) override {
        ++asked;
        auto it = texts.find(name);
        // An empty handle means a miss, on which the tool moves on to the next locator.
        return it == texts.end() ? Handle<ResourceSource>() : Handle<ResourceSource>(new eng::StringResourceSource(it->second));
    }
    // An empty prefix matches every entry, and the map yields the names in sorted order, on which
    // RegistryOrderDecides relies when it indexes the result.
    void listResources(SourceList& list, const std::string& prefix) override {
        for (const auto& t : texts)
            if (t.first.compare(0, prefix.size(), prefix) == 0) list.push_back(new eng::StringResourceSource(t.second));
    }
    std::map<std::string, const char*> texts;
    // Atomic because LookupsWhileRegistering runs its lookups on a second thread.
    std::atomic<int> asked{0};
};

// Fails on every lookup, which lets a test tell an exception apart from a plain miss.
class ThrowingLocator : public ResourceLocator {
public:
    Handle<ResourceSource> locateResource(const std::string&) override {
        throw eng::IOException(__FILE__, __LINE__, "broken");
    }
};

// Takes the length from the buffer's limit, since readAll(false) adds no terminating zero.
std::string textOf(const Handle<ResourceSource>& s) {
    eng::ByteBufferHandle b = s->readAll(false);
    return std::string(reinterpret_cast<const char*>(b->data()), b->limit());
}

class ResourceLocatorToolTest : public ::testing::Test {
protected:
    void TearDown() override { Tool::clear(); }
    const int type = 7;
};

TEST_F(ResourceLocatorToolTest, UnknownTypeFindsNothing) {
    EXPECT_FALSE(Tool::locate(12345, "anything"));
    SourceList list;
    Tool::locateAll(12345, list, "");
    EXPECT_TRUE(list.empty());
    Tool::removeLocator(12345, new TextLocator({})); // nothing to remove: no effect
    EXPECT_TRUE(Tool::getLocators(12345).empty());
}

TEST_F(ResourceLocatorToolTest, RegistryOrderDecides) {
    Handle<TextLocator> a(new TextLocator({{"shared", "from A"}, {"onlyA", "A"}}));
    Handle<TextLocator> b(new TextLocator({{"shared", "from B"}, {"onlyB", "B"}}));
    Tool::addLocator(type, a);
    Tool::addLocator(type, b);
    EXPECT_EQ("from A", textOf(Tool::locate(type, "shared")));
    EXPECT_EQ("B", textOf(Tool::locate(type, "onlyB")));
    EXPECT_FALSE(Tool::locate(type, "neither"));
    EXPECT_FALSE(Tool::locate(type + 1, "shared")); // types are separate

    // The first hit ends the search.
    int askedB = b->asked;
    // The count was taken just before, so it stays equal only if the hit in A kept B from being
    // asked.
    Tool::locate(type, "onlyA");
    EXPECT_EQ(askedB, b->asked);

    // Prepending a second registration of B puts it in front.
    Tool::prependLocator(type, b);
    EXPECT_EQ("from B", textOf(Tool::locate(type, "shared")));
    SourceList all;
    Tool::locateAll(type, all, "");
    ASSERT_EQ(6u, all.size()); // B, A, B again: duplicates included, in list order
    // Each locator lists its names in sorted order, so the six texts are "B", "from B", "A", "from
    // A", "B", "from B"; index 2 is the first one of A.
    EXPECT_EQ("B", textOf(all[0]));
    EXPECT_EQ("A", textOf(all[2]));

    // Removing takes out one registration at a time; the last one removes the entry.
    Tool::removeLocator(type, b);
    // B was registered twice, and the front registration went first: the list is now A, B. Had the
    // rear one gone, B would still answer here.
    EXPECT_EQ("from A", textOf(Tool::locate(type, "shared")));
    Tool::removeLocator(type, a);
    EXPECT_EQ("from B", textOf(Tool::locate(type, "shared")));
    Tool::removeLocator(type, b);
    EXPECT_TRUE(Tool::getLocators(type).empty());
    EXPECT_FALSE(Tool::locate(type, "shared"));
}

TEST_F(ResourceLocatorToolTest, RegistryHoldsItsOwnReferences) {
    Handle<TextLocator> a(new TextLocator({{"x", "y"}}));
    Tool::addLocator(type, a);
    // One reference belongs to the local handle, the other to the registry; clear() must give up
    // only its own.
    EXPECT_EQ(2, a->getRefCount());
    Tool::clear();
    EXPECT_EQ(1, a->getRefCount());
    EXPECT_FALSE(Tool::locate(type, "x"));
}

TEST_F(ResourceLocatorToolTest, LocatorFailuresPassThrough) {
    Handle<TextLocator> later(new TextLocator({{"x", "y"}}));
    Tool::addLocator(type, new ThrowingLocator());
    Tool::addLocator(type, later);
    EXPECT_THROW(Tool::locate(type, "x"), eng::IOException);
    // The exception ends the search, so the locator behind the failing one is never asked.
    EXPECT_EQ(0, later->asked);

    // An empty registration is accepted, and fails when it is reached.
    Tool::clear();
    Tool::addLocator(type, Handle<ResourceLocator>());
    EXPECT_THROW(Tool::locate(type, "x"), eng::NullHandleException);
    SourceList list;
    EXPECT_THROW(Tool::locateAll(type, list, ""), eng::NullHandleException);
    // An empty handle works as a key for removal too and takes out the empty registration.
    Tool::removeLocator(type, Handle<ResourceLocator>());
    EXPECT_TRUE(Tool::getLocators(type).empty());
}

// The base locator stays registered throughout, so every lookup must succeed. A miss would mean
// that the reader saw the list in the middle of a change.
TEST_F(ResourceLocatorToolTest, LookupsWhileRegistering) {
    Handle<TextLocator> base(new TextLocator({{"x", "base"}}));
    Tool::addLocator(type, base);
    std::atomic<bool> stop(false);
    std::atomic<int> misses(0);
    std::thread reader([&] {
        while (!stop) {
            if (!Tool::locate(type, "x")) ++misses;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // The extra locator knows no names. While it stands in front it answers with an empty
        // handle, and the search has to go on to the base.
        Handle<TextLocator> extra(new TextLocator({}));
        Tool::prependLocator(type, extra);
        Tool::removeLocator(type, extra);
    }
    // The flag must be set before the join, because the reader loops until it sees it.
    stop = true;
    reader.join();
    EXPECT_EQ(0, misses);
}

TEST(DirectoryResourceLocator, LocatesFilesBelowItsDirectory) {
    // The file outside.txt really exists next to the root, so a refusal below cannot be explained
    // by a missing target.
    testsupport::TempDir tmp;
    tmp.write("root/tex.png", "png");
    tmp.write("root/sub/deep.lua", "lua");
    tmp.write("outside.txt", "secret");
    Handle<eng::DirectoryResourceLocator> locator(new eng::DirectoryResourceLocator(tmp.file("root")));

    Handle<ResourceSource> tex = locator->locateResource("tex.png");
    ASSERT_TRUE(tex);
    // The source is named by its full path, the directory joined with the requested name, and not
    // by the name alone.
    EXPECT_EQ(tmp.file("root/tex.png"), tex->getName());
    EXPECT_EQ("png", textOf(tex));
    EXPECT_TRUE(locator->locateResource("sub/deep.lua"));
    EXPECT_FALSE(locator->locateResource("missing.png"));
    EXPECT_FALSE(locator->locateResource("sub")); // directories are not resources

    // Whatever the name, nothing outside the root is served.
    std::vector<std::string> escapes = {"../outside.txt", "sub/../../outside.txt", "..\\outside.txt",
                                        tmp.file("outside.txt"), "//host/share/x", "C:/x", "", ".."};
    // "sub/../../outside.txt" enters sub, climbs twice and would end at the existing file beside
    // the root. The empty name and ".." lead to directories. The name is added to the message
    // because the loop would otherwise hide which one failed.
    for (const std::string& name : escapes) EXPECT_FALSE(locator->locateResource(name)) << name;

    // An empty directory is the current one, not the file-system root.
    eng::DirectoryResourceLocator current("");
    // Plain joining of "", a slash and the name would give /etc/hostname, an absolute path.
    EXPECT_FALSE(current.locateResource("etc/hostname"));
    EXPECT_FALSE(current.locateResource("etc/passwd"));

    // A directory that does not exist gives misses and an empty list, not an exception.
    eng::DirectoryResourceLocator nowhere(tmp.file("missing"));
    EXPECT_FALSE(nowhere.locateResource("tex.png"));
    SourceList none;
    nowhere.listResources(none, "");
    EXPECT_TRUE(none.empty());
}

TEST(DirectoryResourceLocator, ListsByFileNamePrefix) {
    testsupport::TempDir tmp;
    for (const char* name : {"tex1.png", "tex2.png", "Tex3.png", "model.afe", "texdir/inner.png"})
        tmp.write(std::string("root/") + name, "x");
    eng::DirectoryResourceLocator locator(tmp.file("root"));

    // Returns the listed base names, sorted because a directory has no guaranteed order. The loop
    // starts at 1 to pass over the placeholder entry.
    auto names = [&](const std::string& prefix) {
        SourceList list;
        list.push_back(new eng::StringResourceSource("kept")); // appended to, not replaced
        locator.listResources(list, prefix);
        std::vector<std::string> out;
        for (size_t i = 1; i < list.size(); ++i) out.push_back(eng::baseName(list[i]->getName()));
        std::sort(out.begin(), out.end());
        // A string source has an empty name, so this confirms that the placeholder is still first.
        EXPECT_EQ("", list[0]->getName());
        return out;
    };
    // Sorting is by byte value, which puts the capital T first. The directory texdir is listed
    // itself, although locateResource refuses directories, and its inner.png is absent because
    // listing does not descend.
    EXPECT_EQ((std::vector<std::string>{"Tex3.png", "model.afe", "tex1.png", "tex2.png", "texdir"}), names(""));
    // The prefix is case-sensitive, so Tex3.png drops out.
    EXPECT_EQ((std::vector<std::string>{"tex1.png", "tex2.png", "texdir"}), names("tex"));
    EXPECT_TRUE(names("zzz").empty());
}

TEST(ResourceLocator, BaseListsNothing) {
    TextLocator plain({{"a", "b"}});
    SourceList list;
    // The qualified call bypasses the override in TextLocator, which would have listed the entry
    // "a".
    plain.ResourceLocator::listResources(list, "");
    EXPECT_TRUE(list.empty());
}

} // namespace
