/*
 * Ties the name "cgo/message" to its definition class and reads the one text from the Lua key
 * "message".
 */
#include "cgo/MessageCGO.h"

#include "lua/LuaInputCapsule.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger messageCGOLogger("com.corvane.client.cgo.MessageCGO", __FILE__);

CGOFactory<MessageCGO> messageCGOFactory("cgo/message");

} // namespace

void MessageCGO::read(LuaInputCapsule& capsule) { capsule.readString("message", message); }

} // namespace GameClient
