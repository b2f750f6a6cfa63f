#include "cgo/MessageCGO.h"

#include "lua/LuaInputCapsule.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger logger("com.corvane.client.cgo.MessageCGO", __FILE__);

CGOFactory<MessageCGO> factory("cgo/message");

} // namespace

void MessageCGO::read(LuaInputCapsule& capsule) { capsule.readString("message", message); }

} // namespace GameClient
