// The menus' headless fixture: the toolkit's test canvas (recording renderer and skin, manual
// clock), an empty style table, the skin tool's UI atlas loaded through the recording renderer
// (its page registered there at its size; the engine finds the page and "error.dds" in the sample
// texture folder), a menu skin cut from it, and the updaters' clock on the test's manual clock.
// The atlas tables are process-wide: each test loads them and unloads them at its end, so that it
// sees the same tables whatever ran before it, and leaves none to the next.
#ifndef THQ_TESTS_CLIENT_PANELS_MENUFIXTURE_H
#define THQ_TESTS_CLIENT_PANELS_MENUFIXTURE_H

#include "panels/MenuInterface.h"
#include "panels/MenuSkin.h"

#include "client/uires/UIResources.h"
#include "ui/TextureAtlas.h"

#include "support/GwenFixture.h"

#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/TextureManager>

#include <Ice/Properties.h>

#include <skintool/AtlasLayout.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace menutest {

const char* const UI_ATLAS_PAGE = "ui.atlas.panels.nocompress.0.png";
// The shared set with the players' avatars.
const char* const COMMON_ATLAS_PAGE = "ui.atlas.common.compress.0.dds";

class MenuTest : public gwentest::GwenTest {
protected:
    MenuTest() : textures(new eng::DirectoryResourceLocator(THQ_TEXTURE_DIR)) {
        GameClient::UIResources::styles = Ice::createProperties();
        eng::ResourceLocatorTool::addLocator(0, textures);
        renderer.textures[UI_ATLAS_PAGE] = Gwen::Point(skintool::PAGE_SIZE, skintool::PAGE_SIZE);
        renderer.textures[COMMON_ATLAS_PAGE] = Gwen::Point(skintool::PAGE_SIZE, skintool::PAGE_SIZE);
        renderer.textures["ui.atlas.panels.compress.0.dds"] = Gwen::Point(skintool::PAGE_SIZE, skintool::PAGE_SIZE);
        renderer.textures["ui.atlas.common.nocompress.0.png"] = Gwen::Point(skintool::PAGE_SIZE, skintool::PAGE_SIZE);
        renderer.textures["error.dds"] = Gwen::Point(64, 64);
        EXPECT_FALSE(TextureAtlas::isSetLoaded(TextureAtlas::Panels) || TextureAtlas::isSetLoaded(TextureAtlas::Common) ||
                     TextureAtlas::isSetLoaded(TextureAtlas::Hud))
            << "an earlier test left the UI atlas loaded";
        TextureAtlas::unload(&renderer);
        // Both pages of each set, as the window's renderer loads them.
        TextureAtlas::load(&renderer, TextureAtlas::Panels, "ui.atlas.panels.compress", "");
        TextureAtlas::load(&renderer, TextureAtlas::Panels, "ui.atlas.panels.nocompress", "");
        TextureAtlas::load(&renderer, TextureAtlas::Common, "ui.atlas.common.compress", "");
        TextureAtlas::load(&renderer, TextureAtlas::Common, "ui.atlas.common.nocompress", "");
        menuSkin = new GameClient::MenuSkin(&skin);
        GameClient::setUpdaterClock(clock);
    }
    ~MenuTest() override {
        // Controls first: they hold plain pointers to the skin.
        while (!canvas->GetChildren().empty()) delete canvas->GetChildren().front();
        menuSkin = nullptr;
        GameClient::setUpdaterClock(eng::Handle<eng::Clock>());
        TextureAtlas::unload(&renderer);
        eng::ResourceLocatorTool::removeLocator(0, textures);
        eng::TextureManager::clear();
        GameClient::UIResources::styles = nullptr;
        GameClient::UIResources::uiScale = 1.0f;
    }

    // The sprite's rectangle on the atlas page, in texture coordinates: left, top, right, bottom.
    static std::vector<float> spriteUV(const std::string& name, int x = 0, int y = 0, int w = -1, int h = -1) {
        const TextureAtlas::SubTextureInfo* info = TextureAtlas::findInfo(name);
        EXPECT_NE(nullptr, info) << name;
        if (!info) return std::vector<float>(4, -1.0f);
        const float to = 1.0f / skintool::PAGE_SIZE;
        const float left = (info->x + x) * to, top = (info->y + y) * to;
        return {left, top, left + (w < 0 ? info->w : w) * to, top + (h < 0 ? info->h : h) * to};
    }
    static std::vector<float> uvOf(const gwentest::Primitive& p) { return {p.uv[0], p.uv[1], p.uv[2], p.uv[3]}; }

    // The textured rectangles drawn since the recordings were cleared.
    std::vector<gwentest::Primitive> textured() const { return renderer.of(gwentest::Primitive::TexturedRect); }

    eng::Handle<eng::ResourceLocator> textures;
    eng::Handle<GameClient::MenuSkin> menuSkin;
};

} // namespace menutest

#endif
