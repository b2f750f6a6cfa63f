// The level observer on the sample content: the server's batch writer announces another player's
// knight, the wolf and a coin; the client's observer decodes the batch and builds their nodes with
// the scene's builders, where the server put them within the packing's precision (1/32 unit per
// axis), then moves and removes them as the later updates say.
#include "contract/LevelObserverI.h"

#include "cgo/CGO.h"
#include "client/PersonaRegistry.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/MonsterNode.h"
#include "scene/node/PropNode.h"

#include "client/cgo/fx/support/FXStage.h"
#include "client/contract/ContractFixtures.h"

#include <GameContract/Packing.h>

#include <gtest/gtest.h>

#include <string>

namespace ObserverSampleTest {

using namespace GameClient;
using namespace contracttest;

// The packing's step: how far a coordinate on the client may be from the server's.
const float kPackingPrecision = 1.0f / 32.0f;

GameContract::SAAddCharacter knight(const glm::vec3& at) {
    GameContract::SAAddCharacter update;
    GameContract::LevelPlayerInfo& info = update.info;
    info.playerId = "s:2";
    info.characterId = "hero.knight.2";
    info.playerName = "Other";
    info.state.sgoId = "character.knight.01";
    info.state.maxHealth = 200;
    info.state.health = 200;
    info.state.scale = 1.0f;
    info.state.position = GameContract::packPosition(at);
    info.state.abilities = {"ability.knight.slash"};
    return update;
}

GameContract::SAAddMonster wolf(const glm::vec3& at) {
    GameContract::SAAddMonster update;
    update.info.id = "monster.wolf.1";
    update.info.otherLabel = "monster.wolf";
    update.info.floatValue = 1.0f;
    update.info.position = GameContract::packPosition(at);
    update.info.flagA = true;
    update.info.flagB = true;
    update.info.maxHealth = 30;
    update.info.health = 30;
    return update;
}

GameContract::SAAddProp coin(const glm::vec3& at) {
    GameContract::SAAddProp update;
    update.info.id = "prop.coin.1";
    update.info.goId = "prop.coin";
    update.info.quantity = 5;
    update.info.position = GameContract::packPosition(at);
    update.info.scale = GameContract::packPosition(1.0f, 1.0f, 1.0f);
    update.info.targetable = true;
    return update;
}

void expectAt(const glm::vec3& expected, const glm::vec3& actual, const char* what) {
    EXPECT_NEAR(expected.x, actual.x, kPackingPrecision) << what;
    EXPECT_NEAR(expected.y, actual.y, kPackingPrecision) << what;
    EXPECT_NEAR(expected.z, actual.z, kPackingPrecision) << what;
}

} // namespace ObserverSampleTest

using namespace ObserverSampleTest;

TEST(ObserverSample, AddedEntitiesStandWhereTheServerPutThemAndFollowItsUpdates) {
    fxstage::FXStage stage;
    stage.kit.level->resourceManager = stage.bucket->getManager();
    PersonaRegistry names;
    ClientCommunicator client;
    const LevelObserverIPtr observer(new LevelObserverI(stage.bucket->getManager(), stage.scene.get(), "s:1"));

    // Off the grid's unit steps, so that the packing's rounding shows.
    const glm::vec3 knightAt(3.3f, 0.0f, -2.7f);
    const glm::vec3 wolfAt(-4.55f, 0.0f, 6.1f);
    const glm::vec3 coinAt(1.01f, 0.0f, 1.99f);
    const Ice::ByteSeq added = batch(client.communicator, knight(knightAt), wolf(wolfAt), coin(coinAt));
    observer->u(std::make_pair(added.data(), added.data() + added.size()), client.current);
    stage.run(0.1f);

    CharacterNode* hero = stage.scene->findCharacter("hero.knight.2");
    ASSERT_NE(nullptr, hero);
    EXPECT_FALSE(hero->isMainCharacter());
    EXPECT_EQ("Other", names.getName("s:2"));
    // Held: the node is checked again after its removal.
    const eng::Handle<BeingNode> monster(stage.scene->findMonster("monster.wolf.1"));
    ASSERT_TRUE(monster);
    ASSERT_NE(nullptr, dynamic_cast<MonsterNode*>(monster.get()));
    PropNode* prop = stage.scene->findProp("prop.coin.1");
    ASSERT_NE(nullptr, prop);
    expectAt(knightAt, hero->getWorldPosition(), "knight");
    expectAt(wolfAt, monster->getWorldPosition(), "wolf");
    expectAt(coinAt, prop->getWorldPosition(), "coin");

    // The wolf turns where it stands, then is removed without a despawn: it dies in place.
    GameContract::SASetOrientation turn;
    turn.id = "monster.wolf.1";
    turn.x = GameContract::packCoordinate(wolfAt.x);
    turn.z = GameContract::packCoordinate(wolfAt.z);
    turn.orientation = 64;
    GameContract::SARemoveMonster removal;
    removal.id = "monster.wolf.1";
    const Ice::ByteSeq later = batch(client.communicator, turn, removal);
    observer->u(std::make_pair(later.data(), later.data() + later.size()), client.current);
    stage.run(5.0f);
    expectAt(wolfAt, monster->getWorldPosition(), "wolf after its turn");
    EXPECT_EQ(nullptr, stage.scene->findMonster("monster.wolf.1"));
}
