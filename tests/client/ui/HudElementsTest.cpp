// The HUD's textured building blocks on GL under a display (skipped without one): the material
// types and their shaders, the texture component, the player's and a team mate's status bars and
// the icon base, drawn through an engine UI root into the GUI fixture's target. Sprites come from
// the skin tool's atlases, loaded through the client's GUI renderer (the ".compress" pages are
// DXT1 DDS files); pixels are compared with the colours the tool gave each sprite.
#include "ui/HudMaterial.h"
#include "ui/PlayerHUD.h"
#include "ui/PlayerStatusBar.h"
#include "ui/TeamPlayerHealthBar.h"
#include "ui/TextureAtlas.h"
#include "ui/TextureComponent.h"
#include "ui/UIIcon.h"

#include "client/client/GuiFixture.h"
#include "support/CaptureAppender.h"

#include <eng/Buffer>
#include <eng/Image>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/RenderSettings>
#include <eng/ResourceLocatorTool>
#include <eng/SubTex>
#include <eng/Technique>
#include <eng/Texture>
#include <eng/UIBackdrop>
#include <eng/UIHud>
#include <eng/UILabel>

#include <skintool/AtlasLayout.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace HudElementsTest {

using GameClient::PlayerHUD;
using GameClient::UIIcon;

// The sprite's fill and border as the skin tool painted them.
struct SpriteColours {
    skintool::Rgba fill;
    skintool::Rgba border;
};

// The painter's colour call takes the sprite's position in the list as well as the sprite, so the
// search must run over the whole list in its own order. An unknown name records a failure but does
// not stop the test, and the caller gets value-initialised colours.
SpriteColours spriteColours(const std::string& name) {
    const std::vector<skintool::AtlasSprite> sprites = skintool::readSpriteList(THQ_UI_SPRITE_LIST);
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (sprites[i].name != name) continue;
        const skintool::Rgba fill = skintool::spriteFill(sprites[i], static_cast<int>(i));
        return SpriteColours{fill, skintool::borderOf(fill)};
    }
    ADD_FAILURE() << name << " is not in the sprite list";
    return SpriteColours{};
}

// Fixture that gives each test freshly built HUD material types, a number font and an empty UI
// root. Tests add components to the root, call draw() and read pixels back from the fixture's
// target; nothing reaches the target without draw().
class HudGLTest : public guitest::GuiGLTest {
protected:
    void SetUp() override {
        GuiGLTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it has to
        // be checked here before anything touches GL.
        if (IsSkipped() || HasFatalFailure()) return;
        // The types are static and shared by all components, so they are built before a test makes
        // its first bar or icon.
        PlayerHUD::createMaterialTypes();
        UIIcon::createMaterialType();
        // The window's GUI set-up loaded the three sets.
        for (const char* probe : {"avatar.01", "transparent", "header.gradient.green", "frame.main",
                                  "playerHud.main.health", "playerHud.ability.pulse"})
            ASSERT_TRUE(TextureAtlas::findInfo(probe)) << probe;
        provideHudFont();
        hud = new eng::UIHud();
    }

    void TearDown() override {
        // The reverse of the set-up: the root lets go of its components first, then the types are
        // released, and the base fixture ends last.
        hud = nullptr;
        PlayerHUD::releaseMaterialTypes();
        UIIcon::releaseMaterialType();
        GuiGLTest::TearDown();
    }

    // The bars' number font, as the font library would map it.
    void provideHudFont() {
        // Both sizes map to the same bitmap font, so the two styles give the same glyphs. The
        // tests therefore compare texts, placement and the style's size, not the look of the
        // digits.
        eng::Handle<eng::BMFontProvider> provider(new eng::BMFontProvider());
        provider->addFont(eng::FontStyle("opensans-semibold-dropshadow-stroke", 14, false, false), "dejavusans-16");
        provider->addFont(eng::FontStyle("opensans-semibold-dropshadow-stroke", 7, false, false), "dejavusans-16");
        // Installed for the whole process, and replaced by each test's set-up.
        eng::TextFactory::sharedInstance = new eng::TextFactory(provider);
    }

