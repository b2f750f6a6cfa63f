// The sample level "field" drawn for real (SampleField.h: the static part built through the builders
// the way the level description reader makes them, loaded from the sample content and focused at
// the start). Seen from above, the ground shows over the field and the fog colour beyond it, with
// the post effects off and on; the navigation overlay draws white over the ground; the picker
// answers a stand-in under the cursor and nothing over the bare ground. With the knight, the
// squire, the wolf and the coin built from their updates, each shows where it projects, the picker
// answers the wolf and the coin sends its pickup; the knight walking into the border wall stops
// there; a munge's hidden prop leaves the ground showing.
#include "client/scene/SampleField.h"
#include "client/scene/SceneStandIns.h"

#include "scene/builder/PropLevelBuilder.h"
#include "scene/node/ColorPicker.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/MungePropNode.h"

#include <eng/IndexBufferData>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace samplefieldgltest {

using namespace GameClient;
using samplefield::SampleField;
using scenestandins::PickableStandIn;

const int SIZE = 64;

bool findNamed(const eng::Handle<eng::Spatial>& spatial, const std::string& name) {
    if (spatial->getName() == name) return true;
    if (eng::Node* node = spatial->asNode())
        for (const eng::Handle<eng::Spatial>& child : node->getChildren())
            if (findNamed(child, name)) return true;
    return false;
}

class SampleFieldGLTest : public fxstage::FXStageGLTest {
protected:
    void TearDown() override {
        field.reset();
        fxstage::FXStageGLTest::TearDown();
    }

    // The field on the stage, SIZE pixels square, with the post effects named ("SSAO", ...).
    void makeScene(const std::vector<std::string>& effects, const samplefield::TileExtra& extra = nullptr) {
        field.reset();
        field.reset(new SampleField(*stage, effects, SIZE, SIZE, extra));
        scene = field->scene;
        camera = field->camera;
        ASSERT_EQ(effects.size(), scene->getPostEffectRenderer() ? scene->getPostEffectRenderer()->effects.size() : 0u);
    }

    bool frame() {
        const bool drawn = field->frame();
        fog = field->fog;
        return drawn;
    }

    // The pixel under a ground point where the frame ended: the stage's target, or the window
    // that the post effects present on.
    std::vector<int> pixel(const glm::vec3& point, bool presented) {
        const glm::vec3 ndc = camera->project(point);
        const int x = static_cast<int>((ndc.x + 1.0f) * 0.5f * SIZE);
        const int y = static_cast<int>((ndc.y + 1.0f) * 0.5f * SIZE);
        std::vector<unsigned char> rgba(4);
        if (presented) eng::gl().bindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        eng::gl().readPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return std::vector<int>(rgba.begin(), rgba.begin() + 3);
    }

    // The 7 x 7 pixels around where the point projects, row by row: an animated model covers some
    // of them whatever pose its idle animation's random start gives it.
    std::vector<std::vector<int> > patch(const glm::vec3& point) {
        const glm::vec3 ndc = camera->project(point);
        const int x = static_cast<int>((ndc.x + 1.0f) * 0.5f * SIZE);
        const int y = static_cast<int>((ndc.y + 1.0f) * 0.5f * SIZE);
        std::vector<unsigned char> rgba(7 * 7 * 4);
        eng::gl().readPixels(x - 3, y - 3, 7, 7, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<std::vector<int> > pixels;
        for (std::size_t i = 0; i < rgba.size(); i += 4) pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
        return pixels;
    }

    static bool differsSomewhere(const std::vector<std::vector<int> >& a, const std::vector<std::vector<int> >& b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!near(a[i], b[i])) return true;
        return false;
    }

    std::vector<int> fogPixel() const {
        std::vector<int> rgb;
        for (int i = 0; i < 3; ++i) rgb.push_back(static_cast<int>(std::lround(fog[i] * 255.0f)));
        return rgb;
    }

    static bool near(const std::vector<int>& a, const std::vector<int>& b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 24) return false;
        return true;
    }

    std::unique_ptr<SampleField> field;
    eng::Handle<eng::Camera> camera;
    eng::Handle<LevelScene> scene;
    glm::vec4 fog;
};

