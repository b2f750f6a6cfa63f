// The object factory and the client's effect classes: which class a type id becomes, the knockback
// descriptions, the resolution of CGO references through a bucket, and the FX that level and
// position effects build in the fake scene with test definitions.
#include "contract/EntityEffectI.h"
#include "contract/ObjectFactoryI.h"
#include "contract/LevelObserverImpl.h"
#include "contract/PositionEffectI.h"

#include "cgo/FXCGO.h"
#include "cgo/entityfx/EntityFXCGO.h"
#include "fx/EffectAgent.h"
#include "fx/SimpleEntityTargetFXContext.h"
#include "fx/WithdrawType.h"
#include "lua/LuaReadable.h"
#include "lua/ScriptingManager.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "ui/UIManager.h"

#include "client/contract/ContractFixtures.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <GameContract/Packing.h>

#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <eng/Logger>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace GameClient;
using namespace contracttest;

testsupport::EventLogPtr& probeLog() {
    static testsupport::EventLogPtr log(new testsupport::EventLog);
    return log;
}

// A level FX definition: its controller ends by itself after a second, unless the definition's
// name says "external" (then it waits to be withdrawn) or "none" (then nothing is built).
class ProbeFXCGO : public FXCGO {
protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& scene, const eng::Handle<SceneSpatial>&,
                                        const AttachmentType&, const eng::Handle<FXContext>&) override {
        if (name.find("none") != std::string::npos) return eng::Handle<FXController>();
        const eng::Handle<WithdrawType> type =
            name.find("external") != std::string::npos ? WithdrawType::external() : WithdrawType::createTime(1.0f);
        return new testsupport::RecordingFXController(scene, "fx:" + name, type, probeLog(), true);
    }
};
CGOFactory<ProbeFXCGO> probeFXFactory("test/contract/fx");

// An entity FX definition: its controller is named after the effect's id and remembers where the
// context aims. Under "test/contract/entityfx/agent" it files an effect agent under that id, as the
// lasting entity FX do, which owns the controller.
class ProbeEntityFXCGO : public EntityFXCGO {
public:
    explicit ProbeEntityFXCGO(bool filesAgent = false) : filesAgent(filesAgent) {}
    eng::Handle<FXController> build(const eng::Handle<LevelScene>& scene, const std::string& id, const AttachmentType&,
                                    const eng::Handle<TargetFXContext>& context) const override {
        const eng::Handle<SceneSpatial> target = context->getTarget();
        probeLog()->add("build:" + id + (target ? "@" + target->getName() : std::string()));
        const eng::Handle<FXController> controller(
            new testsupport::RecordingFXController(scene, id, WithdrawType::external(), probeLog(), true));
        if (!filesAgent) return controller;
        return wrapInAgent("ProbeEntityFX", id, eng::Handle<EffectAgent>(new EffectAgent(scene, id, context)), controller);
    }

private:
    bool filesAgent;
};
class ProbeAgentEntityFXCGO : public ProbeEntityFXCGO {
public:
    ProbeAgentEntityFXCGO() : ProbeEntityFXCGO(true) {}
};
CGOFactory<ProbeEntityFXCGO> probeEntityFXFactory("test/contract/entityfx");
CGOFactory<ProbeAgentEntityFXCGO> probeAgentEntityFXFactory("test/contract/entityfx/agent");

// Definition texts by id, and every name asked for.
class Definitions : public eng::ResourceLocator {
public:
    Definitions() { eng::ResourceLocatorTool::prependLocator(ResourceLocation::CGO.kind, eng::Handle<eng::ResourceLocator>(this)); }
    void uninstall() { eng::ResourceLocatorTool::removeLocator(ResourceLocation::CGO.kind, eng::Handle<eng::ResourceLocator>(this)); }
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        asked.insert(name);
        const auto found = texts.find(name);
        if (found == texts.end()) return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new eng::StringResourceSource(found->second.c_str()));
    }
    std::map<std::string, std::string> texts;
    std::set<std::string> asked;
};

// The fake scene with a level, definitions served from memory and a bucket that loads them on
// the calling thread.
struct EffectScene {
    EffectScene() : definitions(new Definitions) {
        definitions->texts["fx.a"] = "{ script = \"test/contract/fx\", parameters = { } }";
        definitions->texts["fx.external"] = "{ script = \"test/contract/fx\", parameters = { } }";
        definitions->texts["entityfx.a"] = "{ script = \"test/contract/entityfx\", parameters = { } }";
        definitions->texts["entityfx.agent"] = "{ script = \"test/contract/entityfx/agent\", parameters = { } }";
        ResourceServices services;
        services.definitions = new ScriptingManager();
        manager = new ResourceManager(services);
        bucket = manager->createBucket();
        kit.scene->uiManager = new UIManager();
        probeLog()->clear();
    }
    ~EffectScene() {
        bucket = nullptr;
        manager = nullptr;
        definitions->uninstall();
    }

