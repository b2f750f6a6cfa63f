// A small level put together in code, for the tests of props, scene objects, scene queries and
// the level: no level description, no level builder.
//
//   - a flat grid of 16 x 16 units (64 x 64 cells, origin (0, 0)) on a manual server clock;
//   - one entrance at ENTRANCE;
//   - a door "door" at DOOR: a scene object whose dynamic obstruction is the 2 x 2 cells
//     DOOR_CELLS, with two interaction points and a child node "hinge";
//   - a wall quad across x = 2..14 at z = WALL_Z, 3 units high, in the scene's level tree;
//   - a coin prop script "prop.coin" (size 0.3, obstructing, lootable, targetable) and a plain
//     "prop.rock" (neither obstructing nor lootable);
//   - a level script element "trigger" (game object "script.trigger") with its scene node.
//
// Every Lua callback of the fixture's scripts is appended to the global table `calls`, which
// calls() reads as one text joined by "; ". Subscribers are recording observers whose updates
// and snapshots are decoded with the contract's reader (listeners/ListenersTestSupport.h).
//
//     eng::Handle<Prop> coin = createProp("prop.coin", glm::vec3(4.1f, 0.0f, 4.1f));
//     eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
//     coin->pickedUp("hero");
//     EXPECT_THAT(received(other), ElementsAre(...));
//
// FixtureLevel stands in for the level's prop registry, validatePaths and sweepBuriedLoot with
// the level's own rules, and records the calls in `events`.
#ifndef THQ_TESTS_SERVER_LEVEL_LEVELFIXTURE_H
#define THQ_TESTS_SERVER_LEVEL_LEVELFIXTURE_H

#include "../leveldata/LevelXml.h"
#include "../levelscene/MeshFixtures.h"
#include "CharacterFixture.h"

#include "leveldata/ScriptInstanceElement.h"
#include "level/MonsterBuilder.h"
#include "level/Prop.h"
#include "level/SceneObject.h"
#include "level/Script.h"
#include "levelscene/SceneObjectNode.h"
#include "levelscene/ScriptNode.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>

