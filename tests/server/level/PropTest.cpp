// Props: the builder and its Lua class, the obstruction of a prop's cells while it is active,
// its view made once and made again, pickup and destroy as the players see them, the record and
// its Lua table, the combat slot beside a prop, and a prop's abilities.
#include "LevelFixture.h"

#include <gmock/gmock.h>

using namespace LevelServer;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// A test gets its prop in one of two ways. createProp hands back one that is already active in the
// level. The longer way is propBuilder, buildScriptable, build and createView, in that order, for
// tests that look at a stage in between or need other builder arguments. Such a test adds the
// built prop to propsMade itself.
class PropTest : public levelfixture::LevelFixture {
protected:
    int blockedCells() const {
        // Counts over the whole grid, so a cell left blocked at an earlier place shows up too, not
        // just the one a test is looking at. Only blocking for monsters is asked about.
        int count = 0;
        for (int32_t x = 0; x < grid->getWidth(); ++x)
            for (int32_t z = 0; z < grid->getDepth(); ++z)
                count += grid->isCellBlocked(PathFinder::Cell(x, z), PathFinder::MONSTER) ? 1 : 0;
        return count;
    }
    // The recorded updates write ids in quotes, so the expected lines need them as well.
    std::string q(const std::string& text) const { return "\"" + text + "\""; }
};

TEST_F(PropTest, TheBuilderTakesItsArgumentsAndTheScriptSetsTheRest) {
    // A prop whose script sets nothing: no size, visible, not obstructing, not lootable.
    eng::Handle<PropBuilder> rock = propBuilder("prop.rock", glm::vec3(3.0f, 7.0f, 4.0f), 5, 0.5f);
    ASSERT_TRUE(manager->buildScriptable(rock));
    EXPECT_EQ(1, rock->getTotalHealth());
    EXPECT_EQ(0.0f, rock->getSize());
    EXPECT_FALSE(rock->isInvisible());
    EXPECT_FALSE(rock->isObstruct());
    EXPECT_FALSE(rock->isLootable());
    EXPECT_FALSE(rock->isTargetable());
    EXPECT_TRUE(rock->getScriptedObject());

    eng::Handle<PropBuilder> coin = propBuilder("prop.coin", glm::vec3(3.0f, 7.0f, 4.0f), 5, 0.5f);
    setGlobal("builder", coin);
    // Read before the script runs, so these values come from the builder's arguments alone. y is 0
    // rather than 7 because the prop is not embedded and is put on the ground. table.concat takes
    // only strings and numbers, hence tostring around the boolean.
    EXPECT_EQ("prop.coin 5 0.5 false 3 0 4",
              lua("local p = builder:getPosition() return table.concat({ builder:getSgoId(), builder:getQuantity(), "
                  "builder:getOrientation(), tostring(builder:getEmbedded()), p.x, p.y, p.z }, ' ')"));
    ASSERT_TRUE(manager->buildScriptable(coin));
    EXPECT_FLOAT_EQ(0.3f, coin->getSize());
    EXPECT_TRUE(coin->isObstruct());
    EXPECT_TRUE(coin->isLootable());
    EXPECT_TRUE(coin->isTargetable());
    EXPECT_THAT(calls(), HasSubstr("load prop prop.coin for " + coin->getId()));
}

TEST_F(PropTest, APropStandsOnTheGroundUnlessEmbedded) {
    // Height 2.5 everywhere: value (2.5 + 1024) * 32.
    grid = gridtest::makeGrid(std::vector<std::string>(64, std::string(64, '.')), 0.0f, 0.0f, 32848);
    EXPECT_FLOAT_EQ(2.5f, propBuilder("prop.coin", glm::vec3(3.0f, 40.0f, 4.0f))->getPosition().y);
    // Embedded, the given y is kept, even here where it lies 8.5 below the ground.
    EXPECT_FLOAT_EQ(-6.0f, propBuilder("prop.coin", glm::vec3(3.0f, -6.0f, 4.0f), 1, 0.0f, true)->getPosition().y);
}

