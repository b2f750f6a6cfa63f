/*
 * Renders encoded update batches and level snapshots as plain lines that tests can compare, and
 * implements the sink that keeps what an observer sends. decodeBatch walks a batch with the
 * contract's reader and joins, for each action, a name from StructName with the text of the
 * matching members overload. describeSnapshot builds its record lines from the describe overloads,
 * which the updates that add a character, monster or prop use too, so such an entity reads the
 * same in both. RecordingSink stores the raw batches and decodes them when it needs a count or the
 * full list; a failure planned by the test is raised once and then dropped.
 */
#include "ListenersTestSupport.h"

#include <GameContract/Packing.h>
#include <GameContract/StateUpdateBatch.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

using namespace GameContract;

namespace listenerstest {

namespace {

// Nothing is escaped, so a quote inside the string comes out as it is. The added quotes keep an
// empty string visible in the line.
std::string q(const std::string& s) { return "\"" + s + "\""; }

// %g drops trailing zeros: a coordinate that unpacks to 2.0 reads 2, and 1.5 reads 1.5. It keeps
// six significant digits, so the text fits the buffer.
std::string c(Ice::Short packed) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", unpackCoordinate(packed));
    return buf;
}

// Shows the byte as stored. Packed angles and speeds are not unpacked here, so expected lines must
// hold the packed number.
std::string b(Ice::Byte value) { return std::to_string(static_cast<int>(value)); }

std::string flag(bool value) { return value ? "true" : "false"; }

std::string pos(const Vector& v) { return "(" + c(v.x) + " " + c(v.y) + " " + c(v.z) + ")"; }

// One space parts the items and none comes before the first: a and b give ["a" "b"], an empty
// sequence gives [].
std::string list(const Ice::StringSeq& items) {
    std::string s = "[";
    for (size_t i = 0; i < items.size(); ++i)
        s += (i ? " " : "") + q(items[i]);
    return s + "]";
}

// The entries are handles and may be null, which reads as a bare null. ice_id gives the run-time
// type, so results of different classes with the same id stay distinct; their other members are
// not shown.
std::string results(const ActionResultSeq& items) {
    std::string s = "[";
    for (size_t i = 0; i < items.size(); ++i)
        s += (i ? " " : "") + (items[i] ? items[i]->ice_id() + " " + q(items[i]->id) : std::string("null"));
    return s + "]";
}

// The maximum comes before the current health, so a character with 80 left of 100 reads 100/80.
// The monster line keeps the same order.
std::string describe(const LevelPlayerInfo& i) {
    const CharacterState& s = i.state;
    return "player " + q(i.playerId) + " index " + b(i.byteValue) + " entity " + q(i.characterId) + " name " +
           q(i.playerName) + " sgo " + q(s.sgoId) + " health " + std::to_string(s.maxHealth) + "/" +
           std::to_string(s.health) + " dead " + flag(s.dead) + " at " + pos(s.position) + " heading " +
           b(s.heading) + " speed " + b(s.speed) + " yaw " + b(s.yaw) + " ride " + q(s.rideObjectId);
}

std::string describe(const MonsterInfo& i) {
    return "monster " + q(i.id) + " sgo " + q(i.otherLabel) + " at " + pos(i.position) + " heading " +
           b(i.direction) + " speed " + b(i.speed) + " distance " + b(i.maxDistance) + " yaw " + b(i.orientation) +
           " health " + std::to_string(i.maxHealth) + "/" + std::to_string(i.health);
}

std::string describe(const PropInfo& i) {
    return "prop " + q(i.id) + " go " + q(i.goId) + " quantity " + std::to_string(i.quantity) + " at " +
           pos(i.position) + " yaw " + b(i.orientation) + " targetable " + flag(i.targetable);
}

std::string describe(const SceneObjectInfo& i) {
    return "sceneObject " + q(i.id) + " state " + q(i.state) + " moving " + flag(i.moving) + " from " +
           pos(i.from) + " to " + pos(i.to) + " speed " + b(i.speed);
}

// The members of the updates the tests look at; the others as their encoded bytes.
template <class T>
std::string members(const Ice::CommunicatorPtr& communicator, const T& action) {
    // The encoding is fixed here instead of being taken from the communicator's default, so the
    // expected bytes do not depend on its settings.
    Ice::OutputStream out(communicator, Ice::Encoding_1_1);
    out.write(action);
    out.writePendingValues();
    Ice::ByteSeq bytes;
    out.finished(bytes);
    // The word stays even when the structure encodes to no bytes, so such an update still has text
    // after its name.
    std::string s = "bytes";
    // Exactly one space, two hex digits and the terminating zero: the value 10 gives " 0a".
    char buf[4];
    for (Ice::Byte byte : bytes) {
        std::snprintf(buf, sizeof buf, " %02x", byte);
        s += buf;
    }
    return s;
}

// Defines a plain function for one action type. It wins over the template above, which takes the
// types without one. Keep new overloads above decodeBatch: lookup there does not find a later one,
// and the update would silently print as bytes.
#define MEMBERS(T) std::string members(const Ice::CommunicatorPtr&, const T& a)

MEMBERS(SAAddCharacter) { return describe(a.info); }
MEMBERS(SASwapCharacter) { return describe(a.info) + " external " + flag(a.flag); }
MEMBERS(SARemoveCharacter) { return q(a.id) + " " + flag(a.flag); }
MEMBERS(SARemovePlayer) { return q(a.id); }
MEMBERS(SAResurrectCharacter) {
    return q(a.id) + " " + b(a.healthPercent) + "% at " + pos(a.position) + " effect " +
           (a.effect ? q(a.effect->id) : std::string("null"));
}
MEMBERS(SAAddMonster) { return describe(a.info) + " spawn " + q(a.spawnName) + " " + b(a.spawnTime); }
MEMBERS(SARemoveMonster) { return q(a.id) + " " + q(a.animation) + " " + b(a.time); }
MEMBERS(SAMonsterDied) { return q(a.id); }
MEMBERS(SAAddProp) { return describe(a.info) + " parent " + q(a.parentId); }
MEMBERS(SARemoveProp) { return q(a.id) + " by " + q(a.collectorId); }
MEMBERS(SAUpdateProp) { return q(a.id) + " " + flag(a.flag); }
MEMBERS(SASetVulnerable) { return q(a.id) + " " + flag(a.vulnerable); }
MEMBERS(SASetAlignment) { return q(a.id) + " " + flag(a.alignment); }
MEMBERS(SASetAggroTarget) { return q(a.id) + " " + q(a.targetId) + " " + flag(a.lockOn); }
MEMBERS(SAShowHealthBar) { return q(a.id) + " " + flag(a.enable); }
MEMBERS(SASetCurrentHealth) { return q(a.id) + " " + std::to_string(a.health) + " from " + q(a.sourceId); }
// Current health comes first here, the reverse of the describe lines: 30 left of 50 reads 30/50
// here and 50/30 there.
MEMBERS(SASetHealth) { return q(a.id) + " " + std::to_string(a.health) + "/" + std::to_string(a.maxHealth); }
// The text gives x and z only, so a test that cares about height cannot see it in this line.
MEMBERS(SAMoved) {
    return q(a.id) + " at " + c(a.x) + " " + c(a.z) + " heading " + b(a.direction) + " speed " + b(a.speed) +
           " type " + std::to_string(a.type) + " ride " + q(a.rideObjectId);
}
MEMBERS(SADashed) {
    return q(a.id) + " from " + c(a.fromX) + " " + c(a.fromZ) + " to " + c(a.toX) + " " + c(a.toZ) + " speed " +
           b(a.speed) + " ride " + q(a.rideObjectId);
}
MEMBERS(SAMonsterMoved) {
    return q(a.id) + " at " + c(a.x) + " " + c(a.z) + " heading " + b(a.direction) + " speed " + b(a.speed) +
           " distance " + b(a.maxDistance) + " type " + std::to_string(a.type) + " ride " + q(a.rideObjectId);
}
MEMBERS(SAMonsterMovedDirect) {
    return q(a.id) + " from " + c(a.fromX) + " " + c(a.fromZ) + " to " + c(a.toX) + " " + c(a.toZ) + " speed " +
           b(a.speed) + " type " + std::to_string(a.type);
}
MEMBERS(SASceneObjectMoved) { return q(a.id) + " from " + pos(a.from) + " to " + pos(a.to) + " speed " + b(a.speed); }
MEMBERS(SASetOrientation) {
    return q(a.id) + " at " + c(a.x) + " " + c(a.z) + " heading " + b(a.orientation) + " " + flag(a.flagA) + " " +
           flag(a.flagB);
}
MEMBERS(SATeleport) { return q(a.id) + " to " + pos(a.position) + " time " + b(a.duration) + " " + flag(a.flag); }
MEMBERS(SAEmote) { return q(a.id) + " " + q(a.name); }
MEMBERS(SAActionPerformed) {
    return q(a.actorId) + " at " + pos(a.position) + " ability " + b(a.abilityIndex) + " target " +
           pos(a.targetPosition) + " variant " + q(a.variation) + " destroy " + flag(a.destroyActor) + " targetId " +
           q(a.targetId) + " results " + results(a.effects);
}
MEMBERS(SAAbilityUpdated) {
    return q(a.actorId) + " at " + pos(a.position) + " ability " + b(a.abilityIndex) + " target " +
           pos(a.targetPosition) + " results " + results(a.effects);
}
MEMBERS(SAAbilityEnded) { return q(a.actorId) + " ability " + b(a.abilityIndex); }
// A null effect becomes the string null and is then quoted by list, unlike in results, where null
// stands without quotes.
MEMBERS(SAAddLevelEffects) {
    Ice::StringSeq ids;
    for (const LevelEffectPtr& e : a.effects)
        ids.push_back(e ? e->id : "null");
    return list(ids);
}
MEMBERS(SAAddEntityEffects) {
    Ice::StringSeq ids;
    for (const EntityEffectPtr& e : a.effects)
        ids.push_back(e ? e->id : "null");
    return q(a.entityId) + " " + list(ids);
}
MEMBERS(SARemoveEffects) { return list(a.ids); }
MEMBERS(SAStatus) { return q(a.characterId) + " " + q(a.status); }
MEMBERS(SAServerMessage) { return q(a.message); }
MEMBERS(SASceneObjectStateChange) {
    return q(a.id) + " " + q(a.state) + " interact " + flag(a.canInteract) + " locked " + flag(a.locked) +
           " dynamic " + flag(a.dynamicEnabled);
}
MEMBERS(SAStartCameraPan) {
    return q(a.id) + " " + flag(a.flagA) + " to " + pos(a.target) + " zoom " + std::to_string(a.zoom) + " " +
           flag(a.disableInteractions) + " " + flag(a.disableDamage);
}
MEMBERS(SAStopCameraPan) { return q(a.id); }
MEMBERS(SARemoveAura) { return q(a.id); }
MEMBERS(SAUnlockLevel) { return b(a.number); }
MEMBERS(SARemoveConsumable) { return q(a.id) + " " + q(a.consumableId); }
MEMBERS(SASetResurrectable) { return q(a.characterId) + " " + flag(a.resurrectable); }

#undef MEMBERS

// Left without a definition on purpose of the lookup: an action type that has no specialization
// below fails to compile instead of printing a wrong name.
template <class T>
struct StructName;
// Applied to each entry of the contract's action list. Only the type is used; #T turns it into
// text, so SAMoved yields "SAMoved". The code is accepted because the list passes it.
#define GAMECONTRACT_TEST_NAME(code, T)             \
    template <>                                     \
    struct StructName<T> {                          \
        static const char* get() { return #T; }     \
    };
GAMECONTRACT_STATE_ACTIONS(GAMECONTRACT_TEST_NAME)
#undef GAMECONTRACT_TEST_NAME

} // namespace

// Each call gives a separate communicator that starts from a fresh property set. The caller has to
// destroy it, as Ice requires.
Ice::CommunicatorPtr makeCommunicator() {
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    return Ice::initialize(init, ICE_INT_VERSION);
}

std::vector<std::string> decodeBatch(const Ice::CommunicatorPtr& communicator, const Ice::ByteSeq& batch) {
    std::vector<std::string> lines;
    // Indexing an empty vector is undefined, so an empty batch is passed as a null range with both
    // ends equal.
    const Ice::Byte* begin = batch.empty() ? nullptr : &batch[0];
    readStateUpdateBatch(communicator, std::make_pair(begin, begin + batch.size()),
                         [&](StateActionCode, const auto& action) {
                             // The reader passes a const reference, while StructName is
                             // specialized for plain types, so both const and reference are
                             // stripped first.
                             typedef typename std::decay<decltype(action)>::type T;
                             lines.push_back(std::string(StructName<T>::get()) + " " + members(communicator, action));
                         });
    return lines;
}

// Kinds come out in a fixed order: characters, monsters, scene objects, props. The camera zoom is
// not part of the text; a test that needs it must read the initializer.
std::vector<std::string> describeSnapshot(const LevelServer::SubscriberInitializer& s) {
    std::vector<std::string> lines;
    std::vector<std::string> group;
    // Has to run after each kind's loop. It sorts only the lines gathered since the last call and
    // empties the group, so kinds never mix.
    const auto flushGroup = [&]() {
        std::sort(group.begin(), group.end());
        lines.insert(lines.end(), group.begin(), group.end());
        group.clear();
    };
    for (const LevelPlayerInfo& i : s.characters)
        group.push_back(describe(i));
    flushGroup();
    for (const MonsterInfo& i : s.monsters)
        group.push_back(describe(i));
    flushGroup();
    for (const SceneObjectInfo& i : s.sceneObjects)
        group.push_back(describe(i));
    flushGroup();
    for (const PropInfo& i : s.props)
        group.push_back(describe(i));
    flushGroup();
    // This line appears only when there are destroyed props, and keeps their given order. The
    // timer line below is added every time and comes last.
    if (!s.destroyedProps.empty())
        lines.push_back("destroyed " + list(s.destroyedProps));
    lines.push_back("timer " + std::to_string(s.timerSeconds) + " joinable " + flag(s.joinable));
    return lines;
}

// The snapshot is turned into text at once, so later changes to the initializer do not alter what
// was recorded.
void RecordingSink::sendInit(const LevelServer::SubscriberInitializer& initializer) {
    events.push_back("init");
    snapshots.push_back(describeSnapshot(initializer));
}

void RecordingSink::queueUpdates(const Ice::ByteSeq& batch) {
    // Checked before anything is stored: a batch refused this way shows up neither in batches nor
    // in events.
    if (failQueue) {
        // Swapping into a local empties failQueue before the throw, so the next call succeeds, and
        // the local frees the exception object as the stack unwinds.
        std::unique_ptr<Ice::LocalException> failure;
        failure.swap(failQueue);
        failure->ice_throw();
    }
    batches.push_back(batch);
    // The count is the number of decoded updates, not of bytes: a batch of three gives "u 3".
    events.push_back("u " + std::to_string(decodeBatch(m_communicator, batch).size()));
}

void RecordingSink::beginFlush() {
    events.push_back("flush");
    // Ties the failure to this flush; one set after this point waits for the next. As this is a
    // swap, a failure that endFlush has not yet raised would move back into failFlush.
    m_flushFailure.swap(failFlush);
}

void RecordingSink::endFlush() {
    // Raises the failure taken by beginFlush and clears it first, so a second endFlush returns
    // normally.
    if (m_flushFailure) {
        std::unique_ptr<Ice::LocalException> failure;
        failure.swap(m_flushFailure);
        failure->ice_throw();
    }
}

// Decodes all stored batches anew on every call, in arrival order; nothing is cached or removed.
std::vector<std::string> RecordingSink::updates() const {
    std::vector<std::string> all;
    for (const Ice::ByteSeq& batch : batches) {
        const std::vector<std::string> lines = decodeBatch(m_communicator, batch);
        all.insert(all.end(), lines.begin(), lines.end());
    }
    return all;
}

} // namespace listenerstest
