#include "scene/node/LevelScene.h"

#include "client/LevelInstance.h"
#include "fx/EffectAgent.h"
#include "fx/FXControllerManager.h"
#include "scene/node/BeingNode.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/GridNode.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/PropNode.h"

#include <eng/AnimationEvent>
#include <eng/Format>
#include <eng/LightManager>
#include <eng/Logger>

#include <algorithm>
#include <cmath>
#include <vector>

namespace GameClient {

namespace {

eng::Logger levelSceneLogger("com.corvane.client.scene.node.LevelScene", __FILE__);

} // namespace

LevelScene::LevelScene() : LevelScene(nullptr, eng::Handle<eng::Camera>()) {}

LevelScene::LevelScene(Level* level, const eng::Handle<eng::Camera>& camera)
    : level(level), camera(camera), spatialControllerManager(new eng::SpatialControllerManager),
      animationEventManager(new eng::AnimationEventManager), destroying(false) {
    buildGraph();
}

LevelScene::~LevelScene() {}

void LevelScene::setTorchLight(const eng::Handle<eng::Light>& light, float heightOffset) {
    if (torchLight) eng::LightManager::removeLight(torchLight);
    torchLight = light;
    torchLightOffset = heightOffset;
    if (torchLight) eng::LightManager::addLight(torchLight);
}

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
    sceneNodeRoot->getSceneHints()->renderBucketType = eng::RenderBucketType::Opaque;
}

FXControllerManager* LevelScene::getFXControllerManager() const {
    return level ? level->getFXControllerManager().get() : nullptr;
}

bool LevelScene::render(eng::Renderer& renderer) {
    sceneNodeRoot->onDraw(renderer);
    return true;
}

void LevelScene::update(float time, float frameTime) {
    (void)time;
    // Nodes queued meanwhile wait for the next frame.
    std::list<eng::Handle<SceneSpatial> > doomed;
    doomed.swap(destroyList);
    for (const auto& node : doomed) node->destroy();

    animationEventManager->dispatchEvents();
    spatialControllerManager->update(frameTime);
    for (const auto& entry : characters) entry.second->updateVocalization(frameTime);
    for (const auto& entry : monsters) entry.second->updateVocalization(frameTime);
    if (FXControllerManager* fx = getFXControllerManager()) fx->updateTime(frameTime);
    sceneNodeRoot->updateGeometricState(frameTime, true);
}

void LevelScene::destroy() {
    destroying = true;
    if (mainCharacter) mainCharacter = nullptr;
    // Destroying a node takes it out of its map; walk copies.
    const std::map<std::string, eng::Handle<CharacterNode> > oldCharacters(characters);
    for (const auto& entry : oldCharacters) entry.second->destroy();
    const std::map<std::string, eng::Handle<BeingNode> > oldMonsters(monsters);
    for (const auto& entry : oldMonsters) entry.second->destroy();
    const std::map<std::string, eng::Handle<PropNode> > oldProps(props);
    for (const auto& entry : oldProps) entry.second->destroy();
    characters.clear();
    monsters.clear();
    props.clear();
    pendingPropIds.clear();
    effectAgents.clear();
    destroyList.clear();
    if (gridNode) {
        gridNode->destroy();
        gridNode = nullptr;
    }
}

void LevelScene::addCharacter(const eng::Handle<CharacterNode>& node) {
    characters[node->getName()] = node;
    characterNodeRoot->attachChild(node->getSpatial());
    node->attachedToScene();
}

void LevelScene::removeCharacter(const eng::Handle<CharacterNode>& node) {
    const auto found = characters.find(node->getName());
    if (found == characters.end() || found->second != node)
        ENG_LOG_WARN(levelSceneLogger, "removeCharacter: node not in map `%s'", node->getName());
    else
        characters.erase(found);
    removeFromScene(node);
}

CharacterNode* LevelScene::findCharacter(const std::string& id) const {
    const auto found = characters.find(id);
    return found == characters.end() ? nullptr : found->second.get();
}

void LevelScene::addMonster(const eng::Handle<BeingNode>& node) {
    monsters[node->getName()] = node;
    monsterNodeRoot->attachChild(node->getSpatial());
    node->attachedToScene();
}

