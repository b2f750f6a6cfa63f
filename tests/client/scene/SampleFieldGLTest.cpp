// The sample level "field" drawn for real: its static part built through the builders the way the
// level description reader makes them (content/server/server_level/field: four 4-unit tiles with
// ground, navigation and the floor's projection, the border walls, a lamp with its light and the
// level's fog), loaded from the sample content and focused at the start. Seen from above, the
// ground shows over the field and the fog colour beyond it, with the post effects off and on; the
// navigation overlay draws white over the ground; the picker answers a stand-in under the cursor and
// nothing over the bare ground. With the knight, the squire, the wolf and the coin built from their
// updates, each shows where it projects, the picker answers the wolf and the coin sends its pickup.
#include "client/cgo/fx/support/FXStage.h"
#include "client/scene/SceneStandIns.h"

#include "client/post/PostEffectRenderer.h"
#include "cgo/MonsterCGO.h"
#include "cgo/PropCGO.h"
#include "scene/builder/AtlasInfo.h"
#include "scene/builder/CharacterBuilder.h"
#include "scene/builder/MonsterBuilder.h"
#include "scene/builder/PropBuilder.h"
#include "scene/node/MonsterNode.h"
#include "scene/node/PropNode.h"
#include "scene/builder/GridBuilder.h"
#include "scene/builder/StaticFXBuilder.h"
#include "scene/builder/StaticModelBuilder.h"
#include "scene/builder/TileBuilder.h"
#include "scene/node/ColorPicker.h"
#include "scene/node/GridNode.h"
#include "util/Configuration.h"

#include <GameContract/Packing.h>

#include <eng/Camera>
#include <eng/ContextCapabilities>
#include <eng/GL>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/RenderContext>
#include <eng/Renderer>

#include <Ice/Properties.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace samplefieldgltest {

using namespace GameClient;
using scenestandins::PickableStandIn;

const int SIZE = 64;

eng::EngTransform at(float x, float z) {
    eng::EngTransform transform;
    transform.translation = glm::vec3(x, 0.0f, z);
    return transform;
}

