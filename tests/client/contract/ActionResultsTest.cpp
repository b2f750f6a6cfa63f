// The client's action results: which contract class wraps into which, their descriptions, the loot
// and props they announce and create, the move and the delayed effects, and effect updates.
#include "contract/ActionResultI.h"
#include "contract/FeedbackResultI.h"
#include "contract/HitResultI.h"

#include "cgo/ability/RangedAttackAbilityCGO.h"
#include "fx/DamageFXContext.h"
#include "fx/FXController.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/node/BeingNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/PropNode.h"

#include "client/cgo/fx/support/FXStage.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <GameContract/Packing.h>

#include <eng/Logger>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace GameClient;

// The result writes its own description through print(), and the tests compare that text whole,
// separators and trailing spaces included. Taking a handle lets a caller pass a bare `new`
// expression: the temporary handle owns the result until the call is over.
std::string printed(const ActionResultIPtr& result) {
    std::ostringstream os;
    result->print(os);
    return os.str();
}

// Only x varies between callers, with y and z at zero, so x is also the distance from the origin
// on the ground. The goId is the definition that the tests creating props load beforehand.
GameContract::PropInfo lootAt(const std::string& id, float x) {
    GameContract::PropInfo info;
    info.id = id;
    info.goId = "prop.coin";
    info.position = GameContract::packPosition(x, 0.0f, 0.0f);
    return info;
}

// A being that remembers the moves it was ordered.
class MovingBeing : public BeingNode {
public:
    MovingBeing(const eng::Handle<LevelScene>& scene, const std::string& id)
        : BeingNode(scene, eng::Handle<eng::Spatial>(new eng::Node(id)), id, id) {}
    // Records the order and does not call the base, so the being stays where it was and a later
    // check of its start point still holds. The last argument is dropped.
    void moveAlongPath(const PathInfo& path, float heading, int32_t type, bool flag, bool) override {
        moves.push_back(Move{path, heading, type, flag});
    }
    // The path is held by value because it arrives by reference and the tests read it after the
    // call has returned.
    struct Move {
        PathInfo path;
        float heading;
        int32_t type;
        bool flag;
    };
    std::vector<Move> moves;
};

// The main character is the one node supplied; the other two node handles are null, so results
// built with this context have to cope without them.
eng::Handle<DamageFXContext> damageContext(testsupport::SceneKit& kit) {
    return new DamageFXContext(kit.scene, "ability.test", eng::Handle<EntityNode>(), kit.mainCharacter,
                               eng::Handle<EntityNode>(), 0, 0);
}

} // namespace

TEST(ActionResults, EachOfTheSixClassesWrapsAndNothingElse) {
    testsupport::SceneKit kit;
    struct Case {
        GameContract::ActionResultPtr result;
        // A type_info cannot be copied, so the case keeps a reference; the object behind typeid
        // lives until the program ends.
        const std::type_info& type;
    } cases[] = {
        {new GameContract::HitResult, typeid(HitResultI)},
        {new GameContract::BlockResult, typeid(BlockResultI)},
        {new GameContract::FeedbackResult, typeid(FeedbackResultI)},
        {new GameContract::CreatePropResult, typeid(CreatePropResultI)},
        {new GameContract::DelayedResult, typeid(DelayedResultI)},
        {new GameContract::MoveResult, typeid(MoveResultI)},
    };
    for (const Case& c : cases) {
        const ActionResultIPtr wrapped = ActionResultI::create(c.result, kit.level);
        ASSERT_TRUE(wrapped) << c.type.name();
        // Dereferencing gives the dynamic type, which is why the null check above has to stop the
        // test first. The comparison is exact: a class derived from the expected one would fail
        // here, where a dynamic_cast would let it pass.
        EXPECT_TRUE(typeid(*wrapped) == c.type) << c.type.name();
        EXPECT_EQ(LevelPtr(kit.level), wrapped->level);
    }
    // The plain base class and a null pointer both come back as a null handle instead of an
    // exception, so a caller has to test what create returns.
    EXPECT_FALSE(ActionResultI::create(new GameContract::ActionResult, kit.level));
    EXPECT_FALSE(ActionResultI::create(GameContract::ActionResultPtr(), kit.level));
}

