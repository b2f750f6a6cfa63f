// Scaffolding of the material tests: the project's shader folder (or a chosen subset of it) as
// the client's Shader location with the shared material types built from it, a folder of test
// textures and files as further locators, a resource manager whose buckets load from them on
// the calling thread, and material definitions made from their text through the type registry.
#ifndef THQ_TESTS_CLIENT_CGO_MATERIALFIXTURES_H
#define THQ_TESTS_CLIENT_CGO_MATERIALFIXTURES_H

#include "cgo/MaterialCGO.h"
#include "cgo/MaterialShaders.h"
#include "cgo/MaterialTypes.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaParser.h"
#include "lua/LuaReadable.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "client/GameWindow.h"
#include "client/SessionInstance.h"
#include "util/Configuration.h"

#include <eng/Material>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ShaderManager>
#include <eng/TextureManager>

#include "support/TempDir.h"

#include <Ice/Initialize.h>

#include <set>
#include <string>

namespace materialtest {

// The project's shader folder without the files named in `hidden`.
class ShaderFolder : public eng::DirectoryResourceLocator {
public:
    explicit ShaderFolder(const std::set<std::string>& hidden = std::set<std::string>())
        : eng::DirectoryResourceLocator(THQ_SHADER_DIR), m_hidden(hidden) {}
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        if (m_hidden.count(name)) return eng::Handle<eng::ResourceSource>();
        return eng::DirectoryResourceLocator::locateResource(name);
    }

private:
    std::set<std::string> m_hidden;
};

// Installs the locators and builds the material types; takes everything down again.
class MaterialScope {
public:
    explicit MaterialScope(GameClient::GameWindow* window = nullptr,
                           const std::set<std::string>& hiddenShaders = std::set<std::string>())
        : files(new eng::DirectoryResourceLocator(dir.path())), shaders(new ShaderFolder(hiddenShaders)) {
        eng::ShaderManager::clearCaches();
        // The test's own files first, so that a test's "precompile.xml" stands in for the sample.
        eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Shader.kind, files);
        eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Shader.kind, shaders);
        eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Texture.kind, files);
        GameClient::MaterialCGO::initialize(window);
        manager = new GameClient::ResourceManager(GameClient::ResourceServices());
        bucket = manager->createBucket();
    }
    ~MaterialScope() {
        bucket = nullptr;
        manager = nullptr;
        GameClient::clearPrecompiledShaders();
        GameClient::MaterialTypes::release();
        eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::Shader.kind, files);
        eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::Shader.kind, shaders);
        eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::Texture.kind, files);
        eng::TextureManager::clear();
        eng::ShaderManager::clearCaches();
    }
    MaterialScope(const MaterialScope&) = delete;
    MaterialScope& operator=(const MaterialScope&) = delete;

    // A material definition of the text's "script", named `name` and loaded through the bucket.
    GameClient::MaterialCGOPtr define(const std::string& text, const std::string& name = "material.test") {
        const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
        eng::ByteBufferHandle buffer(new eng::ByteBuffer(data, data + text.size()));
        GameClient::LuaStatePtr state = GameClient::LuaParser(nullptr, name, buffer).createState();
        return GameClient::AbstractCGOFactoryRegistry::instance().create<GameClient::MaterialCGO>(name, *state,
                                                                                                 bucket.get(), name);
    }
    // The same with only the parameters given.
    GameClient::MaterialCGOPtr defineKind(const std::string& script, const std::string& parameters = "") {
        return define("{ script = \"" + script + "\", parameters = { " + parameters + " } }");
    }

    testsupport::TempDir dir;
    eng::Handle<eng::ResourceLocator> files;
    eng::Handle<eng::ResourceLocator> shaders;
    eng::Handle<GameClient::ResourceManager> manager;
    GameClient::ResourceLoaderBucketPtr bucket;
};

// A game window without a platform behind it, whose session is in a level with a scene: what the
// client material updater reads.
class StubWindow : public GameClient::GameWindow {
public:
    explicit StubWindow(const GameClient::GameWindowServices& services) : GameClient::GameWindow(nullptr, services) {}
    int getDesktopWidth() override { return 640; }
    int getDesktopHeight() override { return 480; }
    void applyDisplayMode(bool, bool) override {}
    void pumpEvents(float) override {}
    void swapBuffers() override {}
};

// A session and a level that hold no connection: what the material updaters read of them.
class LevelOnlySession : public GameClient::Session {
public:
    explicit LevelOnlySession(const GameClient::LevelPtr& current) { level = current; }
};

class SceneOnlyLevel : public GameClient::Level {
public:
    void enter(const eng::Handle<GameClient::SessionHelper>&, const GameContract::LevelFacadePrx&) override {}
    bool update(float) override { return true; }
    void destroy() override {}
    const GameClient::LoadingTrackerPtr& getLoadingTracker() const override { return tracker; }
    GameClient::LoadingTrackerPtr tracker;
};

class LevelWindow {
public:
    LevelWindow() : localAppData("LOCALAPPDATA", dir.path()) {
        dir.write("Brindlemoor/Thornquill/tqv.properties", "");
        GameClient::GameWindowServices services;
        services.configuration = new GameClient::Configuration(Ice::createProperties());
        window = new StubWindow(services);
        level = new SceneOnlyLevel;
        scene = new GameClient::LevelScene;
        level->scene = scene;
        session = new LevelOnlySession(level);
        window->setSession(session);
    }
    ~LevelWindow() { window->setSession(eng::Handle<GameClient::Session>()); }
    LevelWindow(const LevelWindow&) = delete;
    LevelWindow& operator=(const LevelWindow&) = delete;

    testsupport::TempDir dir;
    testsupport::ScopedEnv localAppData;
    eng::Handle<StubWindow> window;
    eng::Handle<GameClient::Level> level;
    eng::Handle<GameClient::Session> session;
    eng::Handle<GameClient::LevelScene> scene;
};

inline eng::MaterialUniform* uniform(eng::Material& material, const char* name) {
    return material.getUniform(eng::Handle<eng::MaterialUniformName>(new eng::MaterialUniformName(name)));
}

inline bool defineOn(eng::Material& material, const GameClient::MaterialNames::Define& name) {
    const int32_t index = material.getType()->defineType->indexOf(name);
    return index >= 0 && (material.defines.bytes[static_cast<size_t>(index)] & eng::MaterialDefineList::SWITCH) != 0;
}

} // namespace materialtest

#endif