    // Clears to black and draws the UI root.
    void draw() {
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        // The update comes before the draw so that components added, moved or resized since the
        // last call are drawn where they now are.
        hud->updateGeometricState(0.0f, true);
        hud->onDraw(ownRenderer);
    }

    // The pixel at (x, y) from the bottom left, as the engine UI counts.
    std::vector<int> at(int x, int y) const { return target->pixel(x, y); }

    // Truncates each channel and leaves alpha alone: 255 at 0.25 gives 63, not 64. The callers'
    // tolerance of 5 takes up such differences.
    static skintool::Rgba scaled(const skintool::Rgba& c, float k) {
        return skintool::Rgba{static_cast<unsigned char>(c.r * k), static_cast<unsigned char>(c.g * k),
                              static_cast<unsigned char>(c.b * k), c.a};
    }

    // The first column, from x0 on along row y, whose pixel is no longer near `colour`.
    int firstColumnNotNear(int x0, int x1, int y, const skintool::Rgba& colour) const {
        // x0 is included and x1 is not. A result of x0 means that not even the first pixel
        // matches; a result of x1 means that the whole range does.
        for (int x = x0; x < x1; ++x)
            if (!near(at(x, y), colour, 5)) return x;
        return x1;
    }

    eng::Handle<eng::UIHud> hud;
};

// Material types

