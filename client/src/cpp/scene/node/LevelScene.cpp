/*
 * Keeps a level's nodes in maps by name and in one scene graph, and drives both each frame. update
 * advances timers, controllers and nodes, empties the destroy list, then refreshes world
 * transforms; render runs the passes in list order, the scene first, grid overlays next and text
 * after them. The add and remove methods keep map, graph and listeners in step. Once destroy has
 * set its flag, the removals return at once and render draws nothing. The grid node is set
 * separately, and camera moves, obstruction picks and effects depend on it.
 */
#include "scene/node/LevelScene.h"

#include "client/AuraController.h"
#include "client/LevelInstance.h"
#include "client/PowerupManager.h"
#include "client/post/BloomRenderer.h"
#include "client/post/FXAARenderer.h"
#include "client/post/PostEffectRenderer.h"
#include "client/post/SSAORenderer.h"
#include "fx/EffectAgent.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceManager.h"
#include "fx/FXControllerManager.h"
#include "scene/node/BeingNode.h"
#include "scene/node/CharacterResurrect.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/GridNode.h"
#include "scene/node/Interactive.h"
#include "scene/node/ColorPicker.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/MonsterNode.h"
#include "scene/node/MungePropNode.h"
#include "scene/node/SceneObjectNode.h"
#include "scene/node/PropNode.h"
#include "util/Configuration.h"
#include "ui/PowerUpIconManager.h"
#include "util/GameTask.h"

#include <eng/AbstractRenderBucket>
#include <eng/AnimationEvent>
#include <eng/BoundingBox>
#include <eng/Buffer>
#include <eng/BuiltInMaterials>
#include <eng/Camera>
#include <eng/Debugger>
#include <eng/Format>
#include <eng/GL>
#include <eng/InputWrappers>
#include <eng/LightManager>
#include <eng/Logger>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/MeshData>
#include <eng/RenderContext>
#include <eng/RenderQueue>
#include <eng/Renderer>
#include <eng/ShaderManager>
#include <eng/Technique>

#include <Ice/Properties.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <typeinfo>
#include <vector>

namespace GameClient {

namespace {

eng::Logger levelSceneLogger("com.corvane.client.scene.node.LevelScene", __FILE__);

// Buckets 0 to 2 and Skip (the opaque pass before the effects), and 3 to 6 (after them).
const int32_t OPAQUE_BUCKETS = static_cast<int32_t>(0x0FFFFF0F);
// Shares no bit with OPAQUE_BUCKETS, so nothing drawn before the effects is drawn again after
// them.
const int32_t LATE_BUCKETS = 0xF0;

// The scene pass with post effects: the opaque buckets go into the scene image, a depth pass
// redraws them for the effects that read depth, the effects run, then the transparent and
// overlay buckets are drawn over the result, which is presented on the default frame buffer.
class SceneRenderPass : public eng::RenderPass {
public:
    // The post effect renderer must not be empty, because render reads its effect slots without a
    // check.
    SceneRenderPass(const eng::Handle<eng::Camera>& camera, const eng::Handle<PostEffectRenderer>& post)
        : camera(camera), postEffectRenderer(post) {}

    // The queue is filled once and drawn three times under changing masks and techniques. The
    // buckets therefore keep their contents until the explicit clear, and the mask is opened again
    // at the end for the passes that follow.
    void render(eng::Renderer& renderer) override {
        eng::RenderQueue& queue = *renderer.renderQueue;
        bool any = false;
        // Effect slots may be empty. With none filled, the plain pass does the whole job and the
        // scene image is never begun.
        for (const auto& effect : postEffectRenderer->effects) any = any || effect;
        if (!any) {
            eng::RenderPass::render(renderer);
            return;
        }
        postEffectRenderer->beginScene(*camera);
        // onDraw only puts the spatials into the queue's buckets here; the drawing happens in
        // drawQueue.
        for (const auto& spatial : spatials) spatial->onDraw(renderer);
        queue.enabledBuckets = OPAQUE_BUCKETS;
        // Sorted this once. The depth pass and the late buckets reuse the order, as nothing is
        // queued in between.
        drawQueue(renderer, true);
        // The technique is switched on all the buckets, but the mask still admits only the opaque
        // ones, so the depth pass redraws just those.
        for (const auto& bucket : queue.buckets)
            if (bucket) bucket->setTechnique("depth");
        drawQueue(renderer, false);
        // Has to be switched back before the late buckets are drawn, or they too would use the
        // depth technique.
        for (const auto& bucket : queue.buckets)
            if (bucket) bucket->setTechnique("default");
        postEffectRenderer->applyEffects(renderer);
        queue.enabledBuckets = LATE_BUCKETS;
        drawQueue(renderer, false);
        // Without this the spatials queued for this frame would still be in the buckets when the
        // next one is drawn.
        for (const auto& bucket : queue.buckets)
            if (bucket) bucket->clear();
        eng::gl().bindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        const bool wasOrtho = renderer.orthoMode;
        if (!wasOrtho) renderer.beginOrtho(false);
        // Drawn at once: the queue was drained above, and a draw outside it would only queue.
        postEffectRenderer->fullscreenQuad->render(renderer);
        renderer.endOrtho();
        // The text pass and the overlays use the same queue and need all its buckets enabled.
        queue.enabledBuckets = eng::RenderQueue::ALL_BUCKETS;
    }

private:
    // Draws the enabled buckets with the drawingQueue flag up, which makes draws happen at once
    // instead of queueing. The flag is lowered on an exception too, since otherwise later draws
    // would bypass the queue.
    static void drawQueue(eng::Renderer& renderer, bool sort) {
        eng::RenderQueue& queue = *renderer.renderQueue;
        renderer.drawingQueue = true;
        try {
            if (sort)
                for (const auto& bucket : queue.buckets)
                    if (bucket) bucket->sort();
            queue.drawBuckets(renderer);
        } catch (...) {
            renderer.drawingQueue = false;
            throw;
        }
        renderer.drawingQueue = false;
    }

