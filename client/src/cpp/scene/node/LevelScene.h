// The client's picture of one running level. The client's level instance makes one per level,
// updates it once a frame and tears it down when the level ends. It holds the node roots under
// which every scene node hangs, the character and monster nodes by id, the player's own character,
// the scene's spatial controller manager and animation events, the effect agents by id, the nodes
// whose destruction waits for the next update, and what the materials read each frame (the grey
// fade and the fog).
//
// So far it carries what the FX framework and the definitions call; the props, scene objects,
// listeners, passes and picking of the obstruction grid join with the client scene.
#ifndef GAMECLIENT_SCENE_NODE_LEVELSCENE_H
#define GAMECLIENT_SCENE_NODE_LEVELSCENE_H

#include "client/FogController.h"
#include "client/LevelFacade.h"
#include "scene/node/HitConfirm.h"
#include "scene/builder/DynamicEntityBuilder.h"
#include "ui/ChatWindowModel.h"
#include "ui/SceneTextController.h"
#include "ui/UIManager.h"

#include <eng/Camera>
#include <eng/EngMath>
#include <eng/Handle>
#include <eng/Light>
#include <eng/Node>
#include <eng/PickResults>
#include <eng/Scene>
#include <eng/SpatialController>

#include <glm/vec3.hpp>

#include <list>
#include <map>
#include <set>
#include <string>

namespace eng {
class AnimationEventManager;
}

namespace GameClient {

class BeingNode;
class CharacterNode;
class EffectAgent;
class EntityNode;
class FXControllerManager;
class GridNode;
class Level;
class MainCharacterNode;
class PropNode;
class SceneSpatial;

class LevelScene : public eng::Scene {
public:
    // A scene of no level (what the materials' own tests read): no FX manager, no camera.
    LevelScene();
    // `level` outlives the scene; the camera is the renderer's.
    LevelScene(Level* level, const eng::Handle<eng::Camera>& camera);
    ~LevelScene() override;

    // Draws the scene's node root.
    bool render(eng::Renderer& renderer) override;
    // The frame update: destroys the nodes queued by destroyLater, delivers the animation events,
    // runs the spatial controllers, advances the level's FX (FXControllerManager::updateTime) and
    // brings the node graph up to date. `frameTime` is the frame's time in seconds.
    void update(float time, float frameTime) override;
    // Tears the scene down: the closing flag is set first, so FX built from now on build nothing
    // and effect agents leave the agent map alone; then the nodes are destroyed and the maps emptied.
    void destroy();
    // The closing flag: set from the start of destroy on.
    bool isDestroying() const { return destroying; }

    Level* getLevel() const { return level; }
    // The level's FX controller manager; null without a level.
    FXControllerManager* getFXControllerManager() const;
    const eng::Handle<eng::Camera>& getCamera() const { return camera; }
    eng::Handle<eng::SpatialControllerManager>& getSpatialControllerManager() { return spatialControllerManager; }
    const eng::Handle<eng::AnimationEventManager>& getAnimationEventManager() const { return animationEventManager; }

    // --- nodes by kind ---

    // Hangs the node under "CharacterNodeRoot" and files it by id; removeCharacter undoes both.
    void addCharacter(const eng::Handle<CharacterNode>& node);
    void removeCharacter(const eng::Handle<CharacterNode>& node);
    CharacterNode* findCharacter(const std::string& id) const;
    // The same for monsters under "MonsterNodeRoot".
    void addMonster(const eng::Handle<BeingNode>& node);
    void removeMonster(const eng::Handle<BeingNode>& node);
    BeingNode* findMonster(const std::string& id) const;
    // The same for props under the scene node root.
    void addProp(const eng::Handle<PropNode>& node);
    PropNode* findProp(const std::string& id) const;
    // A character, else a monster.
    BeingNode* findBeing(const std::string& id) const;
    // A character, a monster, else a prop.
    EntityNode* findEntity(const std::string& id) const;
    const std::map<std::string, eng::Handle<CharacterNode> >& getCharacters() const { return characters; }
    const std::map<std::string, eng::Handle<BeingNode> >& getMonsters() const { return monsters; }
    // Detaches the node's spatial from its parent and tells the node it left the scene.
    void removeFromScene(const eng::Handle<SceneSpatial>& node);

    // --- main character ---

    // The local player's character; empty when there is none.
    const eng::Handle<MainCharacterNode>& getMainCharacter() const { return mainCharacter; }
    void setMainCharacter(const eng::Handle<MainCharacterNode>& node);

    // --- effect agents ---

    // Refuses (false) an id remembered as removed, forgetting it, and an id already present, with
    // "attempted to add a duplicate effect agent `%s'"; otherwise files the agent under its name.
    bool addEffectAgent(const eng::Handle<EffectAgent>& agent);
    eng::Handle<EffectAgent> findEffectAgent(const std::string& id) const;
    // Erases the id from the agent map (the agent is left as it is).
    void removeEffectAgent(const std::string& id);
    // The next addEffectAgent of this id is refused (an effect the server removed before it came).
    void blockEffectAgentId(const std::string& id) { blockedEffectAgentIds.insert(id); }
    // Withdraws at once every agent bound to the being.
    void withdrawEffectAgents(const eng::Handle<SceneSpatial>& being);
    const std::map<std::string, eng::Handle<EffectAgent> >& getEffectAgents() const { return effectAgents; }

    // --- FX and the grid ---