TEST_F(HudGLTest, EachTypeHasOneUnculledDepthlessBlendedTechniqueAndItsUniformsInOrder) {
    // The uniform names are compared as whole lists, so a missing, an extra and a reordered
    // uniform all fail. The order matters because uniforms are also reached by index, as further
    // down in this test.
    struct Case {
        const char* what;
        eng::Handle<eng::MaterialType> type;
        std::vector<std::string> uniforms;
    } cases[] = {
        {"texture", PlayerHUD::textureMaterialType, {"opacity", "saturation", "gamma"}},
        {"health",
         PlayerHUD::healthMaterialType,
         {"fillColor", "background", "foreground", "opacity", "percent", "padding", "gamma"}},
        {"vertical health",
         PlayerHUD::verticalHealthMaterialType,
         {"fullUVs", "emptyUVs", "opacity", "percent", "padding", "gamma"}},
        {"horizontal health",
         PlayerHUD::horizontalHealthMaterialType,
         {"fullUVs", "emptyUVs", "opacity", "percent", "padding", "gamma"}},
        {"status", PlayerHUD::statusMaterialType, {"opacity", "percent", "barUV", "gamma"}},
        {"icon",
         UIIcon::getMaterialType(),
         {"texUVs", "atlas", "radiusSq", "opacity", "saturation", "iconOpacity", "wipePercent", "backgroundColor",
          "highlightColor", "wipeColor", "gamma"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fatal, since the following lines dereference the type and its first technique.
        ASSERT_TRUE(c.type);
        ASSERT_EQ(1u, c.type->techniques.size());
        const eng::TechniqueType& technique = *c.type->techniques[0];
        EXPECT_EQ("default", technique.name);
        // Set only when the shader was found; the test for missing shaders below expects it to be
        // null.
        EXPECT_TRUE(technique.fragmentSource);
        EXPECT_EQ(eng::CullFace::None, technique.renderSettings->cullFace);
        EXPECT_FALSE(technique.renderSettings->depthTest);
        EXPECT_FALSE(technique.renderSettings->depthWrite);
        EXPECT_TRUE(technique.renderSettings->blend);
        std::vector<std::string> names;
        for (const auto& name : c.type->uniformNames) names.push_back(name->name);
        EXPECT_EQ(c.uniforms, names);
        EXPECT_EQ(1u, c.type->updaterFactories.size()) << "the gamma updater";
    }
    // A few defaults the shaders rely on.
    const eng::MaterialType& status = *PlayerHUD::statusMaterialType;
    // Index 2 is barUV in the status type's list above. The default covers the whole texture, from
    // (0, 0) to (1, 1).
    const float* barUV = status.uniformTemplates[2]->floats();
    EXPECT_EQ(std::vector<float>({0.0f, 0.0f, 1.0f, 1.0f}), std::vector<float>(barUV, barUV + 4));
    const eng::MaterialType& icon = *UIIcon::getMaterialType();
    // The indexes follow the icon type's list above: 1 is the atlas and 4 the saturation.
    EXPECT_EQ(0, icon.uniformTemplates[1]->getInt()) << "the atlas on texture unit 0";
    EXPECT_FLOAT_EQ(0.0f, icon.uniformTemplates[4]->getFloat()) << "saturation";
    // Index 0 is fillColor, opaque red by default.
    const float* fill = PlayerHUD::healthMaterialType->uniformTemplates[0]->floats();
    EXPECT_EQ(std::vector<float>({1.0f, 0.0f, 0.0f, 1.0f}), std::vector<float>(fill, fill + 4));
}

TEST_F(HudGLTest, AMissingHudShaderIsLoggedWithItsNameAndTheTypesAreStillBuilt) {
    // The HUD materials keep their own constant for the resource kind. It has to equal the
    // client's, or the locator removed below would not be the one they search.
    EXPECT_EQ(GameClient::ResourceLocation::Shader.kind, GameClient::HudMaterial::SHADER_RESOURCE_KIND);
    eng::ResourceLocatorTool::removeLocator(GameClient::ResourceLocation::Shader.kind, shaders);
    testsupport::CaptureAppender capture;
    // Builds the types again, over those from the set-up, now that no locator can find a shader.
    PlayerHUD::createMaterialTypes();
    UIIcon::createMaterialType();
    // Put back before the first check that can leave the test early, so that the locator is
    // restored on that path too.
    eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Shader.kind, shaders);
    for (const char* shader : {"ui.hud.texture.frag", "ui.hud.health.frag", "ui.hud.vhealth.frag",
                               "ui.hud.hhealth.frag", "ui.hud.status.frag", "ui.material.frag"}) {
        // Exactly one line for each shader: a second report would fail as well as none.
        EXPECT_EQ(1u, capture.count(std::string("Missing HUD shader \"") + shader + "\"")) << shader;
    }
    for (const testsupport::CapturedLine& line : capture.lines()) EXPECT_EQ(eng::LEVEL_ERROR, line.level);
    ASSERT_TRUE(PlayerHUD::statusMaterialType);
    // The technique itself exists, only without its fragment source, so code that walks the
    // techniques still finds one.
    EXPECT_FALSE(PlayerHUD::statusMaterialType->techniques[0]->fragmentSource);
    EXPECT_TRUE(UIIcon::getMaterialType());
}

// Texture component

// A page of its own size, transparent.
eng::Handle<eng::TextureKey> blankPage(int w, int h) {
    // Four bytes for each RGBA pixel, so a 256 x 128 page takes 131072 bytes.
    eng::Handle<eng::Buffer<unsigned char> > pixels(new eng::Buffer<unsigned char>(w * h * 4));
    eng::Handle<eng::Texture> texture(new eng::Texture2D);
    texture->setImage(new eng::RawImage(eng::ImageDataFormat::RGBA, eng::ImageDataType::UnsignedByte, w, h, pixels));
    // A key of its own keeps pages of different sizes apart, though they are made the same way and
    // have no file name.
    eng::Handle<eng::TextureKey> key = eng::TextureKey::newUniqueKey();
    key->setTexture(texture);
    return key;
}

TEST_F(HudGLTest, ATextureComponentTakesTheAtlasRectangleAndItsScaledTruncatedSize) {
    // A 40 x 20 rectangle at (64, 32) on a 256 x 128 page: left is 64 / 256 = 0.25 and right 104 /
    // 256 = 0.40625; top is 32 / 128 = 0.25 and bottom 52 / 128 = 0.40625.
    const eng::Handle<eng::SubTex> image(new eng::SubTex(blankPage(256, 128), 64, 32, 40, 20));
    const GameClient::HudMaterial::UVRect uv = GameClient::HudMaterial::uvRect(*image);
    EXPECT_FLOAT_EQ(0.25f, uv.left);
    EXPECT_FLOAT_EQ(0.25f, uv.top);
    EXPECT_FLOAT_EQ(0.40625f, uv.right);
    EXPECT_FLOAT_EQ(0.40625f, uv.bottom);

    // The scale applies to the component's size alone, 40 x 1.5 = 60 by 20 x 1.5 = 30; the texture
    // coordinates stay those of the rectangle.
    GameClient::TextureComponentPtr component(new GameClient::TextureComponent(image, "", 1.5f));
    EXPECT_EQ(60, component->width);
    EXPECT_EQ(30, component->height);
    const eng::UIQuad& quad = *component->getQuad();
    EXPECT_FLOAT_EQ(40.0f, quad.getWidth()) << "the quad follows the size at the first draw";
    EXPECT_FLOAT_EQ(0.25f, quad.getULeft());
    EXPECT_FLOAT_EQ(0.40625f, quad.getVBottom());

    const eng::Handle<eng::SubTex> ten(new eng::SubTex(blankPage(16, 16), 0, 0, 10, 10));
    // 10 x 0.33 is 3.3, cut to 3.
    EXPECT_EQ(3, GameClient::TextureComponent(ten, "", 0.33f).width);
    EXPECT_THROW(GameClient::TextureComponent(eng::Handle<eng::SubTex>(), "", 1.0f), eng::NullHandleException);
}

TEST_F(HudGLTest, ATextureComponentDrawsItsSpriteFollowingSizeAndOpacity) {
    // Placed at (20, 20) below, the sprite covers 20 to 67 on both axes: 44 is its middle, 20 and
    // 67 are its border columns and 70 lies outside.
    const SpriteColours pulse = spriteColours("playerHud.ability.pulse"); // 48 x 48, PNG page
    GameClient::TextureComponentPtr component(
        new GameClient::TextureComponent(TextureAtlas::getTexture("playerHud.ability.pulse"), "", 1.0f));
    component->setLocation(20, 20);
    hud->addComponent(component);
    draw();
    EXPECT_TRUE(near(at(44, 44), pulse.fill));
    EXPECT_TRUE(near(at(20, 44), pulse.border));
    EXPECT_TRUE(near(at(67, 44), pulse.border));
    EXPECT_TRUE(near(at(70, 44), {0, 0, 0, 255}));

    component->setSize(96, 96);
    EXPECT_FLOAT_EQ(48.0f, component->getQuad()->getWidth()) << "not before the next draw";
    draw();
    // The sprite now covers 20 to 115. This point was outside it at the old size, so it shows that
    // the quad has grown.
    EXPECT_TRUE(near(at(100, 100), pulse.fill)) << "stretched to the new size";
    // At twice the size, the sprite's last column fills columns 114 and 115.
    EXPECT_TRUE(near(at(115, 60), pulse.border)) << "its last column doubled";

    // Blended with zero opacity, the sprite leaves the cleared black as it was.
    component->setOpacity(0.0f);
    draw();
    EXPECT_TRUE(near(at(44, 44), {0, 0, 0, 255}));
    EXPECT_FLOAT_EQ(0.0f, component->getQuad()->getMaterial()->getUniform(eng::opacityUniformName())->getFloat());
}

// Atlas sets

TEST_F(HudGLTest, EveryAtlasSetHasItsSpritesAndTheCompressedPagesAreDxt1) {
    // One sprite from a compressed and one from an uncompressed page, for each of the three atlas
    // sets.
    struct Case {
        const char* sprite;
        const char* page;
        bool compressed;
    } cases[] = {
        {"avatar.02", "ui.atlas.common.compress.0.dds", true},
        {"icon.xp", "ui.atlas.common.nocompress.0.png", false},
        {"header.gradient.yellow", "ui.atlas.panels.compress.0.dds", true},
        {"frame.main", "ui.atlas.panels.nocompress.0.png", false},
        {"playerHud.main.health", "ui.atlas.hud.compress.0.dds", true},
        {"interact.locked", "ui.atlas.hud.nocompress.0.png", false},
    };
    int x = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        const TextureAtlas::SubTextureInfo* info = TextureAtlas::findInfo(c.sprite);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(c.page, info->imagePath);
        const eng::Handle<eng::SubTex> image = TextureAtlas::findSubTexture(c.sprite);
        ASSERT_TRUE(image);
        // The format the page went to GL with.
        const eng::TextureFormat format = image->texture->format;
        EXPECT_EQ(c.compressed, format == eng::TextureFormat::NativeDXT1) << static_cast<int>(format);
        if (c.compressed) {
            // DXT1 stores blocks of 4 x 4 pixels. A sprite that starts on a block boundary shares
            // no block with its neighbours to the left or above, so their colours cannot bleed
            // into it.
            EXPECT_EQ(0, info->x % 4);
            EXPECT_EQ(0, info->y % 4);
        }
        // Drawn, the sprite shows the tool's colours; DXT1 keeps them to 5:6:5.
        GameClient::TextureComponentPtr component(new GameClient::TextureComponent(image, "", 1.0f));
        component->setLocation(x, 4);
        hud->addComponent(component);
        draw();
        const SpriteColours colours = spriteColours(c.sprite);
        // For frame.main only the page and its format are checked; its pixels are not compared.
        const bool framed = std::string(c.sprite) != "frame.main";
        if (framed) {
            // A 5-bit channel has steps of about 8 levels, so rounding moves a value by about 4,
            // within the tolerance of 5.
            EXPECT_TRUE(near(at(x + image->width / 2, 4 + image->height / 2), colours.fill, 5));
            EXPECT_TRUE(near(at(x, 4 + image->height / 2), colours.border, 5));
        }
        // Taken out again so that the next sprite is drawn alone, at a slightly different place.
        hud->removeComponent(component, true);
        x += 2;
    }
    // The prefix ends in a zero, so the result is the one-digit avatars, compared in order.
    EXPECT_EQ(std::vector<std::string>({"avatar.01", "avatar.02", "avatar.03", "avatar.04", "avatar.05", "avatar.06", "avatar.07",
                                        "avatar.08", "avatar.09"}),
              TextureAtlas::listNames("avatar.0"));
}

