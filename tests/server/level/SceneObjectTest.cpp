// Scene objects: the builder and its Lua class, the obstruction in its two shapes and what a
// change of it does to the level, interaction points handed out to monsters, visual states,
// straight moves and their end, the record, deactivation, child nodes and abilities.
#include "LevelFixture.h"

#include "level/Path.h"
#include "leveldata/ModelElement.h"
#include "levelscene/LuaBatchRequest.h"

#include <GameContract/Packing.h>

#include <gmock/gmock.h>

using namespace LevelServer;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Holds the two helpers the scene object tests share. The level, grid, topic, door node and script
// manager they work on come from the fixture.
class SceneObjectTest : public levelfixture::LevelFixture {
protected:
    // Gives one string for each door cell, in the order of doorCells(): "c" if characters are
    // stopped there, "m" if monsters are, "cm" for both and "" for a free cell. One ElementsAre
    // can then check the whole footprint for both entity types, and a lone "c" means that monsters
    // still pass.
    std::vector<std::string> doorCellsBlocked() const {
        std::vector<std::string> blocked;
        for (const PathFinder::Cell& cell : levelfixture::doorCells()) {
            std::string kinds;
            if (grid->isCellBlocked(cell, PathFinder::CHARACTER))
                kinds += "c";
            if (grid->isCellBlocked(cell, PathFinder::MONSTER))
                kinds += "m";
            blocked.push_back(kinds);
        }
        return blocked;
    }

    // Compares by component within 1e-5, because the points come out of rotations and node
    // transforms and need not match to the last bit.
    void expectPoint(const glm::vec3& expected, const glm::vec3& actual) {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f);
        EXPECT_NEAR(expected.y, actual.y, 1e-5f);
        EXPECT_NEAR(expected.z, actual.z, 1e-5f);
    }
};

TEST_F(SceneObjectTest, TheScriptConfiguresTheBuilder) {
    eng::Handle<SceneObjectBuilder> builder = doorBuilder();
    // The builder itself becomes a Lua global, so the script calls below act on the same object
    // that the C++ checks read.
    setGlobal("builder", builder);
    EXPECT_EQ("sceneobject.door 0 8 0 8", lua("local p = builder:getPosition() return table.concat({ "
                                              "builder:getSgoId(), builder:getOrientation(), p.x, p.y, p.z }, ' ')"));
    // The model id and position can be read before this call. The obstruction states and
    // interaction points are checked only after it, once the script has run on the builder.
    ASSERT_TRUE(manager->buildScriptable(builder));
    EXPECT_EQ(1, builder->getTotalHealth());
    EXPECT_THAT(builder->getObstructionStates(), ElementsAre("closed", "locked"));
    // The points of the model's frame around the node at (8, 0, 8), one unit up.
    ASSERT_EQ(2u, builder->getInteractionPoints().size());
    expectPoint(glm::vec3(8.0f, 1.0f, 9.0f), builder->getInteractionPoints()[0]);
    expectPoint(glm::vec3(8.0f, 1.0f, 7.0f), builder->getInteractionPoints()[1]);

    // The setters replace the earlier lists and do not add to them. The states behave as a set, so
    // 'open' given twice is kept once, and an empty table is a valid way to have no interaction
    // points.
    lua("builder:setObstructionStates({ 'open', 'open' }) builder:setInteractionPoints({}) return ''");
    EXPECT_THAT(builder->getObstructionStates(), ElementsAre("open"));
    EXPECT_TRUE(builder->getInteractionPoints().empty());
    // An argument that is not a table raises a Lua error, which pcall turns into false. Neither a
    // lone string nor a number is taken as a list of one.
    EXPECT_EQ("false false",
              lua("local a = pcall(function() builder:setObstructionStates('closed') end) "
                  "local b = pcall(function() builder:setInteractionPoints(3) end) "
                  "return tostring(a) .. ' ' .. tostring(b)"));
}