TEST(ActionResults, DescriptionsAndTheDefaultsOfAHitWithoutOptionals) {
    GameContract::HitResult bare;
    bare.id = "a";
    bare.damage = 5;
    const HitResultIPtr hit(new HitResultI(bare));
    EXPECT_EQ("Damage Effect: id = a, died = 0, damage = 5", printed(hit));
    // This is the one flag that is on when the server sends no optionals; the flags below default
    // to off and the strike number to 0.
    EXPECT_TRUE(hit->needHitConfirm);
    EXPECT_FALSE(hit->died || hit->splash || hit->resisted || hit->trailingFlag);
    EXPECT_EQ(0, hit->strikeNum);

    // Starts as a copy of the bare hit, so the differences in the expected text come only from the
    // fields set here: died turns to 1 and an effects part is appended. The bare hit prints no
    // effects part at all.
    GameContract::HitResult full = bare;
    full.died = true;
    full.strikeNum = 3;
    full.interruptAbility = true;
    full.effects = GameContract::EntityEffectSeq{new GameContract::ResistedEffect};
    const HitResultIPtr fatal(new HitResultI(full));
    EXPECT_EQ("Damage Effect: id = a, died = 1, damage = 5, effects = [::GameContract::ResistedEffect]", printed(fatal));
    EXPECT_EQ(3, fatal->strikeNum);
    EXPECT_TRUE(fatal->trailingFlag);

    GameContract::FeedbackResult feedback;
    feedback.id = "b";
    feedback.source = "c";
    feedback.damage = 2;
    EXPECT_EQ("Feedback: id = b, source = c, damage = 2", printed(new FeedbackResultI(feedback)));
    GameContract::BlockResult block;
    block.id = "d";
    EXPECT_EQ("Block Result: id = d", printed(new BlockResultI(block)));
    GameContract::MoveResult move;
    move.id = "e";
    // The position travels packed and is unpacked for printing with two decimals, so 2.5 reads
    // 2.50.
    move.position = GameContract::packPosition(1.0f, 0.0f, 2.5f);
    EXPECT_EQ("Move Result: id = e, pos = 1.00 0.00 2.50", printed(new MoveResultI(move)));
    EXPECT_EQ("CreateProp Result", printed(new CreatePropResultI(GameContract::CreatePropResult())));
    // Unlike a hit, a delayed result keeps its effects label when the list is empty, and the text
    // then ends in a space.
    EXPECT_EQ("Delayed Effect: effects = ", printed(new DelayedResultI(GameContract::DelayedResult())));
}

// Loot is announced when the hit loads and created when the drop is shown, unless the server
// removed it in between: then it is never created and leaves nothing pending.
TEST(ActionResults, LootRemovedBeforeTheDropIsNeverCreated) {
    fxstage::FXStage stage;
    testsupport::SceneKit& kit = stage.kit;
    const ResourceLoaderBucketPtr bucket(stage.bucket);
    ASSERT_TRUE(stage.load<CGO>("prop.coin"));
    GameContract::HitResult raw;
    raw.id = "monster.a";
    raw.lootList = GameContract::PropInfoSeq{lootAt("prop.kept", 1.0f), lootAt("prop.taken", 2.0f)};
    HitResultIPtr hit(new HitResultI(raw, kit.level));
    // This is the announcing step: both ids enter the scene's propIds. createLootProps later
    // builds just the loot whose id is still in that set, so it has to come second.
    hit->loadResources(bucket);
    EXPECT_EQ((std::set<std::string>{"prop.kept", "prop.taken"}), kit.scene->propIds);

    kit.scene->propIds.erase("prop.taken");  // the server's removal
    hit->createLootProps(kit.mainCharacter);
    EXPECT_TRUE(kit.scene->findProp("prop.kept"));
    EXPECT_FALSE(kit.scene->findProp("prop.taken"));
    // Creating a prop also takes its id out of the set, so an id left here would mean a prop still
    // awaited.
    EXPECT_TRUE(kit.scene->propIds.empty());

    // A hit that goes before showing its drop takes its announcement back.
    GameContract::HitResult other;
    other.lootList = GameContract::PropInfoSeq{lootAt("prop.never", 0.0f)};
    HitResultIPtr unshown(new HitResultI(other, kit.level));
    unshown->loadResources(bucket);
    EXPECT_EQ(1u, kit.scene->propIds.count("prop.never"));
    // Releasing the handle destroys the hit, and its destructor withdraws the id it announced.
    // Without that the scene would wait for a prop that nobody will create.
    unshown = nullptr;
    EXPECT_TRUE(kit.scene->propIds.empty());
}