// Player status bars

TEST_F(HudGLTest, AStatusBarIsDrawnFilledToItsValueAndAnimatesLinearlyOverOneSecond) {
    const SpriteColours health = spriteColours("playerHud.main.health"); // 96 x 16, DXT1 page
    GameClient::PlayerStatusBarPtr bar(new GameClient::PlayerHealthBar());
    EXPECT_EQ(96, bar->width);
    EXPECT_EQ(16, bar->height);
    bar->setLocation(10, 100);
    hud->addComponent(bar);
    // The number sits over the middle of the bar; the fill is read with it hidden.
    bar->getLabel()->setVisible(false);
    // The part of the bar beyond its value shows the same sprite at a quarter of its brightness.
    const skintool::Rgba dimmed = scaled(health.fill, 0.25f);
    const int row = 108;
    // The bar covers columns 10 to 105. The scan starts at 11, past the border column, and
    // subtracting the bar's left edge turns the column found into the filled width in pixels.
    const auto fillEnd = [&]() { return firstColumnNotNear(11, 105, row, health.fill) - 10; };

    bar->setValues(50, 100);
    draw();
    // Half of 96 pixels.
    EXPECT_NEAR(48, fillEnd(), 1);
    EXPECT_TRUE(near(at(10 + 60, row), dimmed, 5));
    EXPECT_EQ("50/100", bar->getLabel()->getText());

    // The text and the fill part ways here: the text takes the new value now, while the fill moves
    // only through update().
    bar->setCurrent(25);
    EXPECT_EQ("25/100", bar->getLabel()->getText()) << "the number at once";
    EXPECT_TRUE(bar->isAnimating());
    // From 0.5 to 0.25 in one second, each step of 0.2 s takes off 0.05.
    const float fractions[] = {0.45f, 0.40f, 0.35f, 0.30f, 0.25f};
    for (float expected : fractions) {
        // False on the last step too, so the return value does not tell that the animation has
        // ended; isAnimating() does.
        EXPECT_FALSE(bar->update(0.2f));
        EXPECT_NEAR(expected, bar->getDisplayedFraction(), 1e-5f);
        draw();
        EXPECT_NEAR(expected * 96, fillEnd(), 1.5) << expected;
    }
    EXPECT_FALSE(bar->isAnimating());

    // The number: centred, 2 pixels low, over the bar.
    const eng::UILabel& label = *bar->getLabel();
    EXPECT_EQ(label.minimumWidth, label.width);
    // Integer division, as in the bar's own layout, so an odd remainder is cut the same way on
    // both sides of the comparison.
    EXPECT_EQ((96 - label.width) / 2, label.getX());
    EXPECT_EQ((16 - label.height) / 2 - 2, label.getY());
}