TEST_F(SampleFieldGLTest, TheGroundShowsOverTheFieldAndTheFogBeyondWithAndWithoutPostEffects) {
    const struct {
        std::vector<std::string> effects;
        bool presented;
    } cases[] = {{{}, false}, {{"SSAO", "bloom", "FXAA"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.presented ? "with the post effects" : "without post effects");
        makeScene(c.effects);
        const GridNodePtr& grid = scene->getGridNode();
        ASSERT_TRUE(grid);
        EXPECT_EQ(4.0f, grid->getTileSize());
        EXPECT_EQ(49u, grid->getAttachedTiles().size()) << "a window of 7 around the start";
        for (const TileKey& cell : {TileKey(0.0f, 0.0f), TileKey(1.0f, 0.0f), TileKey(0.0f, 1.0f), TileKey(1.0f, 1.0f)})
            EXPECT_EQ(1u, grid->getAttachedTiles().count(cell)) << "the field's tile " << cell.first << ", " << cell.second;
        EXPECT_EQ(4u, grid->getNavGridNode()->getNumberOfChildren()) << "each tile's ground is walkable";
        EXPECT_TRUE(findNamed(grid->getObstructionGridNode(), "field.walls")) << "the border walls obstruct";
        EXPECT_EQ(1u, grid->getStaticFX().size()) << "the level's fog";
        EXPECT_TRUE(findNamed(grid->getAttachedTiles().at(TileKey(1.0f, 0.0f))->getSpatial(), "field.lamp"));
        EXPECT_EQ(1u, grid->getAttachedTiles().at(TileKey(1.0f, 0.0f))->getStaticFX().size()) << "the lamp's light";
        ASSERT_TRUE(frame());
        for (const glm::vec3& ground : {glm::vec3(1.0f, 0.0f, 1.0f), glm::vec3(6.0f, 0.0f, 6.5f), glm::vec3(2.0f, 0.0f, 6.0f)}) {
            const std::vector<int> shown = pixel(ground, c.presented);
            EXPECT_FALSE(near(fogPixel(), shown)) << "ground at " << ground.x << ", " << ground.z;
            // The floor's warm grey, dimly lit: not black, never bluer than red.
            EXPECT_GT(shown[0], 10) << "ground at " << ground.x << ", " << ground.z;
            EXPECT_GE(shown[0], shown[2]) << "ground at " << ground.x << ", " << ground.z;
        }
        for (const glm::vec3& beyond : {glm::vec3(-3.0f, 0.0f, 4.0f), glm::vec3(11.0f, 0.0f, 4.0f)})
            EXPECT_TRUE(near(fogPixel(), pixel(beyond, c.presented))) << "beyond at " << beyond.x << ", " << beyond.z;
        field.reset();
        scene = nullptr;
    }
}

TEST_F(SampleFieldGLTest, TheNavigationOverlayDrawsWhiteOverTheGround) {
    makeScene({});
    scene->showNavGridOverlay(true, false);
    ASSERT_TRUE(frame());
    const std::vector<int> white{255, 255, 255};
    EXPECT_TRUE(near(white, pixel(glm::vec3(1.0f, 0.0f, 1.0f), false)));
    EXPECT_TRUE(near(white, pixel(glm::vec3(6.0f, 0.0f, 6.5f), false)));
    EXPECT_TRUE(near(fogPixel(), pixel(glm::vec3(-3.0f, 0.0f, 4.0f), false)));
    scene->showNavGridOverlay(false, false);
}

TEST_F(SampleFieldGLTest, ThePickerAnswersAStandInUnderTheCursorAndNothingOverEmptyGround) {
    makeScene({});
    ASSERT_TRUE(scene->getColorPicker());
    // Two units square over the field's centre.
    eng::Handle<PickableStandIn> standIn(new PickableStandIn(scene, PickableStandIn::model(glm::vec3(3.0f, 0.1f, 3.0f))));
    EXPECT_EQ(511u, scene->getColorPicker()->addEntity(standIn));
    const glm::vec3 centre = camera->project(glm::vec3(4.0f, 0.1f, 4.0f));
    stage->kit.level->cursorPosition = glm::vec2((centre.x + 1.0f) * 0.5f * SIZE, (centre.y + 1.0f) * 0.5f * SIZE);
    // The picker looks about every 0.1 s: three frames of 1/30 s.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
    EXPECT_EQ(standIn, scene->getColorPicker()->getPickedEntity());
    const glm::vec3 ground = camera->project(glm::vec3(1.0f, 0.0f, 1.0f));
    stage->kit.level->cursorPosition = glm::vec2((ground.x + 1.0f) * 0.5f * SIZE, (ground.y + 1.0f) * 0.5f * SIZE);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
    EXPECT_FALSE(scene->getColorPicker()->getPickedEntity());
    scene->getColorPicker()->removeEntity(standIn);
}

TEST_F(SampleFieldGLTest, TheHeroesTheWolfAndTheCoinShowWhereTheyProjectThePickerAnswersTheWolfAndTheCoinIsTaken) {
    makeScene({});
    ASSERT_TRUE(field->loadDefinitions());
    field->lookFromTheSouth();
    const glm::vec3 knightAt(2.0f, 0.0f, 4.0f), squireAt(6.5f, 0.0f, 4.0f), wolfAt(4.0f, 0.0f, 2.5f),
        coinAt(3.0f, 0.0f, 4.5f);
    // Where each shows: the heroes' and the wolf's bodies, the coin lying flat.
    const glm::vec3 points[] = {knightAt + glm::vec3(0.0f, 1.0f, 0.0f), squireAt + glm::vec3(0.0f, 1.0f, 0.0f),
                                wolfAt + glm::vec3(0.0f, 1.2f, 0.0f), coinAt + glm::vec3(0.0f, 0.15f, 0.0f)};
    ASSERT_TRUE(frame());
    const std::vector<std::vector<int> > bareKnight = patch(points[0]);

    field->addHero("s:1", "c:1.1", "character.knight.01", knightAt, true);
    field->addHero("s:2", "c:2.1", "character.squire.01", squireAt, false);
    const eng::Handle<MonsterNode> wolf = field->addWolf("monster.wolf.1", wolfAt);
    ASSERT_TRUE(wolf);
    const eng::Handle<PropNode> coin = field->addCoin("prop.coin.1", coinAt);
    ASSERT_TRUE(coin);

    // Each against the same frame without it: the others taken out for one frame; the knight, whose
    // light and the grid's focus follow it, against the frame before anything was built.
    const eng::Handle<eng::Spatial> models[] = {scene->findCharacter("c:2.1")->getSpatial(), wolf->getSpatial(),
                                                coin->getSpatial()};
    std::vector<eng::Node*> parents;
    for (const auto& model : models) parents.push_back(model->getParent());
    for (const auto& model : models) model->removeFromParent();
    ASSERT_TRUE(frame());
    std::vector<std::vector<std::vector<int> > > bare{bareKnight};
    for (int n = 1; n < 4; ++n) bare.push_back(patch(points[n]));
    for (int n = 0; n < 3; ++n) parents[n]->attachChild(models[n]);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
    const char* names[] = {"knight", "squire", "wolf", "coin"};
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(differsSomewhere(bare[n], patch(points[n]))) << names[n] << " shows where it projects";

    // The picker answers the wolf under the cursor.
    const glm::vec3 onWolf = camera->project(points[2]);
    stage->kit.level->cursorPosition = glm::vec2((onWolf.x + 1.0f) * 0.5f * SIZE, (onWolf.y + 1.0f) * 0.5f * SIZE);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame());
    EXPECT_EQ(wolf.get(), scene->getColorPicker()->getPickedEntity().get());

    // Using the coin: the knight stands within its loot distance.
    scene->getMainCharacter()->setPosition(coinAt + glm::vec3(-1.0f, 0.0f, 0.0f));
    scene->getMainCharacter()->getSpatial()->updateGeometricState(0.0f, true);
    coin->interact();
    EXPECT_EQ(std::vector<std::string>{"prop.coin.1"}, stage->kit.facade->pickups);
}

