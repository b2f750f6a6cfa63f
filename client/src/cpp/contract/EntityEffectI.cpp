/*
 * Turns the effects a level server sends into FX in the running scene. Loading resolves an
 * effect's cgo text into loadedCGO, and building hands that definition the level's scene, so
 * loading has to come first: without it a level effect deploys nothing and an entity effect's
 * build gives an empty handle. A level effect places and deploys its own FX, while an entity
 * effect returns a controller for its caller to deploy. The knockback classes also unpack their
 * wire fields into a KnockbackDescription. The decode helpers near the top serve both this work
 * and the log descriptions.
 */
#include "contract/EntityEffectI.h"

#include "cgo/CGO.h"
#include "cgo/FXCGO.h"
#include "cgo/entityfx/DamageOverTimeCGO.h"
#include "cgo/entityfx/DelayedDamageCGO.h"
#include "cgo/entityfx/EntityFXCGO.h"
#include "cgo/entityfx/IncapacitateCGO.h"
#include "cgo/entityfx/KnockbackCGO.h"
#include "fx/EffectAgent.h"
#include "fx/EntityTargetFXContext.h"
#include "fx/FXController.h"
#include "fx/SimpleTargetFXContext.h"
#include "resource/DefinitionReader.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/File>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Node>
#include <eng/ResourceSource>
#include <eng/StringUtil>

#include <cmath>
#include <memory>
#include <sstream>
#include <cstdint>

