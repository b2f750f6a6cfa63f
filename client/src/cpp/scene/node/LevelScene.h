// The client's picture of one running level. The client's level instance makes one per level,
// updates it once a frame and tears it down when the level ends. It holds the node roots under
// which every scene node hangs, the character and monster nodes by id, the player's own character,
// the scene's spatial controller manager and animation events, the effect agents by id, the nodes
// whose destruction waits for the next update, the grid of the static level, the render passes
// with the optional post effects, the lights, and what the materials read each frame (the grey
// fade and the fog). Main thread only; nothing in it takes a lock.
#ifndef GAMECLIENT_SCENE_NODE_LEVELSCENE_H
#define GAMECLIENT_SCENE_NODE_LEVELSCENE_H

#include "client/CameraControl.h"
#include "client/FogController.h"
#include "client/LevelFacade.h"
#include "scene/node/CharacterListener.h"
#include "scene/node/HitConfirm.h"
#include "scene/node/MainCharacterListener.h"
#include "scene/node/MonsterListener.h"
#include "scene/builder/DynamicEntityBuilder.h"
#include "ui/ChatWindowModel.h"
#include "ui/SceneTextController.h"
#include "ui/UIManager.h"

#include <eng/Camera>
#include <eng/Clock>
#include <eng/EngMath>
#include <eng/Handle>
#include <eng/Light>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/Pass>
#include <eng/PickResults>
#include <eng/Scene>
#include <eng/SpatialController>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace eng {
class AnimationEventManager;
class Debugger;
} // namespace eng

namespace GameClient {

class AuraController;
class BeingNode;
class CharacterNode;
class ColorPicker;
class EffectAgent;
class EntityNode;
class FXControllerManager;
class GameTaskQueue;
class GridNode;
class Interactive;
class Level;
class MainCharacterNode;
class MonsterNode;
class MungePropNode;
class PostEffectRenderer;
class PowerupManager;
class PropNode;
class SceneObjectNode;
class SceneSpatial;


class LevelScene : public eng::Scene, public CameraControlListener {
public:
    // A scene of no level (what the materials' own tests read): no FX manager, no camera.
    LevelScene();
    // `level` outlives the scene. The camera is the level renderer's unless one is given (a scene
    // without a renderer: no colour picker, no post effects). With frame-buffer objects the scene
    // makes its colour picker and post effects ("SSAO", "bloom", "FXAA" of the configuration).
    LevelScene(Level* level, const eng::Handle<eng::Camera>& camera = eng::Handle<eng::Camera>());
    ~LevelScene() override;

    // --- lifecycle (the level instance) ---

    // The loaded scene becomes the level's current scene: its scene objects are in the scene and
    // pickable, and the scene follows the camera control.
    void activate();
    // Tears the scene down: from its first step the remove operations do nothing and render
    // answers false; nodes, listeners, passes, lights and controllers go, the motors stop.
    void destroy();
    // The closing flag: set from the start of destroy on.
    bool isDestroying() const { return destroying; }

    // --- per frame ---

    // The engine's frame hook: updateTime(frameTime), then updateGeometricState(frameTime).
    void update(float time, float frameTime) override;
    // The grey fade, the level's FX, every entity node (a node that throws is logged and the loop
    // goes on), the deferred destructions, the controllers, the animation events, fog, texts,
    // auras, the picker's timer and the background colour.
    void updateTime(float dt);
    // Transforms and bounds of the scene graph, then the grid's own trees.
    void updateGeometricState(float dt);
    // The picker, the passes (through the post effects when there are any), the bounds, the
    // window's render tasks; "scene rendering took %s ms" at Warn past 50 ms. False while
    // destroying.
    bool render(eng::Renderer& renderer) override;
    // New post effects for the size; the HUD is laid out again.
    void resize(int32_t width, int32_t height);
    // The post effects built again from the configuration (resize).
    void reconfigure(int width, int height) override { resize(width, height); }
    // Appends a pass (the HUD's) unless it is null or already there.
    void addPass(const eng::Handle<eng::Pass>& pass);
    // The scene has nothing to do when it starts listening.
    void cameraTargetSet(const glm::vec3& position) override { (void)position; }
    // The grid's focus follows the ground point under the camera's view axis; the main
    // character's light follows the main character.
    void cameraMoved(const glm::vec3& position) override;