// A ranged ability throws its props: they stay hidden for the ground distance over the projectile
// speed; any other ability reveals them at once.
TEST(ActionResults, CreatedPropsFlyAtTheProjectileSpeed) {
    struct Case {
        // The prop lands 20 units away, so a speed of 10 gives 20 / 10 = 2 s of flight. A speed of
        // 0 must give no delay at all, not a division by zero.
        float speed;
        float flight;
    } cases[] = {{10.0f, 2.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        fxstage::FXStage stage;
        testsupport::SceneKit& kit = stage.kit;
        ASSERT_TRUE(stage.load<CGO>("prop.coin"));
        // A prop goes under its tile: the level's window is focused at the start, as the level does.
        kit.grid->setFocus(glm::vec3(0.0f));
        GameContract::CreatePropResult raw;
        raw.id = "character.main";
        raw.prop = lootAt("prop.thrown", 20.0f);
        eng::Handle<CreatePropResultI> result(new CreatePropResultI(raw, kit.level));
        // Announces the prop before it is built, as with loot; the empty propIds at the end shows
        // that creation consumed the announcement.
        result->loadResources(ResourceLoaderBucketPtr(stage.bucket));
        eng::Handle<RangedAttackAbilityCGO> ranged(new RangedAttackAbilityCGO());
        ranged->projectileSpeed = c.speed;
        const eng::Handle<FXController> controller = result->build(eng::Handle<DamageCGO>(), ranged,
                                                                   kit.mainCharacter, damageContext(kit));
        ASSERT_TRUE(controller);
        // No frame runs in this test, so the world transforms are brought up to date by hand
        // before the controller is deployed.
        kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
        controller->deploy();
        PropNode* prop = kit.scene->findProp("prop.thrown");
        ASSERT_TRUE(prop) << c.speed;
        EXPECT_FLOAT_EQ(c.flight, prop->revealDelay) << c.speed;
        // The hidden flag has to agree with the delay: a prop with no flight that stayed hidden
        // would have nothing to wait for.
        EXPECT_EQ(c.flight > 0.0f, prop->hiddenUntilRevealed) << c.speed;
        EXPECT_TRUE(kit.scene->propIds.empty());
    }
}

TEST(ActionResults, AMoveResultMovesItsBeingAlongOnePoint) {
    testsupport::SceneKit kit;
    // The being is registered under the id that the result names, since the result finds its
    // target through the scene.
    eng::Handle<MovingBeing> being(new MovingBeing(kit.scene, "monster.m"));
    kit.scene->addMonster(being);
    GameContract::MoveResult raw;
    raw.id = "monster.m";
    // From the origin this is a 3-4-5 triangle: the distance is 5, the speed 5 / 0.75, about 6.67,
    // and the heading atan2(3, 4), about 0.64 radians.
    raw.position = GameContract::packPosition(3.0f, 0.0f, 4.0f);
    raw.travelTime = 0.75f;
    raw.backup = true;
    const eng::Handle<FXController> controller =
        ActionResultI::create(new GameContract::MoveResult(raw), kit.level)
            ->build(eng::Handle<DamageCGO>(), eng::Handle<AttackAbilityCGO>(), being, damageContext(kit));
    ASSERT_TRUE(controller);
    controller->deploy();
    ASSERT_EQ(1u, being->moves.size());
    const MovingBeing::Move& m = being->moves[0];
    EXPECT_FLOAT_EQ(5.0f, m.path.distance);
    EXPECT_FLOAT_EQ(5.0f / 0.75f, m.path.speed) << "the distance in the result's time";
    EXPECT_FLOAT_EQ(0.0f, m.path.position.x) << "from where the being stands";
    // x comes first in atan2, so heading 0 looks along +z. The heading still points at the
    // destination although the being walks backwards.
    EXPECT_FLOAT_EQ(std::atan2(3.0f, 4.0f), m.heading);
    EXPECT_EQ(6, m.type) << "backwards";
    EXPECT_FALSE(m.flag);
    // The controller only gives the order and does not last for the 0.75 s of travel.
    EXPECT_FLOAT_EQ(0.0f, controller->getTimeToLive());

    // Without the being nothing moves, and the controller still ends at once.
    raw.id = "monster.gone";
    // The same being is still passed to build, yet it gets no second order: the target is looked
    // up by the result's id and is not taken from this argument.
    const eng::Handle<FXController> lost = ActionResultI::create(new GameContract::MoveResult(raw), kit.level)
                                               ->build(eng::Handle<DamageCGO>(), eng::Handle<AttackAbilityCGO>(),
                                                       being, damageContext(kit));
    lost->deploy();
    EXPECT_EQ(1u, being->moves.size());
}

TEST(ActionResults, ADelayedResultWithoutEffectsBuildsNothing) {
    testsupport::SceneKit kit;
    const ActionResultIPtr delayed = ActionResultI::create(new GameContract::DelayedResult, kit.level);
    // With nothing to play there is no controller, not an empty one, so the caller must check
    // before deploying.
    EXPECT_FALSE(delayed->build(eng::Handle<DamageCGO>(), eng::Handle<AttackAbilityCGO>(), kit.mainCharacter,
                                damageContext(kit)));
}

// A null result from the wire is left out with a warning, never dereferenced.
TEST(ActionResults, AnEffectUpdateSkipsNullResults) {
    testsupport::SceneKit kit;
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    GameContract::EffectUpdatePtr update(new GameContract::EffectUpdate);
    update->id = "fx.1";
    GameContract::HitResultPtr hit(new GameContract::HitResult);
    // The null entry comes first, so the hit behind it also proves that the loop carries on. The
    // plain base result is dropped as well, but without the null warning, which is therefore
    // counted once.
    update->results = {GameContract::ActionResultPtr(), hit, new GameContract::ActionResult};
    update->remove = true;
    const EffectUpdateI wrapped(update, kit.level);
    EXPECT_EQ("fx.1", wrapped.id);
    EXPECT_TRUE(wrapped.flag);
    ASSERT_EQ(1u, wrapped.results.size());
    EXPECT_TRUE(dynamic_cast<const HitResultI*>(wrapped.results[0].get()));
    EXPECT_EQ(1u, capture.count("a null action result is skipped"));
}