    eng::Handle<eng::Camera> camera;
    eng::Handle<PostEffectRenderer> postEffectRenderer;
};

// Sets one material on every mesh it visits.
class ApplyMaterial : public eng::MeshVisitor {
public:
    explicit ApplyMaterial(const eng::Handle<eng::Material>& material) : material(material) {}
    void visitMesh(eng::Mesh* mesh) override { mesh->setMaterial(material, true); }

private:
    eng::Handle<eng::Material> material;
};

// Built on the first call and shared from then on. Its shaders use only the vertex position and
// write plain white, so lights, textures and vertex colours have no effect on an overlay.
const eng::Handle<eng::MaterialType>& getWhiteMaterialType() {
    static const eng::Handle<eng::MaterialType> type = [] {
        eng::Handle<eng::MaterialType> made(new eng::MaterialType);
        eng::Handle<eng::TechniqueType> technique(new eng::TechniqueType("default"));
        technique->vertexSource = eng::ShaderManager::sourceFromString(
            "attribute vec4 eng_Position;\nuniform mat4 eng_WorldViewProjectionMatrix;\nvoid main() {\n"
            "    gl_Position = eng_WorldViewProjectionMatrix * vec4(eng_Position.xyz, 1);\n}\n",
            eng::ShaderType::Vertex);
        technique->fragmentSource = eng::ShaderManager::sourceFromString(
            "varying vec4 outColor;\nvoid main() {\n    gl_FragColor = vec4(1,1,1,1);\n}\n", eng::ShaderType::Fragment);
        made->techniques.push_back(technique);
        made->updateDefines();
        return made;
    }();
    return type;
}

// Makes a new material at each call, so the navigation and obstruction overlays can differ in
// wireframe. The technique is chosen first because the render settings are reached through
// currentTechnique.
eng::Handle<eng::Material> makeOverlayMaterial(bool wireframe) {
    eng::Handle<eng::Material> material(new eng::Material(getWhiteMaterialType()));
    material->setTechnique("default");
    material->currentTechnique->renderSettings->wireframe = wireframe;
    return material;
}

// The ground plane of picks: never attached, never drawn.
eng::Handle<eng::Mesh> makeWorldPlane() {
    eng::Handle<eng::Mesh> mesh(new eng::Mesh("WorldPlaneMesh"));
    // A square of 20000 units a side at height 0, centred on the origin.
    const float corners[] = {-10000, 0, 10000, -10000, 0, -10000, 10000, 0, -10000, 10000, 0, 10000};
    const float up[] = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const unsigned char order[] = {0, 1, 2, 0, 2, 3};
    eng::Handle<eng::Buffer<float> > vertices(new eng::Buffer<float>(corners, corners + 12));
    eng::Handle<eng::Buffer<float> > normals(new eng::Buffer<float>(up, up + 12));
    eng::Handle<eng::Buffer<unsigned char> > indices(new eng::Buffer<unsigned char>(order, order + 6));
    const eng::Handle<eng::MeshData>& data = mesh->getMeshData();
    data->setVertexBuffer(vertices);
    data->setNormalBuffer(normals);
    data->setIndexBuffer(indices);
    mesh->setModelBound(eng::Handle<eng::BoundingVolume>(new eng::BoundingBox));
    // The box is computed from the vertices, so this must follow setVertexBuffer.
    mesh->updateModelBound();
    return mesh;
}

// Either the core feature or the extension will do. Without a current context or its capabilities
// the answer is false, which leaves the scene with its plain pass.
bool hasFrameBufferObjects() {
    const eng::Handle<eng::RenderContext>& context = eng::RenderContext::current();
    return context && context->capabilities &&
           (context->capabilities->framebufferObjects || context->capabilities->framebufferObjectsEXT);
}

// Looks up without inserting, and gives null for an unknown id. The pointer is borrowed: the map's
// handle owns the node, so a caller who keeps it past a removal needs a handle of its own.
template <class Map>
typename Map::mapped_type::element_type* findIn(const Map& map, const std::string& id) {
    const auto found = map.find(id);
    return found == map.end() ? nullptr : found->second.get();
}

} // namespace

// A scene without a level has no camera, text, fog, aura or power-up controllers and puts no
// lights in the light list; the code below tests for these before use.
LevelScene::LevelScene() : LevelScene(nullptr, eng::Handle<eng::Camera>()) {}

// The order matters: the level's controllers come first, then the graph, then the rendering
// set-up, which puts the text controller's node and the graph's root into passes and hands the fog
// controller to an effect.
LevelScene::LevelScene(Level* level, const eng::Handle<eng::Camera>& givenCamera)
    : level(level), camera(givenCamera), spatialControllerManager(new eng::SpatialControllerManager),
      animationEventManager(new eng::AnimationEventManager), worldPlaneOffset(0.0f), lightOffset(0.0f),
      lightHeight(0.0f), destroying(false), navOverlayWireframe(true),
      savedNavTranslation(0.0f), obstructionOverlayWireframe(true), savedObstructionTranslation(0.0f),
      clock(eng::monotonicClock()) {
    if (level) {
        renderTaskQueue = level->renderTaskQueue;
        // A camera given by the caller lifts the need for a renderer. Otherwise the level must
        // have both a renderer and a main camera, or construction throws.
        if (!camera) {
            if (!level->renderer) throw eng::NullHandleException(__FILE__, __LINE__);
            camera = level->mainCamera;
            if (!camera) throw eng::NullHandleException(__FILE__, __LINE__);
        }
        fogController = new FogController(level);
        // Damage numbers and messages draw in the font library's scene-text font.
        const ResourceLoader* loader = level->resourceManager ? level->resourceManager->getLoader().get() : nullptr;
        // A level without a resource manager or loader still gets a text controller, with an empty
        // font library.
        sceneTextController = new SceneTextController(level, loader ? loader->getFontLibrary() : FontLibraryPtr());
        auraController = new AuraController(level);
        powerupManager = new PowerupManager(level);
        uiManager = level->uiManager;
    }
    passManager = new eng::BasicPassManager;
    worldPlane = makeWorldPlane();
    buildGraph();
    // Plain passes to start with. setUpRendering may put a SceneRenderPass in place of the first,
    // and only then adds them to the pass manager.
    scenePass = new eng::RenderPass;
    textPass = new eng::RenderPass;
    setUpRendering();
}

LevelScene::~LevelScene() { ENG_LOG_TRACE(levelSceneLogger, "%s: destructor called", static_cast<const EngObject*>(this)); }

// Builds the fixed skeleton: the scene root holds the dynamic light node, which holds one root
// each for characters, monsters and trains. setGridNode later hangs the grid directly under the
// scene root, beside the light node.
void LevelScene::buildGraph() {
    characterNodeRoot = new eng::Node("CharacterNodeRoot");
    monsterNodeRoot = new eng::Node("MonsterNodeRoot");
    trainNodeRoot = new eng::Node("TrainNodeRoot");
    dynamicLightNode = new eng::Node("DynamicLightNode");
    sceneNodeRoot = new eng::Node("SceneNodeRoot");
    sceneNodeRoot->attachChild(dynamicLightNode);
    dynamicLightNode->attachChild(characterNodeRoot);
    dynamicLightNode->attachChild(monsterNodeRoot);
    dynamicLightNode->attachChild(trainNodeRoot);
    // Their children move every frame: bounds there are never worth keeping.
    characterNodeRoot->setInfiniteBound();
    monsterNodeRoot->setInfiniteBound();
    sceneNodeRoot->getSceneHints()->renderBucketType = eng::RenderBucketType::Opaque;
}

// Chooses the scene pass, lists it ahead of the text pass so that text draws over the scene, then
// adds the sun. It runs once, at the end of construction.
void LevelScene::setUpRendering() {
    const bool withLevelRenderer = level && level->renderer;
    // The current context is asked only when the level has a renderer; a scene for a tool or a
    // test never gets that far.
    const bool fbo = withLevelRenderer && hasFrameBufferObjects();
    if (fbo) colorPicker = new ColorPicker(level);
    if (fbo) {
        // Checked here because createPostEffects reads the configuration without a test of its
        // own.
        if (!level->configuration) throw eng::NullHandleException(__FILE__, __LINE__);
        postEffectRenderer = new PostEffectRenderer;
        postEffectRenderer->init(static_cast<unsigned>(level->windowWidth), static_cast<unsigned>(level->windowHeight),
                                 0.75f);
        // Must replace the plain pass before the scene root is added to its spatials and the pass
        // is listed.
        scenePass = new SceneRenderPass(camera, postEffectRenderer);
    }
    scenePass->spatials.push_back(sceneNodeRoot);
    passManager->passes.push_back(scenePass);
    if (sceneTextController) textPass->spatials.push_back(sceneTextController->getNode());
    passManager->passes.push_back(textPass);
    // Comes after the renderer is stored in its member, which is where createPostEffects puts the
    // effects.
    if (postEffectRenderer) createPostEffects(level->windowWidth, level->windowHeight);

    // The lights are the window's: a scene drawn elsewhere (a tool's, a test's) brings none into
    // the process-wide light list.
    if (!withLevelRenderer) return;
    directionalLight = new eng::Light("sun");
    eng::Light& sun = *directionalLight;
    sun.type = eng::Light::Directional;
    // All three components are negative, so the light falls downwards and towards negative x and
    // z.
    sun.direction = glm::normalize(glm::vec3(-0.4432f, -0.59546f, -0.67f));
    sun.ambient = eng::ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f);
    sun.diffuse = eng::ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f);
    sun.attenuate = false;
    sun.enabled = true;
    eng::LightManager::addLight(directionalLight);
}