    template <class T>
    IceInternal::Handle<T> make() {
        IceInternal::Handle<T> effect(new T(LevelPtr(kit.level)));
        return effect;
    }

    testsupport::SceneKit kit;
    eng::Handle<Definitions> definitions;
    eng::Handle<ResourceManager> manager;
    ResourceLoaderBucketPtr bucket;
};

std::string describe(const Ice::ObjectPtr& effect) {
    std::ostringstream os;
    describeEffect(os, effect);
    return os.str();
}

} // namespace

// ---- object factory ----

TEST(ObjectFactory, EachEffectTypeIdBecomesItsClientClassAndNothingElseIsMatched) {
    testsupport::SceneKit kit;
    ObjectFactoryIPtr factory(new ObjectFactoryI);
    factory->setLevel(kit.level);
    struct Case {
        const char* typeId;
        const std::type_info& type;
    } cases[] = {
        {"::GameContract::DurationEffect", typeid(DurationEffectI)},
        {"::GameContract::DamageOverTimeEffect", typeid(DamageOverTimeEffectI)},
        {"::GameContract::DelayedDamageEffect", typeid(DelayedDamageEffectI)},
        {"::GameContract::IncapacitateEffect", typeid(IncapacitateEffectI)},
        {"::GameContract::KnockBackEffect", typeid(KnockBackEffectI)},
        {"::GameContract::SpringBoardEffect", typeid(SpringBoardEffectI)},
        {"::GameContract::PositionEffect", typeid(PositionEffectI)},
        {"::GameContract::PullInEffect", typeid(PullInEffectI)},
        {"::GameContract::PushBackEffect", typeid(PushBackEffectI)},
        {"::GameContract::LevelEffect", typeid(LevelEffectI)},
        {"::GameContract::EntityEffect", typeid(EntityEffectI)},
    };
    for (const Case& c : cases) {
        const Ice::ObjectPtr made = factory->create(c.typeId);
        ASSERT_TRUE(made) << c.typeId;
        EXPECT_TRUE(typeid(*made) == c.type) << c.typeId;
        const EffectI* effect = dynamic_cast<const EffectI*>(made.get());
        ASSERT_TRUE(effect) << c.typeId;
        EXPECT_EQ(LevelPtr(kit.level), effect->getLevel()) << c.typeId;
    }
    for (const char* other : {"::GameContract::ResistedEffect", "::gamecontract::KnockBackEffect",
                              "::GameContract::HitResult", "::GameContract::KnockBackEffectX", ""})
        EXPECT_FALSE(factory->create(other)) << other;
    EXPECT_THROW(factory->install(Ice::CommunicatorPtr()), IceUtil::NullHandleException);
}

// On the wire, through the observer: a knockback arrives as the client's class, by compact id as
// the writer sends it; a resisted effect stays the generated class; with no level running the
// client class holds an empty level.
TEST(ObjectFactory, EffectsInABatchArriveAsTheClientClasses) {
    ClientCommunicator client;
    Observer observer(client);
    GameContract::SAAddEntityEffects added;
    added.entityId = "monster.a";
    added.effects = {new GameContract::KnockBackEffect, new GameContract::ResistedEffect};
    GameContract::SAAddLevelEffects level;
    level.effects = {new GameContract::LevelEffect};
    observer.u(batch(client.communicator, added, level));
    const GameContract::SAAddEntityEffects* record = observer.impl->as<GameContract::SAAddEntityEffects>(0);
    ASSERT_TRUE(record);
    const KnockBackEffectI* knockBack = dynamic_cast<const KnockBackEffectI*>(record->effects[0].get());
    ASSERT_TRUE(knockBack);
    EXPECT_FALSE(knockBack->getLevel());
    EXPECT_FALSE(dynamic_cast<const EntityEffectBuilder*>(record->effects[1].get()));
    EXPECT_EQ("::GameContract::ResistedEffect", record->effects[1]->ice_id());
    const GameContract::SAAddLevelEffects* levelRecord = observer.impl->as<GameContract::SAAddLevelEffects>(1);
    ASSERT_TRUE(levelRecord);
    EXPECT_TRUE(dynamic_cast<const LevelEffectI*>(levelRecord->effects[0].get()));

    testsupport::SceneKit kit;
    client.factory->setLevel(kit.level);
    Observer second(client);
    second.u(batch(client.communicator, added));
    const GameContract::SAAddEntityEffects* withLevel = second.impl->as<GameContract::SAAddEntityEffects>(0);
    ASSERT_TRUE(withLevel);
    EXPECT_EQ(LevelPtr(kit.level), dynamic_cast<const KnockBackEffectI&>(*withLevel->effects[0]).getLevel());
    client.factory->setLevel(LevelPtr());
}

