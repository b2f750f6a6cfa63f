#include "contract/EntityEffectI.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/entityfx/EntityFXCGO.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "fx/AnimationFXController.h"
#include "fx/EntityTargetFXContext.h"
#include "fx/FXContext.h"
#include "fx/FXController.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <cstdint>

namespace GameClient {

float decodeEffectTime(Ice::Byte value) { return static_cast<float>(static_cast<uint8_t>(value)) / 255.0f * 30.0f; }

// The wire carries the three values as 16-bit shorts; they are unsigned steps of 1/32 from -1024.
glm::vec3 decodeEffectPosition(const GameContract::Vector& position) {
    auto axis = [](Ice::Short v) { return static_cast<float>(static_cast<uint16_t>(v)) * 0.03125f - 1024.0f; };
    return glm::vec3(axis(position.x), axis(position.y), axis(position.z));
}

eng::Handle<FXController> EntityEffectHolder::buildWith(const std::string& id, const AttachmentType& attachment,
                                                        const eng::Handle<EntityTargetFXContext>& context) const {
    if (!definition) return eng::Handle<FXController>();
    return definition->build(scene, id, attachment, context);
}

namespace {
KnockbackDescription positioned(const GameContract::Vector& position) {
    KnockbackDescription d;
    const glm::vec3 p = decodeEffectPosition(position);
    d.position[0] = p.x;
    d.position[1] = p.y;
    d.position[2] = p.z;
    return d;
}
} // namespace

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
    d.inPlace = d.travelTime == 0.0f;
    d.duration = decodeEffectTime(duration);
    d.damage = damage;
    d.died = died;
    d.needHitConfirm = extraFlag;
    d.resultId = label;
    d.dragged = false;
    d.collides = true;
    d.kind = "knockback";
    return d;
}

KnockbackDescription SpringBoardEffectI::getKnockback() const {
    KnockbackDescription d = positioned(position);
    d.travelTime = decodeEffectTime(travelTime);
    d.dragged = false;
    d.collides = false;
    d.kind = "springboard";
    return d;
}

KnockbackDescription PullInEffectI::getKnockback() const {
    KnockbackDescription d = positioned(position);
    d.travelTime = decodeEffectTime(travelTime);
    d.dragged = true;
    d.collides = true;
    d.kind = "pullin";
    return d;
}

KnockbackDescription PushBackEffectI::getKnockback() const {
    KnockbackDescription d = positioned(position);
    d.travelTime = 0.5f;
    d.dragged = false;
    d.collides = true;
    d.kind = "pushback";
    return d;
}

} // namespace GameClient
