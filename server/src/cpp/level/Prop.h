// A prop: a pickup, a breakable or a piece of loot lying in the level. Only what the scene and
// its entity nodes ask of a prop is declared so far.
#ifndef LEVELSERVER_LEVEL_PROP_H
#define LEVELSERVER_LEVEL_PROP_H

#include "level/Entity.h"

namespace LevelServer {

class Prop : public Entity {
public:
    explicit Prop(const EntityBuilder& builder);
    ~Prop() override;
};

} // namespace LevelServer

#endif