// The local knight walks west from the field's middle into the border wall at x = 0 as the player
// control moves it (a walk step, then the player update every frame): it stops at the wall, stays
// on the field and shows there.
TEST_F(SampleFieldGLTest, TheKnightWalkingIntoTheBorderWallStopsThere) {
    makeScene({});
    ASSERT_TRUE(field->loadDefinitions());
    field->lookFromTheSouth();
    field->addHero("s:1", "c:1.1", "character.knight.01", glm::vec3(2.0f, 0.0f, 4.0f), true);
    const eng::Handle<MainCharacterNode> hero = scene->getMainCharacter();
    ASSERT_TRUE(hero);

    // West: the heading is atan2 of the x and z offsets.
    const float west = std::atan2(-1.0f, 0.0f);
    std::vector<float> xs;
    for (int i = 0; i < 60; ++i) {
        if (i % 15 == 0) hero->moveInDirection(west, 0.0f, 0);
        hero->updatePlayer(1.0f / 30.0f);
        ASSERT_TRUE(frame());
        xs.push_back(hero->getWorldPosition().x);
    }
    const float stopped = xs.back();
    EXPECT_LT(stopped, 1.0f) << "it reached the wall";
    EXPECT_GT(stopped, 0.0f) << "and never went through it";
    EXPECT_NEAR(4.0f, hero->getWorldPosition().z, 0.25f) << "it walked west";
    for (float x : xs) EXPECT_GE(x, 0.0f);
    for (std::size_t i = xs.size() - 10; i < xs.size(); ++i) EXPECT_NEAR(stopped, xs[i], 1e-3f) << "it stays";

    // Where it stands, against the same frame without its model.
    const glm::vec3 body(stopped, 1.0f, 4.0f);
    const eng::Handle<eng::Spatial> model = hero->getSpatial();
    eng::Node* parent = model->getParent();
    ASSERT_TRUE(parent);
    model->removeFromParent();
    ASSERT_TRUE(frame());
    const std::vector<std::vector<int> > bare = patch(body);
    parent->attachChild(model);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(differsSomewhere(bare, patch(body))) << "the knight shows at the wall";
}

