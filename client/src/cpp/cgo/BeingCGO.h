// The definition of anything that walks and fights in a level: its model (an animated rendering
// type), health, speed, size, bound settings and emote FX. Characters and monsters derive from it.
#ifndef GAMECLIENT_CGO_BEINGCGO_H
#define GAMECLIENT_CGO_BEINGCGO_H

#include "cgo/EntityCGO.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

namespace GameClient {

class AnimatedRenderingType;

class BeingCGO : public EntityCGO {
public:
    BeingCGO();
    ~BeingCGO() override;

    // The entity's keys, then "autoUpdate", "boundsUpdate", "boundsScale", "boundsPadding",
    // "health", "speed", "renderingTypeName", "size", "collisionSize", "lockOrientation",
    // "treadMovementRules", "projectileImmunity", "emotefxs".
    void read(LuaInputCapsule& capsule) override;
    // The abilities, then the animated rendering type with the bound settings applied to its
    // model. Without one: a Warn "%s: cannot load rendering type `%s'", except for the one
    // definition that is known to have none.
    void loadDependencies(ResourceLoaderBucket* bucket) override;
    // The variants of the animations, then the rendering type prepared.
    void finishLoading(GameWindow* window) override;
    eng::Handle<RenderingType> getRenderingType() const override;

    // The base movement speed of the named animation specification; 0 when there is none.
    float getBaseMovementSpeed(const std::string& animationName) const;
    const eng::Handle<AnimatedRenderingType>& getAnimatedRenderingType() const { return renderingType; }

    std::string renderingTypeName;
    int32_t health;
    float speed;
    float size;
    float collisionSize;
    bool lockOrientation;
    bool projectileImmunity;
    // Read only by the monster definition.
    bool allowKnockbackStyleDeath;
    bool treadMovementRules;
    KeyframeFXTable emoteFXs;
    bool autoUpdate;
    glm::vec3 boundsScale;
    glm::vec3 boundsPadding;
    BoundsUpdate boundsUpdate;

protected:
    eng::Handle<AnimatedRenderingType> renderingType;
};
typedef eng::Handle<BeingCGO> BeingCGOPtr;

} // namespace GameClient

#endif