TEST_F(SceneObjectTest, TheBuilderTakesItsModelElement) {
    // Turned by 0.5 rad about +y, at (3, 0, 4); no collision data, so no cells.
    const eng::Handle<RootElement> model = leveltest::readLevel(
        "<level><model id='gate' eid='12'><spatial><translation x='3' y='0' z='4'/>"
        "<rotation x='0' y='0.24740396' z='0' w='0.96891242'/></spatial>"
        "<script goId='sceneobject.door'><sgoOverrides>wide</sgoOverrides></script></model></level>");
    // Picks the first child that is a ModelElement. The cast yields null for other kinds of
    // element, so the loop goes on until the handle is set, and later children cannot replace it.
    eng::Handle<ModelElement> element;
    for (const eng::Handle<SceneElement>& child : model->getChildren())
        if (!element)
            element = dynamic_cast<ModelElement*>(child.get());
    ASSERT_TRUE(element);
    eng::Handle<SceneObjectBuilder> builder(new SceneObjectBuilder(element, grid, topic, doorNode, scene));
    EXPECT_EQ("gate", builder->getId());
    EXPECT_EQ("12", builder->getEid());
    EXPECT_EQ("sceneobject.door", builder->getSgoId());
    EXPECT_EQ("wide", builder->getOverrides());
    expectPoint(glm::vec3(3.0f, 0.0f, 4.0f), builder->getPosition());
    // The quaternion holds the half angle: y = sin(0.25) = 0.2474 and w = cos(0.25) = 0.9689,
    // which makes a turn of 0.5 rad.
    EXPECT_NEAR(0.5f, builder->getOrientation(), 1e-5f);
    // The constructor takes grid, topic, node and scene but no level, so the level handle stays
    // null.
    EXPECT_FALSE(builder->getLevel());
}

TEST_F(SceneObjectTest, AFailingScriptBuildsNothing) {
    eng::Handle<SceneObjectBuilder> builder = doorBuilder("sceneobject.broken");
    // A script that fails is reported to the caller as false, not as an exception, and the caller
    // must not go on to build().
    EXPECT_FALSE(manager->buildScriptable(builder));
    // The builder's own error hook does throw. Code that calls it directly has to expect the
    // exception, unlike code that goes through buildScriptable.
    EXPECT_THROW(builder->onScriptError("gone"), ScriptableBuilderException);
}

TEST_F(SceneObjectTest, ConstructionRegistersTheCurrentShapeAndJoinsTheNode) {
    eng::Handle<SceneObject> door = buildDoor();
    // Disabled, and no alternate cells: nothing registered.
    EXPECT_FALSE(grid->hasObstruction("door"));
    EXPECT_THAT(doorCellsBlocked(), ElementsAre("", "", "", ""));
    // Building links both ways: the node knows its scene object and scene, and the object has a
    // view and a script object whose initialize has run.
    EXPECT_EQ(door, doorNode->getSceneObject());
    EXPECT_EQ(scene.get(), doorNode->getScene());
    EXPECT_TRUE(door->getView());
    EXPECT_THAT(calls(), HasSubstr("initialize door"));

    // The first child of a name counts; an unknown name has no place.
    EXPECT_TRUE(door->hasChildNode("hinge"));
    // The node stands at (8, 0, 8), so the hinge that counts lies half a unit along x and one unit
    // up from it.
    expectPoint(glm::vec3(8.5f, 1.0f, 8.0f), door->getChildNodePos("hinge"));
    setGlobal("door", door);
    // Asking for an unknown child does not raise an error in Lua. It gives the zero vector, which
    // is also a real place, so scripts have to ask hasChildNode first.
    EXPECT_EQ("false 0 0 0", lua("local p = door:getChildNodePos('latch') "
                                 "return tostring(door:hasChildNode('latch')) .. ' ' .. p.x .. ' ' .. p.y .. ' ' .. p.z"));
}