TEST_F(HudGLTest, ANewValueRestartsTheAnimationFromThePreviousTarget) {
    GameClient::PlayerStatusBarPtr bar(new GameClient::PlayerEnergyBar());
    bar->setValues(50, 100);
    bar->setCurrent(80);
    bar->update(0.5f);
    // Halfway from 0.5 to 0.8.
    EXPECT_NEAR(0.65f, bar->getDisplayedFraction(), 1e-5f);
    bar->setCurrent(20);
    // An update of no time shows where the new animation starts.
    bar->update(0.0f);
    EXPECT_NEAR(0.8f, bar->getDisplayedFraction(), 1e-5f) << "from 0.8, not from the 0.65 on screen";
    bar->update(0.5f);
    // Halfway from 0.8 to 0.2. A start from the 0.65 on screen would give 0.425.
    EXPECT_NEAR(0.5f, bar->getDisplayedFraction(), 1e-5f);
    bar->update(2.0f);
    EXPECT_FLOAT_EQ(0.2f, bar->getDisplayedFraction()) << "a long frame lands on the target";
    EXPECT_FALSE(bar->isAnimating());

    // A new maximum after a finished animation moves at the next update without animating.
    bar->setMaximum(40);
    // The fraction wanted is now 20 / 40 = 0.5. The bar counts as animating until an update has
    // applied it, even though one very short update is enough.
    EXPECT_TRUE(bar->isAnimating());
    bar->update(0.01f);
    EXPECT_FLOAT_EQ(0.5f, bar->getDisplayedFraction());
    EXPECT_FALSE(bar->isAnimating());
    // A change below 0.00001 snaps.
    bar->setCurrent(20.0000001f);
    EXPECT_FALSE(bar->isAnimating());
    // Right after setValues it animates over a second from the fraction set.
    bar->setValues(30, 60);
    // The target drops from 30 / 60 = 0.5 to 30 / 120 = 0.25, so half a second later the bar is at
    // 0.375. Unlike after the finished animation above, the full second applies.
    bar->setMaximum(120);
    bar->update(0.5f);
    EXPECT_NEAR(0.375f, bar->getDisplayedFraction(), 1e-5f);
}

