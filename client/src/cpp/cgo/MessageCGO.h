// A message ("cgo/message"): one text, shown as the failure text when the server's level failure
// names it.
#ifndef GAMECLIENT_CGO_MESSAGECGO_H
#define GAMECLIENT_CGO_MESSAGECGO_H

#include "cgo/CGO.h"

#include <string>

namespace GameClient {

class MessageCGO : public CGO {
public:
    void read(LuaInputCapsule& capsule) override;

    std::string message;
};
typedef eng::Handle<MessageCGO> MessageCGOPtr;

} // namespace GameClient

#endif