// Gives each effect a fixed slot: SSAO 0, bloom 1, FXAA 2. A property that is absent counts as 0,
// which is off, and leaves its slot empty. With all three off, SceneRenderPass takes its plain
// path.
void LevelScene::createPostEffects(int32_t width, int32_t height) {
    (void)width;
    (void)height;
    const Ice::PropertiesPtr properties = level->configuration->getProperties();
    if (!properties) throw eng::NullHandleException(__FILE__, __LINE__);
    // The effect gets a bare pointer to the fog controller, so destroy lets go of the post effect
    // renderer before the fog controller.
    if (properties->getPropertyAsIntWithDefault("SSAO", 0) != 0)
        postEffectRenderer->setEffect(eng::Handle<PostEffect>(new SSAORenderer(fogController.get())), 0);
    if (properties->getPropertyAsIntWithDefault("bloom", 0) != 0)
        postEffectRenderer->setEffect(eng::Handle<PostEffect>(new BloomRenderer), 1);
    if (properties->getPropertyAsIntWithDefault("FXAA", 0) != 0)
        postEffectRenderer->setEffect(eng::Handle<PostEffect>(new FXAARenderer), 2);
}

// Null for a scene without a level, so callers have to test it. The pointer is borrowed from the
// level.
FXControllerManager* LevelScene::getFXControllerManager() const {
    return level ? level->getFXControllerManager().get() : nullptr;
}

// --- lifecycle ---

void LevelScene::activate() {
    // addSceneObject only enters an object in the map; this marks those present now as in the
    // scene and lets picks find them. Objects added later are not reached by this loop.
    for (const auto& entry : sceneObjects) {
        entry.second->inScene = true;
        entry.second->getSpatial()->getSceneHints()->pickType = eng::PickType::Pickable;
    }
    // Brings world transforms and bounds up to date before the first frame asks for them.
    sceneNodeRoot->updateGeometricState(0.0f, true);
    // cameraMoved throws without a grid node, so the grid has to be set before the camera reports
    // a move.
    if (level && level->cameraControl) level->cameraControl->addCameraListener(this);
}

void LevelScene::destroy() {
    // The level's teardown and its owner may both ask; the second finds nothing left.
    if (destroying) return;
    // Set before any node is destroyed: the remove methods that nodes may call in turn then return
    // at once and leave the maps to the loops below.
    destroying = true;
    if (level && level->cameraControl) level->cameraControl->removeCameraListener(this);
    // Tells each node that it left the scene, then destroys it, and only afterwards empties the
    // map and the root. The handles in the copy keep the nodes alive throughout.
    auto clear = [](auto& map, const eng::Handle<eng::Node>& root) {
        // Destroying a node may look at the map; walk a copy.
        const auto nodes(map);
        for (const auto& entry : nodes) {
            entry.second->detachedFromScene();
            entry.second->destroy();
        }
        map.clear();
        if (root) root->detachAllChildren();
    };
    clear(monsters, monsterNodeRoot);
    clear(characters, characterNodeRoot);
    clear(trains, trainNodeRoot);
    // Props, munge props and scene objects have no root of their own here, so only their maps are
    // emptied.
    clear(props, eng::Handle<eng::Node>());
    clear(mungeProps, eng::Handle<eng::Node>());
    clear(sceneObjects, eng::Handle<eng::Node>());
    // The member is emptied before the first cancel, so whatever a cancel sets off finds no
    // pending hits. Cancelling destroys the damage presentations, which would otherwise never be
    // shown or dropped.
    const std::map<std::string, eng::Handle<HitConfirm> > pending(hitConfirms);
    hitConfirms.clear();
    for (const auto& entry : pending) entry.second->cancel();
    // Cleared before the listeners hear of it, so one that asks the scene gets the same answer as
    // the empty handle it is given. The listeners are walked as a copy, since they may unregister
    // during the call.
    mainCharacter = nullptr;
    const std::set<eng::Handle<MainCharacterListener> > listeners(sceneListeners);
    for (const auto& listener : listeners) listener->mainCharacterChanged(eng::Handle<MainCharacterNode>());
    if (mainCharacterLight) eng::LightManager::removeLight(mainCharacterLight);
    sceneListeners.clear();
    characterListeners.clear();
    monsterListeners.clear();
    if (gridNode) {
        gridNode->destroyLater();
        gridNode = nullptr;
    }
    sceneNodeRoot->detachAllChildren();
    eng::LightManager::reset();
    for (const auto& pass : passManager->passes)
        if (pass) pass->prepare();
    passManager->passes.clear();
    navOverlayPass = nullptr;
    obstructionOverlayPass = nullptr;
    boundsRoots.clear();
    // Empties what updateTime would otherwise clear in its next frame. Each node is taken off the
    // list before its destroy, so nodes queued by that call are handled by the same loop.
    while (!destroyList.empty()) {
        const eng::Handle<SceneSpatial> node = destroyList.front();
        destroyList.pop_front();
        node->destroy();
    }
    postEffectRenderer = nullptr;
    colorPicker = nullptr;
    animationEventManager->setSuspended(true);
    animationEventManager->dispatchEvents();
    // Replaced and not set to null: the old controllers go, while updateTime, which uses the
    // manager without a test, still has one.
    spatialControllerManager = new eng::SpatialControllerManager;
    blockedEffectAgentIds.clear();
    effectAgents.clear();
    auraController = nullptr;
    powerupManager = nullptr;
    fogController = nullptr;
    // The text pass refers to the controller's node, so its list is emptied before the controller
    // is let go.
    if (sceneTextController && textPass) textPass->spatials.clear();
    sceneTextController = nullptr;
    worldPlane = nullptr;
    // A dead character's rumble must not outlive the level.
    eng::ExternalGamepadWrapper().setVibration(0.0f, 0.0f);
}

// --- per frame ---

void LevelScene::update(float time, float frameTime) {
    (void)time;
    // Nodes move first and world transforms follow, so that render shows this frame's positions.
    updateTime(frameTime);
    updateGeometricState(frameTime);
}