TEST_F(HudGLTest, TheNumberTruncatesAndAnEmptyMaximumShowsAnEmptyBar) {
    const SpriteColours health = spriteColours("playerHud.main.health");
    GameClient::PlayerStatusBarPtr bar(new GameClient::PlayerHealthBar());
    // The rows cover truncated text, a zero maximum that gives an empty bar instead of a division
    // by zero, negative values raised to 0, and a value above the maximum, whose fraction of 1.2
    // is not capped.
    struct Case {
        float current, maximum;
        const char* text;
        float fraction;
    } cases[] = {
        {99.9f, 100.0f, "99/100", 0.999f},
        {30.0f, 0.0f, "30/0", 0.0f},
        {-5.0f, -1.0f, "0/0", 0.0f},
        {120.0f, 100.0f, "120/100", 1.2f},
    };
    for (const Case& c : cases) {
        bar->setValues(c.current, c.maximum);
        EXPECT_EQ(c.text, bar->getLabel()->getText());
        EXPECT_NEAR(c.fraction, bar->getDisplayedFraction(), 1e-5f) << c.text;
        EXPECT_GE(bar->getCurrent(), 0.0f);
        EXPECT_GE(bar->getMaximum(), 0.0f);
    }
    bar->setValues(30, 0);
    bar->setLocation(10, 100);
    bar->getLabel()->setVisible(false);
    hud->addComponent(bar);
    draw();
    // 105 is the end of the range, so no column differs from the dimmed colour.
    EXPECT_EQ(105, firstColumnNotNear(11, 105, 108, scaled(health.fill, 0.25f))) << "all of it dimmed";
}