TEST_F(SceneObjectTest, ClosingTheDoorClipsMovesAndSweepsLootOffItsCells) {
    eng::Handle<SceneObject> door = buildDoor();
    eng::Handle<Character> hero = enter(glm::vec3(8.3f, 0.0f, 4.0f));
    // The path runs along z from 4 to 12 at x = 8.3 and crosses the door at z = 8, so closing the
    // door has to cut a move that is already under way.
    hero->getPath()->startMove(hero->getPosition(), glm::vec3(8.3f, 0.0f, 12.0f));
    eng::Handle<Prop> coin = createProp("prop.coin", glm::vec3(8.1f, 0.0f, 8.1f));
    // The counterpart to the coin: a prop lying close by that has to survive the sweep.
    eng::Handle<Prop> rock = createProp("prop.rock", glm::vec3(8.3f, 0.0f, 8.3f));
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    // Reading the updates and clearing the event list drops what the set-up caused, so the checks
    // below see only the effects of setObstruction.
    newUpdates(other);
    level->events.clear();

    door->setObstruction(true);

    EXPECT_THAT(doorCellsBlocked(), ElementsAre("cm", "cm", "cm", "cm"));
    EXPECT_LT(hero->getPath()->getEnd().z, 8.0f); // the move stops before the door
    // The order matters to this check: paths are validated first and loot is swept after that. The
    // coin's removal appears twice in the level's record, and the rock's does not appear at all.
    EXPECT_THAT(level->events, ElementsAre("validatePaths", "sweepBuriedLoot", "removeProp " + coin->getId(),
                                           "removeProp " + coin->getId()));
    EXPECT_TRUE(coin->isDestroyed());
    EXPECT_FALSE(rock->isDestroyed());
    // Clients are told about the removal too, with an empty name for who took the coin, since no
    // character picked it up.
    EXPECT_THAT(newUpdates(other), Contains("SARemoveProp \"" + coin->getId() + "\" by \"\""));

    // Open again: the dynamic cells go, and only a removal asks nothing of the level.
    level->events.clear();
    // This object has no alternate cells, so opening only takes cells away. Freed cells can
    // neither cut a path nor bury a prop, so neither step is needed.
    door->setObstruction(false);
    EXPECT_THAT(doorCellsBlocked(), ElementsAre("", "", "", ""));
    EXPECT_THAT(level->events, IsEmpty());
}

TEST_F(SceneObjectTest, TheObstructionSwitchesBetweenTheTwoShapes) {
    // The alternate shape: one cell beside the door that lets monsters pass.
    eng::Handle<SceneObjectBuilder> builder = doorBuilder("sceneobject.door", {PathFinder::Cell(34, 32)});
    ASSERT_TRUE(manager->buildScriptable(builder));
    // The flag is set after the script has run and before build(), since the object takes its
    // shapes from the builder when it is made.
    builder->setAllowMonsters(true);
    eng::Handle<SceneObject> door = builder->build();
    // The object is built here directly and not through buildDoor, so it has to be added to the
    // fixture's list by hand.
    sceneObjectsMade.push_back(door);
    // The obstruction starts disabled, and with alternate cells given that means the alternate
    // shape is registered, where the plain door would register nothing.
    EXPECT_TRUE(grid->isCellBlocked(PathFinder::Cell(34, 32), PathFinder::CHARACTER));
    EXPECT_FALSE(grid->isCellBlocked(PathFinder::Cell(34, 32), PathFinder::MONSTER));

    door->setObstruction(true);
    door->setObstruction(true); // the same value: nothing
    // Enabling swaps the shapes: the alternate cell is given up as the door cells are taken, so
    // the two are not blocked together.
    EXPECT_FALSE(grid->isCellBlocked(PathFinder::Cell(34, 32), PathFinder::CHARACTER));
    // The permission for monsters holds for the main shape as well: the cells stop characters
    // only.
    EXPECT_THAT(doorCellsBlocked(), ElementsAre("c", "c", "c", "c"));
    // One pair of events for two calls shows that the repeated value was ignored. The list was not
    // cleared before, so registering the alternate shape during construction added no event
    // either.
    EXPECT_THAT(level->events, ElementsAre("validatePaths", "sweepBuriedLoot"));
}

