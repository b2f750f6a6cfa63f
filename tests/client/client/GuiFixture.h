// The client's GUI on a real GL context (Mesa under a virtual display): a platform-neutral game
// window of the test's size with its GUI (renderer, textured skin from the skin tool's
// "DefaultSkin.png", canvas), the project's "ui.gwen" shaders, a font provider over the sample
// DejaVu fonts under the skin's font name, and the engine's SDL input adapter feeding the
// window's physical input layer, so that tests push real SDL events. Drawing goes into an
// off-screen target of the window's size; pixels are read back from it.
#ifndef THQ_TESTS_CLIENT_CLIENT_GUIFIXTURE_H
#define THQ_TESTS_CLIENT_CLIENT_GUIFIXTURE_H

#include "client/GWENRenderer.h"
#include "client/GameWindow.h"
#include "resource/ResourceLocation.h"
#include "util/Configuration.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Skins/TexturedBase.h>

#include <eng/BuiltInMaterials>
#include <eng/CanvasRenderer>
#include <eng/FontProvider>
#include <eng/InputWrappers>
#include <eng/PhysicalLayer>
#include <eng/RenderedText>
#include <eng/Renderer>
#include <eng/RendererUtil>
#include <eng/ResourceLocatorTool>
#include <eng/SDLInputAdapter>
#include <eng/TextureManager>

#include <Ice/Initialize.h>

#include <SDL2/SDL.h>

#include "eng/render/RenderFixtures.h"
#include "support/TempDir.h"

#include <skintool/SkinLayout.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace guitest {

// A platform-neutral window of a given size: its input is the engine's SDL adapter over the
// external device wrappers, as the SDL window has it; nothing is pumped or swapped.
class GuiWindow : public GameClient::GameWindow {
public:
    GuiWindow(const GameClient::GameWindowServices& services, int w, int h) : GameWindow(nullptr, services) {
        width = w;
        height = h;
        keyboardWrapper = new eng::ExternalKeyboardWrapper;
        mouseWrapper = new eng::ExternalMouseWrapper;
        gamepadWrapper = new eng::ExternalGamepadWrapper;
        physicalLayer = new eng::PhysicalLayer(keyboardWrapper, mouseWrapper, gamepadWrapper);
        input.setWindowHeight(h);
        canvasRenderer->setCanvas(eng::Canvas{w, h, false});
    }

    int getDesktopWidth() override { return width; }
    int getDesktopHeight() override { return height; }
    void applyDisplayMode(bool, bool) override {}
    void pumpEvents(float) override {}
    void swapBuffers() override {}

    // Replaces the window's canvas by one of the test's (made over the window's skin).
    template <class C>
    C* replaceCanvas() {
        delete canvas;
        C* replacement = new C(skin.get());
        replacement->SetSize(width, height);
        canvas = replacement;
        return replacement;
    }

    eng::SDLInputAdapter input;
};

// The skin's image and the GUI shaders found where the build puts them, the GUI material type
// built, a text factory over the sample fonts, and a window with its GUI; all undone at the end.
class GuiGLTest : public rendertest::OffscreenGLTest {
protected:
    static constexpr int SIDE = 256;

    GuiGLTest() : rendertest::OffscreenGLTest(SIDE), localAppData("LOCALAPPDATA", dir.path()) {}

    void SetUp() override {
        rendertest::OffscreenGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        eng::TextureManager::clear();
        shaders = new eng::DirectoryResourceLocator(THQ_SHADER_DIR);
        textures = new eng::DirectoryResourceLocator(THQ_TEXTURE_DIR);
        fonts = new eng::DirectoryResourceLocator(THQ_FONT_DIR);
        eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Shader.kind, shaders);
        eng::ResourceLocatorTool::addLocator(0, textures);
        eng::ResourceLocatorTool::addLocator(eng::BMFontProvider::FONT_RESOURCE_TYPE, fonts);
        // Until the client's font library exists: DejaVu Sans under the skin's font name.
        eng::Handle<eng::BMFontProvider> provider(new eng::BMFontProvider());
        provider->addFont(eng::FontStyle("opensans-semibold", 16, false, false), "dejavusans-16");
        provider->addFont(eng::FontStyle("opensans-semibold", 24, false, false), "dejavusans-24");
        eng::TextFactory::sharedInstance = new eng::TextFactory(provider);
        GameClient::buildGwenMaterialType();

        dir.write("Brindlemoor/Thornquill/tqv.properties", "");
        GameClient::GameWindowServices services;
        services.configuration = new GameClient::Configuration(Ice::createProperties());
        window = new GuiWindow(services, SIDE, SIDE);
        window->createGui();
        scope->camera->apply(ownRenderer);
    }

    void TearDown() override {
        if (scope) {
            window = nullptr;
            eng::TextFactory::releaseSharedInstance();
            GameClient::releaseGwenMaterialType();
            eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::Shader.kind, shaders);
            eng::ResourceLocatorTool::removeLocator(0, textures);
            eng::ResourceLocatorTool::removeLocator(eng::BMFontProvider::FONT_RESOURCE_TYPE, fonts);
            eng::TextureManager::clear();
        }
        rendertest::OffscreenGLTest::TearDown();
    }

    GameClient::GWENRenderer& gui() { return *window->getGuiRenderer(); }
    Gwen::Skin::TexturedBase& skin() { return *window->getSkin(); }

    // Runs the queued frame with the test's own engine renderer, after clearing to black.
    void endFrame() {
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        gui().setEngineRenderer(&ownRenderer);
        gui().End();
    }

    // The pixel at (x, y) counted from the top left, as the GUI counts.
    std::vector<int> pixelAt(int x, int y) const { return target->pixel(x, SIDE - 1 - y); }

    static bool near(const std::vector<int>& pixel, const skintool::Rgba& colour, int tolerance = 4) {
        return std::abs(pixel[0] - colour.r) <= tolerance && std::abs(pixel[1] - colour.g) <= tolerance &&
               std::abs(pixel[2] - colour.b) <= tolerance;
    }

    testsupport::TempDir dir;
    testsupport::ScopedEnv localAppData;
    eng::Handle<eng::ResourceLocator> shaders;
    eng::Handle<eng::ResourceLocator> textures;
    eng::Handle<eng::ResourceLocator> fonts;
    eng::Handle<GuiWindow> window;
    eng::Renderer ownRenderer;
};

} // namespace guitest

#endif