TEST_F(PropTest, AScriptThatFailsBuildsNoProp) {
    eng::Handle<PropBuilder> broken = propBuilder("prop.broken", glm::vec3(3.0f, 0.0f, 4.0f));
    // A failing script shows as false here, not as an exception, and leaves no scripted object
    // behind. Called directly, onScriptError does throw.
    EXPECT_FALSE(manager->buildScriptable(broken));
    EXPECT_FALSE(broken->getScriptedObject());
    EXPECT_THROW(broken->onScriptError("gone"), ScriptableBuilderException);
}

TEST_F(PropTest, AnObstructingPropBlocksItsOwnCellOnlyWhileActive) {
    // 4.1 / 0.25 is 16.4, so the prop stands in cell (16, 16).
    eng::Handle<PropBuilder> builder = propBuilder("prop.coin", glm::vec3(4.1f, 0.0f, 4.1f));
    ASSERT_TRUE(manager->buildScriptable(builder));
    // build() already gives the prop its list of cells, but they are blocked only once createView
    // makes it active.
    eng::Handle<Prop> coin = builder->build();
    propsMade.push_back(coin);
    // Size 0.3: r = trunc(1.2) = 1, so the disc is the prop's own cell.
    EXPECT_THAT(coin->getObstructionCells(), ElementsAre(PathFinder::Cell(16, 16)));
    EXPECT_EQ(0, blockedCells()); // built, not active

    coin->createView(topic, "", true);
    EXPECT_TRUE(coin->isActive());
    EXPECT_EQ(1, blockedCells());
    EXPECT_TRUE(grid->isCellBlocked(PathFinder::Cell(16, 16), PathFinder::CHARACTER));
    EXPECT_TRUE(grid->isCellBlocked(PathFinder::Cell(16, 16), PathFinder::MONSTER));

    coin->destroy(false);
    EXPECT_EQ(0, blockedCells());
    // Obstructions are kept under the prop's id, so this checks that the entry itself is gone and
    // not only the blocked cell.
    EXPECT_FALSE(grid->hasObstruction(coin->getId()));
}

TEST_F(PropTest, SmallOrNonObstructingPropsHaveNoCells) {
    eng::Handle<Prop> rock = createProp("prop.rock", glm::vec3(4.1f, 0.0f, 4.1f));
    // prop.rock has size 0 and does not obstruct either. It is given no entry in the grid, so
    // destroy has to cope with nothing to lift.
    EXPECT_TRUE(rock->getObstructionCells().empty());
    EXPECT_FALSE(grid->hasObstruction(rock->getId()));
    rock->destroy(true);
    EXPECT_EQ(0, blockedCells());
}

TEST_F(PropTest, PickedUpThenDestroyedSendsOneRemovalWithTheCollector) {
    // Subscribed before the prop is made, so that the sink records its SAAddProp.
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    eng::Handle<Prop> coin = createProp("prop.coin", glm::vec3(4.0f, 0.0f, 4.0f), true, "chest.1", 5);
    const std::string id = coin->getId();
    EXPECT_THAT(newUpdates(other), ElementsAre("SAAddProp prop " + q(id) +
                                             " go \"prop.coin\" quantity 5 at (4 0 4) yaw 0 targetable true parent "
                                             "\"chest.1\""));

    // Pickup takes away the view and the scene node only. A later destroy is still needed to lift
    // the obstruction, drop the script and take the prop out of the level.
    coin->pickedUp("hero");
    coin->pickedUp("hero"); // no longer active
    EXPECT_FALSE(coin->isActive());
    EXPECT_FALSE(coin->getView());
    EXPECT_FALSE(scene->findNode(id));
    // Still in the level, with its obstruction and script.
    EXPECT_EQ(1u, level->props.count(id));
    EXPECT_TRUE(grid->hasObstruction(id));
    EXPECT_TRUE(coin->getScriptedObject());

    coin->destroy(true);
    // Repeating destroy must neither publish again nor remove the prop from the level twice. The
    // checks below find one of each.
    coin->destroy(true);
    // Read once after the pickup and both destroys, so the single line stands for all of them. The
    // collector's name must survive until then and not give way to the empty one of a plain
    // destroy.
    EXPECT_THAT(newUpdates(other), ElementsAre("SARemoveProp " + q(id) + " by \"hero\""));
    EXPECT_EQ(0u, level->props.count(id));
    EXPECT_THAT(level->events, ElementsAre("removeProp " + id));
    EXPECT_FALSE(grid->hasObstruction(id));
    EXPECT_FALSE(coin->getScriptedObject());
    EXPECT_TRUE(topic->getViews().size() == 1u); // the level's own view only
}