TEST_F(SceneObjectTest, WithoutObstructionsOnlyTheFlagChanges) {
    eng::Handle<SceneObjectBuilder> builder = doorBuilder();
    ASSERT_TRUE(manager->buildScriptable(builder));
    // With obstructions switched off the object keeps its enabled flag but leaves the grid alone,
    // even when it is built with the flag already on.
    builder->setUseObstructions(false);
    builder->setObstructionEnabled(true);
    eng::Handle<SceneObject> door = builder->build();
    sceneObjectsMade.push_back(door);
    EXPECT_FALSE(grid->hasObstruction("door"));
    // Goes off and on again, so that both calls are real changes of the flag and neither is
    // dropped as a repeated value.
    door->setObstruction(false);
    door->setObstruction(true);
    EXPECT_TRUE(door->isObstructionEnabled());
    EXPECT_FALSE(grid->hasObstruction("door"));
    EXPECT_THAT(level->events, IsEmpty());
}

TEST_F(SceneObjectTest, InteractionPointsGoToTheLeastClaimedFreePoint) {
    eng::Handle<SceneObject> door = buildDoor();
    // Points (8, 1, 9) [0] and (8, 1, 7) [1].
    const glm::vec3 p0(8.0f, 1.0f, 9.0f), p1(8.0f, 1.0f, 7.0f);
    eng::Handle<Monster> a = monster("a", glm::vec3(4.0f, 0.0f, 8.0f));
    eng::Handle<Monster> b = monster("b", glm::vec3(12.0f, 0.0f, 8.0f));
    // This monster stands much nearer to p0 (z = 9) than to p1 (z = 7) and is still given p1
    // below: the number of claims decides here, not the distance.
    eng::Handle<Monster> c = monster("c", glm::vec3(8.0f, 0.0f, 13.0f));
    glm::vec3 slot(0.0f);

    struct Step {
        eng::Handle<Monster> asker;
        glm::vec3 expected;
    };
    const Step steps[] = {
        {a, p1}, // a tie at 0: the later point
        {b, p0}, // the other one
        {c, p1}, // a tie at 1: the later point
        {a, p1}, // a claims again: its own point
    };
    // The claim counts for [0] and [1] run 0,0 then 0,1 after a, 1,1 after b and 1,2 after c. The
    // second request by a leaves them at 1,2, because one monster holds at most one claim.
    for (const Step& step : steps) {
        ASSERT_TRUE(door->claimCombatSlot(step.asker, 0.0f, slot)) << step.asker->getId();
        expectPoint(step.expected, slot);
    }
    EXPECT_THAT(door->getClaimCounts(), ElementsAre(1, 2));

    door->releaseCombatSlot(a);
    // The first release takes p1 from 2 to 1. The second must not take away the claim that c still
    // holds on the same point.
    door->releaseCombatSlot(a); // no claim left: nothing
    EXPECT_THAT(door->getClaimCounts(), ElementsAre(1, 1));

    // A positive range claims nothing: the point at that distance towards the asker.
    eng::Handle<Monster> d = monster("d", glm::vec3(8.0f, 0.0f, 12.0f));
    ASSERT_TRUE(door->claimCombatSlot(d, 2.0f, slot));
    // The door is at z = 8 and the asker at z = 12, so two units towards the asker is z = 10. The
    // point is worked out from the object's position and not from its interaction points.
    expectPoint(glm::vec3(8.0f, 0.0f, 10.0f), slot);
    EXPECT_THAT(door->getClaimCounts(), ElementsAre(1, 1));

    // A point whose line to the asker is blocked is passed over; none free: refused.
    grid->addObstruction("post", {PathFinder::Cell(32, 28)}, false); // on the point (8, 1, 7)
    // Both points have one claim, and the tie would go to p1. The post now stands on p1, so p0 is
    // handed out although it comes second by the tie rule.
    ASSERT_TRUE(door->claimCombatSlot(monster("east", glm::vec3(12.0f, 0.0f, 12.0f)), 0.0f, slot));
    expectPoint(p0, slot);
    grid->addObstruction("post2", {PathFinder::Cell(32, 36)}, false); // on the point (8, 1, 9)
    // With a post on each point no line is free. The claim is refused outright and does not fall
    // back to a blocked point.
    EXPECT_FALSE(door->claimCombatSlot(monster("west", glm::vec3(4.0f, 0.0f, 12.0f)), 0.0f, slot));
}