    // The clock that times render; the monotonic clock unless a test hands in its own.
    void setClock(const eng::Handle<eng::Clock>& value) { clock = value; }

    Level* getLevel() const { return level; }
    // The level's FX controller manager; null without a level.
    FXControllerManager* getFXControllerManager() const;
    const eng::Handle<eng::Camera>& getCamera() const { return camera; }
    eng::Handle<eng::SpatialControllerManager>& getSpatialControllerManager() { return spatialControllerManager; }
    const eng::Handle<eng::AnimationEventManager>& getAnimationEventManager() const { return animationEventManager; }
    const eng::Handle<eng::BasicPassManager>& getPassManager() const { return passManager; }
    const eng::Handle<PostEffectRenderer>& getPostEffectRenderer() const { return postEffectRenderer; }
    const eng::Handle<ColorPicker>& getColorPicker() const { return colorPicker; }
    const eng::Handle<AuraController>& getAuraController() const { return auraController; }
    const eng::Handle<PowerupManager>& getPowerupManager() const { return powerupManager; }
    // The ground plane of picks (never drawn).
    const eng::Handle<eng::Mesh>& getWorldPlane() const { return worldPlane; }
    const glm::vec3& getWorldPlaneOffset() const { return worldPlaneOffset; }

    // --- nodes by kind ---

    // Each add keys the node by its id; a duplicate id is logged and the old node destroyed.
    // Characters hang under "CharacterNodeRoot", heard by the character listeners, with the intro
    // check; removeCharacter undoes it.
    void addCharacter(const eng::Handle<CharacterNode>& node);
    void removeCharacter(const eng::Handle<CharacterNode>& node);
    // A character swapped in: attached, the intro check, characterSwapped; the map is not touched.
    void swapInCharacter(const eng::Handle<CharacterNode>& node);
    CharacterNode* findCharacter(const std::string& id) const;
    // Monsters hang under "MonsterNodeRoot"; a collidable monster node's volume under the monster
    // obstruction grid. Any being may stand in for a monster (tests, FX previews).
    void addMonster(const eng::Handle<BeingNode>& node);
    void removeMonster(const eng::Handle<BeingNode>& node);
    BeingNode* findMonster(const std::string& id) const;
    // Props are filed by tile in the grid node; the node hears attachedToScene when asked.
    void addProp(const eng::Handle<PropNode>& node, bool attachedToScene = true);
    void removeProp(const eng::Handle<PropNode>& node);
    PropNode* findProp(const std::string& id) const;
    void addMungeProp(const eng::Handle<MungePropNode>& node);
    void removeMungeProp(const eng::Handle<MungePropNode>& node);
    // A train hangs under "TrainNodeRoot".
    void addTrain(const eng::Handle<SceneObjectNode>& node);
    // The tile builders attach scene objects; a duplicate's old node is queued for destroyLater.
    void addSceneObject(const eng::Handle<SceneObjectNode>& node);
    SceneObjectNode* findSceneObject(const std::string& id) const;
    // A character, else a monster.
    BeingNode* findBeing(const std::string& id) const;
    // A character, a monster, a prop, else a scene object.
    EntityNode* findEntity(const std::string& id) const;
    const std::map<std::string, eng::Handle<CharacterNode> >& getCharacters() const { return characters; }
    const std::map<std::string, eng::Handle<BeingNode> >& getMonsters() const { return monsters; }
    const std::map<std::string, eng::Handle<PropNode> >& getProps() const { return props; }
    const std::map<std::string, eng::Handle<MungePropNode> >& getMungeProps() const { return mungeProps; }
    const std::map<std::string, eng::Handle<SceneObjectNode> >& getSceneObjects() const { return sceneObjects; }
    const std::map<std::string, eng::Handle<SceneObjectNode> >& getTrains() const { return trains; }
    // Detaches the node's spatial from its parent and tells the node it left the scene.
    void removeFromScene(const eng::Handle<SceneSpatial>& node);

