// The sample level "field" as a level scene drawn for real, shared by its picture tests and the
// client's frame benchmark: its static part built through the builders the way the level
// description reader makes them (content/server/server_level/field: four 4-unit tiles with ground,
// navigation and the floor's projection, the border walls, a lamp with its light and the level's
// fog), loaded from the sample content and focused at the start, on the level of an FX stage that
// draws with real GL. The heroes, the wolf and the coin enter from their add updates, as the level
// observer hands them to their builders.
//
//     fxstage::FXStage stage(options);            // Options::realGL, with the GL context current
//     samplefield::SampleField field(stage, {"SSAO", "bloom", "FXAA"}, 1280, 720);
//     field.loadDefinitions();
//     field.addHero("s:1", "c:1.1", "character.knight.01", glm::vec3(2, 0, 4), true);
//     field.frame();                              // update, clear to the fog, render
//
// Main thread only. Fields may share a stage: each frame makes its field the level's first.
#ifndef THQ_TESTS_CLIENT_SCENE_SAMPLEFIELD_H
#define THQ_TESTS_CLIENT_SCENE_SAMPLEFIELD_H

#include "client/cgo/fx/support/FXStage.h"

#include "cgo/CGO.h"
#include "client/post/PostEffectRenderer.h"
#include "scene/builder/AtlasInfo.h"
#include "scene/builder/CharacterBuilder.h"
#include "scene/builder/GridBuilder.h"
#include "scene/builder/MonsterBuilder.h"
#include "scene/builder/PropBuilder.h"
#include "scene/builder/StaticFXBuilder.h"
#include "scene/builder/StaticModelBuilder.h"
#include "scene/builder/TileBuilder.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MonsterNode.h"
#include "scene/node/PropNode.h"
#include "util/Configuration.h"

#include <GameContract/Packing.h>

#include <eng/Camera>
#include <eng/ContextCapabilities>
#include <eng/GL>
#include <eng/RenderContext>
#include <eng/Renderer>

#include <Ice/Initialize.h>
#include <Ice/Properties.h>

#include <glm/glm.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace samplefield {

// Adds members to the tile of the given column and row before the grid is built.
typedef std::function<void(const GameClient::TileBuilderPtr&, int, int)> TileExtra;

inline eng::EngTransform at(float x, float z) {
    eng::EngTransform transform;
    transform.translation = glm::vec3(x, 0.0f, z);
    return transform;
}