TEST_F(SceneObjectTest, WithoutInteractionPointsEveryClaimIsRefused) {
    eng::Handle<SceneObjectBuilder> builder = doorBuilder();
    ASSERT_TRUE(manager->buildScriptable(builder));
    builder->setInteractionPoints({});
    eng::Handle<SceneObject> door = builder->build();
    sceneObjectsMade.push_back(door);
    glm::vec3 slot(0.0f);
    eng::Handle<Monster> rat = monster("rat", glm::vec3(4.0f, 0.0f, 4.0f));
    EXPECT_FALSE(door->claimCombatSlot(rat, 0.0f, slot));
    // A positive range needs no interaction point for its result, yet it is refused as well: an
    // object without points cannot be approached at all.
    EXPECT_FALSE(door->claimCombatSlot(rat, 3.0f, slot));
}

TEST_F(SceneObjectTest, VisualStatesArePublishedWhenTheyChangeOrAreForced) {
    eng::Handle<SceneObject> door = buildDoor();
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    // Drops what the subscription itself delivered, so the list below starts with the first state
    // change.
    newUpdates(other);
    setGlobal("door", door);
    lua("door:setVisualState('closed', false, false, false) " // nothing changed
        "door:setVisualState('closed', false, false, true) "  // forced
        "door:setVisualState('open', true, false, false) "
        "door:setVisualState('locked', false, true, false) return ''");
    // Four calls give three messages, since the first repeats the state the door already has. The
    // dynamic flag agrees with the builder's obstruction states: true for "closed" and "locked",
    // false for "open".
    EXPECT_THAT(newUpdates(other), ElementsAre("SASceneObjectStateChange \"door\" \"closed\" interact false locked "
                                               "false dynamic true",
                                               "SASceneObjectStateChange \"door\" \"open\" interact true locked false "
                                               "dynamic false",
                                               "SASceneObjectStateChange \"door\" \"locked\" interact false locked "
                                               "true dynamic true"));
    // The visual state leaves the grid alone.
    EXPECT_FALSE(grid->hasObstruction("door"));
}

