#include "level/SceneObject.h"

namespace LevelServer {

SceneObject::SceneObject(const EntityBuilder& builder) : Entity(builder) {}

SceneObject::~SceneObject() {}

} // namespace LevelServer
