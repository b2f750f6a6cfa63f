// End to end from the server's batch writer to the scene's nodes: the add-character, add-monster
// and add-prop updates of the local knight, a second player's squire, the sample wolf and the coin
// are written as the level server writes them, read back by the client's level observer, and
// handed to the builders as the level observer will.
#include "client/contract/ContractFixtures.h"

#include "cgo/MonsterCGO.h"
#include "cgo/PropCGO.h"
#include "client/cgo/fx/support/FXStage.h"
#include "scene/builder/CharacterBuilder.h"
#include "scene/builder/MonsterBuilder.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/builder/PropBuilder.h"
#include "scene/node/MonsterNode.h"
#include "scene/node/PropNode.h"

#include <GameContract/Packing.h>

#include <gtest/gtest.h>

#include <string>

namespace AddUpdatesTest {

using namespace contracttest;
using namespace GameClient;

// Health is 100 of 120, two different values, so a builder that mixed up current and maximum
// health would be caught by the check on the maximum.
GameContract::SAAddCharacter heroUpdate(const std::string& player, const std::string& id, const std::string& hero,
                                        const glm::vec3& at) {
    GameContract::SAAddCharacter update;
    update.info.playerId = player;
    update.info.characterId = id;
    update.info.state.sgoId = hero;
    update.info.state.maxHealth = 120;
    update.info.state.health = 100;
    update.info.state.scale = 1.0f;
    update.info.state.position = GameContract::packPosition(at);
    update.info.flagB = true;
    return update;
}

GameContract::SAAddMonster wolfUpdate() {
    GameContract::SAAddMonster update;
    update.info.id = "monster.wolf.3";
    // The definition is found by this label, which matches the name the test loads, while the id
    // names this one wolf in the scene.
    update.info.otherLabel = "monster.wolf";
    update.info.floatValue = 1.25f;
    update.info.position = GameContract::packPosition(3.0f, 0.0f, -2.0f);
    update.info.orientation = 64;
    update.info.flagA = true;
    update.info.flagB = true;
    update.info.maxHealth = 30;
    update.info.health = 25;
    update.spawnName = "spawn";
    // One byte covers 0 to 30 s, so 17 * 30 / 255 gives 2 s.
    update.spawnTime = 17;  // 2 s
    return update;
}

GameContract::SAAddProp coinUpdate() {
    GameContract::SAAddProp update;
    update.info.id = "prop.coin.9";
    update.info.goId = "prop.coin";
    update.info.quantity = 3;
    update.info.position = GameContract::packPosition(-1.0f, 0.0f, 2.0f);
    update.info.scale = GameContract::packPosition(1.0f, 1.0f, 1.0f);
    update.info.targetable = true;
    // The wolf's own position: the coin starts its flight there and ends at the position given
    // above.
    update.info.sourcePos = GameContract::packPosition(3.0f, 0.0f, -2.0f);
    update.info.useSourcePos = true;
    update.parentId = "";
    return update;
}

TEST(AddUpdates, TheHeroesTheWolfAndTheCoinWrittenByTheServerBecomeTheirNodes) {
    fxstage::FXStage stage;
    // The level shares the manager behind the stage's bucket, so the definitions loaded next are
    // the ones reachable through the level while the builders run.
    stage.kit.level->resourceManager = stage.bucket->getManager();
    ASSERT_TRUE(stage.load<MonsterCGO>("monster.wolf"));
    ASSERT_TRUE(stage.load<PropCGO>("prop.coin"));
    for (const char* hero : {"character.knight.01", "character.squire.01"}) ASSERT_TRUE(stage.load<CGO>(hero));
    ClientCommunicator client;
    Observer observer(client);
    // The order of the arguments becomes the order of the records, and the indexes below rely on
    // it: 0 and 1 are the heroes, 2 the wolf and 3 the coin.
    observer.u(batch(client.communicator,
                     heroUpdate("s:1", "c:1.1", "character.knight.01", glm::vec3(1.0f, 0.0f, 1.0f)),
                     heroUpdate("s:2", "c:2.1", "character.squire.01", glm::vec3(-2.0f, 0.0f, 1.0f)), wolfUpdate(),
                     coinUpdate()));
    ASSERT_EQ(4u, observer.impl->records.size());

    for (std::size_t i = 0; i < 2; ++i) {
        // The lookup gives null when the record is of another kind, so the assertion after it also
        // checks that the batch kept its order.
        const GameContract::SAAddCharacter* hero = observer.impl->as<GameContract::SAAddCharacter>(i);
        ASSERT_TRUE(hero);
        // The third argument marks the local player's hero, here the first one, and decides
        // whether the node is a MainCharacterNode.
        const eng::Handle<CharacterBuilder> builder(new CharacterBuilder(stage.scene.get(), *hero, i == 0, false));
        builder->build();
    }
    // The builders went out of scope with the loop, so the heroes have to be held and found
    // through the scene alone.
    CharacterNode* knight = stage.scene->findCharacter("c:1.1");
    CharacterNode* squire = stage.scene->findCharacter("c:2.1");
    ASSERT_TRUE(knight);
    ASSERT_TRUE(squire);
    EXPECT_TRUE(dynamic_cast<MainCharacterNode*>(knight)) << "the local player's own hero";
    EXPECT_FALSE(dynamic_cast<MainCharacterNode*>(squire));
    EXPECT_EQ(glm::vec3(-2.0f, 0.0f, 1.0f), squire->getSpatial()->getTranslation());
    EXPECT_FLOAT_EQ(120.0f, squire->getMaxHealth());

    const GameContract::SAAddMonster* monster = observer.impl->as<GameContract::SAAddMonster>(2);
    ASSERT_TRUE(monster);
    // The cast keeps the byte in 0 to 255 before it is scaled; read as a signed value, anything
    // above 127 would become a negative duration.
    const eng::Handle<MonsterBuilder> wolfBuilder(new MonsterBuilder(
        stage.scene.get(), *monster, monster->spawnName, static_cast<uint8_t>(monster->spawnTime) * 30.0f / 255.0f));
    wolfBuilder->build();
    const eng::Handle<MonsterNode> wolf = eng::dynamicHandleCast<MonsterNode>(wolfBuilder->getNode());
    ASSERT_TRUE(wolf);
    // The builder's node and the one registered in the scene must be the same object, not two
    // nodes with equal contents.
    EXPECT_EQ(stage.scene->findMonster("monster.wolf.3"), wolf.get());
    EXPECT_EQ(glm::vec3(3.0f, 0.0f, -2.0f), wolf->getSpatial()->getTranslation());
    EXPECT_EQ(glm::vec3(1.25f), wolf->getSpatial()->getScale());
    EXPECT_FLOAT_EQ(30.0f, wolf->getMaxHealth());
    EXPECT_FLOAT_EQ(25.0f, wolf->getHealth());
    // The duration went through a byte and a float division, hence a tolerance instead of
    // equality.
    EXPECT_NEAR(2.0f, wolf->spawnDuration, 1e-5f);
    EXPECT_EQ("spawn", wolf->spawnState) << "spawning";

    const GameContract::SAAddProp* prop = observer.impl->as<GameContract::SAAddProp>(3);
    ASSERT_TRUE(prop);
    const eng::Handle<PropBuilder> coinBuilder(new PropBuilder(stage.scene.get(), *prop, prop->parentId));
    coinBuilder->build();
    const eng::Handle<PropNode> coin = eng::dynamicHandleCast<PropNode>(coinBuilder->getNode());
    ASSERT_TRUE(coin);
    EXPECT_EQ(stage.scene->findProp("prop.coin.9"), coin.get());
    EXPECT_EQ(3, coin->value);
    EXPECT_TRUE(coin->popOut);
    EXPECT_EQ(glm::vec3(3.0f, 0.0f, -2.0f), coin->popOutOrigin);
    EXPECT_FALSE(coin->usable) << "flying out of the wolf";
    // Runs past the 2 s of spawning and past the coin's flight, so both temporary states must have
    // ended: the coin can be used and rests at its own position, no longer at the wolf's.
    stage.run(2.5f);
    EXPECT_TRUE(coin->usable);
    EXPECT_TRUE(wolf->spawned);
    EXPECT_EQ(glm::vec3(-1.0f, 0.0f, 2.0f), coin->getSpatial()->getTranslation());
}

} // namespace AddUpdatesTest
