// The entity that moves: the common base of player characters and monsters. Only what the
// scene and its entity nodes ask of a being is declared so far; the being's path, speeds,
// forced movement and view come with the beings themselves.
#ifndef LEVELSERVER_LEVEL_BEING_H
#define LEVELSERVER_LEVEL_BEING_H

#include "level/Entity.h"

namespace LevelServer {

class LuaBatchRequest;
class Path;

class Being : public Entity {
public:
    explicit Being(const EntityBuilder& builder);
    ~Being() override;

    // Eye points are raised by 0.9 times the height.
    virtual float getHeight() const = 0;
    // Characters answer whether they are not dead; every other being is alive.
    virtual bool isAlive() const;
    // The being's own work of an update pass of the scene, `dt` seconds after the previous one;
    // its scene node runs it before reading where the being is now. Nothing yet at this level.
    virtual void updateSpeed(const eng::Handle<LuaBatchRequest>& batch, float dt);
    // Whether a jump (a teleport, a knockback) placed the being since it was last asked; asking
    // clears it. False while nothing can make a being jump.
    virtual bool consumeTeleported();

    // The being's straight-line mover: where it is, which way it faces, how fast it goes and what
    // it rides. Its view publishes the being's movement from it. Empty until the concrete being
    // makes one.
    const eng::Handle<Path>& getPath() const { return m_path; }

protected:
    eng::Handle<Path> m_path;
};

} // namespace LevelServer

#endif
