// The definition of a scene object of a level ("cgo/sceneobject"): an interactive or destructible
// thing such as a door, a switch, a crate or a train, with its interaction prompt, its destruction
// rule, the FX it plays per state and the animations of its visual states. The scene object
// builder and node read the fields directly; a scene object has no rendering type of its own.
#ifndef GAMECLIENT_CGO_SCENEOBJECTCGO_H
#define GAMECLIENT_CGO_SCENEOBJECTCGO_H

#include "cgo/EntityCGO.h"

#include <map>
#include <string>

namespace GameClient {

// Which attackers can destroy a scene object.
enum class AttackerKind : int { Both = 0, Characters = 1, Monsters = 2, None = 3 };

// The prompt of one action of a scene object.
class ActionInfo {
public:
    virtual ~ActionInfo() {}
    virtual void read(LuaInputCapsule& capsule);

    std::string description;
};

// How a scene object is destroyed: who can attack it, the state it enters then, its health.
class DestructionInfo {
public:
    virtual ~DestructionInfo() {}
    // "canAttack" (Both, Characters, Monsters, None; another name throws
    // eng::IllegalArgumentException), "stateOnDestruction", "health".
    virtual void read(LuaInputCapsule& capsule);

    AttackerKind canAttack = AttackerKind::None;
    std::string stateOnDestruction;
    float health = 50.0f;
};

class SceneObjectCGO : public EntityCGO {
public:
    SceneObjectCGO();
    ~SceneObjectCGO() override;

    // The entity's keys, then those of the fields below in their order, then "animations" once
    // more into animationsByLowerName (the first of two names equal in lower case stays).
    void read(LuaInputCapsule& capsule) override;
    eng::Handle<RenderingType> getRenderingType() const override;

    std::map<std::string, ActionInfo> actionInfos;
    // Read from "fxs" again, apart from the model's own list of that key.
    KeyframeFXTable fxs;
    KeyframeFXTable fxStateTable;
    bool isClickable;
    bool showHealthBar;
    float interactionRadius;
    float interactionTimeout;
    float interactionIconOffset;
    float size;
    DestructionInfo destruction;
    bool isTrain;
    bool highlight;
    bool invisible;
    bool highlightEdgeIcons;
    bool allowStateRepeat;
    std::string invulnerableAfterState;
    std::string swapObstructionKeyframe;
    AnimationSpecificationMap animationsByLowerName;
};
typedef eng::Handle<SceneObjectCGO> SceneObjectCGOPtr;

} // namespace GameClient

#endif