TEST_F(PropTest, DestroyTellsThePlayersOnlyWhenAsked) {
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    eng::Handle<Prop> quiet = createProp("prop.coin", glm::vec3(4.0f, 0.0f, 4.0f));
    eng::Handle<Prop> loud = createProp("prop.coin", glm::vec3(6.0f, 0.0f, 6.0f));
    // Discards the two SAAddProp lines, since newUpdates gives only what has come since its last
    // call.
    newUpdates(other);

    quiet->destroy(false);
    loud->destroy(true);
    // Nobody picked this prop up, so the collector is empty. The quiet prop leaves the scene just
    // the same, but without a line.
    EXPECT_THAT(newUpdates(other), ElementsAre("SARemoveProp " + q(loud->getId()) + " by \"\""));
    EXPECT_FALSE(scene->findNode(quiet->getId()));
    EXPECT_FALSE(scene->findNode(loud->getId()));
    EXPECT_TRUE(quiet->isDestroyed());
    EXPECT_THROW(quiet->initialize(), eng::NullHandleException); // its script is gone
}

TEST_F(PropTest, ANewSubscriberSeesActiveLooseProps) {
    eng::Handle<Prop> coin = createProp("prop.coin", glm::vec3(4.0f, 0.0f, 4.0f));
    eng::Handle<Prop> taken = createProp("prop.coin", glm::vec3(6.0f, 0.0f, 6.0f));
    taken->pickedUp("hero");
    // Joins after the pickup, so what it knows comes from its snapshot. A picked-up prop is
    // missing there even though it stays in the level until it is destroyed.
    eng::Handle<listenerstest::RecordingSink> late = subscribe("late");
    ASSERT_EQ(1u, late->snapshots.size());
    EXPECT_THAT(late->snapshots[0], Contains(HasSubstr("prop " + q(coin->getId()))));
    EXPECT_THAT(late->snapshots[0], Not(Contains(HasSubstr("prop " + q(taken->getId())))));

    // An embedded prop comes with the level description: never in the snapshot.
    eng::Handle<PropBuilder> builder = propBuilder("prop.rock", glm::vec3(8.0f, 0.0f, 3.0f), 1, 0.0f, true);
    ASSERT_TRUE(manager->buildScriptable(builder));
    eng::Handle<Prop> embedded = builder->build();
    propsMade.push_back(embedded);
    // The view is made first, so it is being embedded that keeps the prop out of the snapshot and
    // not the lack of a view.
    embedded->createView(topic, "", false);
    SubscriberInitializer snapshot;
    embedded->describeTo(snapshot);
    EXPECT_TRUE(snapshot.props.empty());
}

