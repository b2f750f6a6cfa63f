// A scene object: a scripted model of the level description (a door, a lever, a train) that
// stands in the scene from the level's start. Only what the views, the scene and the scene
// object's node ask of a scene object is declared so far.
#ifndef LEVELSERVER_LEVEL_SCENEOBJECT_H
#define LEVELSERVER_LEVEL_SCENEOBJECT_H

#include "level/Entity.h"

namespace LevelServer {

class LuaBatchRequest;
class SubscriberInitializer;

class SceneObject : public Entity {
public:
    explicit SceneObject(const EntityBuilder& builder);
    ~SceneObject() override;

    // Adds the scene object's record (its SceneObjectInfo) to a new subscriber's snapshot; the
    // scene object's view asks when a player subscribes.
    virtual void describeTo(SubscriberInitializer& initializer) = 0;
    // The scene object's work of an update pass of the scene, `dt` seconds after the previous
    // one: it advances its move. True while a move is under way.
    virtual bool update(const eng::Handle<LuaBatchRequest>& batch, float dt) = 0;
    // Whether the model obstructs in its normal shape (else in its alternate one).
    virtual bool isObstructionEnabled() const = 0;
};

} // namespace LevelServer

#endif
