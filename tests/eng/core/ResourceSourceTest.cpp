/*
 * Checks the two kinds of resource source, one backed by a file path and one by a C string,
 * through whole reads, streams, descriptions, relative lookups and ordering. A file source only
 * takes its path when constructed; opening problems surface in readAll or openStream as exceptions
 * with a message and an error number. Two tests provoke read failures with special Linux files and
 * skip themselves where these cannot be used. The ordering tests cover the agreement between
 * equality, order and hash that lets handles serve as map keys.
 */
#include <eng/Exception>
#include <eng/ResourceSource>

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using eng::Handle;
using eng::ResourceSource;

// Copies by limit and not up to a zero byte, so embedded zeros and the optional terminator stay
// visible to the comparisons.
std::string bytes(const eng::ByteBufferHandle& b) {
    return std::string(reinterpret_cast<const char*>(b->data()), b->limit());
}

std::string printed(const eng::EngObject& o) {
    std::ostringstream os;
    o.print(os);
    return os.str();
}

// Reads with `count` until the stream reports its end; returns every result.
std::vector<int32_t> readResults(eng::InputStream& stream, int32_t count, std::string* content) {
    // The count must not exceed the 64 bytes of the chunk.
    std::vector<int32_t> results;
    char chunk[64];
    // The bound makes a stream that never reports its end fail the comparison instead of hanging
    // the test.
    for (int guard = 0; guard < 100; ++guard) {
        int32_t n = stream.read(chunk, count);
        // Stored before the end check, so the final 0 or -1 is part of the returned list.
        results.push_back(n);
        if (n <= 0) break;
        content->append(chunk, static_cast<size_t>(n));
    }
    return results;
}

TEST(FileResourceSource, ReadAll) {
    testsupport::TempDir tmp;
    // The explicit length 4 is needed because a string built from the literal alone would stop at
    // the embedded zero.
    eng::FileResourceSource source(tmp.write("data.bin", std::string("ab\0c", 4)));
    eng::ByteBufferHandle plain = source.readAll(false);
    EXPECT_EQ(std::string("ab\0c", 4), bytes(plain));
    // The capacity equals the file size: the buffer is allocated without spare room.
    EXPECT_EQ(4u, plain->capacity());

    eng::ByteBufferHandle terminated = source.readAll(true);
    // The terminator counts toward the limit, so four bytes of content give five.
    EXPECT_EQ(std::string("ab\0c\0", 5), bytes(terminated));
    EXPECT_EQ(5u, terminated->capacity());

    eng::FileResourceSource empty(tmp.write("empty", ""));
    EXPECT_EQ(0u, empty.readAll(false)->capacity());
    eng::ByteBufferHandle zero = empty.readAll(true);
    // An assertion that stops the test, because the next line reads byte 0.
    ASSERT_EQ(1u, zero->limit());
    EXPECT_EQ(0, (*zero)[0]);
}

TEST(FileResourceSource, ShortReadIsAReadException) {
    // sysfs reports a page for a file that holds only a few bytes: the file
    // delivers less than its size said.
    const char* shrunk = "/sys/devices/system/cpu/online";
    std::FILE* probe = std::fopen(shrunk, "rb");
    if (!probe) GTEST_SKIP() << shrunk << " cannot be opened here";
    std::fseek(probe, 0, SEEK_END);
    long claimed = std::ftell(probe);
    std::rewind(probe);
    // ftell may give 0 or -1; the fallback to one byte avoids turning -1 into a huge size.
    std::vector<char> content(claimed > 0 ? static_cast<size_t>(claimed) : 1);
    // The expected byte count is measured on the running system, since the file's content depends
    // on the machine.
    size_t actual = std::fread(content.data(), 1, content.size(), probe);
    std::fclose(probe);
    if (claimed <= 0 || actual >= static_cast<size_t>(claimed)) GTEST_SKIP() << shrunk << " is not short here";

    try {
        eng::FileResourceSource(shrunk).readAll(true);
        FAIL() << "no exception";
    } catch (const eng::ReadException& e) {
        // The size in the message is the claimed file size, without the extra terminator byte that
        // readAll(true) asks for.
        EXPECT_EQ("error reading " + std::to_string(claimed) + " bytes from stream (only read " + std::to_string(actual) +
                      " error `unexpected end of file'",
                  e.message());
        // Running out of data is no system error, so the number is -1 and not an errno value.
        EXPECT_EQ(-1, e.errorNumber());
    }
}