namespace GameClient {

namespace {

eng::Logger entityEffectILogger("com.corvane.client.contract.EffectI", __FILE__);

const float kTwoPi = 6.2831855f;

// The inline text must outlive its source and every stream opened on it: the source holds it.
class OwnedStringSource : public eng::StringResourceSource {
public:
    // The base is constructed before the member, so it takes its pointer from the argument; both
    // refer to the same string.
    explicit OwnedStringSource(const std::shared_ptr<std::string>& text)
        : eng::StringResourceSource(text->c_str()), text(text) {}

private:
    // Shares ownership of the buffer whose pointer the base was given. The string must not be
    // changed after construction, since that could move or free the buffer.
    std::shared_ptr<std::string> text;
};

std::string formatPosition(const glm::vec3& p) { return eng::formatString("%.2f %.2f %.2f", p.x, p.y, p.z); }

} // namespace

// Hands out a static object of this file, so a static initialiser in another file must not log
// through it: it may not be constructed yet.
eng::Logger& effectLogger() { return entityEffectILogger; }

// These strings are constructed during static initialisation, so static initialisers in other
// files must not read them.
const std::string kKnockbackKind("knockback");
const std::string kSpringboardKind("springboard");
const std::string kPullInKind("pullin");
const std::string kPushBackKind("pushback");

// Maps 0..255 linearly onto 0..30 seconds, in steps of about 0.118: 51 gives 6 and 255 gives 30.
// Byte 0 gives exactly 0.0f, which KnockBackEffectI::getKnockback relies on. The unsigned cast
// keeps values from 128 up from turning negative.
float decodeEffectTime(Ice::Byte value) { return static_cast<float>(static_cast<uint8_t>(value)) / 255.0f * 30.0f; }

// The wire carries the three values as 16-bit shorts; they are unsigned steps of 1/32 from -1024.
glm::vec3 decodeEffectPosition(const GameContract::Vector& position) {
    // The cast to uint16_t must come before the float conversion, because Ice shorts are signed. A
    // received -32736 is 32800 unsigned, and 32800 / 32 - 1024 = 1. An all-zero vector therefore
    // means -1024 on each axis, not the origin, and the largest value is 1023.96875.
    auto axis = [](Ice::Short v) { return static_cast<float>(static_cast<uint16_t>(v)) * 0.03125f - 1024.0f; };
    return glm::vec3(axis(position.x), axis(position.y), axis(position.z));
}

glm::quat decodeEffectOrientation(Ice::Byte value) {
    // Both ends of the byte range give the same facing: 0 is no turn and 255 is a full one. A
    // value of 64 is about 90.4 degrees.
    const float angle = static_cast<float>(static_cast<uint8_t>(value)) / 255.0f * kTwoPi;
    // glm's constructor takes w first, then x, y, z. A rotation quaternion uses half the angle,
    // here with the sine on y for a turn about the vertical axis.
    return glm::quat(std::cos(angle / 2.0f), 0.0f, std::sin(angle / 2.0f), 0.0f);
}

eng::Handle<CGO> resolveCGOReference(const eng::Handle<ResourceLoaderBucket>& bucket, const std::string& name,
                                     const std::string& reference) {
    if (!bucket) throw eng::NullHandleException(__FILE__, __LINE__);
    // Only the first character decides between a name and an inline definition, so an empty
    // reference takes the inline path below.
    if (!reference.empty() && reference[0] == '"') {
        // Drops the first and last characters: a reference of eight characters, quotes included,
        // gives the six between them. A lone quote gives an empty name, which is refused below.
        const std::string quoted = reference.size() >= 2 ? reference.substr(1, reference.size() - 2) : std::string();
        // The name comes from the server: it must stay a resource name under the definitions' root.
        if (quoted.empty() || !eng::isSafeRelativePath(quoted)) return eng::Handle<CGO>();
        return bucket->loadCGOBase(quoted);
    }
    const eng::Handle<DefinitionReader>& reader = bucket->getLoader()->getDefinitionReader();
    if (!reader) throw eng::NullHandleException(__FILE__, __LINE__);
    // The source gets its own copy of the text, so it does not depend on how long the caller's
    // string lives.
    eng::Handle<eng::ResourceSource> source(new OwnedStringSource(std::make_shared<std::string>(reference)));
    return reader->createCGO(bucket.get(), name, source);
}

std::ostream& describeEffect(std::ostream& os, const Ice::ObjectPtr& effect) {
    if (!effect) return os << "(null)";
    // The Ice base knows nothing of the builders, so these are run-time cross casts. An object
    // that is neither kind of builder, such as a plain contract object, falls through to its type
    // id.
    if (const LevelEffectBuilder* level = dynamic_cast<const LevelEffectBuilder*>(effect.get()))
        return level->describe(os);
    if (const EntityEffectBuilder* entity = dynamic_cast<const EntityEffectBuilder*>(effect.get()))
        return entity->describe(os);
    return os << effect->ice_id();
}

std::ostream& describeEffects(std::ostream& os, const GameContract::LevelEffectSeq& effects) {
    os << "[";
    for (std::size_t i = 0; i < effects.size(); ++i) {
        if (i) os << ", ";
        describeEffect(os, effects[i]);
    }
    return os << "]";
}

EffectI::~EffectI() {}

// An effect made without a level is legal, so callers must be ready for an empty scene.
eng::Handle<LevelScene> EffectI::getLevelScene() const { return level ? level->scene : eng::Handle<LevelScene>(); }

// Empty both when nothing was loaded and when the loaded definition is of another class.
eng::Handle<EntityFXCGO> EffectI::entityCGO() const { return eng::dynamicHandleCast<EntityFXCGO>(loadedCGO); }

void EffectI::printCGO(std::ostream& os) const {
    if (loadedCGO)
        loadedCGO->print(os);
    else
        os << "(null)";
}

// ---- level effects ----

void LevelEffectI::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {
    // A definition that exists but is not an FXCGO also ends up null here, so the warning below
    // covers that case too.
    loadedCGO = resolveCGO<FXCGO>(bucket, id, cgo);
    if (!loadedCGO) {
        std::ostringstream text;
        describe(text);
        ENG_LOG_WARN(entityEffectILogger, "creation of `%s' CGO failed (id = `%s')", text.str(), eng::quoted(id));
    }
}

void LevelEffectI::buildAndDeploy() {
    const eng::Handle<FXCGO> definition = eng::dynamicHandleCast<FXCGO>(loadedCGO);
    if (!definition) return;  // loadResources has said why
    const eng::Handle<LevelScene> scene = getLevelScene();
    // Tested only after the definition, so an effect that failed to load returns quietly even
    // without a scene, while a loaded one without a scene throws.
    if (!scene) throw eng::NullHandleException(__FILE__, __LINE__);

    // A bare node of its own at the effect's place, which the FX plays at.
    const eng::Handle<eng::Node> engineNode(new eng::Node());
    const eng::Handle<SceneSpatial> node(new SceneSpatial(scene, engineNode));
    node->setPosition(decodeEffectPosition(position));
    node->setOrientation(decodeEffectOrientation(orientation));
    // Brings the world transform up to date with the position and orientation just set, before the
    // FX is built against this node.
    engineNode->updateWorldTransform(true);

    const eng::Handle<FXContext> context(new SimpleTargetFXContext(node, node));
    const eng::Handle<FXController> controller = definition->build(scene, node, AttachmentType::worldRoot(), context);
    if (!controller) {
        ENG_LOG_WARN(entityEffectILogger, "buildAndDeploy: id=`%s': no controller built", eng::quoted(id));
        return;
    }
    if (!id.empty()) {
        // Removable by id: the agent owns the FX and replaces an agent of the same id.
        const eng::Handle<EffectAgent> agent(new EffectAgent(scene, id, context));
        if (agent->addToScene()) {
            // The controller is attached before the agent is deployed. Nothing in this branch
            // deploys the controller itself, so the order matters.
            agent->addChild(controller, true);
            agent->deploy();
        } else {
            ENG_LOG_WARN(entityEffectILogger, "LevelEffectI - duplicate agent");
            // No agent took the controller over, so it has to be destroyed here.
            controller->destroy();
        }
        return;
    }
    // Without an id there is no agent to remove the FX later, so only an FX that ends by itself
    // may start.
    if (controller->isSelfWithdrawing()) {
        controller->deploy();
    } else {
        // Nothing could ever withdraw it.
        ENG_LOG_WARN(entityEffectILogger, "LevelEffectI: no effect agent and effect is not auto withdrawn");
        controller->destroy();
    }
}

// The id and the reference are the server's texts: a log line quotes a part of them.
std::ostream& LevelEffectI::describe(std::ostream& os) const {
    return os << "LevelEffectI: id=" << eng::quoted(id) << ", cgo=" << eng::quoted(cgo);
}

// ---- entity effects ----

eng::Handle<FXController> EntityEffectBase::buildFor(const std::string& effectId, const AttachmentType& attachment,
                                                     const eng::Handle<EntityTargetFXContext>& context) const {
    const eng::Handle<EntityFXCGO> definition = entityCGO();
    // An empty handle tells the caller there is nothing to deploy; loadResources has already
    // logged the failure.
    if (!definition) return eng::Handle<FXController>();
    // The scene is passed on unchecked and may be empty, unlike in LevelEffectI::buildAndDeploy,
    // which throws.
    return definition->build(getLevelScene(), effectId, attachment, context);
}

// Defines loadResources for one entity effect class. Kind is the definition class required, and a
// definition of any other class counts as a failed load. NAME is used only for inline definitions,
// since a quoted reference brings its own name. MESSAGE must hold exactly one %s, filled with the
// cgo text.
#define THQ_LOAD_ENTITY_EFFECT(Class, Kind, NAME, LEVEL, MESSAGE)                    \
    void Class::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {     \
        loadedCGO = resolveCGO<Kind>(bucket, NAME, cgo);                             \
        if (!loadedCGO) LEVEL(entityEffectILogger, MESSAGE, cgo);                                 \
    }

// This class and DurationEffectI create inline definitions under their id and log a failure as a
// warning; the classes after them pass an empty name and log an error.
THQ_LOAD_ENTITY_EFFECT(EntityEffectI, EntityFXCGO, id, ENG_LOG_WARN, "creation of `%s' CGO failed")
THQ_LOAD_ENTITY_EFFECT(DurationEffectI, EntityFXCGO, id, ENG_LOG_WARN, "creation of `%s' CGO failed")
THQ_LOAD_ENTITY_EFFECT(KnockBackEffectI, KnockBackCGO, std::string(), ENG_LOG_ERROR,
                       "couldn't load KnockBackEffect cgo `%s'")
THQ_LOAD_ENTITY_EFFECT(SpringBoardEffectI, KnockBackCGO, std::string(), ENG_LOG_ERROR,
                       "couldn't load KnockBackEffect cgo `%s'")
THQ_LOAD_ENTITY_EFFECT(PullInEffectI, KnockBackCGO, std::string(), ENG_LOG_ERROR, "couldn't load PullInEffect cgo `%s'")
THQ_LOAD_ENTITY_EFFECT(PushBackEffectI, KnockBackCGO, std::string(), ENG_LOG_ERROR,
                       "couldn't load PushBackEffect cgo `%s'")
THQ_LOAD_ENTITY_EFFECT(DamageOverTimeEffectI, DamageOverTimeCGO, std::string(), ENG_LOG_ERROR,
                       "couldn't load DamageOverTimeEffect cgo `%s'")
THQ_LOAD_ENTITY_EFFECT(DelayedDamageEffectI, DelayedDamageCGO, std::string(), ENG_LOG_ERROR,
                       "couldn't load DelayedDamageEffect cgo `%s'")
THQ_LOAD_ENTITY_EFFECT(IncapacitateEffectI, IncapacitateCGO, std::string(), ENG_LOG_ERROR,
                       "couldn't load IncapacitateEffect cgo `%s'")

#undef THQ_LOAD_ENTITY_EFFECT

std::ostream& EntityEffectI::describe(std::ostream& os) const {
    // Prints the cgo text as received, so the line reads the same before and after loading.
    return os << "EntityEffectI: id='" << eng::quoted(id) << "' effectId=" << eng::quoted(id)
              << ", cgo=" << eng::quoted(cgo);
}

std::ostream& DurationEffectI::describe(std::ostream& os) const {
    // Here the loaded definition is printed, not the received text, so the line ends in "(null)"
    // until loadResources succeeds. Times are printed decoded, in seconds.
    os << "DurationEffectI: id=`" << eng::quoted(id) << "' duration=" << decodeEffectTime(duration) << ", cgo=";
    printCGO(os);
    return os;
}

std::ostream& KnockBackEffectI::describe(std::ostream& os) const {
    os << "KnockBackEffectI: id=`" << eng::quoted(id) << "' duration=" << decodeEffectTime(duration)
       << ", position=" << formatPosition(decodeEffectPosition(position)) << ", cgo=";
    printCGO(os);
    return os;
}

std::ostream& SpringBoardEffectI::describe(std::ostream& os) const {
    os << "SpringBoardEffectI: id=`" << eng::quoted(id) << "' travelTime=" << decodeEffectTime(travelTime)
       << ", position=" << formatPosition(decodeEffectPosition(position)) << ", cgo=";
    printCGO(os);
    return os;
}

std::ostream& PullInEffectI::describe(std::ostream& os) const {
    os << "PullInEffectI: id=`" << eng::quoted(id) << "' position=" << formatPosition(decodeEffectPosition(position)) << ", cgo=";
    printCGO(os);
    return os;
}

std::ostream& PushBackEffectI::describe(std::ostream& os) const {
    os << "PushBackEffectI: id=`" << eng::quoted(id) << "' position=" << formatPosition(decodeEffectPosition(position)) << ", cgo=";
    printCGO(os);
    return os;
}

std::ostream& DamageOverTimeEffectI::describe(std::ostream& os) const {
    os << "DamageOverTimeEffectI: id=`" << eng::quoted(id) << "' duration=" << decodeEffectTime(duration) << ", cgo=";
    printCGO(os);
    return os;
}

std::ostream& DelayedDamageEffectI::describe(std::ostream& os) const {
    os << "DelayedDamageEffectI: id=" << eng::quoted(id) << ", cgo=";
    printCGO(os);
    return os;
}

std::ostream& IncapacitateEffectI::describe(std::ostream& os) const {
    os << "IncapacitateEffectI: id=`" << eng::quoted(id) << "' duration=" << decodeEffectTime(duration) << ", cgo=";
    printCGO(os);
    return os;
}

// ---- knockbacks ----

namespace {
KnockbackDescription positioned(const GameContract::Vector& position) {
    // Starts from the struct's defaults, so fields a caller leaves alone mean no damage, not died
    // and no time on the ground. The default for dragged is true, so a kind that is not dragged
    // must clear it.
    KnockbackDescription d;
    const glm::vec3 p = decodeEffectPosition(position);
    d.position[0] = p.x;
    d.position[1] = p.y;
    d.position[2] = p.z;
    return d;
}
} // namespace

// The reverse of KnockbackTypeEffectBuilder::getKnockback, which builds the description from these
// parameters. A class derived from this one must override getKnockback, or the two inherited
// methods would call each other without end. A field added to one struct has to be copied in both
// places.
KnockbackParameters KnockbackEffectBase::getKnockbackParameters() const {
    const KnockbackDescription d = getKnockback();
    KnockbackParameters p;
    p.noTravel = d.inPlace;
    p.x = d.position[0];
    p.y = d.position[1];
    p.z = d.position[2];
    p.airtime = d.travelTime;
    p.groundTime = d.duration;
    p.damage = d.damage;
    p.died = d.died;
    p.needsHitConfirm = d.needHitConfirm;
    p.resultId = d.resultId;
    p.pull = d.dragged;
    p.mainCharacterPath = d.collides;
    p.kindName = d.kind;
    return p;
}

KnockbackDescription KnockBackEffectI::getKnockback() const {
    KnockbackDescription d = positioned(position);
    d.travelTime = decodeEffectTime(travelTime);
    // The exact comparison works because only byte 0 decodes to 0.0f; byte 1 already gives about
    // 0.118 seconds of travel. The position is filled in either way.
    d.inPlace = d.travelTime == 0.0f;
    d.duration = decodeEffectTime(duration);
    d.damage = damage;
    d.died = died;
    // The contract's extraFlag and label fields carry the hit-confirm flag and the result id.
    d.needHitConfirm = extraFlag;
    d.resultId = label;
    d.dragged = false;
    d.collides = true;
    d.kind = kKnockbackKind;
    return d;
}

KnockbackDescription SpringBoardEffectI::getKnockback() const {
    KnockbackDescription d = positioned(position);
    // A zero travel time does not set inPlace here, as it does for KnockBackEffectI.
    d.travelTime = decodeEffectTime(travelTime);
    d.dragged = false;
    // The only one of the four kinds whose path is not swept against collision.
    d.collides = false;
    d.kind = kSpringboardKind;
    return d;
}

KnockbackDescription PullInEffectI::getKnockback() const {
    KnockbackDescription d = positioned(position);
    d.travelTime = decodeEffectTime(travelTime);
    // The only kind that is dragged, so the being faces away from its travel and plays the drag
    // animation.
    d.dragged = true;
    d.collides = true;
    d.kind = kPullInKind;
    return d;
}

KnockbackDescription PushBackEffectI::getKnockback() const {
    KnockbackDescription d = positioned(position);
    // The contract carries no travel time for a push-back.
    d.travelTime = 0.5f;
    // Must be cleared explicitly, because the description starts out dragged.
    d.dragged = false;
    d.collides = true;
    d.kind = kPushBackKind;
    return d;
}

} // namespace GameClient