void LevelScene::removeMonster(const eng::Handle<BeingNode>& node) {
    const auto found = monsters.find(node->getName());
    if (found == monsters.end() || found->second != node)
        ENG_LOG_WARN(levelSceneLogger, "removeMonster: node not in map `%s'", node->getName());
    else
        monsters.erase(found);
    removeFromScene(node);
}

BeingNode* LevelScene::findMonster(const std::string& id) const {
    const auto found = monsters.find(id);
    return found == monsters.end() ? nullptr : found->second.get();
}

BeingNode* LevelScene::findBeing(const std::string& id) const {
    if (CharacterNode* character = findCharacter(id)) return character;
    return findMonster(id);
}

EntityNode* LevelScene::findEntity(const std::string& id) const {
    if (EntityNode* being = findBeing(id)) return being;
    return findProp(id);
}

void LevelScene::addProp(const eng::Handle<PropNode>& node) {
    props[node->getName()] = node;
    sceneNodeRoot->attachChild(node->getSpatial());
    node->attachedToScene();
}

PropNode* LevelScene::findProp(const std::string& id) const {
    const auto found = props.find(id);
    return found == props.end() ? nullptr : found->second.get();
}

void LevelScene::removeFromScene(const eng::Handle<SceneSpatial>& node) {
    node->getSpatial()->removeFromParent();
    node->detachedFromScene();
}

void LevelScene::setMainCharacter(const eng::Handle<MainCharacterNode>& node) { mainCharacter = node; }

bool LevelScene::addEffectAgent(const eng::Handle<EffectAgent>& agent) {
    const std::string& id = agent->getName();
    const auto blocked = blockedEffectAgentIds.find(id);
    if (blocked != blockedEffectAgentIds.end()) {
        blockedEffectAgentIds.erase(blocked);
        return false;
    }
    if (!effectAgents.insert(std::make_pair(id, agent)).second) {
        ENG_LOG_WARN(levelSceneLogger, "attempted to add a duplicate effect agent `%s'", id);
        return false;
    }
    return true;
}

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
    for (const auto& agent : bound) agent->withdraw(true);
}

void LevelScene::addFX(const eng::Handle<SceneSpatial>& node) {
    if (!gridNode) {
        ENG_LOG_WARN(levelSceneLogger, "Attempting to add fx `%s' but gridNode is null", node->getSpatial());
        return;
    }
    gridNode->addFX(node);
}

void LevelScene::setGridNode(const eng::Handle<GridNode>& node) {
    if (gridNode) gridNode->getSpatial()->removeFromParent();
    gridNode = node;
    if (gridNode) sceneNodeRoot->attachChild(gridNode->getSpatial());
}

bool LevelScene::pickInto(const eng::Handle<eng::Spatial>& root, const eng::Ray& ray,
                          const glm::vec3& translationOverride, eng::PickResults& results, glm::vec3& hitPoint) {
    const glm::vec3& d = ray.direction;
    if (std::fabs(d.x * d.x + d.y * d.y + d.z * d.z - 1.0f) > 1e-4f)
        ENG_LOG_WARN(levelSceneLogger, "pickInto ray direction not normalized");
    results.clear();
    const bool overridden = translationOverride != glm::vec3(0.0f);
    glm::vec3 saved(0.0f);
    if (overridden) {
        saved = root->getTranslation();
        root->setTranslation(translationOverride);
        root->updateWorldTransform(true);
    }
    root->findPick(ray, results);
    if (overridden) {
        root->setTranslation(saved);
        root->updateWorldTransform(true);
    }
    if (results.empty()) return false;
    hitPoint = results.record(0).point;
    return true;
}

bool LevelScene::pickNavGrid(const eng::Ray& ray, glm::vec3& hitPoint) {
    eng::PickResults results;
    return pickInto(eng::Handle<eng::Spatial>(gridNode->getNavGridNode().get()), ray, glm::vec3(0.0f), results,
                    hitPoint);
}

void LevelScene::hitConfirm(const std::string& resultId, bool hit, int health) {
    auto it = hitConfirms.find(resultId);
    if (it == hitConfirms.end()) {
        ENG_LOG_WARN(levelSceneLogger, "hitConfirm: missing id `%s'", resultId);
        return;
    }
    eng::Handle<HitConfirm> confirm = it->second;
    hitConfirms.erase(it);
    confirm->apply(hit, health);
}

} // namespace GameClient
