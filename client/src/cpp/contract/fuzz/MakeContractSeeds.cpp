// Makes the seed inputs of the contract servants' fuzz targets at build time. Each seed is the
// encapsulation of one call's parameters exactly as a server's proxy sends it: the call is made
// through the contract's generated proxy, as the level and session servers make it, and a servant
// that takes raw requests keeps what arrives.
//
//   thq_contract_fuzz_seeds level-init <definitions folder> <out>
//       `LevelObserver::init`: an empty level, the sample level's state (players, monsters, props,
//       scene objects, every effect class with named and inline definitions, camera pans, auras,
//       a countdown), and one level or entity effect for each sample FX and entity effect
//       definition, its text sent inline as the server may send it.
//   thq_contract_fuzz_seeds server-callbacks <out>
//       one call of each operation of CallbackOperations.h, its index as the first byte.
//   thq_contract_fuzz_seeds account-ids <out>
//       account ids as the client writes them (SteamWorks::formatAccountId), and texts that look
//       like them.
#include "CallbackOperations.h"

#include "client/SteamWorks.h"

#include <GameContract/Level.h>
#include <GameContract/Lobby.h>
#include <GameContract/Packing.h>
#include <GameContract/Session.h>

#include <Ice/Ice.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace GameContract;

// Keeps the parameters of the last request it was sent.
class Capture : public Ice::Blobject {
public:
    // A Blobject gets its requests here with the parameters still encoded, so `in` can be kept as
    // it stands and no effect factory is needed to read it. Operations of the level, lobby and
    // session interfaces arrive at this one method.
    bool ice_invoke(const std::vector<Ice::Byte>& in, std::vector<Ice::Byte>&, const Ice::Current& current) override {
        operation = current.operation;
        // Each request overwrites the one before it, so a caller must use the name and the bytes
        // before it makes its next call.
        params = in;
        // True reports a normal return with the output left empty; false would reach the calling
        // proxy as a user exception and end the run of calls.
        return true;
    }
    std::string operation;
    std::vector<Ice::Byte> params;
};
// Ice servants are reference counted: the adapter and the Sender each hold this handle, so the
// Sender can read the fields after a dispatch.
typedef IceUtil::Handle<Capture> CapturePtr;

