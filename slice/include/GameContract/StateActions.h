// The one table that says which structure follows each state-update code in a
// `LevelObserver::u` batch. The level server's writer finds a structure's code here and the
// client's reader finds a code's structure here, so the two cannot drift apart.
//
// SET_RELICS (5), MESSAGE (34) and END_LEVEL (42) have no structure: nothing may be written
// for them, and a reader reads no payload after them.
#ifndef GAMECONTRACT_STATEACTIONS_H
#define GAMECONTRACT_STATEACTIONS_H

#include <GameContract/Level.h>

#include <Ice/OutputStream.h>

namespace GameContract {

// X(code, structure), in code order.
#define GAMECONTRACT_STATE_ACTIONS(X)                      \
    X(ADD_CHARACTER, SAAddCharacter)                       \
    X(RESURRECT_CHARACTER, SAResurrectCharacter)           \
    X(REMOVE_CHARACTER, SARemoveCharacter)                 \
    X(SWAP_CHARACTER, SASwapCharacter)                     \
    X(REMOVE_PLAYER, SARemovePlayer)                       \
    X(ADD_MONSTER, SAAddMonster)                           \
    X(REMOVE_MONSTER, SARemoveMonster)                     \
    X(ADD_PROP, SAAddProp)                                 \
    X(REMOVE_PROP, SARemoveProp)                           \
    X(UPDATE_PROP, SAUpdateProp)                           \
    X(SET_VULNERABLE, SASetVulnerable)                     \
    X(SET_ALIGNMENT, SASetAlignment)                       \
    X(SET_AGGRO_TARGET, SASetAggroTarget)                  \
    X(SET_CURRENT_HEALTH, SASetCurrentHealth)              \
    X(SET_HEALTH, SASetHealth)                             \
    X(SHOW_HEALTH_BAR, SAShowHealthBar)                    \
    X(MOVED, SAMoved)                                      \
    X(DASHED, SADashed)                                    \
    X(MONSTER_MOVED, SAMonsterMoved)                       \
    X(MONSTER_MOVED_DIRECT, SAMonsterMovedDirect)          \
    X(SCENEOBJECT_MOVED, SASceneObjectMoved)               \
    X(SET_ORIENTATION, SASetOrientation)                   \
    X(TELEPORT, SATeleport)                                \
    X(EMOTE, SAEmote)                                      \
    X(ACTION_PERFORMED, SAActionPerformed)                 \
    X(ABILITY_UPDATED, SAAbilityUpdated)                   \
    X(ABILITY_ENDED, SAAbilityEnded)                       \
    X(ADD_LEVEL_EFFECTS, SAAddLevelEffects)                \
    X(ADD_ENTITY_EFFECTS, SAAddEntityEffects)              \
    X(UPDATE_EFFECTS, SAUpdateEffects)                     \
    X(REMOVE_EFFECTS, SARemoveEffects)                     \
    X(NOTIFY_HIT_CONFIRM, SANotifyHitConfirm)              \
    X(STATUS, SAStatus)                                    \
    X(SERVER_MESSAGE, SAServerMessage)                     \
    X(BROADCAST, SABroadcast)                              \
    X(SCENE_OBJECT_STATE_CHANGE, SASceneObjectStateChange) \
    X(LEVEL_TIMER, SASetLevelTimer)                        \
    X(SET_CAMERA_ZOOM, SASetCameraZoom)                    \
    X(START_CAMERA_PAN, SAStartCameraPan)                  \
    X(STOP_CAMERA_PAN, SAStopCameraPan)                    \
    X(ADD_POLYGON_AURA, SAAddPolygonAura)                  \
    X(ADD_ENTITY_AURA, SAAddEntityAura)                    \
    X(REMOVE_AURA, SARemoveAura)                           \
    X(FORCE_TO_AURA, SAForceToAura)                        \
    X(DISPLAY_GOAL, SADisplayGoal)                         \
    X(FAIL_LEVEL, SAFailLevel)                             \
    X(FULL_RESTORE, SAFullRestore)                         \
    X(UNLOCK_LEVEL, SAUnlockLevel)                         \
    X(REMOVE_CONSUMABLE, SARemoveConsumable)               \
    X(SET_RESURRECTABLE, SASetResurrectable)               \
    X(MONSTER_DIED, SAMonsterDied)

// The largest code; the codes travel as Ice enumerators with this maximum.
const Ice::Int kMaxStateActionCode = MONSTER_DIED;

// StateActionCodeOf<SAMoved>::value == MOVED. Undefined for any other type, so writing
// something that is not a state update does not compile.
template <class T>
struct StateActionCodeOf;

// StateActionStruct<MOVED>::type is SAMoved; void for the codes without a structure.
template <StateActionCode C>
struct StateActionStruct {
    typedef void type;
};

#define GAMECONTRACT_STATE_ACTION_TRAITS(code, T)     \
    template <>                                       \
    struct StateActionCodeOf<T> {                     \
        static constexpr StateActionCode value = code;\
    };                                                \
    template <>                                       \
    struct StateActionStruct<code> {                  \
        typedef T type;                               \
    };
GAMECONTRACT_STATE_ACTIONS(GAMECONTRACT_STATE_ACTION_TRAITS)
#undef GAMECONTRACT_STATE_ACTION_TRAITS

// Names a structure type for a generic visitor: f(StateActionTag<SAMoved>()).
template <class T>
struct StateActionTag {
    typedef T type;
};

// Calls f(StateActionTag<S>()) for the structure S of `code` and returns true; returns false
// without calling f for a code without a structure (or out of range):
//
//     visitStateAction(code, [&](auto tag) {
//         typename decltype(tag)::type action;
//         in.read(action);
//         ...
//     });
template <class F>
bool visitStateAction(Ice::Int code, F&& f) {
    switch (code) {
#define GAMECONTRACT_STATE_ACTION_CASE(c, T) \
    case c:                                  \
        f(StateActionTag<T>());              \
        return true;
        GAMECONTRACT_STATE_ACTIONS(GAMECONTRACT_STATE_ACTION_CASE)
#undef GAMECONTRACT_STATE_ACTION_CASE
    default:
        return false;
    }
}

inline bool stateActionHasStruct(Ice::Int code) {
    return visitStateAction(code, [](auto) {});
}

// Writes one update: its code as an Ice enumerator (one byte), then the structure.
template <class T>
void writeStateAction(Ice::OutputStream& out, const T& action) {
    out.write(StateActionCodeOf<T>::value);
    out.write(action);
}

} // namespace GameContract

#endif