TEST(FileResourceSource, OpenFailuresCarryPathAndSystemText) {
    testsupport::TempDir tmp;
    std::string missing = tmp.file("missing.png");
    // Constructing a source for a missing path succeeds; only the calls in the loop touch the
    // file.
    eng::FileResourceSource source(missing);
    // Both ways of opening must report the same message and number.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0) source.readAll(false);
            else source.openStream();
            FAIL() << "no exception";
        } catch (const eng::IOException& e) {
            EXPECT_EQ("cannot open `" + missing + "' error: " + std::strerror(ENOENT), e.message());
            EXPECT_EQ(ENOENT, e.errorNumber());
            EXPECT_NE(std::string::npos, std::string(e.what()).find(std::strerror(ENOENT)));
        }
    }
    // A directory is not a readable resource.
    eng::FileResourceSource directory(tmp.path());
    // On Linux, fopen can succeed on a directory in read mode, so a successful open alone does not
    // prove that there is a file to read.
    EXPECT_THROW(directory.readAll(true), eng::IOException);
    EXPECT_THROW(directory.openStream(), eng::IOException);
}

TEST(InputStreams, EndOfContentDiffersByKind) {
    testsupport::TempDir tmp;
    const char* text = "hello";
    eng::FileResourceSource file(tmp.write("five", text));
    // Created on the heap because the test later drops its handle and leaves the stream to hold
    // the source.
    Handle<eng::StringResourceSource> str(new eng::StringResourceSource(text));

    std::string fileContent, stringContent;
    Handle<eng::InputStream> fileStream = file.openStream();
    Handle<eng::InputStream> stringStream = str->openStream();
    EXPECT_EQ(5, fileStream->size());
    EXPECT_EQ(5, stringStream->size());
    // Five bytes in steps of three give 3, then 2, then the end mark: 0 from a file, -1 from a
    // string. Callers that handle both kinds must treat any result of 0 or less as the end.
    EXPECT_EQ((std::vector<int32_t>{3, 2, 0}), readResults(*fileStream, 3, &fileContent));
    EXPECT_EQ((std::vector<int32_t>{3, 2, -1}), readResults(*stringStream, 3, &stringContent));
    EXPECT_EQ(text, fileContent);
    EXPECT_EQ(text, stringContent);
    // size() does not move the position.
    EXPECT_EQ(5, fileStream->size());
    // Still at the end after size(), so the read returns 0. The string holds five characters,
    // enough room for the three requested.
    EXPECT_EQ(0, fileStream->read(&fileContent[0], 3));

    // A stream keeps its string source alive.
    Handle<eng::InputStream> orphan = str->openStream();
    str = nullptr;
    char c[8];
    // Asking for more than is left returns what there is, five of the eight bytes.
    EXPECT_EQ(5, orphan->read(c, 8));
    EXPECT_EQ(0, std::memcmp(c, "hello", 5));
}

TEST(InputStreams, FileReadFailureIsAReadException) {
    // Reading the process's own memory at offset 0 fails with EIO: a stream whose
    // read really fails, without needing a broken disk.
    const char* failing = "/proc/self/mem";
    std::FILE* probe = std::fopen(failing, "rb");
    if (!probe) GTEST_SKIP() << failing << " cannot be opened here";
    std::fclose(probe);

    // The source is a temporary that is gone after this statement, so the file stream has to work
    // without it.
    Handle<eng::InputStream> stream = eng::FileResourceSource(failing).openStream();
    char chunk[16];
    try {
        stream->read(chunk, sizeof chunk);
        FAIL() << "no exception";
    } catch (const eng::ReadException& e) {
        // Unlike a short read, a failed read reports the system's text and errno, with no byte
        // counts.
        EXPECT_EQ(std::string("error reading `") + std::strerror(EIO) + "'", e.message());
        EXPECT_EQ(EIO, e.errorNumber());
    }
}

TEST(StringResourceSource, ReadAllAndDescription) {
    eng::StringResourceSource source("abc");
    EXPECT_EQ(std::string("abc\0", 4), bytes(source.readAll(true)));
    EXPECT_EQ("abc", bytes(source.readAll(false)));
    EXPECT_EQ("", source.getName());
    EXPECT_EQ("", source.getType());
    // A string has no directory to resolve names against, so even its own content as a name gives
    // an empty handle.
    EXPECT_FALSE(source.getRelativeSource("abc"));
    // The description shows a fixed placeholder and not the content.
    EXPECT_EQ("StringResourceSource: data: `...'", printed(source));
    // A null pointer is refused at construction, before any read could use it.
    EXPECT_THROW(eng::StringResourceSource(nullptr), eng::IllegalArgumentException);
}

TEST(FileResourceSource, NameTypeAndDescription) {
    struct Case {
        const char* path;
        // The expected type is what follows the last dot of the file name: "a/b.tar.gz" gives
        // "gz", while the dot in "dir.v2/README" belongs to the directory and gives nothing.
        const char* type;
    } cases[] = {{"dir/model.afe", "afe"}, {"noext", ""}, {"dir.v2/README", ""}, {"a/b.tar.gz", "gz"}};
    for (const Case& c : cases) {
        eng::FileResourceSource source(c.path);
        EXPECT_EQ(c.path, source.getName());
        EXPECT_EQ(c.type, source.getType()) << c.path;
    }
    EXPECT_EQ("FileResourceSource: file: `dir/x.png'", printed(eng::FileResourceSource("dir/x.png")));
}

