/*
 * Follows the engine's shared state through its life: what exists before main, what is made on
 * first use, and what shutdownEngine empties. The first test must run before the others, because
 * they create the very instances it expects to be absent. The shutdown test fills the shared
 * places, puts a recording GL in place and then checks both the emptied state and the exact GL
 * calls made.
 */
#include <eng/BufferData>
#include <eng/BuiltInMaterials>
#include <eng/EngineInit>
#include <eng/FocusWrapper>
#include <eng/GL>
#include <eng/GamepadState>
#include <eng/InputState>
#include <eng/KeyboardState>
#include <eng/MouseCursor>
#include <eng/MouseState>
#include <eng/RenderContext>
#include <eng/ShaderManager>
#include <eng/RendererUtil>
#include <eng/ResourceLocatorTool>
#include <eng/TextureManager>
#include <eng/TouchState>

#include "eng/render/TextureFixtures.h"
#include "support/PngSupport.h"
#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs first in this program: what main finds already made.
TEST(EngineInit, StaticObjectsExistBeforeMainAndMadeNoGLCall) {
    // Counts GL calls made while no API was installed; static initialisation must not have made
    // one.
    EXPECT_EQ(0ul, eng::glCallsWithoutApi());
    EXPECT_TRUE(eng::KeyboardState::hasDefaultState());
    EXPECT_TRUE(eng::KeyboardState::defaultState()->getKeys().empty());
    EXPECT_EQ("opacity", eng::opacityUniformName()->name);
    EXPECT_EQ("saturation", eng::saturationUniformName()->name);
    EXPECT_EQ("gamma", eng::gammaUniformName()->name);
    EXPECT_FALSE(eng::gammaEnabled);
    EXPECT_EQ(1.0f, eng::gamma);
    // Shared instances made on first use do not exist yet.
    EXPECT_FALSE(eng::MouseCursor::hasSystemDefault());
    EXPECT_FALSE(eng::FocusWrapper::hasDefaultWrapper());
    EXPECT_FALSE(eng::TouchState::hasDefaultState());
    EXPECT_FALSE(eng::RenderContext::current());
    EXPECT_FALSE(eng::TextureManager::defaultTexture());
}

TEST(EngineInit, SharedInstancesAreMadeOnceOnFirstUse) {
    // The raw pointers are compared, so this checks for one shared object and not for two equal
    // ones.
    EXPECT_EQ(eng::MouseCursor::systemDefault().get(), eng::MouseCursor::systemDefault().get());
    EXPECT_EQ("system default", eng::MouseCursor::systemDefault()->getName());
    EXPECT_FALSE(eng::FocusWrapper::defaultWrapper()->focusLost());
    eng::TextureManager::initDefaultTexture();
    eng::Handle<eng::TextureKey> key = eng::TextureManager::defaultTexture();
    ASSERT_TRUE(key);
    eng::TextureManager::initDefaultTexture();
    EXPECT_EQ(key.get(), eng::TextureManager::defaultTexture().get());
    // Making the default texture gives it no GL name; the id stays 0, and this test installs no GL
    // API.
    EXPECT_EQ(0u, key->textureId);
}

// Finds nothing for any name. It only gives the locator list an entry for shutdown to remove.
struct NullLocator : public eng::ResourceLocator {
    eng::Handle<eng::ResourceSource> locateResource(const std::string&) override { return eng::Handle<eng::ResourceSource>(); }
};

TEST(EngineInit, ShutdownEmptiesSharedStateAndDeletesQueuedGLObjects) {
    testsupport::RecordingGL gl;
    // Declared after gl, so it is destroyed first, while the recorder it points to still exists.
    eng::ScopedGLApi scoped(&gl);

    eng::FocusWrapper::defaultWrapper();
    eng::MouseCursor::systemDefault();
    eng::TouchState::defaultState();
    eng::MouseState::defaultState();
    eng::GamepadState::defaultState();
    eng::InputState::initial();
    eng::RenderContext::setCurrent(new eng::RenderContext(eng::Handle<eng::ContextCapabilities>()));
    eng::ResourceLocatorTool::addLocator(0, new NullLocator);
    eng::ShaderManager::sourceFromString("void main() {}\n", eng::ShaderType::Vertex);
    eng::Handle<eng::TextureKey> held = eng::TextureKey::newUniqueKey();
    // This key is not in the cache, so shutdown must leave its name 12 alone: the expected calls
    // delete texture 11 only.
    held->textureId = 12;
    // A cached texture with a GL name: the cache lets go of it before the flush deletes queued names.
    eng::Handle<eng::TextureKey> cached = eng::TextureManager::add(
        "cached", new texturetest::BytesSource("cached.png", testsupport::rgbaPng({".."})), false);
    ASSERT_TRUE(cached);
    cached->textureId = 11;
    eng::Handle<eng::MaterialType> colorType = eng::defaultColorMaterialType();
    eng::Handle<eng::MaterialType> textureType = eng::defaultTextureMaterialType();
    {
        // The vertex buffer gets its GL name here, and leaving the block destroys the data and
        // queues that name. This is the buffer 1 that shutdown deletes.
        eng::RendererRecord record;
        eng::FloatBufferData data(eng::createFloatBuffer(3), 3);
        data.updateVBO(record);
    }
    // Drops the calls made during setup, so that the list checked below holds shutdown's own
    // calls.
    gl.clearCalls();

    eng::shutdownEngine();

    EXPECT_FALSE(eng::FocusWrapper::hasDefaultWrapper());
    EXPECT_FALSE(eng::MouseCursor::hasSystemDefault());
    EXPECT_FALSE(eng::KeyboardState::hasDefaultState());
    EXPECT_FALSE(eng::TouchState::hasDefaultState());
    EXPECT_FALSE(eng::MouseState::hasDefaultState());
    EXPECT_FALSE(eng::GamepadState::hasDefaultState());
    EXPECT_FALSE(eng::InputState::hasShared());
    EXPECT_FALSE(eng::RenderContext::current());
    EXPECT_TRUE(eng::ResourceLocatorTool::getLocators(0).empty());
    EXPECT_EQ(0u, eng::ShaderManager::sourceCount());
    // The whole list is compared, so an extra call, a missing one or a changed order fails.
    EXPECT_EQ((std::vector<std::string>{"deleteBuffers(1,[1])", "deleteTextures(1,[11])"}), gl.calls());
    EXPECT_EQ(0u, eng::TextureManager::cacheSize());
    // The test still holds this key, so it outlives the cache. Its id must be 0 because the GL
    // name is gone.
    EXPECT_EQ(0u, cached->textureId);
    EXPECT_EQ(0u, eng::RendererUtil::pendingBuffers());
    // The built-in types were let go: the next use makes new ones.
    EXPECT_NE(colorType.get(), eng::defaultColorMaterialType().get());
    EXPECT_NE(textureType.get(), eng::defaultTextureMaterialType().get());

    // A key released after shutdown still hands its name to the queue,
    // never to GL directly; and the empty keyboard state comes back on demand.
    held->release();
    held = nullptr;
    // One entry, although the key was first released by hand and then dropped with its last
    // handle: the name must be queued once, not twice.
    EXPECT_EQ(1u, eng::RendererUtil::pendingTextures());
    EXPECT_TRUE(eng::KeyboardState::defaultState());
}

} // namespace
