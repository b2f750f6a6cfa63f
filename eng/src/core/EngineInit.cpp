#include <eng/EngineInit>

#include <eng/BuiltInMaterials>
#include <eng/FocusWrapper>
#include <eng/GamepadState>
#include <eng/InputState>
#include <eng/KeyboardState>
#include <eng/Logger>
#include <eng/MouseCursor>
#include <eng/MouseState>
#include <eng/RenderContext>
#include <eng/RenderedText>
#include <eng/RendererUtil>
#include <eng/ResourceLocatorTool>
#include <eng/ShaderManager>
#include <eng/TextureManager>
#include <eng/TouchState>
#include <eng/UIComponent>

namespace eng {

// The order matters: objects released early may still queue GL names
// (texture keys, buffer data held by shared objects), which the flush near
// the end deletes; logging goes last so that every step before it can log.
// The full order: focus wrapper, text markup context, shader caches, locator
// registry, current render context, keyboard, touch, mouse and gamepad
// states, input layers, mouse cursor, built-in material types, cached
// textures, queued GL deletions, logging.
void shutdownEngine() {
    FocusWrapper::releaseDefaultWrapper();
    TextFactory::releaseSharedInstance();
    UIVisitor::defaultVisitor = nullptr;
    ShaderManager::clearCaches();
    ResourceLocatorTool::clear();
    RenderContext::setCurrent(Handle<RenderContext>());
    KeyboardState::releaseDefaultState();
    TouchState::releaseDefaultState();
    MouseState::releaseDefaultState();
    GamepadState::releaseDefaultState();
    releaseInputLayers();
    MouseCursor::releaseSystemDefault();
    releaseBuiltInMaterialTypes();
    TextureManager::shutdown();
    RendererUtil::flushExpired();
    shutdownLogging();
}

} // namespace eng
