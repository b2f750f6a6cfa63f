// A scene object: a scripted model of the level description (a door, a lever, a train) that
// stands in the scene from the level's start. Only what the views ask of a scene object is
// declared so far.
#ifndef LEVELSERVER_LEVEL_SCENEOBJECT_H
#define LEVELSERVER_LEVEL_SCENEOBJECT_H

#include "level/Entity.h"

namespace LevelServer {

class SubscriberInitializer;

class SceneObject : public Entity {
public:
    explicit SceneObject(const EntityBuilder& builder);
    ~SceneObject() override;

    // Adds the scene object's record (its SceneObjectInfo) to a new subscriber's snapshot; the
    // scene object's view asks when a player subscribes.
    virtual void describeTo(SubscriberInitializer& initializer) = 0;
};

} // namespace LevelServer

#endif