    // --- listeners ---

    // Replays nothing: the caller tells the listener the main character itself.
    void addSceneListener(const eng::Handle<MainCharacterListener>& listener);
    void removeSceneListener(const eng::Handle<MainCharacterListener>& listener);
    // Hears characterAdded for every character at once, in id order.
    void addCharacterListener(const eng::Handle<CharacterListener>& listener);
    void removeCharacterListener(const eng::Handle<CharacterListener>& listener);
    // Hears monsterAdded for every monster already in the scene at once.
    void addMonsterListener(const eng::Handle<MonsterListener>& listener);
    void removeMonsterListener(const eng::Handle<MonsterListener>& listener);

    // --- main character ---

    // The local player's character; empty when there is none.
    const eng::Handle<MainCharacterNode>& getMainCharacter() const { return mainCharacter; }
    // Tells the scene listeners and lights the main character (a point light unless the torch
    // FX gave one).
    void setMainCharacter(const eng::Handle<MainCharacterNode>& node);
    // The torch FX's light, placed `height` above the main character; the previous light leaves
    // the light list, the caller registers the new one.
    void setMainCharacterLight(const eng::Handle<eng::Light>& light, float height);
    const eng::Handle<eng::Light>& getMainCharacterLight() const { return mainCharacterLight; }
    float getLightHeight() const { return lightHeight; }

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
    // Keeps the grid node and hangs its spatial under the scene root.
    void setGridNode(const eng::Handle<GridNode>& node);
    const eng::Handle<GridNode>& getGridNode() const { return gridNode; }
    // (column, row) of the position's tile; (0, 0) with a window of 1; a scene without a grid
    // throws eng::NullHandleException.
    glm::vec2 getGridCell(const glm::vec3& position) const;
    eng::Handle<eng::Node>& getNavGridNode();
    eng::Handle<eng::Node>& getObstructionGridNode();
    // The nearest hit of the ray in the subtree (the collision test's first among equally near
    // ones); hitPoint is left alone on a miss. A translation override other than (0, 0, 0) moves
    // the root there for the pick only. A ray whose direction is not of unit length is picked
    // after a Warn.
    bool pickInto(const eng::Handle<eng::Spatial>& root, const eng::Ray& ray, const glm::vec3& translationOverride,
                  eng::PickResults& results, glm::vec3& hitPoint);
    // Into the grid node's "NavGridNode"; a scene without a grid throws eng::NullHandleException.
    virtual bool pickNavGrid(const eng::Ray& ray, glm::vec3& hitPoint);
    // Into the grid node's "ObstructionGridNode", with the monster and prop obstructions switched
    // in or out first (the switches stay as set).
    virtual bool pickObstructions(const eng::Ray& ray, glm::vec3& hitPoint, bool withMonsters, bool withProps);
    // Every hit of the ray in "ObstructionGridNode" without monster and prop obstructions,
    // unsorted.
    void pickIntoGrid(const eng::Ray& ray, eng::PickResults& results);
    // The entity under the cursor (the colour picker's); empty without a picker.
    eng::Handle<EntityNode> getPickedEntity();
    // Appends the pickable monsters, then scene objects, then props, each in id order.
    void collectPickableEntities(std::vector<eng::Handle<EntityNode> >& entities) const;
    // What the living main character can use: dead characters' resurrections (at any distance),
    // lootable props within min(radius, 30) while a power-up shows (a prop within its own range
    // is used at once instead when it is used on contact or no power-up shows), and the tiles'
    // interactive scene objects. Appends (interactive, squared distance).
    void findInteractables(float radius, std::vector<std::pair<Interactive*, float> >& candidates);

