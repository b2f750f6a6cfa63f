// A sandboxed Lua state for the tests of the Lua layer, and sources of chunk text.
#ifndef THQ_TESTS_SERVER_LUA_LUATESTSUPPORT_H
#define THQ_TESTS_SERVER_LUA_LUATESTSUPPORT_H

#include "lua/LuaSandbox.h"
#include "lua/LuaState.h"

#include <eng/Exception>
#include <eng/ResourceSource>

#include <lua.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace luatest {

// A named text; its streams deliver it in pieces of at most `piece` bytes, and the stream
// of a failing source throws a ReadException after its first piece.
class TextSource : public eng::ResourceSource {
public:
    TextSource(const std::string& name, const std::string& text, bool failing = false, int piece = 1024)
        : m_name(name), m_text(text), m_failing(failing), m_piece(piece) {}

    std::string getName() const override { return m_name; }
    std::string getType() const override { return "lua"; }
    eng::Handle<eng::ResourceSource> getRelativeSource(const std::string&) const override { return nullptr; }
    eng::Handle<eng::InputStream> openStream() const override { return new Stream(*this); }
    eng::ByteBufferHandle readAll(bool) const override { return nullptr; }
    int32_t getKind() const override { return KIND_STRING; }
    bool equals(const eng::ResourceSource& other) const override { return &other == this; }
    bool lessThan(const eng::ResourceSource& other) const override { return this < &other; }
    void print(std::ostream&) const override {}

    mutable int reads = 0;

private:
    class Stream : public eng::InputStream {
    public:
        explicit Stream(const TextSource& source) : m_source(source) {}
        int32_t read(void* destination, int32_t count) override {
            ++m_source.reads;
            if (m_source.m_failing && m_position > 0)
                throw eng::ReadException(__FILE__, __LINE__, "disk on fire");
            const size_t n = std::min<size_t>({static_cast<size_t>(count), static_cast<size_t>(m_source.m_piece),
                                               m_source.m_text.size() - m_position});
            std::memcpy(destination, m_source.m_text.data() + m_position, n);
            m_position += n;
            return static_cast<int32_t>(n);
        }
        int32_t size() override { return static_cast<int32_t>(m_source.m_text.size()); }

    private:
        const TextSource& m_source;
        size_t m_position = 0;
    };

    std::string m_name;
    std::string m_text;
    bool m_failing;
    int m_piece;
};

class LuaTest : public ::testing::Test {
protected:
    LuaTest() : L(LevelServer::newSandboxedLuaState()), state(L) {}
    ~LuaTest() override { lua_close(L); }

    // Compiles and runs `code` protected, leaving `results` results.
    void run(const std::string& code, int results = 0) {
        eng::Handle<eng::ResourceSource> source(new TextSource("test.lua", code));
        state.loadChunk(source);
        state.protectedCall(0, results);
    }

    // The message of the LuaException that running `code` raises, or "" when it runs.
    std::string failure(const std::string& code) {
        const int top = lua_gettop(L);
        try {
            run(code);
        } catch (const LevelServer::LuaException& e) {
            EXPECT_EQ(top, lua_gettop(L));
            return e.message();
        }
        return std::string();
    }

    lua_State* L;
    LevelServer::LuaState state;
};

} // namespace luatest

#endif