// Advances everything that depends on time. Nodes go before the destroy list, so one that asks to
// be destroyed in its own update is gone within the same frame; fog comes before the background
// colour that is derived from it.
void LevelScene::updateTime(float dt) {
    // Clamped to exactly 0, because introCheck compares with 0 and would stay shut on a small
    // negative remainder.
    if (introCooldown > 0.0f) introCooldown = std::max(0.0f, introCooldown - dt);
    // The fade to grey takes two seconds (0.5 a second) and the way back half a second (2 a
    // second). Both are clamped, so the factor stays between 0 and 1 for updateBackground.
    if (greyscaleTarget && greyscaleFade < 1.0f)
        greyscaleFade = std::min(greyscaleFade + 0.5f * dt, 1.0f);
    else if (!greyscaleTarget && greyscaleFade > 0.0f)
        greyscaleFade = std::max(greyscaleFade - 2.0f * dt, 0.0f);

    if (FXControllerManager* fx = getFXControllerManager()) fx->updateTime(dt);

    // Each node has its own try block: one that throws is logged and the others still get their
    // time step. The live map is walked, so an update must not erase entries from it; the destroy
    // list below is the place for nodes that have to go.
    auto updateAll = [dt](const auto& map, const char* kind) {
        for (const auto& entry : map) {
            try {
                entry.second->updateTime(dt);
            } catch (const eng::Exception& e) {
                ENG_LOG_ERROR(levelSceneLogger, "%s::updateTime: Exception\n%s", kind, e);
            } catch (const std::exception& e) {
                ENG_LOG_ERROR(levelSceneLogger, "%s::updateTime: std::exception: `%s'", kind, e.what());
            }
        }
    };
    updateAll(monsters, "MonsterNode");
    updateAll(props, "PropNode");
    updateAll(characters, "CharacterNode");
    updateAll(sceneObjects, "SceneObjectNode");

    // A destroy may queue more nodes; they go in the same loop.
    while (!destroyList.empty()) {
        // The local handle keeps the node alive after its entry is popped, until destroy has
        // returned.
        const eng::Handle<SceneSpatial> node = destroyList.front();
        destroyList.pop_front();
        node->destroy();
    }

    spatialControllerManager->update(dt);
    animationEventManager->dispatchEvents();
    if (fogController) fogController->updateTime(dt);
    if (sceneTextController) sceneTextController->updateTime(dt);
    if (mainCharacter && auraController) {
        // The countdown stands still while there is no main character. The controller's own update
        // runs only in frames that find it below zero.
        auraController->checkCountdown -= dt;
        if (auraController->checkCountdown < 0.0f) auraController->updateTime();
    }
    if (colorPicker) {
        colorPicker->timer += dt;
        // Starts again from 0 without carrying the excess: 0.09 plus a step of 0.03 gives 0.12,
        // which becomes 0 and not 0.02.
        if (colorPicker->timer >= 0.1f) colorPicker->timer = 0.0f;
    }
    updateBackground();
}

// Derives the clear colour from the fog, so that distant geometry fades into the background. Gamma
// is applied first and greyscale afterwards, to the corrected values.
void LevelScene::updateBackground() {
    // Opaque black when there is no fog controller.
    glm::vec4 colour = fogController ? fogController->color : glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    if (eng::gammaEnabled) {
        // Alpha is left out, as it is not a brightness.
        colour.r = std::pow(colour.r, eng::gamma);
        colour.g = std::pow(colour.g, eng::gamma);
        colour.b = std::pow(colour.b, eng::gamma);
    }
    if (greyscaleFade > 0.0f) {
        // Taken before any channel changes, as all three blend towards it. The weights add up to
        // 1, so a grey stays as it is. Pure red at a fade of 0.5 has luma 0.299 and becomes about
        // (0.65, 0.15, 0.15).
        const float luma = 0.299f * colour.r + 0.587f * colour.g + 0.114f * colour.b;
        colour.r += (luma - colour.r) * greyscaleFade;
        colour.g += (luma - colour.g) * greyscaleFade;
        colour.b += (luma - colour.b) * greyscaleFade;
    }
    // Kept even when nothing is drawn, so the colour can be read without a renderer.
    backgroundColour = colour;
    if (level && level->renderer) {
        level->renderer->setClearColor(eng::ColorRGBA(colour.r, colour.g, colour.b, colour.a));
        eng::gl().clearColor(colour.r, colour.g, colour.b, colour.a);
    }
}

void LevelScene::updateGeometricState(float dt) {
    sceneNodeRoot->updateGeometricState(dt, true);
    if (gridNode) gridNode->updateTime(dt);
}

// False means the scene is being torn down and nothing was drawn; true means the passes have run.
bool LevelScene::render(eng::Renderer& renderer) {
    if (destroying) return false;
    const IceUtil::Time start = clock->now();
    if (colorPicker) colorPicker->pick();
    passManager->renderPasses(renderer);
    // Drawn after all passes, so the bounds lie over the finished picture.
    if (boundsDebugger && !boundsRoots.empty()) {
        for (const auto& root : boundsRoots) boundsDebugger->drawBounds(root);
        boundsDebugger->render(renderer);
    }
    // Runs inside the measured time, so a slow queued task can also bring on the warning below.
    if (renderTaskQueue) renderTaskQueue->run();
    const IceUtil::Time elapsed = clock->now() - start;
    // Strictly more than 50 ms; a frame of exactly 50 is not reported.
    if (elapsed > IceUtil::Time::milliSeconds(50))
        ENG_LOG_WARN(levelSceneLogger, "scene rendering took %s ms", elapsed.toMilliSecondsDouble());
    return true;
}

// Only the path with post effects depends on the size, since its renderer is set up for one width
// and height; it is rebuilt whole. The plain scene pass is kept. The user interface is told in
// both cases.
void LevelScene::resize(int32_t width, int32_t height) {
    if (postEffectRenderer) {
        // The pass has to leave the manager while scenePass still names it. The old pass also
        // holds the old post effect renderer, so both handles are dropped before the new renderer
        // is made.
        passManager->removePass(scenePass);
        scenePass = nullptr;
        postEffectRenderer = nullptr;
        postEffectRenderer = new PostEffectRenderer;
        postEffectRenderer->init(static_cast<unsigned>(width), static_cast<unsigned>(height), 0.75f);
        scenePass = new SceneRenderPass(camera, postEffectRenderer);
        scenePass->spatials.push_back(sceneNodeRoot);
        // At the front, as at construction: overlays and text must still be drawn after the scene.
        passManager->passes.insert(passManager->passes.begin(), scenePass);
        // The new renderer has empty slots, so the configured effects are created again.
        if (hasFrameBufferObjects()) createPostEffects(width, height);
    }
    if (uiManager) uiManager->resize(width, height);
}

// An empty pass and one already listed are ignored. A new one goes to the end and so draws after
// the scene and the text.
void LevelScene::addPass(const eng::Handle<eng::Pass>& pass) {
    if (!pass) return;
    auto& passes = passManager->passes;
    if (std::find(passes.begin(), passes.end(), pass) == passes.end()) passes.push_back(pass);
}

// Moves the grid's focus to where the view ray meets the height of the given position, and takes
// the main character's light along.
void LevelScene::cameraMoved(const glm::vec3& position) {
    if (!camera) throw eng::NullHandleException(__FILE__, __LINE__);
    const glm::vec3& location = camera->location;
    const glm::vec3& direction = camera->direction;
    // Distance along the view direction to that height. With the camera at height 20, a direction
    // y of -0.5 and a position at height 0, it is (0 - 20) / -0.5 = 40. A level view never meets
    // the height, so 0 keeps the focus at the camera and avoids a division by zero.
    const float t = direction.y != 0.0f ? (position.y - location.y) / direction.y : 0.0f;
    if (!gridNode) throw eng::NullHandleException(__FILE__, __LINE__);
    gridNode->moveFocus(location + t * direction);
    if (mainCharacterLight && mainCharacter) {
        // Uses the offset worked out in setMainCharacter, so a new height or character takes
        // effect only through that method.
        mainCharacterLight->setTranslation(mainCharacter->getSpatial()->getTranslation() + lightOffset);
        mainCharacterLight->markDirty(eng::DirtyEvent::TransformChanged);
        // The scene does not attach this light to its graph, so updateGeometricState does not
        // reach it and the world transform is refreshed by hand.
        mainCharacterLight->updateWorldTransform(false);
    }
}