// A team mate's bar

TEST_F(HudGLTest, ATeamMatesBarFillsFromTheBottomWithTheFullImage) {
    const SpriteColours full = spriteColours("playerHud.teamStatus.health.full");   // 12 x 48
    const SpriteColours empty = spriteColours("playerHud.teamStatus.health.empty"); // same page
    GameClient::TeamPlayerHealthBarPtr bar(new GameClient::TeamPlayerHealthBar(
        "playerHud.teamStatus.health.full", "playerHud.teamStatus.health.empty", 2.0f));
    EXPECT_EQ(24, bar->width);
    EXPECT_EQ(96, bar->height);
    // The scale of 2 applies to the font as well: 14 becomes 28.
    EXPECT_EQ(28, bar->getLabel()->fontStyle.size);
    // These are plain fields, so the text changes only when updateLabel() is called. The fill
    // needs no such call, as the second draw below shows.
    bar->current = 25;
    bar->maximum = 100;
    bar->updateLabel();
    EXPECT_EQ("25/100", bar->getLabel()->getText());
    EXPECT_FALSE(bar->getLabel()->visible) << "a team mate's number is hidden";
    bar->setLocation(100, 20);
    hud->addComponent(bar);
    draw();
    // Inside the padding: full up to a quarter of the height from the bottom, empty above.
    EXPECT_TRUE(near(at(112, 20 + 12), full.fill));
    EXPECT_TRUE(near(at(112, 20 + 60), empty.fill));
    EXPECT_TRUE(near(at(100, 20 + 12), empty.border)) << "the rim stays the empty image";
    // A full bar turns the point at 60, empty a moment ago, to the full image.
    bar->current = 100;
    draw();
    EXPECT_TRUE(near(at(112, 20 + 60), full.fill));
}

// Icons

TEST_F(HudGLTest, AnIconWithoutAnImageHasNoQuadUntilOneIsFound) {
    testsupport::CaptureAppender capture;
    eng::Handle<UIIcon> blank(new UIIcon("", 32, 32));
    EXPECT_FALSE(blank->getQuad());
    eng::Handle<UIIcon> unknown(new UIIcon("icon.not.in.any.atlas", 32, 32));
    EXPECT_FALSE(unknown->getQuad());
    EXPECT_EQ("", unknown->getIconName());
    // A component without a quad must get through a draw and leave no pixels.
    hud->addComponent(blank);
    draw();
    EXPECT_TRUE(near(at(16, 16), {0, 0, 0, 255}));

    unknown->setIcon("icon.xp");
    ASSERT_TRUE(unknown->getQuad());
    EXPECT_EQ("icon.xp", unknown->getIconName());
    const eng::Handle<eng::Material> material = unknown->getQuad()->getMaterial();
    unknown->setIcon("icon.xp", "icon.goal.fail");
    // The name alone decides whether anything is done, so a different fallback under the same name
    // is ignored.
    EXPECT_EQ(material.get(), unknown->getQuad()->getMaterial().get()) << "the same name changes nothing";
    unknown->setIcon("");
    EXPECT_EQ("", unknown->getIconName());
    const TextureAtlas::SubTextureInfo& transparent = *TextureAtlas::findInfo("transparent");
    // Once there is a quad, an empty name keeps it and shows the transparent sprite, whose place
    // on its 512-pixel-wide page gives the left edge.
    EXPECT_FLOAT_EQ(static_cast<float>(transparent.x) / 512.0f, unknown->getQuad()->getULeft());
    unknown->setIcon("still.missing");
    EXPECT_EQ("", unknown->getIconName()) << "without a fallback the icon stays as it was";
    unknown->setIcon("still.missing", "icon.goal.fail");
    // Since the name asked for is kept, asking for it again counts as the same name.
    EXPECT_EQ("still.missing", unknown->getIconName()) << "the fallback's image under the name asked for";
}