// The builder tree of the field's description, as the reader makes it: the root's tileSize 4
// (window 7), a tile builder per "tile" with its cell and its projection, the "model" members
// (goId models and the lamp, whose generated definition and static FX come from its children),
// and the "levelFx".
GridBuilderPtr fieldBuilders(ResourceManager* context) {
    GridBuilderPtr grid(new GridBuilder(context));
    grid->tileSize = 4.0f;
    grid->tileWindow = 7;
    AtlasInfoPtr projection(new AtlasInfo);
    // projMatrix "0.125,0,0,0,0,0,0.125,0,0,1,0,0,0,0,0,1", row by row.
    const float rows[16] = {0.125f, 0, 0, 0, 0, 0, 0.125f, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) projection->matrix[c][r] = rows[r * 4 + c];
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 2; ++row) {
            const std::string cell = std::to_string(column) + "." + std::to_string(row);
            ProjectionMap projections;
            projections["TileProjection1"] = std::make_pair(std::string("level.floor.01"), projection);
            TileBuilderPtr tile(new TileBuilder(context, "field.tile." + cell,
                                                TileKey(static_cast<float>(column), static_cast<float>(row)),
                                                projections));
            StaticModelBuilderPtr ground(new StaticModelBuilder(context, "field.ground." + cell));
            ground->cgoId = "model.field.ground";
            ground->transform = at(4.0f * column, 4.0f * row);
            ground->inTile = true;
            tile->addChild(ground);
            if (column == 0 && row == 0) {
                StaticModelBuilderPtr walls(new StaticModelBuilder(context, "field.walls"));
                walls->cgoId = "model.field.walls";
                walls->mungedObstruction = true;
                walls->inTile = true;
                tile->addChild(walls);
            }
            if (column == 1 && row == 0) {
                StaticModelBuilderPtr lamp(new StaticModelBuilder(context, "field.lamp"));
                lamp->cgoConfig = "{ script = \"cgo/model/navigable\", parameters = { renderingType = { type = "
                                  "\"MODEL\", name = \"fieldLamp\" }, material = { script = \"cgo/material/opaque\", "
                                  "parameters = { baseTexture = { baseName = \"prop.crate.01\" } } } } }";
                lamp->transform = at(7.0f, 1.0f);
                lamp->inTile = true;
                StaticFXBuilderPtr light(new StaticFXBuilder(context, "field.lamp.light"));
                light->parameters = "\"fx.field.lamp.light\"";
                light->attachment = AttachmentType::localRoot(eng::EngTransform());
                lamp->addStaticFX(light);
                tile->addChild(lamp);
            }
            grid->addTile(tile);
        }
    }
    StaticFXBuilderPtr fog(new StaticFXBuilder(context, "field.fog"));
    fog->parameters = "\"fx.level.field.fog\"";
    fog->attachment = AttachmentType::worldRoot();
    fog->global = true;
    grid->addStaticFX(fog);
    return grid;
}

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
        if (scene) {
            stage->kit.level->scene = stage->scene;
            scene->destroy();
            scene = nullptr;
        }
        if (stage) {
            eng::gl().bindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            eng::gl().useProgram(0);
        }
        fxstage::FXStageGLTest::TearDown();
    }

    // The stage's level on a renderer of its own, with the post effects named ("SSAO", ...) and a
    // camera 20 units above the field's centre; the field built into a scene made for it and
    // focused at the start, (2, 0, 2).
    void makeScene(const std::vector<std::string>& effects) {
        camera = new eng::Camera(SIZE, SIZE);
        camera->setFrustumPerspective(2.0f * glm::degrees(std::atan(10.0f / 20.0f)), 1.0f, 1.0f, 100.0f);
        camera->location = glm::vec3(4.0f, 20.0f, 4.5f);
        camera->lookAt(glm::vec3(4.0f, 0.0f, 4.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        camera->apply(renderer);
        Level& level = *stage->kit.level;
        level.renderer = &renderer;
        level.mainCamera = camera;
        level.windowWidth = SIZE;
        level.windowHeight = SIZE;
        level.configuration = new Configuration(Ice::createProperties());
        for (const std::string& effect : effects) level.configuration->getProperties()->setProperty(effect, "1");
        // The window's context as the client makes it: its capabilities give the scene its
        // frame-buffer objects, so the colour picker and the post effects.
        eng::RenderContext::setCurrent(new eng::RenderContext(new eng::ContextCapabilities));
        PostEffectRenderer::loadBlurShaders();
        PostEffectRenderer::loadBloomShader();
        PostEffectRenderer::loadFXAAShaders();
        PostEffectRenderer::loadSSAOShader();
        scene = new LevelScene(&level);
        level.scene = scene;
        ASSERT_EQ(effects.size(), scene->getPostEffectRenderer() ? scene->getPostEffectRenderer()->effects.size() : 0u);

        GridBuilderPtr grid = fieldBuilders(stage->bucket->getManager());
        grid->load(eng::Handle<ResourceLoaderBucket>(stage->bucket));
        for (int slices = 0; slices < 1000 && !stage->bucket->process(false); ++slices) {
        }
        grid->build(scene, eng::Handle<TileBuilder>());
        grid->destroy();
        scene->getGridNode()->setFocus(glm::vec3(2.0f, 0.0f, 2.0f));
        // The fog FX hands its colour to the fog controller, which blends it in; the background
        // follows the controller's colour, set here to one the ground never takes.
        scene->fogController->color = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
    }

    bool frame() {
        scene->update(0.0f, 1.0f / 30.0f);
        fog = scene->backgroundColour;
        eng::gl().clearColor(fog.r, fog.g, fog.b, fog.a);
        eng::gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera->apply(renderer);
        return scene->render(renderer);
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

    eng::Renderer renderer;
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
        stage->kit.level->scene = stage->scene;
        scene->destroy();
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
    stage->kit.level->resourceManager = stage->bucket->getManager();
    for (const char* id : {"monster.wolf", "prop.coin", "character.knight.01", "character.squire.01", "model.coin"})
        ASSERT_TRUE(stage->load<CGO>(id)) << id;
    scene->levelFacade = stage->kit.facade;
    // Seen from the side, above the field's south edge: the models stand upright in view.
    camera->location = glm::vec3(4.0f, 5.0f, 15.0f);
    camera->lookAt(glm::vec3(4.0f, 0.5f, 4.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 knightAt(2.0f, 0.0f, 4.0f), squireAt(6.5f, 0.0f, 4.0f), wolfAt(4.0f, 0.0f, 2.5f),
        coinAt(3.0f, 0.0f, 4.5f);
    // Where each shows: the heroes' and the wolf's bodies, the coin lying flat.
    const glm::vec3 points[] = {knightAt + glm::vec3(0.0f, 1.0f, 0.0f), squireAt + glm::vec3(0.0f, 1.0f, 0.0f),
                                wolfAt + glm::vec3(0.0f, 1.2f, 0.0f), coinAt + glm::vec3(0.0f, 0.15f, 0.0f)};
    ASSERT_TRUE(frame());
    const std::vector<std::vector<int> > bareKnight = patch(points[0]);

    for (int i = 0; i < 2; ++i) {
        GameContract::SAAddCharacter hero;
        hero.info.playerId = i == 0 ? "s:1" : "s:2";
        hero.info.characterId = i == 0 ? "c:1.1" : "c:2.1";
        hero.info.state.sgoId = i == 0 ? "character.knight.01" : "character.squire.01";
        hero.info.state.maxHealth = hero.info.state.health = 100;
        hero.info.state.scale = 2.0f;
        hero.info.state.position = GameContract::packPosition(i == 0 ? knightAt : squireAt);
        const eng::Handle<CharacterBuilder> builder(new CharacterBuilder(scene.get(), hero, i == 0, false));
        builder->build();
    }
    GameContract::SAAddMonster wolfUpdate;
    wolfUpdate.info.id = "monster.wolf.1";
    wolfUpdate.info.otherLabel = "monster.wolf";
    wolfUpdate.info.floatValue = 3.0f;
    wolfUpdate.info.position = GameContract::packPosition(wolfAt);
    wolfUpdate.info.flagA = wolfUpdate.info.flagB = true;
    wolfUpdate.info.maxHealth = wolfUpdate.info.health = 30;
    const eng::Handle<MonsterBuilder> wolfBuilder(new MonsterBuilder(scene.get(), wolfUpdate, "", 0.0f));
    wolfBuilder->build();
    const eng::Handle<MonsterNode> wolf = eng::dynamicHandleCast<MonsterNode>(wolfBuilder->getNode());
    ASSERT_TRUE(wolf);
    GameContract::SAAddProp coinUpdate;
    coinUpdate.info.id = "prop.coin.1";
    coinUpdate.info.goId = "prop.coin";
    coinUpdate.info.position = GameContract::packPosition(coinAt);
    coinUpdate.info.scale = GameContract::packPosition(3.0f, 3.0f, 3.0f);
    coinUpdate.info.targetable = true;
    const eng::Handle<PropBuilder> coinBuilder(new PropBuilder(scene.get(), coinUpdate));
    coinBuilder->build();
    const eng::Handle<PropNode> coin = eng::dynamicHandleCast<PropNode>(coinBuilder->getNode());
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

} // namespace samplefieldgltest
