// What the level's scripts use to put props and monsters into the world and take monsters and
// scene objects out of it, the registry of named paths and shapes, and the level's re-check of
// moves and loot after a scene object changed its obstruction.
#include "scripting/LevelI.h"

#include "level/Character.h"
#include "level/LevelILog.h"
#include "level/Monster.h"
#include "level/MonsterBuilder.h"
#include "level/Prop.h"
#include "level/SceneObject.h"
#include "listeners/LevelTopic.h"
#include "listeners/Views.h"
#include "pathfinder/PathFinder.h"
#include "pathfinder/PathFinderFactory.h"
#include "scripting/ScriptingManager.h"
#include "util/GameTaskQueue.h"
#include "util/Shape.h"

#include <eng/Logger>

#include <IceUtil/UUID.h>

#include <exception>

namespace LevelServer {

namespace {

// A second name for the level's own logger, so that what fails here is logged together with the
// rest of LevelI.
eng::Logger& levelSpawningLogger = levelILogger;

} // namespace

// Gives null once the level is destroyed or its scripts are deactivated, and when the scripting
// manager refuses the builder, so a caller must test the result. The prop enters m_props only
// after these checks: a refusal leaves nothing to undo.
eng::Handle<Prop> LevelI::createProp(const glm::vec3& position, float orientation, const std::string& sgoId,
                                     int quantity, bool activateScript, bool announce,
                                     const std::string& announceText, const glm::vec3& sourcePos, bool useSourcePos) {
    if (m_destroyed || m_scriptsDeactivated)
        return nullptr;
    const std::string id = generateId();
    // Not embedded: the builder stands the prop on the ground under the position.
    eng::Handle<PropBuilder> builder(new PropBuilder(this, m_pathFinder, id, "", sgoId, quantity, position,
                                                     glm::vec3(1.0f), orientation, sourcePos, useSourcePos, m_topic,
                                                     "", false));
    if (!m_scriptingManager->buildScriptable(builder))
        return nullptr;
    const eng::Handle<Prop> prop = builder->build();
    prop->initialize();
    m_props.insert(std::make_pair(id, prop));
    prop->createView(m_topic, announceText, announce);
    // The script comes last, when the prop is registered and has its view. A caller that passes
    // false can start it later through activatePropScripting.
    if (activateScript)
        m_scriptingManager->activate(this, prop);
    return prop;
}

void LevelI::activateProp(const eng::Handle<Prop>& prop, bool announce) {
    if (prop)
        prop->createView(m_topic, "", announce);
}

void LevelI::activatePropScripting(const eng::Handle<Prop>& prop) {
    if (prop)
        m_scriptingManager->activate(this, prop);
}

// Moves the same Prop object to a new id instead of building another. The handle found first keeps
// the prop alive while removeProp takes it out under the old id, which has to happen before setId
// changes that id. An unknown old id does nothing.
void LevelI::recreateProp(const std::string& oldId, const std::string& newId, const glm::vec3& position,
                          const std::string& announceText) {
    if (m_destroyed || m_scriptsDeactivated)
        return;
    const eng::Handle<Prop> prop = findProp(oldId);
    if (!prop)
        return;
    removeProp(oldId);
    m_props.insert(std::make_pair(newId, prop));
    prop->setId(newId);
    prop->setPosition(position);
    // The view made again replaces the earlier one, which leaves without a word, and the
    // obstruction moves to the new id.
    prop->createView(m_topic, announceText, true);
}

// Builds the monster, activates its script and only then registers it, so a script that runs
// during activation does not find the monster in m_monsters yet. Gives null under the same
// conditions as createProp.
eng::Handle<Monster> LevelI::createMonster(const std::string& sgoId, const glm::vec3& position, float orientation,
                                           const glm::vec3& /*extraPosition*/, const std::string& spawnAnimation,
                                           float spawnDuration, const std::string& overrides,
                                           const std::string& parentSpawn, const std::string& parentBeing) {
    if (m_destroyed || m_scriptsDeactivated)
        return nullptr;
    const std::string id = generateId();
    eng::Handle<MonsterBuilder> builder(new MonsterBuilder(m_levelServer, this, m_pathFinder, getTaskQueue(), id, "",
                                                           sgoId, position, orientation, spawnAnimation,
                                                           spawnDuration, parentSpawn, parentBeing, overrides));
    if (!m_scriptingManager->buildScriptable(builder))
        return nullptr;
    const eng::Handle<Monster> monster = builder->build();
    m_scriptingManager->activateAll(this, std::vector<eng::Handle<Scriptable> >(1, monster));
    m_monsters.insert(std::make_pair(monster->getId(), monster));
    // Unseen until spawn gives it a view.
    return monster;
}

// The check for deactivated scripts comes before the null check: createMonster gives null from
// then on, and a script that passes this null on is ignored instead of getting an exception. While
// scripts are active, a null monster throws.
void LevelI::spawn(const eng::Handle<Monster>& monster, const std::string& animation, float time) {
    if (m_scriptsDeactivated)
        return;
    if (!monster)
        throw eng::NullHandleException(__FILE__, __LINE__);
    monster->spawn(topic(), animation, time);
}

// The monster leaves m_monsters and the scripting before its despawn begins, so a pass over
// m_monsters, such as validatePaths, no longer moves it while the animation runs.
void LevelI::despawn(const eng::Handle<Monster>& monster, const std::string& animation, float time) {
    if (!monster)
        throw eng::NullHandleException(__FILE__, __LINE__);
    deactivateMonster(monster);
    monster->despawn(animation, time);
}

// The view hears of the death first, while the monster is still registered. Unlike despawn, this
// ends the monster at once and lets the caller choose whether its removal is published.
void LevelI::killMonster(const eng::Handle<Monster>& monster, bool publishRemoval) {
    if (!monster)
        throw eng::NullHandleException(__FILE__, __LINE__);
    if (m_view)
        m_view->monsterDied(monster->getId());
    deactivateMonster(monster);
    monster->destroy(publishRemoval);
}

// The first half of both despawn and killMonster. A script that fails to deactivate is only
// logged, so that the caller still goes on to remove the monster from the world. The caller must
// pass a handle of its own: a reference to the entry inside m_monsters would dangle after the
// erase.
void LevelI::deactivateMonster(const eng::Handle<Monster>& monster) {
    m_monsters.erase(monster->getId());
    try {
        m_scriptingManager->deactivate(this, monster);
    } catch (const std::exception& e) {
        ENG_LOG_WARN(levelSpawningLogger, "monster deactivation failed: %s", e.what());
    }
}

// Both checks come before the first change, so a throw leaves the object as it was. The
// obstruction is lifted before the script is deactivated, and a failing script therefore cannot
// leave the ground blocked. As in deactivateMonster, the handle must not be the map's own entry.
void LevelI::destroySceneObject(const eng::Handle<SceneObject>& sceneObject) {
    if (!sceneObject)
        throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<PathFinder>& grid = sceneObject->getPathFinder();
    if (!grid)
        throw eng::NullHandleException(__FILE__, __LINE__);
    grid->removeObstruction(sceneObject->getId());
    m_sceneObjects.erase(sceneObject->getId());
    try {
        m_scriptingManager->deactivate(this, sceneObject);
    } catch (const std::exception& e) {
        ENG_LOG_WARN(levelSpawningLogger, "scene object deactivation failed: %s", e.what());
    }
}

// An unknown name gives an empty path, not an error; getShape likewise gives a null handle.
std::vector<glm::vec3> LevelI::getPath(const std::string& name) const {
    const auto found = m_paths.find(name);
    return found == m_paths.end() ? std::vector<glm::vec3>() : found->second;
}

eng::Handle<Shape> LevelI::getShape(const std::string& name) const {
    const auto found = m_shapes.find(name);
    return found == m_shapes.end() ? eng::Handle<Shape>() : found->second;
}

// The shape gets a fresh UUID as its id, replacing one it had, and the caller's object is the one
// changed: its new id is the name that getShape takes.
void LevelI::addShape(const eng::Handle<Shape>& shape) {
    if (!shape)
        throw eng::NullHandleException(__FILE__, __LINE__);
    const std::string name = IceUtil::generateUUID();
    shape->setId(name);
    m_shapes.insert(std::make_pair(name, shape));
}

// Works on copies of both maps, so the loops stay valid and the handles alive should a clipped
// move change m_players or m_monsters. One failed path search is logged and the next character
// still gets its turn; an exception of another type ends the pass.
void LevelI::validatePaths() {
    const std::map<std::string, eng::Handle<Character> > players = m_players;
    for (const auto& entry : players) {
        try {
            entry.second->clipMove();
        } catch (const PathFinderFailureException& e) {
            ENG_LOG_ERROR(levelSpawningLogger, "PathFinderFailureException: %s", e.what());
        }
    }
    const std::map<std::string, eng::Handle<Monster> > monsters = m_monsters;
    for (const auto& entry : monsters) {
        try {
            entry.second->clipMove();
        } catch (const PathFinderFailureException& e) {
            ENG_LOG_ERROR(levelSpawningLogger, "PathFinderFailureException: %s", e.what());
        }
    }
}

// Buried props are gathered first and removed afterwards, because removeProp would change m_props
// under the loop. The handles in the list also keep each prop alive for its destroy call.
void LevelI::sweepBuriedLoot() {
    if (!m_pathFinder)
        return;
    const PathFinder& grid = *m_pathFinder;
    std::vector<eng::Handle<Prop> > buried;
    for (const auto& entry : m_props) {
        const Prop& prop = *entry.second;
        if (!prop.isLootable())
            continue;
        const glm::vec3 p = prop.getPosition();
        // The grid has four cells to a world unit: with an origin of -10, x = 2.6 lies 12.6 units
        // in, times 4 is 50.4, so cell 50. The arithmetic is done in double, and the cast drops
        // the fraction.
        const PathFinder::Cell cell(
            static_cast<int32_t>((static_cast<double>(p.x) - grid.getOriginX()) * 4.0),
            static_cast<int32_t>((static_cast<double>(p.z) - grid.getOriginZ()) * 4.0));
        if (grid.isCellBlocked(cell, PathFinder::MONSTER))
            buried.push_back(entry.second);
    }
    for (const eng::Handle<Prop>& prop : buried) {
        removeProp(prop->getId());
        prop->destroy(true);
    }
}

} // namespace LevelServer