// The builder tree of the field's description, as the reader makes it: the root's tileSize 4
// (window 7), a tile builder per "tile" with its cell and its projection, the "model" members
// (goId models and the lamp, whose generated definition and static FX come from its children),
// and the "levelFx".
inline GameClient::GridBuilderPtr fieldBuilders(GameClient::ResourceManager* context,
                                                const TileExtra& extra = nullptr) {
    using namespace GameClient;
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
            if (extra) extra(tile, column, row);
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

// The field's level scene on the stage's level, on a renderer of its own, with the post effects
// named ("SSAO", "bloom", "FXAA") and a camera 20 units above the field's centre that sees 20
// units across the width's shorter side; built and focused at the start, (2, 0, 2).
class SampleField {
public:
    // Without `withField`, an empty level scene: no grid, nothing in it.
    SampleField(fxstage::FXStage& stage, const std::vector<std::string>& effects, int width, int height,
                const TileExtra& extra = nullptr, bool withField = true)
        : stage(stage), width(width), height(height) {
        using namespace GameClient;
        camera = new eng::Camera(width, height);
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        const float vertical = aspect >= 1.0f ? 10.0f : 10.0f / aspect;
        camera->setFrustumPerspective(2.0f * glm::degrees(std::atan(vertical / 20.0f)), aspect, 1.0f, 100.0f);
        camera->location = glm::vec3(4.0f, 20.0f, 4.5f);
        camera->lookAt(glm::vec3(4.0f, 0.0f, 4.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        camera->apply(renderer);
        Level& level = *stage.kit.level;
        level.renderer = &renderer;
        level.mainCamera = camera;
        level.windowWidth = width;
        level.windowHeight = height;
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
        if (!withField) return;

        GridBuilderPtr grid = fieldBuilders(stage.bucket->getManager(), extra);
        grid->load(eng::Handle<ResourceLoaderBucket>(stage.bucket));
        for (int slices = 0; slices < 1000 && !stage.bucket->process(false); ++slices) {
        }
        grid->build(scene, eng::Handle<TileBuilder>());
        grid->destroy();
        scene->getGridNode()->setFocus(glm::vec3(2.0f, 0.0f, 2.0f));
        // The fog FX hands its colour to the fog controller, which blends it in; the background
        // follows the controller's colour, set here to one the ground never takes.
        scene->fogController->color = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
    }

    ~SampleField() {
        stage.kit.level->scene = stage.scene;
        scene->destroy();
        eng::gl().bindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        eng::gl().useProgram(0);
    }

    SampleField(const SampleField&) = delete;
    SampleField& operator=(const SampleField&) = delete;

    // One frame of dt: the scene's update, the target cleared to the background, the camera
    // applied, the scene rendered (through the post effects when there are any).
    bool frame(float dt = 1.0f / 30.0f) {
        activate();
        scene->update(0.0f, dt);
        fog = scene->backgroundColour;
        eng::gl().clearColor(fog.r, fog.g, fog.b, fog.a);
        eng::gl().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera->apply(renderer);
        return scene->render(renderer);
    }

    // Makes this field's scene, renderer and camera the level's (several fields may share a stage).
    void activate() {
        GameClient::Level& level = *stage.kit.level;
        level.renderer = &renderer;
        level.mainCamera = camera;
        level.windowWidth = width;
        level.windowHeight = height;
        level.scene = scene;
    }

    // Seen from the side, above the field's south edge: models stand upright in view.
    void lookFromTheSouth() {
        camera->location = glm::vec3(4.0f, 5.0f, 15.0f);
        camera->lookAt(glm::vec3(4.0f, 0.5f, 4.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    }

    // The definitions the heroes, the wolf and the coin are built from, through the stage's
    // loader; the scene's requests go to the stage's recording facade.
    bool loadDefinitions() {
        stage.kit.level->resourceManager = stage.bucket->getManager();
        for (const char* id : {"monster.wolf", "prop.coin", "character.knight.01", "character.squire.01", "model.coin"})
            if (!stage.load<GameClient::CGO>(id)) return false;
        scene->levelFacade = stage.kit.facade;
        return true;
    }

    // A player's hero (the local player's with `main`) from its add-character update.
    void addHero(const std::string& playerId, const std::string& characterId, const std::string& definition,
                 const glm::vec3& position, bool main) {
        GameContract::SAAddCharacter hero;
        hero.info.playerId = playerId;
        hero.info.characterId = characterId;
        hero.info.state.sgoId = definition;
        hero.info.state.maxHealth = hero.info.state.health = 100;
        hero.info.state.scale = 2.0f;
        hero.info.state.position = GameContract::packPosition(position);
        const eng::Handle<GameClient::CharacterBuilder> builder(
            new GameClient::CharacterBuilder(scene.get(), hero, main, false));
        builder->build();
    }

    // A wolf from its add-monster update, spawned and vulnerable.
    eng::Handle<GameClient::MonsterNode> addWolf(const std::string& id, const glm::vec3& position) {
        GameContract::SAAddMonster wolf;
        wolf.info.id = id;
        wolf.info.otherLabel = "monster.wolf";
        wolf.info.floatValue = 3.0f;
        wolf.info.position = GameContract::packPosition(position);
        wolf.info.flagA = wolf.info.flagB = true;
        wolf.info.maxHealth = wolf.info.health = 30;
        const eng::Handle<GameClient::MonsterBuilder> builder(new GameClient::MonsterBuilder(scene.get(), wolf, "", 0.0f));
        builder->build();
        return eng::dynamicHandleCast<GameClient::MonsterNode>(builder->getNode());
    }

    // A coin from its add-prop update, three times its size and targetable.
    eng::Handle<GameClient::PropNode> addCoin(const std::string& id, const glm::vec3& position) {
        GameContract::SAAddProp coin;
        coin.info.id = id;
        coin.info.goId = "prop.coin";
        coin.info.position = GameContract::packPosition(position);
        coin.info.scale = GameContract::packPosition(3.0f, 3.0f, 3.0f);
        coin.info.targetable = true;
        const eng::Handle<GameClient::PropBuilder> builder(new GameClient::PropBuilder(scene.get(), coin));
        builder->build();
        return eng::dynamicHandleCast<GameClient::PropNode>(builder->getNode());
    }

    fxstage::FXStage& stage;
    const int width;
    const int height;
    eng::Renderer renderer;
    eng::Handle<eng::Camera> camera;
    eng::Handle<GameClient::LevelScene> scene;
    // The background colour of the last frame.
    glm::vec4 fog;
};

} // namespace samplefield

#endif