TEST_F(SceneObjectTest, MovesArePublishedAdvancedAndEndAtTheirEnd) {
    eng::Handle<SceneObject> door = buildDoor();
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    newUpdates(other);
    const glm::vec3 p(8.0f, 0.0f, 8.0f);

    // Start and end are equal and the object already stands there, so a move with a speed is
    // dropped. The same move with speed 0 is published, and it is the only message checked below.
    door->move(p, p, 2.0f); // nothing
    door->move(p, p, 0.0f); // a zero move where it stands
    EXPECT_THAT(newUpdates(other), ElementsAre("SASceneObjectMoved \"door\" from (8 0 8) to (8 0 8) speed 0"));

    // From a point two units behind the door: the distance travelled counts from there, so the
    // door, standing at (8, 0, 8), arrives once it is 4 units from (8, 0, 6), and snaps to the end.
    door->move(glm::vec3(8.0f, 0.0f, 6.0f), glm::vec3(8.0f, 0.0f, 10.0f), 2.0f);
    // The speed of 2 is sent in packed form as 17. The subscriber's record further down has to
    // carry the same packed value.
    EXPECT_THAT(newUpdates(other), ElementsAre("SASceneObjectMoved \"door\" from (8 0 6) to (8 0 10) speed 17"));
    EXPECT_TRUE(door->isMovingAlong());

    SubscriberInitializer moving;
    door->describeTo(moving);
    ASSERT_EQ(1u, moving.sceneObjects.size());
    EXPECT_TRUE(moving.sceneObjects[0].moving);
    // The record begins at the place where the door stands now, (8, 0, 8), and not at the start
    // given to move(), (8, 0, 6).
    EXPECT_EQ(GameContract::packPosition(p), moving.sceneObjects[0].from);
    EXPECT_EQ(GameContract::packPosition(glm::vec3(8.0f, 0.0f, 10.0f)), moving.sceneObjects[0].to);
    EXPECT_EQ(17, moving.sceneObjects[0].speed);

    // Half a second at speed 2 is one unit, from z = 8 to z = 9. That is 3 of the 4 units between
    // start and end, so the move goes on.
    EXPECT_TRUE(door->update(nullptr, 0.5f));
    expectPoint(glm::vec3(8.0f, 0.0f, 9.0f), door->getPosition());
    // The step that arrives still returns true. Only the next call, with no move left, returns
    // false and leaves the position as it is.
    EXPECT_TRUE(door->update(nullptr, 0.5f)); // 4 units from the start: arrived
    expectPoint(glm::vec3(8.0f, 0.0f, 10.0f), door->getPosition());
    EXPECT_FALSE(door->update(nullptr, 0.5f));
    EXPECT_THAT(calls(), HasSubstr("finishedMove door"));
    // Searches again from just behind the first match, so that a second finishedMove would be
    // found. The script must hear of the end once, even though update is called again afterwards.
    EXPECT_EQ(std::string::npos, calls().find("finishedMove door", calls().find("finishedMove door") + 1));

    SubscriberInitializer standing;
    door->describeTo(standing);
    EXPECT_FALSE(standing.sceneObjects[0].moving);
    // A standing object is described as a move of no length: from and to are both its place, and
    // the speed is 0.
    EXPECT_EQ(standing.sceneObjects[0].from, standing.sceneObjects[0].to);
    EXPECT_EQ(GameContract::packPosition(glm::vec3(8.0f, 0.0f, 10.0f)), standing.sceneObjects[0].from);
    EXPECT_EQ(0, standing.sceneObjects[0].speed);
}

TEST_F(SceneObjectTest, ANewSubscriberGetsTheRecord) {
    eng::Handle<SceneObject> door = buildDoor();
    // Changed before anyone subscribes, so the late subscriber can learn of it only from its
    // snapshot and not from an update.
    door->setVisualState("open", true, true, false);
    eng::Handle<listenerstest::RecordingSink> late = subscribe("late");
    ASSERT_EQ(1u, late->snapshots.size());
    EXPECT_THAT(late->snapshots[0],
                Contains("sceneObject \"door\" state \"open\" moving false from (8 0 8) to (8 0 8) speed 0"));
    // The snapshot's text does not show the flags and the health, so these are read from the
    // record itself.
    const GameContract::SceneObjectInfo info = door->getSceneObjectInfo();
    EXPECT_TRUE(info.canInteract);
    EXPECT_TRUE(info.locked);
    EXPECT_FALSE(info.dynamicEnabled);
    EXPECT_EQ(1, info.totalHealth);
    EXPECT_EQ(1, info.health);
}