    // Puts a world FX node into the level below the grid node; warns "Attempting to add fx `%s'
    // but gridNode is null" and does nothing without a grid.
    void addFX(const eng::Handle<SceneSpatial>& node);
    void setGridNode(const eng::Handle<GridNode>& node);
    const eng::Handle<GridNode>& getGridNode() const { return gridNode; }
    // Nearest hit of the ray in the subtree; hitPoint is left alone on a miss.
    bool pickInto(const eng::Handle<eng::Spatial>& root, const eng::Ray& ray, const glm::vec3& translationOverride,
                  eng::PickResults& results, glm::vec3& hitPoint);
    // Into the grid node's "NavGridNode"; a scene without a grid throws eng::NullHandleException.
    virtual bool pickNavGrid(const eng::Ray& ray, glm::vec3& hitPoint);
    // The nearest hit of the ray among the level's obstructions; monster and prop obstructions
    // take part only when asked. Without an obstruction grid nothing obstructs.
    virtual bool pickObstructions(const eng::Ray& ray, glm::vec3& hitPoint, bool monsters, bool props) {
        (void)ray;
        (void)hitPoint;
        (void)monsters;
        (void)props;
        return false;
    }

    // The level's single torch light, placed `heightOffset` above where the scene puts it; a
    // previous torch light leaves the light manager and the new one joins it.
    void setTorchLight(const eng::Handle<eng::Light>& light, float heightOffset);
    const eng::Handle<eng::Light>& getTorchLight() const { return torchLight; }
    float getTorchLightOffset() const { return torchLightOffset; }

    // --- hit confirmations ---

    // Keeps the confirmation under its result id until the server's notice (hitConfirm).
    void addHitConfirm(const eng::Handle<HitConfirm>& confirm) { hitConfirms[confirm->getResultId()] = confirm; }
    // The server's notice: the confirmation's apply, then the entry goes; "hitConfirm: missing id"
    // when there is none.
    void hitConfirm(const std::string& resultId, bool hit, int health);
    std::map<std::string, eng::Handle<HitConfirm> > hitConfirms;

    // --- deferred destruction ---

    void destroyLater(const eng::Handle<SceneSpatial>& node) { destroyList.push_back(node); }

    // --- the node roots ---

    const eng::Handle<eng::Node>& getSceneNodeRoot() const { return sceneNodeRoot; }
    const eng::Handle<eng::Node>& getCharacterNodeRoot() const { return characterNodeRoot; }
    const eng::Handle<eng::Node>& getMonsterNodeRoot() const { return monsterNodeRoot; }
    const eng::Handle<eng::Node>& getDynamicLightNode() const { return dynamicLightNode; }

    // --- what FX and materials read ---

    // 0 in colour to 1 all grey.
    float greyscaleFade = 0.0f;
    // The level's fog; null when the scene has none.
    eng::Handle<FogController> fogController;
    // The level's directional light, empty at first; the light factors that nodes apply when they
    // enter the scene.
    eng::Handle<eng::Light> directionalLight;
    float projectionFactor = 1.0f;
    float monsterEntityFactor = 1.0f;
    float characterEntityFactor = 1.0f;
    float mainCharacterEntityFactor = 1.0f;
    // The damage numbers shown over beings (the damage context reads it).
    bool showDamageNumbers = true;
    // Debug switches of the chat commands.
    bool rpgMode = false;
    bool combatLog = false;
    // The chat lines of the level (combat lines among them); may be empty.
    eng::Handle<ChatWindowModel> chatWindowModel;
    // The texts that float in the scene; may be empty.
    eng::Handle<SceneTextController> sceneTextController;
    // The level's in-game UI (the HUD's achievement banner); may be empty.
    eng::Handle<UIManager> uiManager;
    // The player's level requests; may be empty (a scene shown without a server).
    eng::Handle<LevelFacade> levelFacade;
    // Props that action results have announced (their resources requested) and not yet created;
    // a prop the server removes meanwhile is taken out, and then never created.
    std::set<std::string> pendingPropIds;
    // Entity builders that wait, by their entity's id, for the hit that brings the entity forth.
    std::map<std::string, eng::Handle<DynamicEntityBuilder> > pendingEntityBuilders;

private:
    void buildGraph();

    Level* level;
    eng::Handle<eng::Camera> camera;
    eng::Handle<eng::SpatialControllerManager> spatialControllerManager;
    eng::Handle<eng::AnimationEventManager> animationEventManager;
    std::set<std::string> blockedEffectAgentIds;
    eng::Handle<GridNode> gridNode;
    bool destroying;
    std::map<std::string, eng::Handle<CharacterNode> > characters;
    std::map<std::string, eng::Handle<BeingNode> > monsters;
    std::map<std::string, eng::Handle<PropNode> > props;
    std::map<std::string, eng::Handle<EffectAgent> > effectAgents;
    std::list<eng::Handle<SceneSpatial> > destroyList;
    eng::Handle<MainCharacterNode> mainCharacter;
    eng::Handle<eng::Node> characterNodeRoot;
    eng::Handle<eng::Node> monsterNodeRoot;
    eng::Handle<eng::Node> trainNodeRoot;
    eng::Handle<eng::Node> dynamicLightNode;
    eng::Handle<eng::Node> sceneNodeRoot;
    eng::Handle<eng::Light> torchLight;
    float torchLightOffset = 0.0f;
};
typedef eng::Handle<LevelScene> LevelScenePtr;

} // namespace GameClient

#endif