TEST_F(PropTest, ASecondViewReplacesTheFirstAndMovesTheObstructionToTheCurrentId) {
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    eng::Handle<Prop> coin = createProp("prop.coin", glm::vec3(4.1f, 0.0f, 4.1f));
    const std::string oldId = coin->getId();
    // Kept so that the earlier view can still be compared and looked up in the topic after it has
    // been replaced.
    const eng::Handle<LevelPropView> first = coin->getView();
    newUpdates(other);

    // As the level's recreateProp: a new id and place, then the view again.
    coin->setId("coin.new");
    coin->setPosition(glm::vec3(9.1f, 0.0f, 9.1f));
    coin->createView(topic, "", true);

    EXPECT_NE(first, coin->getView());
    // The topic keeps its views as handles to View, so the handle to the derived class is turned
    // into one through its raw pointer for the lookup.
    EXPECT_EQ(0u, topic->getViews().count(eng::Handle<View>(first.get())));
    EXPECT_EQ(2u, topic->getViews().size()); // the level's and the new one
    EXPECT_FALSE(scene->findNode(oldId));
    EXPECT_TRUE(scene->findNode("coin.new"));
    // The earlier view left silently; the new one announced the prop.
    EXPECT_THAT(newUpdates(other), ElementsAre(HasSubstr("SAAddProp prop \"coin.new\"")));
    EXPECT_FALSE(grid->hasObstruction(oldId));
    EXPECT_TRUE(grid->hasObstruction("coin.new"));
    // One and not two: the cell at 4.1 is free again and the one at 9.1 is taken.
    EXPECT_EQ(1, blockedCells());

    coin->destroy(false);
    EXPECT_EQ(0, blockedCells());
}

TEST_F(PropTest, TargetableChangesArePublishedOnce) {
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    eng::Handle<Prop> coin = createProp("prop.coin", glm::vec3(4.0f, 0.0f, 4.0f));
    newUpdates(other);
    coin->setTargetable(true); // already
    // The value changes only with this call, so it alone leaves a line.
    coin->setTargetable(false);
    EXPECT_FALSE(coin->isTargetable());
    EXPECT_THAT(newUpdates(other), ElementsAre("SAUpdateProp " + q(coin->getId()) + " false"));
}

TEST_F(PropTest, ActionsCarryTheVariationAndTheTargetAndMayLiftTheObstruction) {
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    eng::Handle<Prop> coin = createProp("prop.coin", glm::vec3(4.0f, 0.0f, 4.0f));
    newUpdates(other);
    // The flag after the variant decides about the obstruction: false keeps it and true, in the
    // next action, lifts it. The prop itself stays in both cases, which is why it can act again
    // and be picked up afterwards.
    coin->actionPerformed(2, glm::vec3(5.0f, 0.0f, 6.0f), "burst", false, "hero", GameContract::ActionResultSeq());
    EXPECT_TRUE(grid->hasObstruction(coin->getId()));
    coin->actionPerformed(3, glm::vec3(5.0f, 0.0f, 6.0f), "", true, "", GameContract::ActionResultSeq());
    EXPECT_FALSE(grid->hasObstruction(coin->getId()));
    EXPECT_THAT(newUpdates(other),
                ElementsAre("SAActionPerformed " + q(coin->getId()) +
                                " at (4 0 4) ability 2 target (5 0 6) variant \"burst\" destroy false targetId "
                                "\"hero\" results []",
                            "SAActionPerformed " + q(coin->getId()) +
                                " at (4 0 4) ability 3 target (5 0 6) variant \"\" destroy true targetId \"\" "
                                "results []"));

    // Without a view the action fails, for the calling script to see.
    coin->pickedUp("hero");
    EXPECT_THROW(coin->actionPerformed(1, glm::vec3(0.0f), "", false, "", GameContract::ActionResultSeq()),
                 eng::NullHandleException);
}