// Gives false when the path cannot be opened, because writing to a stream that failed to open
// leaves it failed. The folder is not created here, so it has to exist. An empty byte list still
// makes an empty file.
bool writeFile(const std::string& path, const std::vector<Ice::Byte>& bytes) {
    std::ofstream file(path.c_str(), std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// A file that cannot be opened gives an empty text and not an error, so the seed is then made with
// an empty definition.
std::string readFile(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sample definitions whose names begin with `prefix`, by name, in name order.
std::vector<std::string> definitionsNamed(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, and the loops over it in levelInit then
    // write no seeds without counting that as a failure.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // The comparison starts at the first character, so "fx." takes "fx.level.field.fog"
            // but not "entityfx.buff". A name shorter than the prefix compares unequal.
            if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
        }
        closedir(dir);
    }
    // readdir gives names in no fixed order; sorting makes the seeds come out in the same order on
    // each build.
    std::sort(names.begin(), names.end());
    return names;
}

Vector at(float x, float y, float z) { return packPosition(x, y, z); }

// Players differ in their ids, definition and x position only. Health is 80 of 100, so the two
// fields can be told apart in the encoded bytes.
LevelPlayerInfo player(const std::string& playerId, const std::string& characterId, const std::string& definition,
                       float x) {
    LevelPlayerInfo info;
    info.playerId = playerId;
    info.characterId = characterId;
    info.playerName = "Player " + playerId;
    info.state.sgoId = definition;
    info.state.maxHealth = 100;
    info.state.health = 80;
    info.state.scale = 1.0f;
    info.state.position = at(x, 0.0f, 2.0f);
    info.state.yaw = packAngle(1.0f);
    info.state.abilities = {"ability.knight.slash", "ability.knight.dash"};
    info.names = {"relic.sample"};
    return info;
}

// Takes the effect by its base handle, so one helper completes each effect class. The object keeps
// its own type, and Ice marshals a class instance by that type with its extra members. The callers
// pass blank strings to the constructors and leave id, source and cgo to be set here.
EntityEffectPtr entityEffect(EntityEffectPtr effect, const std::string& id, const std::string& cgo) {
    effect->id = id;
    effect->source = "monster.wolf.1";
    effect->cgo = cgo;
    return effect;
}

// Pairs an effect with the entity that carries it. The carrier is separate from the effect's
// source, which entityEffect sets to the same monster each time.
EntityEffectInfoPtr on(const std::string& entityId, const EntityEffectPtr& effect) {
    EntityEffectInfoPtr info = new EntityEffectInfo;
    info->entityId = entityId;
    info->effect = effect;
    return info;
}

// The arguments of `LevelObserver::init`, one field for each, in the order in which Sender::init
// passes them. A default-made state is the empty level, so a seed needs to set only what it is
// about. Copies share the effect objects, since the sequences hold handles.
struct InitState {
    LevelPlayerInfoSeq characters;
    MonsterInfoSeq monsters;
    SceneObjectInfoSeq sceneObjects;
    PropInfoSeq props;
    Ice::StringSeq destroyedProps;
    LevelEffectSeq levelEffects;
    EntityEffectInfoSeq entityEffects;
    float cameraZoom = 0.0f;
    SAStartCameraPanSeq cameraPans;
    SAAddPolygonAuraSeq polygonAuras;
    SAAddEntityAuraSeq entityAuras;
    int countdown = 0;
    bool joinable = false;
};

// The sample level as a player finds it a while after it started.
InitState sampleLevel(const std::string& fog) {
    InitState s;
    // "s:1" is the player id that the init target gives its observer, which makes hero.1 the local
    // player's hero and hero.2 someone else's.
    s.characters = {player("s:1", "hero.1", "character.knight.01", 0.0f),
                    player("s:2", "hero.2", "character.squire.01", 3.0f)};
    MonsterInfo wolf;
    wolf.id = "monster.wolf.3";
    wolf.otherLabel = "monster.wolf";
    wolf.floatValue = 1.0f;
    wolf.position = at(6.0f, 0.0f, 6.0f);
    wolf.speed = packRate(2.0f);
    wolf.maxDistance = packRate(4.0f);
    wolf.maxHealth = 50;
    wolf.health = 30;
    wolf.flagA = true;
    // The list takes a copy of the wolf, so the same variable can be given a new id and added
    // again: two monsters that differ in nothing but their id.
    s.monsters = {wolf};
    wolf.id = "monster.wolf.4";
    s.monsters.push_back(wolf);
    SceneObjectInfo gate;
    // A gate caught while it moves: from and to differ by 3 in height, and the speed is packed
    // like the other rates.
    gate.id = "gate";
    gate.state = "open";
    gate.canInteract = true;
    gate.moving = true;
    gate.from = at(0.0f, 0.0f, 10.0f);
    gate.to = at(0.0f, 3.0f, 10.0f);
    gate.speed = packRate(1.5f);
    s.sceneObjects = {gate};
    PropInfo coin;
    coin.id = "prop.coin.7";
    coin.goId = "prop.coin";
    coin.quantity = 5;
    coin.position = at(2.0f, 0.5f, -2.0f);
    coin.scale = at(1.0f, 1.0f, 1.0f);
    coin.targetable = true;
    coin.useSourcePos = true;
    // The coin's source position is the spot where both wolves stand, apart from its own position
    // at (2, 0.5, -2).
    coin.sourcePos = at(6.0f, 0.0f, 6.0f);
    s.props = {coin};
    s.destroyedProps = {"coin", "crate.2"};
    // The cgo text takes two forms. In quotes it is the name of a definition, as in the first
    // effect; without them it is the definition itself, as in the second, which carries the text
    // read from the sample file.
    s.levelEffects = {new LevelEffect("fog", "\"fx.level.field.fog\"", at(0.0f, 0.0f, 0.0f), 0),
                      new LevelEffect("fog.inline", fog, at(1.0f, 0.0f, 1.0f), packAngle(3.0f))};
    // Effects on monster.wolf.1 name a monster that is not in this state, whose wolves are 3 and
    // 4; LevelWorld adds that one before `init` is called. The effect ids differ from one another,
    // while several classes share the knockback definition.
    s.entityEffects = {
        on("hero.1", entityEffect(new EntityEffect, "buff.1", "\"entityfx.buff\"")),
        on("hero.2", entityEffect(new DurationEffect(std::string(), std::string(), std::string(), packRate(4.0f)),
                                  "slow.1", "\"entityfx.slow\"")),
        on("monster.wolf.1", entityEffect(new DamageOverTimeEffect(std::string(), std::string(), std::string(),
                                                                   packRate(3.0f)),
                                          "burn.1", "\"entityfx.burn\"")),
        on("monster.wolf.1", entityEffect(new IncapacitateEffect(std::string(), std::string(), std::string(),
                                                                 packRate(2.0f), at(6.0f, 0.0f, 6.0f), packAngle(1.0f)),
                                          "stun.1", "\"entityfx.stun\"")),
        on("hero.1", entityEffect(new KnockBackEffect(std::string(), std::string(), std::string(), at(2.0f, 0.0f, 4.0f),
                                                      packRate(0.5f), packRate(1.0f), 12, false, false, "knock"),
                                  "knock.1", "\"entityfx.knockback\"")),
        on("hero.2", entityEffect(new PositionEffect(std::string(), std::string(), std::string(), at(3.0f, 0.0f, 3.0f),
                                                     packAngle(2.0f)),
                                  "mark.1", "\"fx.groundMarker.01\"")),
        on("hero.1", entityEffect(new SpringBoardEffect(std::string(), std::string(), std::string(),
                                                        at(0.0f, 0.0f, 8.0f), packRate(1.0f)),
                                  "spring.1", "\"entityfx.knockback\"")),
        on("hero.1", entityEffect(new PullInEffect(std::string(), std::string(), std::string(), at(6.0f, 0.0f, 6.0f),
                                                   packRate(0.8f)),
                                  "pull.1", "\"entityfx.knockback\"")),
        on("hero.2", entityEffect(new PushBackEffect(std::string(), std::string(), std::string(), at(5.0f, 0.0f, 1.0f)),
                                  "push.1", "\"entityfx.knockback\"")),
        on("monster.wolf.1",
           entityEffect(new DelayedDamageEffect(std::string(), std::string(), std::string(), packRate(1.0f),
                                                at(6.0f, 0.0f, 6.0f), packRate(2.0f)),
                        "delay.1", "\"entityfx.burn\"")),
        on("hero.1", entityEffect(new ResistedEffect, "resist.1", "\"fx.resistedMessage.01\"")),
        on("hero.1", entityEffect(new EntityEffect, "immortal.1", "\"entityfx.respawn.immortality.01\"")),
    };
    s.cameraZoom = 22.5f;
    SAStartCameraPan pan;
    pan.id = "pan.1";
    pan.target = at(4.0f, 0.0f, 4.0f);
    pan.zoom = 12.0f;
    pan.disableInteractions = true;
    s.cameraPans = {pan};
    SAAddPolygonAura area;
    area.id = "aura.1";
    area.entityId = "monster.wolf.1";
    // The corners of a 4 by 4 square on the ground, in order around it and without the first one
    // repeated at the end.
    area.points = {at(0.0f, 0.0f, 0.0f), at(4.0f, 0.0f, 0.0f), at(4.0f, 0.0f, 4.0f), at(0.0f, 0.0f, 4.0f)};
    SAAddEntityAura ring;
    ring.id = "aura.2";
    ring.entityId = "hero.1";
    ring.radius = 3.0f;
    ring.angle = 90;
    s.polygonAuras = {area};
    s.entityAuras = {ring};
    s.countdown = 3;
    s.joinable = true;
    return s;
}

// Makes calls through the generated proxies and keeps their encoded parameters. The proxy holds
// just an identity, which Ice resolves to the adapter of the same communicator, so the calls stay
// in the process. They are synchronous: when one returns, the capture already holds its request.
class Sender {
public:
    Sender() {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        communicator = Ice::initialize(init, ICE_INT_VERSION);
        adapter = communicator->createObjectAdapter("");
        capture = new Capture;
        // The servant has to be in the adapter before the first call: a proxy made from an
        // identity alone carries no address, and is collocated only if an adapter here has a
        // servant of that identity.
        adapter->add(capture, Ice::stringToIdentity("capture"));
        proxy = communicator->stringToProxy("capture");
    }
    // Ice wants a communicator destroyed explicitly; dropping the last handle does not shut it
    // down.
    ~Sender() { communicator->destroy(); }

    bool init(const std::string& path, const InitState& s) {
        // The cast is unchecked because a checked one would first ask the object for its type, and
        // that request would land in the capture as well, where the empty answer could not be
        // decoded.
        LevelObserverPrx::uncheckedCast(proxy)->init(s.characters, s.monsters, s.sceneObjects, s.props,
                                                     s.destroyedProps, s.levelEffects, s.entityEffects, s.cameraZoom,
                                                     s.cameraPans, s.polygonAuras, s.entityAuras, s.countdown,
                                                     s.joinable);
        return writeFile(path, capture->params);
    }

    // The last call as a server_callbacks seed: its operation's index, then its parameters.
    bool callback(const std::string& out, char servant) {
        // Finds the table entry of the captured call by servant letter and name together. The name
        // is not enough, since both the level and the lobby have a `message`.
        for (std::size_t i = 0; i < contractfuzz::kCallbackOperationCount; ++i) {
            const contractfuzz::CallbackOperation& op = contractfuzz::kCallbackOperations[i];
            if (op.servant != servant || capture->operation != op.name) continue;
            // The index is its place in the whole table, not among one servant's operations. It is
            // stored in one byte, so 256 would wrap to 0 and the table has to stay within 256
            // entries.
            std::vector<Ice::Byte> bytes(1, static_cast<Ice::Byte>(i));
            bytes.insert(bytes.end(), capture->params.begin(), capture->params.end());
            // The counter keeps repeated calls of an operation apart: the two updateHealth calls
            // become l.updateHealth-1 and l.updateHealth-2.
            return writeFile(out + "/" + servant + "." + op.name + "-" + std::to_string(++written[i]), bytes);
        }
        // Reached when the table has no such entry. No seed is written, the remaining calls still
        // go on, and the program ends with status 1.
        std::fprintf(stderr, "thq_contract_fuzz_seeds: %c.%s is not among the operations\n", servant,
                     capture->operation.c_str());
        return false;
    }

    // These three are views of the same proxy, so a call through one replaces what the capture
    // kept from another. They are unchecked for the same reason as in init.
    LevelCallbackPrx level() const { return LevelCallbackPrx::uncheckedCast(proxy); }
    LobbyObserverPrx lobby() const { return LobbyObserverPrx::uncheckedCast(proxy); }
    SessionCallbackPrx session() const { return SessionCallbackPrx::uncheckedCast(proxy); }

    Ice::CommunicatorPtr communicator;

private:
    Ice::ObjectAdapterPtr adapter;
    CapturePtr capture;
    Ice::ObjectPrx proxy;
    // Seeds written so far for each operation, by table index. It starts at zero with each Sender,
    // so a new run writes the same names again and replaces the files.
    int written[contractfuzz::kCallbackOperationCount] = {};
};

int levelInit(const std::string& folder, const std::string& out) {
    Sender sender;
    bool ok = sender.init(out + "/init-empty", InitState());
    const InitState sample = sampleLevel(readFile(folder + "/fx.level.field.fog"));
    // The call stands to the left of `&& ok` so that it is made even after an earlier failure; the
    // other way round, one failed seed would skip the rest.
    ok = sender.init(out + "/init-sample-level", sample) && ok;
    // The players and what is on them alone, and the monsters and props alone.
    InitState players = sample;
    // Only the monsters and props go. The scene objects, effects, auras, pans and countdown of the
    // sample stay in this state.
    players.monsters.clear();
    players.props.clear();
    ok = sender.init(out + "/init-sample-players", players) && ok;
    // Starts from the empty state and takes over four lists, so there are no characters, effects
    // or auras here and the camera zoom is 0.
    InitState entities;
    entities.monsters = sample.monsters;
    entities.props = sample.props;
    entities.destroyedProps = sample.destroyedProps;
    entities.sceneObjects = sample.sceneObjects;
    ok = sender.init(out + "/init-sample-entities", entities) && ok;
    // Every sample FX as an inline level effect, every entity effect inline on the local hero.
    for (const std::string& name : definitionsNamed(folder, "fx.")) {
        InitState s;
        // The definition's name serves as the effect's id and in the file name, while the cgo
        // holds the text of the file, without quotes around a name.
        s.levelEffects = {new LevelEffect(name, readFile(folder + "/" + name), at(1.0f, 0.0f, 2.0f), packAngle(0.5f))};
        ok = sender.init(out + "/init-level-effect-" + name, s) && ok;
    }
    for (const std::string& name : definitionsNamed(folder, "entityfx.")) {
        InitState s;
        // The state must bring hero.1 itself, because the effect below names it as its carrier.
        s.characters = {player("s:1", "hero.1", "character.knight.01", 0.0f)};
        // Each definition is carried by a DurationEffect of 5, whatever class sampleLevel pairs it
        // with.
        s.entityEffects = {on("hero.1", entityEffect(new DurationEffect(std::string(), std::string(), std::string(),
                                                                        packRate(5.0f)),
                                                     name, readFile(folder + "/" + name)))};
        ok = sender.init(out + "/init-entity-effect-" + name, s) && ok;
    }
    return ok ? 0 : 1;
}

PlayerInfo lobbyMember(const std::string& id, const std::string& hero) {
    PlayerInfo info;
    info.userId = id;
    info.userName = "Player " + id;
    info.characterId = hero;
    info.healthUpgrade = 2;
    info.alternateCharacterId = "character.squire.01";
    return info;
}

PlayerIdentity identity(const std::string& id) {
    PlayerIdentity who;
    who.userId = id;
    who.userName = "Player " + id;
    who.avatar = "avatar.01";
    return who;
}

GroupMember groupMember(const std::string& id, bool leader) {
    GroupMember member;
    member.userId = id;
    member.userName = "Player " + id;
    member.leader = leader;
    member.extraList = {"character.knight.01"};
    return member;
}

// The three flags between completed and progress stay false in each goal made here.
GoalInfoPtr goal(const std::string& id, bool completed, short progress, short total) {
    return new GoalInfo(id, completed, false, false, false, progress, total);
}

int serverCallbacks(const std::string& out) {
    Sender sender;
    bool ok = true;
    const LevelCallbackPrx level = sender.level();
    // Must follow each call at once, because the capture holds one request. The letter names the
    // servant whose table entry is looked for: l for level, v for lobby, s for session.
    const auto sent = [&](char servant) { ok = sender.callback(out, servant) && ok; };
    level->message("The gate opens");
    sent('l');
    level->updateHealth(-30, "monster.wolf.1");
    sent('l');
    // The second health change has the other sign and an empty source, so the seeds hold both a
    // loss and a gain, with and without a source.
    level->updateHealth(15, "");
    sent('l');
    level->updateEnergy(-20, "ability.knight.dash");
    sent('l');
    level->updateModeAbilityState(1, true);
    sent('l');
    level->givePowerup("prop.coin");
    sent('l');
    level->moveFailed("blocked");
    sent('l');
    level->moveTo(packPosition(12.0f, 0.0f, -8.0f));
    sent('l');
    level->updateCurrency(1250);
    sent('l');
    // The goal id is the one that LevelWorld puts in its level, and the achievement id in the next
    // call is not in that map. The failed and updated calls below are paired in the same way.
    level->achievementCompleted("goal.field.wolf", 1, 1);
    sent('l');
    level->achievementCompleted("achievement.collector", 10, 10);
    sent('l');
    level->achievementFailed("goal.field.wolf");
    sent('l');
    level->achievementFailed("achievement.speedrun");
    sent('l');
    level->achievementUpdated("goal.field.wolf", 3, 10);
    sent('l');
    level->achievementUpdated("achievement.collector", 2, 5);
    sent('l');
    // One list with a goal that LevelWorld has, unfinished at 2 of 5, and one that it does not
    // have, completed at 1 of 1.
    level->goalState({goal("goal.field.wolf", false, 2, 5), goal("goal.other", true, 1, 1)});
    sent('l');
    level->usePowerupResponse(true);
    sent('l');
    level->applyEnergyPowerup();
    sent('l');
    level->resurrect("hero.2", true);
    sent('l');
    level->exitLevel();
    sent('l');
    level->checkpoint();
    sent('l');
    level->swapPending("character.squire.01");
    sent('l');
    level->airlockPending(1);
    sent('l');
    level->airlockCanceled();
    sent('l');
    level->resetAbilityCooldown(0);
    sent('l');
    level->addLives(-2);
    sent('l');
    level->addCoins(300);
    sent('l');

    const LobbyObserverPrx lobby = sender.lobby();
    LobbyInfo info;
    info.id = "lobby.1";
    info.level = "field";
    info.hasTimer = true;
    info.players = {lobbyMember("s:1", "character.knight.01"), lobbyMember("s:2", "character.squire.01"),
                    lobbyMember("s:3", "character.knight.alt.01"), lobbyMember("s:4", "character.knight.01")};
    info.timer = 10;
    lobby->initialize(info);
    sent('v');
    lobby->initTimer(10);
    sent('v');
    // Each call becomes a file of its own, so this seed holds the fifth player alone and not the
    // lobby of four that was sent before.
    lobby->add(lobbyMember("s:5", "character.squire.01"));
    sent('v');
    lobby->infoChanged(lobbyMember("s:2", "character.knight.01"));
    sent('v');
    lobby->remove("s:4");
    sent('v');
    lobby->message("s:2", "ready");
    sent('v');
    // Parentheses choose the count and value constructor: 16 bytes that each hold 7. Braces would
    // make a list of two bytes, 16 and 7.
    lobby->voip("s:2", Ice::ByteSeq(16, 7));
    sent('v');
    lobby->destroyed();
    sent('v');

    const SessionCallbackPrx session = sender.session();
    session->lobbyInvite(identity("s:2"), "field", "lobby.1");
    sent('s');
    session->removeLobbyInvite("lobby.1");
    sent('s');
    session->moveToLobby("lobby.2");
    sent('s');
    LevelStatsPtr stats = new LevelStats;
    stats->players = {"s:1", "s:2"};
    stats->statNames = {"kills", "coins", "deaths"};
    // One row for each of the two players. The second has two values for three stat names, so the
    // rows are not of equal length.
    stats->statValues = {{3, 120, 0}, {1, 80}};
    stats->value1 = 95;
    // The second reward leaves both of its optional-looking texts empty and has zeros at the end,
    // next to a first one that is filled in throughout.
    RewardInfoSeq rewards = {new RewardInfo("s:1", "first clear", "field", "relic.sample", 100, 50, 1),
                             new RewardInfo("s:2", "", "goal.field.wolf", "", 40, 0, 0)};
    LevelGoals goals;
    goals["s:1"] = {goal("goal.field.wolf", true, 1, 1)};
    goals["s:2"] = {goal("goal.field.wolf", false, 0, 1)};
    session->endLevel("field", stats, rewards, goals);
    sent('s');
    session->groupInvite(identity("s:3"), "group.1");
    sent('s');
    session->removeGroupInvite("group.1");
    sent('s');
    GroupInfo group;
    group.members = {groupMember("s:1", true), groupMember("s:2", false)};
    group.level = "field";
    group.isPublic = true;
    session->groupInit(group);
    sent('s');
    session->groupMessage("s:2", "on my way");
    sent('s');
    session->groupAdd(groupMember("s:3", false));
    sent('s');
    session->groupRemove("s:3");
    sent('s');
    session->groupDestroyed();
    sent('s');
    session->groupSelectLevel("field");
    sent('s');
    session->groupSetPublic(false);
    sent('s');
    session->groupSetHardcore(true);
    sent('s');
    session->groupVoip("s:2", Ice::ByteSeq(16, 7));
    sent('s');
    session->friendRequest(identity("s:6"));
    sent('s');
    session->friendAdded(identity("s:6"));
    sent('s');
    session->globalChat("general", "Player s:7", "hello");
    sent('s');
    session->friendChat("s:6", "Player s:6", "hi");
    sent('s');
    IPadVariables variables;
    variables.lives = 3;
    variables.coins = 1250;
    variables.restoreLevel = "field";
    // The player data travels as JSON text inside a string, here an object with an empty list of
    // characters.
    variables.playerData = "{\"characters\":[]}";
    session->synchronize(variables);
    sent('s');
    return ok ? 0 : 1;
}

int accountIds(const std::string& out) {
    bool ok = true;
    int n = 0;
    // Writes the bare text, with no operation byte and no encapsulation. The number is shared by
    // both loops below: the six ids become account-id-0 to account-id-5 and the eight texts
    // account-id-6 to account-id-13.
    const auto seed = [&](const std::string& text) {
        ok = writeFile(out + "/account-id-" + std::to_string(n++), std::vector<Ice::Byte>(text.begin(), text.end())) && ok;
    };
    // Takes in the ends of the 64-bit range, and 4294967296, which is 2 to the power 32 and the
    // first value that 32 bits cannot hold.
    const uint64_t ids[] = {0, 1, 7, 4294967296ull, 1099511627776ull, std::numeric_limits<uint64_t>::max()};
    for (uint64_t id : ids) seed(GameClient::SteamWorks::formatAccountId(id));
    // Texts that only look like account ids.
    for (const char* text : {"", "s:", "S:1", "s:007", "s:12ab", "x:1", "s: 1", "s:-1"}) seed(text);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    // The argument count has to match exactly, with argv[0] counted, so level-init needs 4 and the
    // others 3. A wrong count falls through to the usage text and status 2, apart from the 1 that
    // stands for seeds that could not be made.
    if (kind == "level-init" && argc == 4) return levelInit(argv[2], argv[3]);
    if (kind == "server-callbacks" && argc == 3) return serverCallbacks(argv[2]);
    if (kind == "account-ids" && argc == 3) return accountIds(argv[2]);
    std::fprintf(stderr, "usage: thq_contract_fuzz_seeds level-init <definitions folder> <out>\n"
                         "       thq_contract_fuzz_seeds server-callbacks|account-ids <out>\n");
    return 2;
}