TEST_F(HudGLTest, AnIconUploadsItsLookWhenDrawn) {
    const SpriteColours pulse = spriteColours("playerHud.ability.pulse");
    eng::Handle<UIIcon> icon(new UIIcon("playerHud.ability.pulse", 64, 64));
    icon->setLocation(40, 40);
    hud->addComponent(icon);
    icon->radius = 0.5f;
    draw();
    eng::Material& material = *icon->getQuad()->getMaterial();
    // The type's names and the material's uniforms run in parallel, so the index of a name finds
    // its value. An unknown name records a failure and returns the first uniform, because the
    // lambda must return a reference.
    const auto uniform = [&](const char* name) -> eng::MaterialUniform& {
        for (size_t i = 0; i < material.getType()->uniformNames.size(); ++i)
            if (material.getType()->uniformNames[i]->name == name) return material.uniforms[i];
        ADD_FAILURE() << name;
        return material.uniforms[0];
    };
    // The shader gets the square of the radius: 0.5 x 0.5.
    EXPECT_FLOAT_EQ(0.25f, uniform("radiusSq").getFloat());
    EXPECT_FLOAT_EQ(1.0f, uniform("saturation").getFloat());
    EXPECT_FLOAT_EQ(64.0f, icon->getQuad()->getWidth()) << "the quad follows the component";
    // Inside the half-radius mask the image; outside it nothing.
    EXPECT_TRUE(near(at(72, 72), pulse.fill));
    // The icon covers 40 to 103 with its middle at 72. This point is 24 pixels above the middle,
    // inside the icon but beyond the mask, which ends at half of the 32 pixels to the edge.
    EXPECT_TRUE(near(at(72, 96), {0, 0, 0, 255}));
    EXPECT_TRUE(near(at(44, 44), {0, 0, 0, 255}));

    icon->setActive(false);
    draw();
    EXPECT_FLOAT_EQ(0.0f, uniform("saturation").getFloat());
    // An inactive icon is drawn with saturation 0, which leaves only the brightness, weighted 0.3,
    // 0.59 and 0.11 for red, green and blue.
    const int grey = static_cast<int>(0.3f * pulse.fill.r + 0.59f * pulse.fill.g + 0.11f * pulse.fill.b);
    EXPECT_TRUE(near(at(72, 72), {static_cast<unsigned char>(grey), static_cast<unsigned char>(grey),
                                  static_cast<unsigned char>(grey), 255}));
    icon->setActive(true);
    icon->highlightColor = eng::ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    icon->wipeColor = eng::ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
    icon->wipePercent = 0.5f;
    draw();
    EXPECT_FLOAT_EQ(1.0f, uniform("saturation").getFloat());
    const float* highlight = uniform("highlightColor").floats();
    // The colour is set on the icon, but zeros are uploaded as long as highlighted is false.
    EXPECT_EQ(std::vector<float>(4, 0.0f), std::vector<float>(highlight, highlight + 4)) << "not highlighted";
    // Ten pixels below the middle, and the next check eight above it; both lie inside the mask, so
    // only the wipe can make them differ.
    EXPECT_TRUE(near(at(72, 62), {255, 0, 0, 255})) << "the wipe over the lower half";
    EXPECT_TRUE(near(at(72, 80), pulse.fill));
    icon->highlighted = true;
    draw();
    EXPECT_FLOAT_EQ(0.5f, uniform("highlightColor").floats()[0]);
}

} // namespace HudElementsTest
