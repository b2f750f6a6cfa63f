// Small definition classes registered under "test/..." type paths, an in-memory locator of
// definition texts, and parsing helpers, for the definition reader's tests.
#ifndef THQ_TESTS_CLIENT_LUA_LUATESTDEFINITIONS_H
#define THQ_TESTS_CLIENT_LUA_LUATESTDEFINITIONS_H

#include "cgo/CGO.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaParser.h"
#include "lua/LuaState.h"
#include "resource/ResourceLocation.h"

#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <map>
#include <string>
#include <vector>

namespace luatest {

inline GameClient::LuaStatePtr parse(const std::string& text, const std::string& name = "test.definition",
                                     GameClient::ScriptingManager* owner = nullptr) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    eng::ByteBufferHandle buffer(new eng::ByteBuffer(data, data + text.size()));
    return GameClient::LuaParser(owner, name, buffer).createState();
}

// Reads x, y, tags and an embedded or named child definition.
class TestNodeCGO : public GameClient::CGO {
public:
    void read(GameClient::LuaInputCapsule& capsule) override {
        capsule.readFloat("x", x, -1.0f);
        capsule.readFloat("y", y, -1.0f);
        capsule.readStringList("tags", tags);
        capsule.readCGO("child", child, capsule.getState().getPath());
    }
    float x = 0.0f;
    float y = 0.0f;
    std::vector<std::string> tags;
    eng::Handle<GameClient::CGO> child;
};

class OtherCGO : public GameClient::CGO {};

// Definition texts by id, found as the client's definition locators find files.
class MemoryDefinitions : public eng::ResourceLocator {
public:
    MemoryDefinitions() {
        eng::ResourceLocatorTool::prependLocator(GameClient::ResourceLocation::CGO.kind, eng::Handle<eng::ResourceLocator>(this));
    }
    void uninstall() {
        eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::CGO.kind, eng::Handle<eng::ResourceLocator>(this));
    }
    void put(const std::string& id, const std::string& text) { texts[id] = text; }
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        const auto found = texts.find(name);
        if (found == texts.end()) return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new eng::StringResourceSource(found->second.c_str()));
    }
    std::map<std::string, std::string> texts;
};

} // namespace luatest

#endif