// --- debug displays ---

eng::Handle<eng::Spatial> LevelScene::debugRoot(const std::string& name) const {
    // Maps the names of the debug commands to roots. An unknown name gives an empty handle, and so
    // does the grid while none is set.
    if (name == "grid") return gridNode ? gridNode->getSpatial() : eng::Handle<eng::Spatial>();
    if (name == "monster") return monsterNodeRoot;
    if (name == "train") return trainNodeRoot;
    if (name == "character") return characterNodeRoot;
    if (name == "root") return sceneNodeRoot;
    return eng::Handle<eng::Spatial>();
}

void LevelScene::dumpSceneGraph(const std::string& name) {
    const eng::Handle<eng::Spatial> root = debugRoot(name);
    if (!root) return;
    std::ostringstream text;
    // Puts the first line of the tree below the log prefix, so the indentation lines up.
    text << "\n";
    dumpNode(*root, 0, text);
    ENG_LOG_OUTPUT(levelSceneLogger, "%s", text.str());
}

void LevelScene::showBounds(const std::string& name, bool on) {
    if (!boundsDebugger) boundsDebugger = new eng::Debugger;
    const eng::Handle<eng::Spatial> root = debugRoot(name);
    // A root is listed at most once, so switching on twice still needs only one switch-off.
    const auto found = std::find(boundsRoots.begin(), boundsRoots.end(), root);
    if (on && found == boundsRoots.end())
        boundsRoots.push_back(root);
    else if (!on && found != boundsRoots.end())
        boundsRoots.erase(found);
}

// Shared by both grids; the references are the members that hold one overlay's state. A non-empty
// pass means the overlay is up. Showing it again only changes the material, and hiding one that is
// not up does nothing.
void LevelScene::showGridOverlay(const eng::Handle<eng::Node>& overlayNode, bool show, bool wireframe,
                                 bool& storedWireframe, glm::vec3& savedTranslation, eng::Handle<eng::Pass>& pass) {
    if (show) {
        // Remembered so that reapplyGridOverlays can make the same material later.
        storedWireframe = wireframe;
        ApplyMaterial apply(makeOverlayMaterial(wireframe));
        overlayNode->acceptVisitor(apply, true);
        if (!pass) {
            // Saved only when the overlay first comes up. A second show would otherwise save the
            // raised position, and hiding would leave the grid 0.05 too high.
            savedTranslation = overlayNode->getTranslation();
            // Lifted slightly, so the overlay does not coincide with ground at the same height and
            // flicker against it.
            overlayNode->setTranslation(savedTranslation + glm::vec3(0.0f, 0.05f, 0.0f));
            overlayNode->updateGeometricState(1.0f, true);
            pass = new eng::RenderPass;
            pass->spatials.push_back(overlayNode);
            auto& passes = passManager->passes;
            // Right behind the scene pass, so the overlay covers the scene but stays under the
            // text. The minimum keeps the position valid when the list is empty.
            passes.insert(passes.begin() + std::min<std::size_t>(1, passes.size()), pass);
        }
    } else if (pass) {
        passManager->removePass(pass);
        pass = nullptr;
        // Hiding puts the position back; the overlay material stays on the meshes.
        overlayNode->setTranslation(savedTranslation);
        overlayNode->updateGeometricState(1.0f, true);
    }
}

// Throws without a grid node, also when asked to hide.
void LevelScene::showNavGridOverlay(bool show, bool wireframe) {
    showGridOverlay(getNavGridNode(), show, wireframe, navOverlayWireframe, savedNavTranslation, navOverlayPass);
}

void LevelScene::showObstructionGridOverlay(bool show, bool wireframe) {
    showGridOverlay(getObstructionGridNode(), show, wireframe, obstructionOverlayWireframe,
                    savedObstructionTranslation, obstructionOverlayPass);
}

// Puts the overlay material on the grids' present meshes, for use after their content has changed.
// Only overlays that are up are touched, each with the wireframe setting it was last shown with.
void LevelScene::reapplyGridOverlays() {
    if (navOverlayPass) {
        ApplyMaterial apply(makeOverlayMaterial(navOverlayWireframe));
        getNavGridNode()->acceptVisitor(apply, true);
    }
    if (obstructionOverlayPass) {
        ApplyMaterial apply(makeOverlayMaterial(obstructionOverlayWireframe));
        getObstructionGridNode()->acceptVisitor(apply, true);
    }
}

// --- nodes by kind ---

void LevelScene::introCheck(const eng::Handle<CharacterNode>& node) {
    // At most one introduction starts per call, and none for the next 10 seconds. The comparison
    // works because updateTime stops the countdown at exactly 0.
    if (introCooldown != 0.0f) return;
    for (const auto& entry : characters) {
        const eng::Handle<CharacterNode>& other = entry.second;
        if (other == node) continue;
        // The new character is asked first, and the other only if the first declines, so one pair
        // never queues two introductions at once.
        if (node->queueIntro(other->getCharacterName()) || other->queueIntro(node->getCharacterName())) {
            introCooldown = 10.0f;
            return;
        }
    }
}

// A node with a name already in use takes the place of the old one, which is destroyed first. The
// new node is in the map and attached before it or any listener is told, so lookups by name
// succeed inside those calls.
void LevelScene::addCharacter(const eng::Handle<CharacterNode>& node) {
    const auto found = characters.find(node->getName());
    if (found != characters.end()) {
        ENG_LOG_WARN(levelSceneLogger, "addCharacter: duplicate `%s'", found->second);
        // Held in a local because destroy may erase the map entry, after which the iterator must
        // not be used.
        const eng::Handle<CharacterNode> old = found->second;
        old->destroy();
        // The old node's destroy normally takes it out of the map; make sure it is gone.
        const auto still = characters.find(node->getName());
        if (still != characters.end() && still->second == old) characters.erase(still);
    }
    characters[node->getName()] = node;
    characterNodeRoot->attachChild(node->getSpatial());
    node->attachedToScene();
    // A copy, so a listener may register or unregister from within the call.
    const std::set<eng::Handle<CharacterListener> > listeners(characterListeners);
    for (const auto& listener : listeners) listener->characterAdded(node);
    introCheck(node);
}

void LevelScene::removeCharacter(const eng::Handle<CharacterNode>& node) {
    // destroy walks the map and notifies the nodes itself; a removal in the middle of that has
    // nothing to do.
    if (destroying) return;
    node->getSpatial()->removeFromParent();
    node->detachedFromScene();
    const auto found = characters.find(node->getName());
    // The handle is compared as well as the name, so a late removal of a replaced node leaves its
    // successor in the map.
    if (found == characters.end() || found->second != node)
        ENG_LOG_WARN(levelSceneLogger, "removeCharacter: node not in map `%s'", node);
    else
        characters.erase(found);
    const std::set<eng::Handle<CharacterListener> > listeners(characterListeners);
    for (const auto& listener : listeners) listener->characterRemoved(node);
}

