// The menus' screens on GL (Mesa under a virtual display), drawn by the GUI renderer from the skin
// tool's UI atlas: the GUI window of GuiGLTest with the menus' picture material, an empty style
// table at a given UI scale, nothing hovered or focused left over from another test's canvas, and
// the skin tool's sprite list, so that a probe compares a pixel with the colour the tool painted
// into the sprite drawn there. HeroMenuGLTest adds a menu hub on the window's canvas and the hero
// menus' resources (hero definitions on a resource manager, the updaters on a manual clock).
#ifndef THQ_TESTS_CLIENT_PANELS_MENUGLFIXTURE_H
#define THQ_TESTS_CLIENT_PANELS_MENUGLFIXTURE_H

#include "client/client/GuiFixture.h"

#include "client/uires/UIResources.h"
#include "lua/ScriptingManager.h"
#include "panels/CharacterConfigurator.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/SubTexPanel.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "util/GameTask.h"

#include "support/PngSupport.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Input.h>

#include <eng/Clock>

#include <Ice/Properties.h>

#include <skintool/AtlasLayout.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace menugltest {

class MenuGLTest : public guitest::GuiGLTest {
protected:
    explicit MenuGLTest(float scale = 1.0f) : uiScale(scale) {}

    void SetUp() override {
        Gwen::Input::ResetState();
        GameClient::UIResources::styles = Ice::createProperties();
        GameClient::UIResources::uiScale = uiScale;
        GuiGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GameClient::buildMenuMaterialType();
        sprites = skintool::readSpriteList(THQ_UI_SPRITE_LIST);
        menuSkin = window->getMenuSkin();
    }
    void TearDown() override {
        if (window) {
            // The controls give their textures back while the renderer and the skin still exist.
            while (!window->getCanvas()->GetChildren().empty()) delete window->getCanvas()->GetChildren().front();
            releaseMenuResources();
            menuSkin = nullptr;
            GameClient::releaseMenuMaterialType();
        }
        GameClient::UIResources::styles = nullptr;
        GameClient::UIResources::uiScale = 1.0f;
        GuiGLTest::TearDown();
    }
    // What a derived fixture set up beside the canvas, released after its controls went.
    virtual void releaseMenuResources() {}

    // The colour the tool painted at (px, py) of the sprite.
    skintool::Rgba painted(const std::string& name, int px, int py) const {
        for (size_t i = 0; i < sprites.size(); ++i)
            if (sprites[i].name == name) return skintool::atlasPixelColour(sprites[i], static_cast<int>(i), px, py);
        ADD_FAILURE() << name << " is not in the sprite list";
        return skintool::Rgba{0, 0, 0, 0};
    }
    // The pixel (dx, dy) inside the control, in canvas coordinates.
    std::vector<int> pixelIn(Gwen::Controls::Base* control, int dx, int dy) const {
        const Gwen::Point at = control->LocalPosToCanvas(Gwen::Point(dx, dy));
        return pixelAt(at.x, at.y);
    }
    static std::string text(const std::vector<int>& pixel) {
        return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
    }

    // `thinks` canvas thinks (each 20 ms later on the manual clock, when the fixture has one), then
    // a frame drawn twice (laid out by the first). THQ_KEEP_SHOT names a PNG file that keeps the
    // picture for a look.
    void render(int thinks = 3) {
        for (int i = 0; i < thinks; ++i) {
            if (clock) clock->advance(IceUtil::Time::milliSeconds(20));
            window->getCanvas()->DoThink();
        }
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        gui().setEngineRenderer(&ownRenderer);
        window->getCanvas()->RenderCanvas();
        window->getCanvas()->RenderCanvas();
        if (const char* keep = getenv("THQ_KEEP_SHOT")) {
            std::vector<unsigned char> px = target->readPixels();
            std::vector<unsigned char> flipped(px.size());
            for (int y = 0; y < SIDE; ++y)
                std::copy(px.begin() + (SIDE - 1 - y) * SIDE * 4, px.begin() + (SIDE - y) * SIDE * 4,
                          flipped.begin() + y * SIDE * 4);
            const std::vector<unsigned char> png = testsupport::encodePng(SIDE, SIDE, PNG_COLOR_TYPE_RGBA, 8, flipped);
            std::ofstream(keep, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        }
    }

    const float uiScale;
    std::vector<skintool::AtlasSprite> sprites;
    // The window's menu skin.
    eng::Handle<GameClient::MenuSkin> menuSkin;
    // The updaters' clock, when a fixture sets one up; render steps it.
    eng::Handle<eng::ManualClock> clock;
};

// A menu hub that draws on the test window's canvas with its menu skin; it has no main menu.
class CanvasHub : public GameClient::MenuPanel {
public:
    CanvasHub(GameClient::MenuSkin* menuSkin, Gwen::Controls::Canvas* hubCanvas) : canvas(hubCanvas) {
        skin = menuSkin;
    }
    Gwen::Controls::Canvas* getCanvas() const override { return canvas; }
    GameClient::MainMenu* getMainMenu() override { return nullptr; }

private:
    Gwen::Controls::Canvas* canvas;
};

// The hero menus' screens: the hub on the window's canvas, the hero definitions that
// addDefinitions puts into a bucket of the hero menus' resource manager, and the updaters on the
// manual clock.
class HeroMenuGLTest : public MenuGLTest {
protected:
    explicit HeroMenuGLTest(float scale = 1.0f) : MenuGLTest(scale) {}

    void SetUp() override {
        MenuGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        clock = new eng::ManualClock();
        GameClient::setUpdaterClock(clock);
        services.mainQueue = new GameClient::GameTaskQueue;
        services.definitions = new GameClient::ScriptingManager();
        manager = new GameClient::ResourceManager(services);
        GameClient::ResourceLoaderBucketPtr bucket = manager->createBucket();
        addDefinitions(bucket);
        bucket->process(false);
        GameClient::setHeroMenuResources(manager);
        hub = new CanvasHub(window->getMenuSkin(), window->getCanvas());
    }
    void releaseMenuResources() override {
        hub = nullptr;
        GameClient::setHeroMenuResources(eng::Handle<GameClient::ResourceManager>());
        services.mainQueue->destroy();
        GameClient::setUpdaterClock(eng::Handle<eng::Clock>());
    }
    virtual void addDefinitions(const GameClient::ResourceLoaderBucketPtr& bucket) = 0;

    GameClient::ResourceServices services;
    eng::Handle<GameClient::ResourceManager> manager;
    eng::Handle<CanvasHub> hub;
};

} // namespace menugltest

#endif
