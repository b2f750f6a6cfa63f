// The client's factory of the level's effect classes: the instances Ice unmarshals for them belong
// to the level held here. The session makes one, installs it on its communicator and sets the
// level while one runs.
#ifndef GAMECLIENT_CONTRACT_OBJECTFACTORYI_H
#define GAMECLIENT_CONTRACT_OBJECTFACTORYI_H

#include "client/LevelInstance.h"

#include <Ice/Communicator.h>
#include <Ice/ValueFactory.h>

#include <string>

namespace GameClient {

class ObjectFactoryI : public Ice::ValueFactory {
public:
    // Every type id not registered here is left to the runtime's own factories.
    Ice::ValuePtr create(const std::string&) override { return 0; }

    // Registers this factory for the effect classes it makes (none yet: the effect classes of the
    // client join with the level's servants).
    void install(const Ice::CommunicatorPtr& communicator) { (void)communicator; }

    void setLevel(const LevelPtr& current) { level = current; }
    const LevelPtr& getLevel() const { return level; }

private:
    LevelPtr level;
};
typedef IceUtil::Handle<ObjectFactoryI> ObjectFactoryIPtr;

} // namespace GameClient

#endif