    // --- hit confirmations ---

    // Keeps the confirmation under its result id until the server's notice (hitConfirm); an id
    // already pending keeps the first.
    void addHitConfirm(const eng::Handle<HitConfirm>& confirm) {
        hitConfirms.insert(std::make_pair(confirm->getResultId(), confirm));
    }
    // The server's notice: the confirmation's apply, then the entry goes; "hitConfirm: missing id"
    // when there is none.
    void hitConfirm(const std::string& resultId, bool hit, int health);
    std::map<std::string, eng::Handle<HitConfirm> > hitConfirms;

    // --- deferred destruction ---

    void destroyLater(const eng::Handle<SceneSpatial>& node) { destroyList.push_back(node); }
    const std::list<eng::Handle<SceneSpatial> >& getDestroyList() const { return destroyList; }

    // --- debug displays ---

    // The tree below "grid", "monster", "train", "character" or "root", logged at Output.
    void dumpSceneGraph(const std::string& name);
    // Draws (or stops drawing) the bounds of that root.
    void showBounds(const std::string& name, bool on);
    // White overlays of the navigation and obstruction grids, drawn after the scene pass.
    void showNavGridOverlay(bool show, bool wireframe);
    void showObstructionGridOverlay(bool show, bool wireframe);
    // Fresh overlay materials on the grids' meshes (after the grid attached a tile).
    void reapplyGridOverlays();

    // --- the node roots ---

    const eng::Handle<eng::Node>& getSceneNodeRoot() const { return sceneNodeRoot; }
    const eng::Handle<eng::Node>& getCharacterNodeRoot() const { return characterNodeRoot; }
    const eng::Handle<eng::Node>& getMonsterNodeRoot() const { return monsterNodeRoot; }
    const eng::Handle<eng::Node>& getTrainNodeRoot() const { return trainNodeRoot; }
    const eng::Handle<eng::Node>& getDynamicLightNode() const { return dynamicLightNode; }

    // --- what nodes, FX and materials read ---

    // 0 in colour to 1 all grey; the fade follows greyscaleTarget (set each frame by the main
    // character): 0.5 a second toward grey, 2 a second back.
    float greyscaleFade = 0.0f;
    bool greyscaleTarget = false;
    // Whether the fade has still some way to go toward its target.
    bool isGreyscaleFading() const { return greyscaleTarget ? greyscaleFade < 1.0f : greyscaleFade > 0.0f; }
    // The clear colour of the last update: the fog's, gamma-corrected, greyed by the fade.
    glm::vec4 backgroundColour = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    // While above 0, adding or swapping a character skips the intro check.
    float introCooldown = 0.0f;
    // The level's fog (its colour is the background); null when the scene has none.
    eng::Handle<FogController> fogController;
    // The level's sun: made with the scene when it draws through the level's renderer, replaced by
    // the directional light FX; the light factors that nodes apply when they enter the scene.
    eng::Handle<eng::Light> directionalLight;
    float projectionFactor = 1.0f;
    float monsterEntityFactor = 1.0f;
    float characterEntityFactor = 1.0f;
    float mainCharacterEntityFactor = 1.0f;
    float characterFactor = 1.0f;
    // Debug switches of the chat commands.
    bool ghostMode = false;
    bool rpgMode = false;
    bool combatLog = false;
    // The damage numbers shown over beings (the damage context reads it).
    bool showDamageNumbers = true;
    // The chat lines of the level (combat lines among them); may be empty.
    eng::Handle<ChatWindowModel> chatWindowModel;
    // The texts that float in the scene, drawn by the text pass; may be empty.
    eng::Handle<SceneTextController> sceneTextController;
    // The level's in-game UI; may be empty.
    eng::Handle<UIManager> uiManager;
    // The player's level requests; may be empty (a scene shown without a server).
    eng::Handle<LevelFacade> levelFacade;
    // Props that action results have announced (their resources requested) and not yet created;
    // a prop the server removes meanwhile is taken out, and then never created.
    std::set<std::string> propIds;
    // Entity builders that wait, by their entity's id, for the hit that brings the entity forth.
    std::map<std::string, eng::Handle<DynamicEntityBuilder> > pendingEntityBuilders;

private:
    void buildGraph();
    void setUpRendering();
    void createPostEffects(int32_t width, int32_t height);
    void introCheck(const eng::Handle<CharacterNode>& node);
    eng::Handle<eng::Spatial> debugRoot(const std::string& name) const;
    void showGridOverlay(const eng::Handle<eng::Node>& overlayNode, bool show, bool wireframe, bool& storedWireframe,
                         glm::vec3& savedTranslation, eng::Handle<eng::Pass>& pass);
    void updateBackground();

