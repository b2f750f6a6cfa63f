// Scaffolding of the model definition tests: definitions loaded as the client loads them (the
// scripting manager reading definition texts, a resource manager whose buckets load on this
// thread, its main thread) from the test's own definitions and the project's sample definitions,
// with the sample models and animations the build writes, the shared material types built from
// the project's shader folder, and GL calls recorded instead of made.
#ifndef THQ_TESTS_CLIENT_CGO_MODELFIXTURES_H
#define THQ_TESTS_CLIENT_CGO_MODELFIXTURES_H

#include "cgo/MaterialCGO.h"
#include "cgo/MaterialShaders.h"
#include "cgo/MaterialTypes.h"
#include "lua/ScriptingManager.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "util/GameTask.h"

#include <eng/Logger>
#include <eng/RendererUtil>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ShaderManager>
#include <eng/TextureManager>

#include "eng/render/RenderFixtures.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"
#include "support/TempDir.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace modeltest {

class DefinitionWorld {
public:
    DefinitionWorld()
        : warnings("com.corvane.client", eng::LEVEL_WARN), scoped(&gl), mainQueue(new GameClient::GameTaskQueue) {
        const std::string samples = THQ_SAMPLE_CONTENT_DIR;
        // The test's own files come first, so that a test can stand in for a sample.
        add(GameClient::ResourceLocation::CGO, dir.path() + "/cgo");
        add(GameClient::ResourceLocation::CGO, THQ_CGO_CONTENT_DIR);
        for (const GameClient::ResourceLocation* location :
             {&GameClient::ResourceLocation::Model, &GameClient::ResourceLocation::Animation,
              &GameClient::ResourceLocation::Texture, &GameClient::ResourceLocation::Obstruction,
              &GameClient::ResourceLocation::NavMesh}) {
            add(*location, dir.path() + "/" + location->folder);
            add(*location, samples + "/" + location->folder);
        }
        add(GameClient::ResourceLocation::Shader, THQ_SHADER_DIR);
        eng::TextureManager::clear();
        GameClient::MaterialCGO::initialize(nullptr);
        GameClient::ResourceServices services;
        services.mainQueue = mainQueue;
        services.definitions = scripting = new GameClient::ScriptingManager();
        manager = new GameClient::ResourceManager(services);
        bucket = manager->createBucket();
    }
    ~DefinitionWorld() {
        bucket = nullptr;
        manager = nullptr;
        scripting = nullptr;
        mainQueue->destroy();
        GameClient::clearPrecompiledShaders();
        GameClient::MaterialTypes::release();
        for (const auto& entry : m_locators) eng::ResourceLocatorTool::removeLocator(entry.first, entry.second);
        eng::TextureManager::clear();
        eng::RendererUtil::flushExpired();
    }
    DefinitionWorld(const DefinitionWorld&) = delete;
    DefinitionWorld& operator=(const DefinitionWorld&) = delete;

    // A definition text of the test under the id.
    void define(const std::string& id, const std::string& text) { dir.write("cgo/" + id, text); }
    // The same with a script and its parameters only.
    void define(const std::string& id, const std::string& script, const std::string& parameters) {
        define(id, "{ script = \"" + script + "\", parameters = { " + parameters + " } }");
    }
    // The definition of that id, loaded through the bucket; null when it failed or is no T.
    template <class T>
    eng::Handle<T> load(const std::string& id) {
        eng::Handle<T> cgo = bucket->loadCGO<T>(id);
        bucket->process(false);
        return cgo;
    }
    // A file of the test's own folder (an asset container under "model/", "animation/", ...).
    void write(const std::string& path, const std::vector<unsigned char>& bytes) {
        dir.write(path, std::string(bytes.begin(), bytes.end()));
    }

    // What the definitions warn about reaches the tests' captures.
    testsupport::ScopedLogLevel warnings;
    testsupport::AssetReaderScope reader;
    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    rendertest::RenderScope render;
    testsupport::TempDir dir;
    GameClient::GameTaskQueuePtr mainQueue;
    eng::Handle<GameClient::ScriptingManager> scripting;
    GameClient::ResourceManagerPtr manager;
    GameClient::ResourceLoaderBucketPtr bucket;

private:
    void add(const GameClient::ResourceLocation& location, const std::string& folder) {
        eng::Handle<eng::ResourceLocator> locator(new eng::DirectoryResourceLocator(folder));
        eng::ResourceLocatorTool::addLocator(location.kind, locator);
        m_locators.push_back(std::make_pair(location.kind, locator));
    }

    std::vector<std::pair<int, eng::Handle<eng::ResourceLocator> > > m_locators;
};

} // namespace modeltest

#endif