TEST_F(PropTest, TheCombatSlotLiesBesideThePropAlongItsHeadingForAnAskerOnTop) {
    // The quarter turn makes the prop head along +x while the rat stands along +z, so the two
    // directions cannot be mistaken for each other in the results.
    eng::Handle<PropBuilder> builder = propBuilder("prop.coin", glm::vec3(4.0f, 0.0f, 4.0f), 1, 1.5707964f);
    ASSERT_TRUE(manager->buildScriptable(builder));
    eng::Handle<Prop> coin = builder->build();
    propsMade.push_back(coin);

    // Filled in by the call and used for both askers, so the second call must overwrite it: x goes
    // from 4 to 5.8 and z back from 5.8 to 4.
    glm::vec3 slot(0.0f);
    // Beside: towards the rat, at the rat's size, the prop's and the range (0.5 + 0.3 + 1).
    EXPECT_TRUE(coin->claimCombatSlot(monster("rat", glm::vec3(4.0f, 0.0f, 8.0f)), 1.0f, slot));
    EXPECT_NEAR(4.0f, slot.x, 1e-5f);
    EXPECT_NEAR(5.8f, slot.z, 1e-5f);
    // On top: no direction towards the rat, so along the prop's heading (+x here), never NaN.
    EXPECT_TRUE(coin->claimCombatSlot(monster("onTop", glm::vec3(4.0f, 0.0f, 4.0f)), 1.0f, slot));
    EXPECT_NEAR(5.8f, slot.x, 1e-5f);
    EXPECT_NEAR(4.0f, slot.z, 1e-5f);
    // Normalising the zero vector between prop and asker would spoil all three parts of the slot,
    // so y is looked at too.
    EXPECT_FALSE(std::isnan(slot.y));
}

TEST_F(PropTest, TheLuaClassGivesTheRecordAsThePlayersSeeIt) {
    struct Case {
        float orientation;
        int packed;
    };
    // The packed values fit a full turn spread over 0 to 255 with the fraction cut off. Half a
    // turn is 127.5, so 127. -1.5707964 wraps to three quarters, 191.25, so 191. 7.0 wraps to
    // about 0.717, which gives 29. A full turn stays 255 and does not fold to 0.
    const Case cases[] = {{3.1415927f, 127}, {-1.5707964f, 191}, {6.2831855f, 255}, {7.0f, 29}, {0.0f, 0}};
    for (const Case& c : cases) {
        eng::Handle<PropBuilder> builder =
            propBuilder("prop.coin", glm::vec3(4.01f, 0.0f, -3.0f), 70000, c.orientation);
        ASSERT_TRUE(manager->buildScriptable(builder));
        eng::Handle<Prop> coin = builder->build();
        propsMade.push_back(coin);
        // Each round replaces the global, so the checks after the loop see the last coin, the one
        // with orientation 0.
        setGlobal("prop", coin);
        EXPECT_EQ(std::to_string(c.packed), lua("return prop:getPropInfo().orientation")) << c.orientation;
    }
    // Quantity keeps its low 16 bits; positions come back on the players' 1/32 grid.
    EXPECT_EQ("4464 4 0 -3 prop.coin true false",
              lua("local i = prop:getPropInfo() return table.concat({ i.quantity, i.position.x, i.position.y, "
                  "i.position.z, i.goId, tostring(i.targetable), tostring(i.useSourcePos) }, ' ')"));
    // Orientation 0 heads along +z, in line with the quarter turn that gives +x.
    EXPECT_EQ("0 0 1", lua("local h = prop:getHeading() return h.x .. ' ' .. h.y .. ' ' .. h.z"));
}

TEST_F(PropTest, ScriptsPickUpAndDestroyThroughTheLuaClass) {
    eng::Handle<listenerstest::RecordingSink> other = subscribe("other");
    eng::Handle<Prop> coin = createProp("prop.coin", glm::vec3(4.0f, 0.0f, 4.0f));
    newUpdates(other);
    setGlobal("prop", coin);
    // The change of targetable comes first, while the prop still has its view. Pickup and destroy
    // then share one removal, as they do when called from C++.
    lua("prop:setTargetable(false) prop:pickedUp('hero') prop:destroy(true) return ''");
    EXPECT_THAT(newUpdates(other), ElementsAre("SAUpdateProp " + q(coin->getId()) + " false",
                                             "SARemoveProp " + q(coin->getId()) + " by \"hero\""));
    EXPECT_TRUE(coin->isDestroyed());
    // The prop is already destroyed and a repeated destroy does nothing, so the error comes from
    // the argument: a string is refused, though Lua itself would count it as true. pcall turns the
    // error into false.
    EXPECT_THAT(lua("local ok, e = pcall(function() prop:destroy('yes') end) return tostring(ok)"), "false");
}

} // namespace