// Attaches the node without touching the characters map, and tells listeners of a swap where
// addCharacter tells them of an addition.
void LevelScene::swapInCharacter(const eng::Handle<CharacterNode>& node) {
    characterNodeRoot->attachChild(node->getSpatial());
    node->attachedToScene();
    introCheck(node);
    const std::set<eng::Handle<CharacterListener> > listeners(characterListeners);
    for (const auto& listener : listeners) listener->characterSwapped(node);
}

CharacterNode* LevelScene::findCharacter(const std::string& id) const { return findIn(characters, id); }

// Replaces a duplicate in the same way as addCharacter, and also enters the monster's collision
// volume among the grid's obstructions.
void LevelScene::addMonster(const eng::Handle<BeingNode>& node) {
    const auto found = monsters.find(node->getName());
    if (found != monsters.end()) {
        ENG_LOG_WARN(levelSceneLogger, "addMonster: duplicate `%s'", found->second);
        const eng::Handle<BeingNode> old = found->second;
        old->destroy();
        const auto still = monsters.find(node->getName());
        if (still != monsters.end() && still->second == old) monsters.erase(still);
    }
    monsters[node->getName()] = node;
    monsterNodeRoot->attachChild(node->getSpatial());
    // Monsters are held as BeingNode, so the cast may give null; such a node simply has no
    // collision volume to place.
    const MonsterNode* monster = dynamic_cast<const MonsterNode*>(node.get());
    // The volume hangs under the grid and not under the monster's own spatial, which is why
    // removeMonster has to detach it separately. Without a grid at this moment it is not placed.
    if (monster && monster->collidable && monster->collisionVolume && gridNode)
        gridNode->getMonsterObstructionGridNode()->attachChild(monster->collisionVolume);
    node->attachedToScene();
    const std::set<eng::Handle<MonsterListener> > listeners(monsterListeners);
    for (const auto& listener : listeners) listener->monsterAdded(node);
}

void LevelScene::removeMonster(const eng::Handle<BeingNode>& given) {
    if (destroying) return;
    // Held here: the caller may hand the map's own entry, which the erase below releases.
    const eng::Handle<BeingNode> node = given;
    node->getSpatial()->removeFromParent();
    const MonsterNode* monster = dynamic_cast<const MonsterNode*>(node.get());
    // Not tied to the collidable flag: a volume that was placed comes out even if the flag has
    // changed since.
    if (monster && monster->collisionVolume) monster->collisionVolume->removeFromParent();
    const auto found = monsters.find(node->getName());
    if (found == monsters.end() || found->second != node)
        ENG_LOG_WARN(levelSceneLogger, "removeMonster: node not in map `%s'", node);
    else
        monsters.erase(found);
    // Follows the erase, so a lookup by name from within this call no longer finds the monster.
    node->detachedFromScene();
    const std::set<eng::Handle<MonsterListener> > listeners(monsterListeners);
    for (const auto& listener : listeners) listener->monsterRemoved(node);
}

BeingNode* LevelScene::findMonster(const std::string& id) const { return findIn(monsters, id); }

// Characters are searched first, so one would win over a monster with the same id.
BeingNode* LevelScene::findBeing(const std::string& id) const {
    if (CharacterNode* character = findCharacter(id)) return character;
    return findMonster(id);
}

// The first match wins, in the order beings, props, scene objects. Trains and munge props are not
// searched.
EntityNode* LevelScene::findEntity(const std::string& id) const {
    if (EntityNode* being = findBeing(id)) return being;
    if (EntityNode* prop = findProp(id)) return prop;
    return findSceneObject(id);
}

// Props are placed by the grid and not under a root of this scene. With the flag false the node is
// listed but not told that it is in the scene, which is then left to the caller.
void LevelScene::addProp(const eng::Handle<PropNode>& node, bool attachedToScene) {
    const auto found = props.find(node->getName());
    if (found != props.end()) {
        ENG_LOG_WARN(levelSceneLogger, "addProp: duplicate `%s'", found->second);
        const eng::Handle<PropNode> old = found->second;
        old->destroy();
        const auto still = props.find(node->getName());
        if (still != props.end() && still->second == old) props.erase(still);
    }
    props[node->getName()] = node;
    if (gridNode) gridNode->addProp(node);
    if (attachedToScene) node->attachedToScene();
}

void LevelScene::removeProp(const eng::Handle<PropNode>& node) {
    if (destroying) return;
    // The grid is told while the node is still listed and has its parent.
    if (gridNode) gridNode->removeProp(node);
    node->getSpatial()->removeFromParent();
    const auto found = props.find(node->getName());
    if (found == props.end() || found->second != node)
        ENG_LOG_WARN(levelSceneLogger, "removeProp: node not in map `%s'", node);
    else
        props.erase(found);
    node->detachedFromScene();
}

PropNode* LevelScene::findProp(const std::string& id) const { return findIn(props, id); }

// Replaces a duplicate without a warning. Only a munge prop that is an obstruction goes to the
// grid; the others are just listed by name.
void LevelScene::addMungeProp(const eng::Handle<MungePropNode>& node) {
    const auto found = mungeProps.find(node->getName());
    if (found != mungeProps.end()) {
        const eng::Handle<MungePropNode> old = found->second;
        old->destroy();
        const auto still = mungeProps.find(node->getName());
        if (still != mungeProps.end() && still->second == old) mungeProps.erase(still);
    }
    mungeProps[node->getName()] = node;
    if (node->obstruction && gridNode) gridNode->addMungeNode(node);
}

void LevelScene::removeMungeProp(const eng::Handle<MungePropNode>& node) {
    if (destroying) return;
    node->getSpatial()->removeFromParent();
    const auto found = mungeProps.find(node->getName());
    if (found == mungeProps.end() || found->second != node)
        ENG_LOG_WARN(levelSceneLogger, "removeMungeProp: node not in map `%s'", node);
    else
        mungeProps.erase(found);
    node->detachedFromScene();
}

void LevelScene::addTrain(const eng::Handle<SceneObjectNode>& node) {
    const auto found = trains.find(node->getName());
    if (found != trains.end()) {
        ENG_LOG_WARN(levelSceneLogger, "addTrain: duplicate `%s'", found->second);
        const eng::Handle<SceneObjectNode> old = found->second;
        // Erased before its destroy, so nothing that call sets off can find the old train by name.
        // The local handle keeps it alive meanwhile.
        trains.erase(found);
        old->destroy();
    }
    trains[node->getName()] = node;
    trainNodeRoot->attachChild(node->getSpatial());
    node->attachedToScene();
}

// Enters the object in the map only, without attaching it. A duplicate leaves the map at once, but
// its destruction is put off and does not happen inside this call.
void LevelScene::addSceneObject(const eng::Handle<SceneObjectNode>& node) {
    const auto found = sceneObjects.find(node->getName());
    if (found != sceneObjects.end()) {
        ENG_LOG_WARN(levelSceneLogger, "addSceneObject: duplicate `%s'", found->second);
        found->second->destroyLater();
        sceneObjects.erase(found);
    }
    sceneObjects[node->getName()] = node;
}

SceneObjectNode* LevelScene::findSceneObject(const std::string& id) const { return findIn(sceneObjects, id); }

// Takes a node out of the graph but leaves the maps alone, so it can still be found by its id.
void LevelScene::removeFromScene(const eng::Handle<SceneSpatial>& node) {
    node->getSpatial()->removeFromParent();
    node->detachedFromScene();
}

// --- listeners ---

void LevelScene::addSceneListener(const eng::Handle<MainCharacterListener>& listener) {
    // A set, so registering twice has no further effect. The listener is not told of the present
    // main character; it hears of the next change.
    sceneListeners.insert(listener);
}