// A munge of three crates over the field's tile (1, 1) ("fieldMunge": one 16-bit mesh "merged", six
// indices a crate, in the green of the grub's texture), built the way the level reader makes it:
// its own builder, and one prop builder a crate whose render range names the merged mesh. Hiding
// the middle crate shows the ground where it stood and leaves its neighbours drawn; showing it
// draws it again.
TEST_F(SampleFieldGLTest, AHiddenMungedPropsPixelsAreGoneAndShowingItDrawsItAgain) {
    const glm::vec3 crates[] = {glm::vec3(4.8f, 0.4f, 5.0f), glm::vec3(6.4f, 0.4f, 5.0f), glm::vec3(4.8f, 0.4f, 6.6f)};
    const auto addMunge = [&crates](const TileBuilderPtr& tile, int column, int row) {
        if (column != 1 || row != 1) return;
        ResourceManager* context = tile->getContext();
        MungePropLevelBuilderPtr munge(new MungePropLevelBuilder(context, "field.munge"));
        munge->cgoConfig = "{ script = \"cgo/model/model\", parameters = { renderingType = { type = \"MODEL\", "
                           "name = \"fieldMunge\" }, material = { script = \"cgo/material/opaque\", parameters = { "
                           "baseTexture = { baseName = \"monster.grub.01\" } } } } }";
        munge->inTile = true;
        tile->addChild(munge);
        for (int k = 0; k < 3; ++k) {
            PropLevelBuilderPtr prop(new PropLevelBuilder(context, "field.crate." + std::to_string(k), "prop.coin",
                                                          PropIndexRanges{PropIndexRange("merged", 6 * k, 6 * k + 6)},
                                                          PropIndexRanges()));
            prop->transform = samplefield::at(crates[k].x, crates[k].z);
            prop->inTile = true;
            tile->addChild(prop);
        }
    };
    makeScene({}, addMunge);
    ASSERT_EQ(1u, scene->getMungeProps().count("field.munge"));
    const MungePropNodePtr munge = scene->getMungeProps().at("field.munge");
    ASSERT_EQ(3u, munge->propList.size()) << "each crate went to the munge";
    const eng::Handle<eng::Mesh> merged = munge->sourceBuffers.begin()->first;
    ASSERT_EQ(eng::IndexDataType::Short, merged->getMeshData()->indexBuffer->getWidth());

    // The ground where the crates stand, with the munge out of the scene for one frame.
    eng::Node* parent = munge->getSpatial()->getParent();
    ASSERT_TRUE(parent);
    munge->getSpatial()->removeFromParent();
    ASSERT_TRUE(frame());
    std::vector<std::vector<int> > ground;
    for (const glm::vec3& crate : crates) ground.push_back(pixel(crate, false));
    parent->attachChild(munge->getSpatial());

    // The field is dimly lit: a crate shows as green above red and well above blue, where the
    // warm grey ground has red above green; a hidden crate's place is the ground's pixel itself.
    const auto green = [](const std::vector<int>& rgb) { return rgb[1] > rgb[0] && rgb[1] > rgb[2] + 8; };
    const auto same = [](const std::vector<int>& a, const std::vector<int>& b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 3) return false;
        return true;
    };
    ASSERT_TRUE(frame());
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(green(pixel(crates[k], false))) << "crate " << k << " drawn by the munge";
        EXPECT_FALSE(green(ground[k])) << "the ground under crate " << k;
    }

    PropNode* middle = scene->findProp("field.crate.1");
    ASSERT_TRUE(middle);
    munge->hideProp(middle);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(same(ground[1], pixel(crates[1], false))) << "the hidden crate's place shows the ground";
    EXPECT_TRUE(green(pixel(crates[0], false))) << "its neighbours stay";
    EXPECT_TRUE(green(pixel(crates[2], false)));

    munge->showProp(middle);
    ASSERT_TRUE(frame());
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(green(pixel(crates[k], false))) << "crate " << k << " after showing";
}

} // namespace samplefieldgltest