namespace levelfixture {

// The fixture's game objects, loaded by levelsupport::ENGINE (load logs "load <kind> <id> for
// <builder id>", Engine activate and deactivate log too).
const char* const COIN = R"LUA(
local Coin = {}
local function note(text) calls[#calls + 1] = text end

function Coin.configure(builder)
    builder:setSize(0.3)
    builder:setObstruct(true)
    builder:setLootable(true)
    builder:setTargetable(true)
end
function Coin:initialize(prop)
    self.prop = prop
    note("initialize " .. prop:getId())
end
function Coin:activate() note("activate script " .. self.prop:getId()) end
function Coin:pickup(character) note("pickup " .. character:getId()) end
return Coin
)LUA";

const char* const ROCK = R"LUA(
local Rock = {}
function Rock:initialize(prop) calls[#calls + 1] = "initialize " .. prop:getId() end
return Rock
)LUA";

// The door: two interaction points in front of and behind it, "closed" and "locked" states
// that obstruct.
const char* const DOOR_SCRIPT = R"LUA(
local Door = {}
local function note(text) calls[#calls + 1] = text end

function Door.configure(builder)
    builder:setSize(1)
    builder:setVisualState("closed")
    builder:setObstructionStates({ "closed", "locked" })
    builder:setInteractionPoints({ { 0, 0, 1 }, Vector(0, 0, -1) })
end
function Door:initialize(door)
    self.door = door
    note("initialize " .. door:getId())
end
function Door:finishedMove() note("finishedMove " .. self.door:getId()) end
return Door
)LUA";

// A rat: speed 4, size 0.5, 30 health.
const char* const RAT = R"LUA(
local Rat = {}
function Rat.configure(builder)
    builder:setSpeed(4)
    builder:setSize(0.5)
    builder:setTotalHealth(30)
end
function Rat:initialize(monster) calls[#calls + 1] = "initialize " .. monster:getId() end
return Rat
)LUA";

const char* const TRIGGER = R"LUA(
local Trigger = {}
function Trigger:initialize(script) calls[#calls + 1] = "initialize " .. script:getId() end
return Trigger
)LUA";

// The script element: its node file is "trigger.1" (the element's id and instance index).
const char* const LEVEL_XML = "<level>"
                              "  <script id='trigger' eid='9'>"
                              "    <spatial><translation x='12' y='0' z='4'/></spatial>"
                              "    <instances goId='script.trigger'><instance index='1'>on</instance></instances>"
                              "  </script>"
                              "</level>";

const glm::vec3 ENTRANCE(2.0f, 0.0f, 2.0f);
const glm::vec3 DOOR(8.0f, 0.0f, 8.0f);
const float WALL_Z = 12.0f;
// The door's 2 x 2 cells: x 32..33, z 32..33 (8.0 .. 8.5 on both axes).
inline LevelServer::SceneObject::CellList doorCells() {
    return {LevelServer::PathFinder::Cell(32, 32), LevelServer::PathFinder::Cell(32, 33),
            LevelServer::PathFinder::Cell(33, 32), LevelServer::PathFinder::Cell(33, 33)};
}

// The level's side of props and scene objects, as the level keeps it.
class FixtureLevel : public chartest::TestLevel {
public:
    void removeProp(const std::string& id) override {
        events.push_back("removeProp " + id);
        const std::map<std::string, eng::Handle<LevelServer::Prop> >::iterator i = props.find(id);
        if (i == props.end())
            return;
        if (i->second->isEmbedded())
            destroyedProps.push_back(id);
        props.erase(i);
    }
    void validatePaths() override {
        events.push_back("validatePaths");
        for (const eng::Handle<LevelServer::Character>& character : players)
            character->clipMove();
    }
    void sweepBuriedLoot() override {
        events.push_back("sweepBuriedLoot");
        std::vector<eng::Handle<LevelServer::Prop> > buried;
        for (const auto& entry : props) {
            const LevelServer::Prop& prop = *entry.second;
            const glm::vec3 p = prop.getPosition();
            const LevelServer::PathFinder::Cell cell(
                static_cast<int32_t>((static_cast<double>(p.x) - pathFinder->getOriginX()) * 4.0),
                static_cast<int32_t>((static_cast<double>(p.z) - pathFinder->getOriginZ()) * 4.0));
            if (prop.isLootable() && pathFinder->isCellBlocked(cell, LevelServer::PathFinder::MONSTER))
                buried.push_back(entry.second);
        }
        for (const eng::Handle<LevelServer::Prop>& prop : buried) {
            removeProp(prop->getId());
            prop->destroy(true);
        }
    }

    eng::Handle<LevelServer::PathFinder> pathFinder;
    std::map<std::string, eng::Handle<LevelServer::Prop> > props;
    std::vector<std::string> destroyedProps;
    std::vector<eng::Handle<LevelServer::Character> > players;
};

class LevelFixture : public levelsupport::LevelTestBase {
protected:
    LevelFixture() {
        instance->setWallClock(wall);
        testsupport::ZipBuilder zip;
        zip.add("scripts/serverengine.lua", levelsupport::ENGINE)
            .add("scripts/character/knight.lua", chartest::KNIGHT)
            .add("scripts/character/archer.lua", chartest::KNIGHT)
            .add("scripts/prop/coin.lua", COIN)
            .add("scripts/prop/rock.lua", ROCK)
            .add("scripts/prop/broken.lua", "error('the chest is broken', 0)")
            .add("scripts/sceneobject/door.lua", DOOR_SCRIPT)
            .add("scripts/sceneobject/broken.lua", "error('the gate is broken', 0)")
            .add("scripts/monster/rat.lua", RAT)
            .add("scripts/script/trigger.lua", TRIGGER);
        openScripts(zip);

        eng::Handle<eng::Node> doorSpatial(new eng::Node());
        doorSpatial->setTranslation(DOOR);
        eng::Handle<eng::Node> hinge(new eng::Node());
        hinge->setName("hinge");
        hinge->setTranslation(glm::vec3(0.5f, 1.0f, 0.0f));
        doorSpatial->attachChild(hinge);
        doorSpatial->updateGeometricState(0.0f, true);
        doorNode = new LevelServer::SceneObjectNode("door", doorSpatial, nullptr, nullptr,
                                                    LevelServer::SceneObjectNode::PartList(1, hinge));

        root = leveltest::readLevel(LEVEL_XML, "forest");
        for (const eng::Handle<LevelServer::SceneElement>& child : root->getChildren())
            if (child->getId() == "trigger.1")
                triggerElement = dynamic_cast<LevelServer::ScriptInstanceElement*>(child.get());
        triggerNode = new LevelServer::ScriptNode("trigger.1", triggerElement->getNode());

        scene = new LevelServer::Scene(instance, queue, manager->getLuaState().getState(), "forest", wallTree(),
                                       {{"door", doorNode}, {"trigger.1", triggerNode}});
        topic = new LevelServer::LevelTopic("master/forest/0/1", scene);
        level->manager = manager;
        level->queue = queue;
        level->pathFinder = grid;
        levelView = topic->createLevelView(*level);
    }