TEST_F(SceneObjectTest, ActionsAbilitiesAndHealthGoThroughTheView) {
    eng::Handle<SceneObjectBuilder> builder = doorBuilder();
    ASSERT_TRUE(manager->buildScriptable(builder));
    builder->setObstructionEnabled(true);
    eng::Handle<SceneObject> door = builder->build();
    sceneObjectsMade.push_back(door);
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    newUpdates(other);

    // The action does not destroy the door, so its cells stay registered. The same kind of call
    // with the destroy flag set takes them off the grid.
    door->actionPerformed(1, glm::vec3(9.0f, 0.0f, 8.0f), "swing", false, "rat", GameContract::ActionResultSeq());
    EXPECT_TRUE(grid->hasObstruction("door"));
    door->actionPerformed(2, glm::vec3(9.0f, 0.0f, 8.0f), "", true, "", GameContract::ActionResultSeq());
    EXPECT_FALSE(grid->hasObstruction("door"));
    door->abilityUpdated(1, glm::vec3(9.0f, 0.0f, 8.0f), GameContract::ActionResultSeq());
    // The total comes first and the current health second, so (5, 4) is published as 4/5. Swapping
    // them would compile without complaint.
    door->setHealth(5, 4);
    // Each message gives the object's own position, (8 0 8), beside the target passed in. The
    // order is the order of the calls.
    EXPECT_THAT(newUpdates(other),
                ElementsAre("SAActionPerformed \"door\" at (8 0 8) ability 1 target (9 0 8) variant \"swing\" destroy "
                            "false targetId \"rat\" results []",
                            "SAActionPerformed \"door\" at (8 0 8) ability 2 target (9 0 8) variant \"\" destroy true "
                            "targetId \"\" results []",
                            "SAAbilityUpdated \"door\" at (8 0 8) ability 1 target (9 0 8) results []",
                            "SASetHealth \"door\" 4/5"));
}

TEST_F(SceneObjectTest, ADeactivatedSceneObjectIsSilentAndKeepsItsObstruction) {
    eng::Handle<SceneObjectBuilder> builder = doorBuilder();
    ASSERT_TRUE(manager->buildScriptable(builder));
    builder->setObstructionEnabled(true);
    eng::Handle<SceneObject> door = builder->build();
    sceneObjectsMade.push_back(door);
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    newUpdates(other);
    // Counted after the subscription and before deactivation, so the difference of one below is
    // the door's own view leaving the topic.
    const size_t views = topic->getViews().size();

    setGlobal("door", door);
    lua("door:deactivate() return ''");
    door->deactivate(); // twice: nothing more
    EXPECT_EQ(views - 1, topic->getViews().size());
    EXPECT_FALSE(door->getScriptedObject());
    // Deactivation does not open the way: the cells stay blocked although the view and the script
    // object are gone.
    EXPECT_TRUE(grid->hasObstruction("door"));

    // These three calls do nothing on a deactivated object and do not throw, so late callers need
    // no check before them.
    door->setVisualState("open", true, false, false);
    door->abilityUpdated(1, glm::vec3(0.0f), GameContract::ActionResultSeq());
    door->setCurrentHealth(0, "rat");
    // Moving and initializing do throw, as they need links that deactivation has dropped. From Lua
    // the same failure arrives as an error that pcall can catch.
    EXPECT_THROW(door->move(glm::vec3(1.0f), glm::vec3(2.0f), 1.0f), eng::NullHandleException);
    EXPECT_THROW(door->initialize(), eng::NullHandleException);
    EXPECT_EQ("false", lua("return tostring(pcall(function() door:move(Vector(1, 0, 1), Vector(2, 0, 2), 1) end))"));
    // Switching the grid needs the path finder it no longer has; the flag is stored first.
    EXPECT_THROW(door->setObstruction(false), eng::NullHandleException);
    // The flag is false although the call threw, while the grid was not switched. After such a
    // failure the two no longer agree.
    EXPECT_FALSE(door->isObstructionEnabled());
    // Covers every call since the deactivation, including those that threw: none of them got a
    // message out first.
    EXPECT_THAT(newUpdates(other), IsEmpty());
}

} // namespace