// ---- knockbacks ----

TEST(KnockbackDescriptions, EachKnockbackTypeDescribesItsFlight) {
    const GameContract::Vector at = GameContract::packPosition(3.0f, 0.0f, -2.0f);
    const KnockbackDescription plain;
    EXPECT_TRUE(plain.dragged);
    EXPECT_FALSE(plain.inPlace || plain.died || plain.needHitConfirm || plain.collides);

    const KnockbackDescription still = KnockBackEffectI("k", "s", "", at, 0, 51, 7, true, true, "r").getKnockback();
    EXPECT_TRUE(still.inPlace);
    EXPECT_TRUE(still.collides);
    EXPECT_FALSE(still.dragged);
    EXPECT_FLOAT_EQ(6.0f, still.duration);
    EXPECT_EQ(7, still.damage);
    EXPECT_TRUE(still.died);
    EXPECT_TRUE(still.needHitConfirm);
    EXPECT_EQ("r", still.resultId);
    EXPECT_EQ("knockback", still.kind);
    const KnockbackDescription flying = KnockBackEffectI("k", "s", "", at, 1, 0, 0, false, false, "").getKnockback();
    EXPECT_FALSE(flying.inPlace);
    EXPECT_NEAR(0.1176f, flying.travelTime, 0.0001f);

    struct Case {
        KnockbackDescription d;
        float travelTime;
        bool dragged;
        bool collides;
        const char* kind;
    } cases[] = {
        {SpringBoardEffectI("s", "", "", at, 255).getKnockback(), 30.0f, false, false, "springboard"},
        {PullInEffectI("p", "", "", at, 85).getKnockback(), 10.0f, true, true, "pullin"},
        {PushBackEffectI("b", "", "", at).getKnockback(), 0.5f, false, true, "pushback"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind, c.d.kind);
        EXPECT_FLOAT_EQ(c.travelTime, c.d.travelTime) << c.kind;
        EXPECT_EQ(c.dragged, c.d.dragged) << c.kind;
        EXPECT_EQ(c.collides, c.d.collides) << c.kind;
        EXPECT_FALSE(c.d.inPlace) << c.kind;
        EXPECT_FLOAT_EQ(3.0f, c.d.position[0]) << c.kind;
        EXPECT_FLOAT_EQ(-2.0f, c.d.position[2]) << c.kind;
    }
    EXPECT_TRUE(PushBackEffectI().isKnockbackType());
    EXPECT_FALSE(DurationEffectI().isKnockbackType());
}

// ---- CGO references ----

