/*
 * Puts together a small level scene for tests and drives it by a manual clock. The constructor
 * links level, scene, facade, grid and main character in the order they depend on each other; the
 * add methods then hang further beings in the same scene. step() advances the time and runs the
 * scene before the hero, and recording controllers write what happens to them into a shared log
 * that joined() turns into one string to compare. The destructor tears down the level before it
 * destroys the scene.
 */
#include "support/scene/SceneKit.h"

#include <eng/BoundingBox>
#include <eng/Buffer>
#include <eng/MeshData>

#include <glm/vec3.hpp>

namespace testsupport {

std::string EventLog::joined() const {
    std::string text;
    for (const auto& event : events) {
        // The space goes before each later event, so the text has none at its end: "deploy",
        // "withdraw" gives "deploy withdraw".
        if (!text.empty()) text += ' ';
        text += event;
    }
    return text;
}

void KitLevel::tearDown() { tearDownScene(); }

RecordingFXController::RecordingFXController(const eng::Handle<GameClient::LevelScene>& scene, const std::string& name,
                                             const eng::Handle<GameClient::WithdrawType>& withdrawType,
                                             const EventLogPtr& log, bool prefix)
    : GameClient::FXController(scene, name, withdrawType), log(log), prefix(prefix) {}

// With the prefix a controller named "fx" logs "fx:deploy", which tells several controllers
// sharing one log apart.
void RecordingFXController::record(const std::string& event) { log->add(prefix ? getName() + ":" + event : event); }

eng::Handle<eng::Mesh> addFloor(const eng::Handle<eng::Node>& parent, const std::string& name, float x0, float z0,
                                float x1, float z1, float y) {
    // Two triangles of three corners each, with shared corners repeated. Their order makes the
    // normals point up as long as x1 > x0 and z1 > z0; swapping just one of these pairs turns the
    // floor face down.
    const float xyz[] = {x0, y, z0, x0, y, z1, x1, y, z1, x0, y, z0, x1, y, z1, x1, y, z0};
    const unsigned short order[] = {0, 1, 2, 3, 4, 5};
    const eng::Handle<eng::Mesh> mesh(new eng::Mesh(name));
    mesh->getMeshData()->setVertexBuffer(eng::Handle<eng::Buffer<float> >(new eng::Buffer<float>(xyz, xyz + 18)));
    mesh->getMeshData()->setIndexBuffer(
        eng::Handle<eng::Buffer<unsigned short> >(new eng::Buffer<unsigned short>(order, order + 6)));
    mesh->setModelBound(eng::Handle<eng::BoundingVolume>(new eng::BoundingBox));
    // Fits the box to the vertices, so it has to follow both the vertex buffer and setModelBound.
    mesh->updateModelBound();
    parent->attachChild(mesh);
    parent->updateGeometricState(0.0f, true);
    return mesh;
}

SceneKit::SceneKit() : SceneKit(eng::Handle<KitLevel>(new KitLevel)) {}

SceneKit::SceneKit(const eng::Handle<KitLevel>& kitLevel)
    : level(kitLevel), camera(new eng::Camera(1280, 1024)), events(new EventLog), time(0.0f) {
    camera->location = glm::vec3(0.0f, 10.0f, 10.0f);
    // From 10 up and 10 back the camera looks down at 45 degrees, with the origin about 14.1 units
    // away, between the near plane at 1 and the far plane at 1000.
    camera->lookAt(glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    camera->setFrustumPerspective(45.0f, 1280.0f / 1024.0f, 1.0f, 1000.0f);
    // picks is a plain pointer to the object that the scene handle keeps alive, so it must not be
    // used after that scene is gone.
    picks = new KitLevelScene(level.get(), camera);
    scene = picks;
    facade = new RecordingLevelFacade;
    scene->levelFacade = facade;
    level->scene = scene;
    grid = new GameClient::GridNode(scene, eng::Handle<eng::Node>(new eng::Node("grid")));
    scene->setGridNode(grid);
    mainCharacter = new GameClient::MainCharacterNode(scene, eng::Handle<eng::Spatial>(new eng::Node("character.main")),
                                                      "Main", "Main");
    // The kit's hero takes hits from the start; the protection tests start it themselves.
    mainCharacter->respawnProtection = 0.0f;
    scene->addCharacter(mainCharacter);
    scene->setMainCharacter(mainCharacter);
    // Comes last, so that the update covers the main character just added.
    scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
}

SceneKit::~SceneKit() {
    // A handle of its own keeps the scene alive until destroy(), whatever the level's teardown
    // lets go of.
    const eng::Handle<GameClient::LevelScene> closing = scene;
    level->tearDown();
    closing->destroy();
}

eng::Handle<GameClient::CharacterNode> SceneKit::addCharacter(const std::string& id, const glm::vec3& position) {
    eng::Handle<GameClient::CharacterNode> node(
        new GameClient::CharacterNode(scene, eng::Handle<eng::Spatial>(new eng::Node(id)), id, id));
    // The position is set before the update of the root below, so a test can use the being's place
    // without a step() first.
    node->setPosition(position);
    scene->addCharacter(node);
    scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    return node;
}

eng::Handle<GameClient::MonsterNode> SceneKit::addMonster(const std::string& id, const glm::vec3& position) {
    eng::Handle<GameClient::MonsterNode> node(
        new GameClient::MonsterNode(scene, eng::Handle<eng::Spatial>(new eng::Node(id)), id, id));
    node->setPosition(position);
    scene->addMonster(node);
    scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    return node;
}

// The kit keeps no handle to the node and does not add it to the scene, so the caller has to hold
// on to it.
eng::Handle<GameClient::SceneSpatial> SceneKit::makeNode(const std::string& name) {
    return eng::Handle<GameClient::SceneSpatial>(
        new GameClient::SceneSpatial(scene, eng::Handle<eng::Spatial>(new eng::Node(name))));
}

void SceneKit::step(float dt, int frames) {
    for (int i = 0; i < frames; ++i) {
        // Time moves first, so the scene is given the time at the frame's end: step(1.0f, 2) on a
        // new kit updates at 1 and then at 2. With frames at 0 or below nothing happens.
        time += dt;
        scene->update(time, dt);
        // The player control's part of the frame: the hero's own update, which also runs its
        // spatial controllers (the animation events they raise reach the scene next frame).
        const eng::Handle<GameClient::MainCharacterNode> hero = scene->getMainCharacter();
        // The hero is fetched anew after each scene update, since that update may have removed or
        // destroyed it.
        if (hero && !hero->isDestroyed()) hero->updatePlayer(dt);
    }
}

} // namespace testsupport