    ~LevelFixture() override {
        // The objects still in the level leave it, which breaks the cycles through their views
        // and nodes.
        for (const eng::Handle<LevelServer::Character>& character : level->players)
            character->removeFromLevel(false, false);
        level->players.clear();
        for (const eng::Handle<LevelServer::Monster>& monster : monstersMade)
            monster->destroy(false);
        monstersMade.clear();
        for (const eng::Handle<LevelServer::Prop>& prop : propsMade)
            prop->destroy(false);
        propsMade.clear();
        level->props.clear();
        for (const eng::Handle<LevelServer::SceneObject>& object : sceneObjectsMade)
            object->deactivate();
        sceneObjectsMade.clear();
        doorNode->setSceneObject(nullptr, nullptr);
        triggerNode->setScript(nullptr);
        levelView = nullptr;
        topic->close();
        scene->shutdown();
        queue->destroy();
        manager->close();
        level->manager = nullptr;
        communicator->destroy();
    }

    // The level tree: one quad across x = 2..14 at z = WALL_Z, from the ground to 3 units up.
    static eng::Handle<LevelServer::ServerBIHTree> wallTree() {
        return new LevelServer::ServerBIHTree(
            leveltest::floatBuffer({2, 0, WALL_Z, 14, 0, WALL_Z, 14, 3, WALL_Z, 2, 3, WALL_Z}),
            leveltest::shortBuffer({0, 1, 2, 0, 2, 3}));
    }

    // A prop as the level's createProp makes it: its builder's script loaded (false: none),
    // built, initialised, filed and given its view.
    eng::Handle<LevelServer::PropBuilder> propBuilder(const std::string& sgoId, const glm::vec3& position,
                                                      int32_t quantity = 1, float orientation = 0.0f,
                                                      bool embedded = false) {
        eng::Handle<LevelServer::PropBuilder> builder(new LevelServer::PropBuilder(
            level, grid, level->generateId(), "", sgoId, quantity, position, glm::vec3(1.0f), orientation,
            glm::vec3(0.0f), false, topic, "", embedded));
        return builder;
    }

    eng::Handle<LevelServer::Prop> createProp(const std::string& sgoId, const glm::vec3& position,
                                              bool publish = true, const std::string& parentId = "",
                                              int32_t quantity = 1) {
        eng::Handle<LevelServer::PropBuilder> builder = propBuilder(sgoId, position, quantity);
        if (!manager->buildScriptable(builder))
            return nullptr;
        eng::Handle<LevelServer::Prop> prop = builder->build();
        prop->initialize();
        level->props[prop->getId()] = prop;
        propsMade.push_back(prop);
        prop->createView(topic, parentId, publish);
        return prop;
    }

    // The door's builder, its script loaded.
    eng::Handle<LevelServer::SceneObjectBuilder> doorBuilder(const std::string& sgoId = "sceneobject.door",
                                                             const LevelServer::SceneObject::CellList& alternate = {}) {
        eng::Handle<LevelServer::SceneObjectBuilder> builder(new LevelServer::SceneObjectBuilder(
            "door", "7", sgoId, "", DOOR, 0.0f, doorCells(), alternate, grid, topic, doorNode, scene));
        builder->setLevel(level);
        return builder;
    }