// A quoted name loads through the bucket; the same text unquoted is an inline definition (which
// this is not); a lone quote is an empty name; a name that leaves the definitions' root is refused
// before anything is opened.
TEST(EffectCGOReferences, QuotedNamesLoadAndEverythingElseIsInlineText) {
    EffectScene s;
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    struct Case {
        const char* reference;
        bool loads;
    } cases[] = {{"\"fx.a\"", true},
                 {"fx.a", false},
                 {"\"", false},
                 {"", false},
                 {"\"../x\"", false},
                 {"{ script = \"test/contract/fx\", parameters = { } }", true},
                 {"{ script = \"test/contract/entityfx\", parameters = { } }", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        capture.clear();
        IceInternal::Handle<LevelEffectI> effect = s.make<LevelEffectI>();
        effect->id = "lfx.1";
        effect->cgo = c.reference;
        effect->loadResources(s.bucket);
        EXPECT_EQ(c.loads, static_cast<bool>(effect->getLoadedCGO()));
        if (!c.loads) {
            EXPECT_EQ(1u, capture.count("creation of `LevelEffectI: id=lfx.1, cgo=" + std::string(c.reference) +
                                        "' CGO failed (id = `lfx.1')"));
        }
    }
    EXPECT_EQ(0u, s.definitions->asked.count("../x"));
    EXPECT_EQ(0u, s.definitions->asked.count(".."));

    // The kinds that need a knockback definition say so in their own words.
    IceInternal::Handle<SpringBoardEffectI> spring = s.make<SpringBoardEffectI>();
    spring->cgo = "\"entityfx.a\"";
    spring->loadResources(s.bucket);
    EXPECT_FALSE(spring->getLoadedCGO());
    EXPECT_EQ(1u, capture.count("couldn't load KnockBackEffect cgo `\"entityfx.a\"'"));
    EXPECT_FALSE(spring->build(AttachmentType(), eng::Handle<EntityTargetFXContext>()));
}

TEST(EffectDescriptions, EachClassDescribesItself) {
    const GameContract::Vector at = GameContract::packPosition(1.0f, 2.0f, 3.0f);
    EXPECT_EQ("EntityEffectI: id='e' effectId=e, cgo=\"x\"", describe(new EntityEffectI("e", "s", "\"x\"")));
    EXPECT_EQ("DurationEffectI: id=`d' duration=6, cgo=(null)", describe(new DurationEffectI("d", "", "", 51)));
    EXPECT_EQ("PushBackEffectI: id=`p' position=1.00 2.00 3.00, cgo=(null)", describe(new PushBackEffectI("p", "", "", at)));
    EXPECT_EQ("DelayedDamageEffectI: id=dd, cgo=(null)", describe(new DelayedDamageEffectI("dd", "", "", 0, at, 0)));
    IceInternal::Handle<LevelEffectI> level(new LevelEffectI);
    level->id = "l";
    level->cgo = "\"fx.a\"";
    EXPECT_EQ("LevelEffectI: id=l, cgo=\"fx.a\"", describe(level));
    EXPECT_EQ("::GameContract::ResistedEffect", describe(new GameContract::ResistedEffect));
    EXPECT_EQ("(null)", describe(Ice::ObjectPtr()));
}

// ---- level effects ----

TEST(LevelEffects, ASecondEffectOfTheSameIdReplacesAndDestroysTheFirstAgent) {
    EffectScene s;
    IceInternal::Handle<LevelEffectI> first = s.make<LevelEffectI>();
    first->id = "lfx";
    first->cgo = "\"fx.external\"";
    first->position = GameContract::packPosition(2.0f, 0.0f, 0.0f);
    first->loadResources(s.bucket);
    first->buildAndDeploy();
    const eng::Handle<EffectAgent> firstAgent = s.kit.scene->findEffectAgent("lfx");
    ASSERT_TRUE(firstAgent);
    EXPECT_TRUE(firstAgent->isDeployed());

    IceInternal::Handle<LevelEffectI> second = s.make<LevelEffectI>();
    second->id = "lfx";
    second->cgo = "\"fx.external\"";
    second->loadResources(s.bucket);
    second->buildAndDeploy();
    const eng::Handle<EffectAgent> secondAgent = s.kit.scene->findEffectAgent("lfx");
    ASSERT_TRUE(secondAgent);
    EXPECT_NE(firstAgent, secondAgent);
    EXPECT_TRUE(firstAgent->isDestroyed());
    EXPECT_TRUE(secondAgent->isDeployed());
}

// Without an id only an FX that ends by itself may play: nothing could withdraw the others.
TEST(LevelEffects, WithoutAnIdOnlyASelfEndingFXIsDeployed) {
    EffectScene s;
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    IceInternal::Handle<LevelEffectI> timed = s.make<LevelEffectI>();
    timed->cgo = "\"fx.a\"";
    timed->loadResources(s.bucket);
    timed->buildAndDeploy();
    IceInternal::Handle<LevelEffectI> external = s.make<LevelEffectI>();
    external->cgo = "\"fx.external\"";
    external->loadResources(s.bucket);
    external->buildAndDeploy();
    EXPECT_EQ("fx:fx.a:deploy fx:fx.external:destroy", probeLog()->joined());
    EXPECT_EQ(1u, capture.count("LevelEffectI: no effect agent and effect is not auto withdrawn"));
    EXPECT_TRUE(s.kit.scene->getEffectAgents().empty());

    // A failed load lets buildAndDeploy be called; it does nothing more.
    capture.clear();
    IceInternal::Handle<LevelEffectI> missing = s.make<LevelEffectI>();
    missing->cgo = "\"fx.missing\"";
    missing->loadResources(s.bucket);
    const std::size_t lines = capture.size();
    missing->buildAndDeploy();
    EXPECT_EQ(lines, capture.size());
}

TEST(LevelEffects, TheOrientationByteTurnsAboutTheVerticalAxis) {
    const glm::quat none = decodeEffectOrientation(0);
    EXPECT_FLOAT_EQ(1.0f, none.w);
    const glm::quat quarter = decodeEffectOrientation(64);
    EXPECT_NEAR(std::sin(64.0f / 255.0f * 6.2831855f / 2.0f), quarter.y, 1e-6f);
    EXPECT_FLOAT_EQ(0.0f, quarter.x);
    const glm::vec3 origin = decodeEffectPosition(GameContract::packPosition(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(glm::vec3(0.0f), origin);
}

// ---- position effects ----

// Through the level observer's update, as the server adds it: the FX aims from the entity the
// effect is on at a node of its own at the point; the arrow shows only when that entity is the
// local player's character, whoever the effect came from; the agent bears the effect's id and
// owns the FX.
TEST(PositionEffects, TheArrowShowsOnlyOnTheLocalPlayersCharacter) {
    EffectScene s;
    const eng::Handle<CharacterNode> other = s.kit.addCharacter("character.other", glm::vec3(5, 0, 0));
    LevelObserverImpl observer("s:1", s.kit.scene.get(), nullptr, s.manager.get());
    struct Case {
        const char* id;
        eng::Handle<EntityNode> on;
        eng::Handle<EntityNode> from;
        std::size_t arrows;
    } cases[] = {{"pos.other", other, s.kit.mainCharacter, 0u}, {"pos.main", s.kit.mainCharacter, other, 1u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        probeLog()->clear();
        IceInternal::Handle<PositionEffectI> effect = s.make<PositionEffectI>();
        effect->id = c.id;
        effect->source = c.from->getName();
        effect->cgo = "\"entityfx.a\"";
        effect->position = GameContract::packPosition(4.0f, 0.0f, 4.0f);
        const eng::Handle<StateChange<GameContract::SAAddEntityEffects> > added(
            new StateChange<GameContract::SAAddEntityEffects>);
        added->action.entityId = c.on->getName();
        added->action.effects = {effect};
        added->execute(observer);
        const eng::Handle<EffectAgent> agent = s.kit.scene->findEffectAgent(c.id);
        ASSERT_TRUE(agent);
        EXPECT_TRUE(agent->isDeployed());
        ASSERT_FALSE(probeLog()->events.empty());
        EXPECT_EQ(0u, probeLog()->events[0].find(std::string("build:") + c.id + "_mutated"));
        EXPECT_EQ(c.arrows, s.kit.scene->uiManager->updaters.size());
        agent->destroy();
        EXPECT_TRUE(s.kit.scene->uiManager->updaters.empty()) << "the arrow goes with the FX";
    }
}

// When the position effect's agent goes, the agent that its FX filed under the derived name goes
// at once too; but a second effect of the same id, whose FX files its own agent under that name
// before its agent replaces the first, keeps its FX when the first agent goes.
TEST(PositionEffects, DestroyingTheAgentWithdrawsOnlyItsOwnMutatedAgent) {
    EffectScene s;
    const eng::Handle<EntityTargetFXContext> context(
        new SimpleEntityTargetFXContext(s.kit.mainCharacter, eng::Handle<EntityNode>()));
    const auto buildDeployed = [&]() {
        IceInternal::Handle<PositionEffectI> effect = s.make<PositionEffectI>();
        effect->id = "pos";
        effect->cgo = "\"entityfx.agent\"";
        effect->loadResources(s.bucket);
        const eng::Handle<FXController> agent = effect->build(AttachmentType(), context);
        if (agent) agent->deploy();
        return agent;
    };

    const eng::Handle<FXController> first = buildDeployed();
    ASSERT_TRUE(first);
    const eng::Handle<EffectAgent> firstMutated = s.kit.scene->findEffectAgent("pos_mutated");
    ASSERT_TRUE(firstMutated);

    const eng::Handle<FXController> second = buildDeployed();
    ASSERT_TRUE(second);
    EXPECT_TRUE(first->isDestroyed()) << "the second agent replaced the first";
    EXPECT_TRUE(firstMutated->isDestroyed() || firstMutated->isWithdrawn());
    const eng::Handle<EffectAgent> secondMutated = s.kit.scene->findEffectAgent("pos_mutated");
    ASSERT_TRUE(secondMutated);
    EXPECT_NE(firstMutated, secondMutated);
    EXPECT_FALSE(secondMutated->isWithdrawn() || secondMutated->isDestroyed()) << "the newer effect keeps its FX";
    EXPECT_EQ(eng::Handle<FXController>(s.kit.scene->findEffectAgent("pos")), second);

    // The second's own agent goes with it.
    second->destroy();
    EXPECT_TRUE(secondMutated->isDestroyed() || secondMutated->isWithdrawn());
    EXPECT_FALSE(s.kit.scene->findEffectAgent("pos_mutated"));
}