void LevelScene::removeSceneListener(const eng::Handle<MainCharacterListener>& listener) {
    // Nothing erased means the listener was not registered, or was removed before.
    if (sceneListeners.erase(listener) == 0)
        ENG_LOG_WARN(levelSceneLogger, "remove duplicate listener: %s", listener);
    else
        ENG_LOG_DEBUG(levelSceneLogger, "removeSceneListener: %s", listener);
}

void LevelScene::addCharacterListener(const eng::Handle<CharacterListener>& listener) {
    // A late listener is told of every character already present, so it need not ask for them.
    // Registering the same one again repeats these calls.
    characterListeners.insert(listener);
    for (const auto& entry : characters) listener->characterAdded(entry.second);
}

void LevelScene::removeCharacterListener(const eng::Handle<CharacterListener>& listener) {
    characterListeners.erase(listener);
}

void LevelScene::addMonsterListener(const eng::Handle<MonsterListener>& listener) {
    // Like addCharacterListener: monsters already in the level are reported at once.
    monsterListeners.insert(listener);
    for (const auto& entry : monsters) listener->monsterAdded(entry.second);
}

void LevelScene::removeMonsterListener(const eng::Handle<MonsterListener>& listener) {
    monsterListeners.erase(listener);
}

// --- main character ---

void LevelScene::setMainCharacter(const eng::Handle<MainCharacterNode>& node) {
    // Stored before the listeners are called, so they can read it from the scene. An empty node is
    // a valid argument: the listeners are told and the light stays as it was.
    mainCharacter = node;
    const std::set<eng::Handle<MainCharacterListener> > listeners(sceneListeners);
    for (const auto& listener : listeners) listener->mainCharacterChanged(node);
    if (!node) return;
    // Made once, and only for a level that draws. A light given through setMainCharacterLight is
    // kept.
    if (!mainCharacterLight && level && level->renderer) {
        mainCharacterLight = new eng::Light("MainCharacterLight");
        mainCharacterLight->type = eng::Light::Point;
        mainCharacterLight->diffuse = eng::ColorRGBA(0.145f, 0.14f, 0.14f, 1.0f);
        mainCharacterLight->enabled = true;
        mainCharacterLight->attenuate = true;
        // In the usual attenuation formula these give 1 / (1 + 0.05 d²): full strength at the
        // light and a sixth at 10 units.
        mainCharacterLight->constant = 1.0f;
        mainCharacterLight->linear = 0.0f;
        mainCharacterLight->quadratic = 0.05f;
    }
    if (!mainCharacterLight) return;
    // The light list refuses a light it holds already, with its own message.
    if (level && level->renderer) eng::LightManager::addLight(mainCharacterLight);
    // The node's own offset raised by lightHeight: an offset of (0, 2, 0) with a height of 1 gives
    // (0, 3, 0). cameraMoved reuses the sum.
    lightOffset = node->getLightOffset() + glm::vec3(0.0f, lightHeight, 0.0f);
    mainCharacterLight->setTranslation(node->getSpatial()->getTranslation() + lightOffset);
    mainCharacterLight->markDirty(eng::DirtyEvent::TransformChanged);
    mainCharacterLight->updateWorldTransform(false);
}

// Takes the old light out of the list but does not add the new one; setMainCharacter does that and
// also applies the height. With an empty light, a level that draws gets the default one there.
void LevelScene::setMainCharacterLight(const eng::Handle<eng::Light>& light, float height) {
    if (mainCharacterLight) eng::LightManager::removeLight(mainCharacterLight);
    mainCharacterLight = light;
    lightHeight = height;
}

// --- effect agents ---

bool LevelScene::addEffectAgent(const eng::Handle<EffectAgent>& agent) {
    // False means the agent was not taken. A blocked id refuses one agent and is then forgotten,
    // so the next agent with that id is accepted.
    const std::string& id = agent->getName();
    const auto blocked = blockedEffectAgentIds.find(id);
    if (blocked != blockedEffectAgentIds.end()) {
        blockedEffectAgentIds.erase(blocked);
        return false;
    }
    // insert leaves an existing entry alone, so on a duplicate the first agent stays.
    if (!effectAgents.insert(std::make_pair(id, agent)).second) {
        ENG_LOG_WARN(levelSceneLogger, "attempted to add a duplicate effect agent `%s'", id);
        return false;
    }
    return true;
}

// Gives a handle where the node lookups give bare pointers, so the agent stays valid if it is
// removed while in use.
eng::Handle<EffectAgent> LevelScene::findEffectAgent(const std::string& id) const {
    const auto found = effectAgents.find(id);
    return found == effectAgents.end() ? eng::Handle<EffectAgent>() : found->second;
}

void LevelScene::removeEffectAgent(const std::string& id) { effectAgents.erase(id); }

void LevelScene::withdrawEffectAgents(const eng::Handle<SceneSpatial>& being) {
    // Withdrawing an agent erases it from the map: collect first.
    std::vector<eng::Handle<EffectAgent> > bound;
    for (const auto& entry : effectAgents)
        if (entry.second->getTarget() == being) bound.push_back(entry.second);
    // The handles in the vector keep each agent alive while its own withdrawal takes it out of the
    // map.
    for (const auto& agent : bound) agent->withdraw(true);
}

// --- FX and the grid ---

void LevelScene::addFX(const eng::Handle<SceneSpatial>& node) {
    // A missing grid is logged and the effect is not added, where the grid getters would throw.
    if (!gridNode) {
        ENG_LOG_WARN(levelSceneLogger, "Attempting to add fx `%s' but gridNode is null", node->getSpatial());
        return;
    }
    gridNode->addFX(node);
}

// Swaps the grid under the scene root. The old one is detached but not destroyed here, and an
// empty handle just removes it.
void LevelScene::setGridNode(const eng::Handle<GridNode>& node) {
    if (gridNode) gridNode->getSpatial()->removeFromParent();
    gridNode = node;
    if (gridNode) sceneNodeRoot->attachChild(gridNode->getSpatial());
}

glm::vec2 LevelScene::getGridCell(const glm::vec3& position) const {
    if (!gridNode) throw eng::NullHandleException(__FILE__, __LINE__);
    TileKey key(0.0f, 0.0f);
    // Outside the grid both parts are NaN. NaN is unequal even to itself, so callers have to test
    // with isnan and not by comparison.
    if (!gridNode->cellOf(position, key)) return glm::vec2(NAN, NAN);
    return glm::vec2(key.first, key.second);
}

// Returns a reference to the grid node's own handle, good only while that grid node lives.
eng::Handle<eng::Node>& LevelScene::getNavGridNode() {
    if (!gridNode) throw eng::NullHandleException(__FILE__, __LINE__);
    return gridNode->getNavGridNode();
}

eng::Handle<eng::Node>& LevelScene::getObstructionGridNode() {
    if (!gridNode) throw eng::NullHandleException(__FILE__, __LINE__);
    return gridNode->getObstructionGridNode();
}