    eng::Handle<LevelServer::SceneObject> buildDoor(const LevelServer::SceneObject::CellList& alternate = {}) {
        eng::Handle<LevelServer::SceneObjectBuilder> builder = doorBuilder("sceneobject.door", alternate);
        EXPECT_TRUE(manager->buildScriptable(builder));
        eng::Handle<LevelServer::SceneObject> door = builder->build();
        door->initialize();
        sceneObjectsMade.push_back(door);
        return door;
    }

    eng::Handle<LevelServer::Script> buildTrigger() {
        eng::Handle<LevelServer::ScriptBuilder> builder(new LevelServer::ScriptBuilder(triggerElement, triggerNode, scene));
        EXPECT_TRUE(manager->buildScriptable(builder));
        eng::Handle<LevelServer::Script> script = builder->build();
        script->initialize();
        return script;
    }

    // A player character (the knight of chartest::RECORD) built, initialised and joined.
    eng::Handle<LevelServer::Character> enter(const glm::vec3& position = ENTRANCE) {
        eng::Handle<Database::Player> player(new Database::Player(chartest::RECORD));
        const Database::PlayerCharacter main = player->getCharacters().at(0);
        const Database::PlayerCharacter alternate = player->getCharacters().at(1);
        eng::Handle<LevelServer::CharacterBuilder> builder(new LevelServer::CharacterBuilder(
            instance, level, grid, player, 0, main, alternate, position, 0.0f, facade, callbackProxy));
        EXPECT_TRUE(manager->buildScriptable(builder));
        eng::Handle<LevelServer::Character> character = builder->build();
        character->initialize();
        character->joinLevel(*topic);
        level->players.push_back(character);
        return character;
    }

    // A rat built from its script, initialised and standing exactly at `at`, not spawned.
    eng::Handle<LevelServer::Monster> monster(const std::string& id, const glm::vec3& at) {
        eng::Handle<LevelServer::MonsterBuilder> builder(new LevelServer::MonsterBuilder(
            instance, level, grid, queue, id, "e-" + id, "monster.rat", at, 0.0f, "", 0.0f, "", "", ""));
        EXPECT_TRUE(manager->buildScriptable(builder));
        eng::Handle<LevelServer::Monster> made = builder->build();
        made->initialize();
        made->forcePosition(at, at, false); // exactly there, not at a cell's centre
        monstersMade.push_back(made);
        return made;
    }

    // The updates the sink has received since the previous call for it, after a flush.
    std::vector<std::string> newUpdates(const eng::Handle<listenerstest::RecordingSink>& sink) {
        const std::vector<std::string> all = received(sink);
        size_t& seen = m_seen[sink.get()];
        const std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())),
                                             all.end());
        seen = all.size();
        return fresh;
    }

    eng::Handle<eng::ManualClock> wall{new eng::ManualClock(IceUtil::Time::seconds(1800000000))};
    eng::Handle<LevelServer::PathFinder> grid{gridtest::openGrid(64, 64, 0.0f, 0.0f)};
    eng::Handle<LevelServer::RootElement> root;
    eng::Handle<LevelServer::ScriptInstanceElement> triggerElement;
    eng::Handle<LevelServer::ScriptNode> triggerNode;
    eng::Handle<LevelServer::SceneObjectNode> doorNode;
    eng::Handle<LevelServer::Scene> scene;
    eng::Handle<FixtureLevel> level{new FixtureLevel()};
    eng::Handle<LevelServer::LevelView> levelView;
    eng::Handle<chartest::TestFacade> facade{new chartest::TestFacade()};
    GameContract::LevelCallbackPrx callbackProxy;
    std::vector<eng::Handle<LevelServer::Monster> > monstersMade;
    std::vector<eng::Handle<LevelServer::Prop> > propsMade;
    std::vector<eng::Handle<LevelServer::SceneObject> > sceneObjectsMade;

private:
    std::map<const void*, size_t> m_seen;
};

} // namespace levelfixture

#endif