    Level* level;
    eng::Handle<GameTaskQueue> renderTaskQueue;
    eng::Handle<eng::Camera> camera;
    eng::Handle<eng::SpatialControllerManager> spatialControllerManager;
    eng::Handle<eng::AnimationEventManager> animationEventManager;
    eng::Handle<AuraController> auraController;
    eng::Handle<PowerupManager> powerupManager;
    std::set<std::string> blockedEffectAgentIds;
    eng::Handle<ColorPicker> colorPicker;
    glm::vec3 worldPlaneOffset;
    eng::Handle<eng::BasicPassManager> passManager;
    std::set<eng::Handle<MainCharacterListener> > sceneListeners;
    std::set<eng::Handle<CharacterListener> > characterListeners;
    std::set<eng::Handle<MonsterListener> > monsterListeners;
    eng::Handle<eng::Light> mainCharacterLight;
    glm::vec3 lightOffset;
    float lightHeight;
    eng::Handle<GridNode> gridNode;
    bool destroying;
    std::map<std::string, eng::Handle<CharacterNode> > characters;
    std::map<std::string, eng::Handle<BeingNode> > monsters;
    std::map<std::string, eng::Handle<PropNode> > props;
    std::map<std::string, eng::Handle<MungePropNode> > mungeProps;
    std::map<std::string, eng::Handle<SceneObjectNode> > trains;
    std::map<std::string, eng::Handle<EffectAgent> > effectAgents;
    std::map<std::string, eng::Handle<SceneObjectNode> > sceneObjects;
    std::list<eng::Handle<SceneSpatial> > destroyList;
    eng::Handle<MainCharacterNode> mainCharacter;
    eng::Handle<eng::Mesh> worldPlane;
    eng::Handle<eng::Node> characterNodeRoot;
    eng::Handle<eng::Node> monsterNodeRoot;
    eng::Handle<eng::Node> trainNodeRoot;
    eng::Handle<eng::Node> dynamicLightNode;
    eng::Handle<eng::Node> sceneNodeRoot;
    eng::Handle<eng::Debugger> boundsDebugger;
    std::vector<eng::Handle<eng::Spatial> > boundsRoots;
    bool navOverlayWireframe;
    glm::vec3 savedNavTranslation;
    eng::Handle<eng::Pass> navOverlayPass;
    bool obstructionOverlayWireframe;
    glm::vec3 savedObstructionTranslation;
    eng::Handle<eng::Pass> obstructionOverlayPass;
    eng::Handle<PostEffectRenderer> postEffectRenderer;
    eng::Handle<eng::Pass> scenePass;
    eng::Handle<eng::Pass> textPass;
    eng::Handle<eng::Clock> clock;
};
typedef eng::Handle<LevelScene> LevelScenePtr;

} // namespace GameClient

#endif
