// The client's factory of the level's effect classes: when Ice unmarshals one of the eleven effect
// classes (inside a batch of state updates or a level's initial state), it is made as the client's
// own class (LevelEffectI, EntityEffectI and the rest), which belongs to the level held here. Every
// other type id is left to the runtime's generated classes. The session makes one, installs it on
// the communicator that receives the level's calls, sets the level while one runs and empties it
// when the level ends and when the session ends.
#ifndef GAMECLIENT_CONTRACT_OBJECTFACTORYI_H
#define GAMECLIENT_CONTRACT_OBJECTFACTORYI_H

#include "client/LevelInstance.h"

#include <Ice/Communicator.h>
#include <Ice/ValueFactory.h>

#include <string>

namespace GameClient {

class ObjectFactoryI : public Ice::ValueFactory {
public:
    // The client class of the type id, made with the current level (empty while none runs); null
    // for any other id, exact and case-sensitive.
    Ice::ValuePtr create(const std::string& typeId) override;

    // Registers this factory for each of the eleven type ids. A null communicator throws
    // IceUtil::NullHandleException before anything is registered.
    void install(const Ice::CommunicatorPtr& communicator);

    void setLevel(const LevelPtr& current) { level = current; }
    const LevelPtr& getLevel() const { return level; }

private:
    LevelPtr level;
};
typedef IceUtil::Handle<ObjectFactoryI> ObjectFactoryIPtr;

} // namespace GameClient

#endif