namespace {

// The direction of a pick ray should be of unit length; a pick goes on either way.
void warnUnnormalizedPickRay(const eng::Ray& ray) {
    const glm::vec3& d = ray.direction;
    // Compares the squared length, which needs no root. A length of 1.001 gives 1.002001, off by
    // about 0.002, and is reported; 1.00004 is off by about 0.00008 and passes.
    if (std::fabs(d.x * d.x + d.y * d.y + d.z * d.z - 1.0f) > 1e-4f)
        ENG_LOG_WARN(levelSceneLogger, "pickInto ray direction not normalized");
}

// Moves the root for a pick and back: the local translation (which marks the subtree's transforms
// and the ancestors' bounds dirty), then the subtree's world transforms and bounds, which the
// collision test reads, and the ancestors' bounds.
void movePickRoot(const eng::Handle<eng::Spatial>& root, const glm::vec3& translation) {
    root->setTranslation(translation);
    root->updateGeometricState(0.0f, true);
}

} // namespace

// Finds the nearest hit below the root, with the root moved for the duration of the test if an
// override is given. The results are emptied first, and on a miss hitPoint keeps the caller's
// value.
bool LevelScene::pickInto(const eng::Handle<eng::Spatial>& root, const eng::Ray& ray,
                          const glm::vec3& translationOverride, eng::PickResults& results, glm::vec3& hitPoint) {
    warnUnnormalizedPickRay(ray);
    results.clear();
    if (!root) eng::throwNullHandleException(__LINE__);
    // Exact comparison: only (0, 0, 0) means no override.
    const bool overridden = translationOverride != glm::vec3(0.0f);
    glm::vec3 saved(0.0f);
    if (overridden) {
        saved = root->getTranslation();
        movePickRoot(root, translationOverride);
    }
    root->findPick(ray, results);
    // Put back before the results are read. The recorded points are those of the moved position.
    if (overridden) movePickRoot(root, saved);
    if (results.empty()) return false;
    // Sorted only if the collision test has not done so, and then marked, so the front record is
    // the nearest.
    if (!results.sorted) {
        // Stable: hits at the same distance keep the order the collision test gave them.
        std::stable_sort(results.records.begin(), results.records.end(),
                         [](const eng::PickRecord& a, const eng::PickRecord& b) { return a.distance < b.distance; });
        results.sorted = true;
    }
    hitPoint = results.records.front().point;
    return true;
}

bool LevelScene::pickNavGrid(const eng::Ray& ray, glm::vec3& hitPoint) {
    eng::PickResults results;
    // The zero vector stands for no override, so the grid is tested where it lies.
    return pickInto(eng::Handle<eng::Spatial>(getNavGridNode().get()), ray, glm::vec3(0.0f), results, hitPoint);
}

bool LevelScene::pickObstructions(const eng::Ray& ray, glm::vec3& hitPoint, bool withMonsters, bool withProps) {
    if (!gridNode) eng::throwNullHandleException(__LINE__);
    // Set at each call, so the choice made for an earlier pick does not carry over into this one.
    gridNode->setObstructionsPickable(withMonsters, withProps);
    eng::PickResults results;
    return pickInto(eng::Handle<eng::Spatial>(getObstructionGridNode().get()), ray, glm::vec3(0.0f), results,
                    hitPoint);
}

// Tests the obstructions with monsters and props left out. It hands over the records as the
// collision test made them, without sorting them or choosing a hit point; callers who need the
// nearest must look for it.
void LevelScene::pickIntoGrid(const eng::Ray& ray, eng::PickResults& results) {
    if (!gridNode) eng::throwNullHandleException(__LINE__);
    gridNode->setObstructionsPickable(false, false);
    warnUnnormalizedPickRay(ray);
    results.clear();
    getObstructionGridNode()->findPick(ray, results);
}

eng::Handle<EntityNode> LevelScene::getPickedEntity() {
    // There is no colour picker without frame buffer objects, and then nothing counts as picked.
    if (!colorPicker) return eng::Handle<EntityNode>();
    return colorPicker->getPickedEntity();
}

// Appends to the list without clearing it. Characters are not among the candidates.
void LevelScene::collectPickableEntities(std::vector<eng::Handle<EntityNode> >& entities) const {
    for (const auto& entry : monsters)
        if (entry.second->isPickable()) entities.push_back(entry.second);
    for (const auto& entry : sceneObjects)
        if (entry.second->isPickable()) entities.push_back(entry.second);
    for (const auto& entry : props)
        if (entry.second->isPickable()) entities.push_back(entry.second);
}

// Appends what the main character could use now, each with its squared distance, and on the way
// takes the props that are collected by touch. Nothing happens without a living main character.
void LevelScene::findInteractables(float radius, std::vector<std::pair<Interactive*, float> >& candidates) {
    if (!mainCharacter || !mainCharacter->isAlive()) return;
    // Squared, to compare without roots, and capped at 30 units: a radius of 10 gives 100, while
    // 40 would give 1600 and is cut to 900.
    const float limit = std::min(radius * radius, 900.0f);
    const glm::vec3 position = mainCharacter->getWorldTranslation();
    const auto distanceSquared = [&position](const glm::vec3& at) {
        const glm::vec3 d = at - position;
        return d.x * d.x + d.y * d.y + d.z * d.z;
    };
    for (const auto& entry : characters) {
        const eng::Handle<CharacterNode>& character = entry.second;
        // Dead, or on its way out: its resurrection is offered.
        if ((character->isAlive() && !character->destroyPending) || !character->resurrectInteraction) continue;
        // No distance test here: a resurrection is listed however far away it is, and the caller
        // judges by the distance passed along.
        candidates.push_back(std::make_pair(static_cast<Interactive*>(character->resurrectInteraction.get()),
                                            distanceSquared(character->getWorldTranslation())));
    }
    const PowerUpIconManager* icons =
        uiManager ? uiManager->getPowerUpIconManager().get() : nullptr;
    const bool showsPowerUp = icons && icons->isShowingPowerUp();
    // interact may take the prop out of the map: walk a copy.
    const std::map<std::string, eng::Handle<PropNode> > lootable = props;
    for (const auto& entry : lootable) {
        const eng::Handle<PropNode>& prop = entry.second;
        if (!prop->isLootable()) continue;
        const float d2 = distanceSquared(prop->getWorldTranslation());
        const float range = prop->getInteractRange();
        const bool immediate = prop->usageType == PropNode::Immediate;
        // Taken at once when in range, unless it is a prop that is not immediate and a power-up is
        // on show. With a range of 2, a prop 1.5 away has 2.25 against 4 and is taken.
        if (d2 <= range * range && (immediate || !showsPowerUp)) {
            prop->interact();
            continue;
        }
        // While a power-up is on show such a prop is offered for use instead, even when it is
        // within its range. Immediate props are never offered; they wait until the player is near
        // enough.
        if (d2 < limit && !immediate && showsPowerUp)
            candidates.push_back(std::make_pair(static_cast<Interactive*>(prop.get()), d2));
    }
    if (!gridNode) eng::throwNullHandleException(__LINE__);
    // The grid adds its own candidates, measured from the same position; the limit it gets is
    // already squared.
    gridNode->findInteractives(position, candidates, limit);
}

void LevelScene::hitConfirm(const std::string& resultId, bool hit, int health) {
    auto it = hitConfirms.find(resultId);
    if (it == hitConfirms.end()) {
        ENG_LOG_WARN(levelSceneLogger, "hitConfirm: missing id `%s'", resultId);
        return;
    }
    // The handle is copied and the entry erased before apply runs, so each notice is used once and
    // apply may change the map freely. A second notice with the same id ends in the warning above.
    eng::Handle<HitConfirm> confirm = it->second;
    hitConfirms.erase(it);
    confirm->apply(hit, health);
}

} // namespace GameClient