TEST(FileResourceSource, RelativeSourcesStayInTheDirectory) {
    testsupport::TempDir tmp;
    tmp.write("dir/tex.png", "t");
    tmp.write("dir/sub/deeper.png", "d");
    tmp.write("secret.txt", "s");
    // The model file is never written; its path alone supplies the directory for the lookups.
    eng::FileResourceSource model(tmp.file("dir/model.afe"));

    Handle<ResourceSource> tex = model.getRelativeSource("tex.png");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tmp.file("dir/tex.png"), tex->getName());
    ASSERT_TRUE(model.getRelativeSource("sub/deeper.png"));
    EXPECT_FALSE(model.getRelativeSource("missing.png"));
    EXPECT_FALSE(model.getRelativeSource("sub")); // a directory is no resource

    // Names from content never climb out, even when the target exists.
    std::vector<std::string> escapes = {"../secret.txt", "sub/../../secret.txt", "..\\secret.txt", tmp.file("secret.txt")};
    for (const std::string& name : escapes) {
        EXPECT_FALSE(model.getRelativeSource(name)) << name;
    }
}

TEST(ResourceSourceOrder, ByKindThenKey) {
    // Paths are compared as text: a different case or a doubled slash makes a different key, even
    // where the file system would reach the same file.
    eng::FileResourceSource fileA("a/x.png"), fileA2("a/x.png"), fileB("b/x.png"), fileCase("A/x.png"),
        fileSep("a//x.png");
    const char* long1 = "abcd";
    eng::StringResourceSource shortText("zzz"), longText(long1), longText2("abcd"), high("abc\xff"), low("abc\x01");

    // The cast makes the call see only the base type, so the comparison has to find out the other
    // source's kind at run time.
    EXPECT_TRUE(fileA.equals(static_cast<const ResourceSource&>(fileA2)));
    EXPECT_FALSE(fileA.equals(static_cast<const ResourceSource&>(fileCase)));
    EXPECT_FALSE(fileA.equals(static_cast<const ResourceSource&>(fileSep)));
    EXPECT_TRUE(longText.equals(static_cast<const ResourceSource&>(longText2)));
    EXPECT_FALSE(longText.equals(static_cast<const ResourceSource&>(fileA)));

    // Files come before strings whatever their content.
    EXPECT_TRUE(fileB.lessThan(static_cast<const ResourceSource&>(shortText)));
    EXPECT_FALSE(shortText.lessThan(static_cast<const ResourceSource&>(fileA)));
    EXPECT_TRUE(fileA.lessThan(static_cast<const ResourceSource&>(fileB)));
    // Strings: shorter first, then bytes as unsigned values.
    EXPECT_TRUE(shortText.lessThan(static_cast<const ResourceSource&>(longText)));
    // As a signed char, 0xff would be -1 and come before 0x01; as an unsigned value it is 255 and
    // comes after.
    EXPECT_TRUE(low.lessThan(static_cast<const ResourceSource&>(high)));
    EXPECT_FALSE(high.lessThan(static_cast<const ResourceSource&>(low)));
}

TEST(ResourceSourceOrder, HandlesCompareAndSortByContent) {
    Handle<ResourceSource> a(new eng::FileResourceSource("a/x.png"));
    Handle<ResourceSource> a2(new eng::FileResourceSource("a/x.png"));
    Handle<ResourceSource> s(new eng::StringResourceSource("text"));
    // The two handles point to different objects, so this holds only because the comparison looks
    // at the sources and not at the addresses.
    EXPECT_TRUE(a == a2);
    EXPECT_FALSE(a == s);
    // Equal sources must have equal hashes, or a hashed container would treat them as different
    // keys.
    EXPECT_EQ(a->hashCode(), a2->hashCode());

    // One map keyed by handles of mixed kinds: a consistent order keeps
    // equal sources on one key.
    std::map<Handle<ResourceSource>, int> cache;
    cache[s] = 1;
    cache[a] = 2;
    cache[Handle<ResourceSource>(new eng::StringResourceSource("text"))] = 3;
    // Neither a nor a2 is less than the other, so the map takes them as one key and this
    // overwrites the 2 stored above.
    cache[a2] = 4;
    cache[Handle<ResourceSource>(new eng::FileResourceSource("b/y.png"))] = 5;
    // Five assignments leave three keys: a/x.png, b/y.png and the string "text".
    EXPECT_EQ(3u, cache.size());
    EXPECT_EQ(4, cache[a]);
    EXPECT_EQ(3, cache[s]);
    EXPECT_EQ(a, cache.begin()->first); // files first
}

} // namespace
