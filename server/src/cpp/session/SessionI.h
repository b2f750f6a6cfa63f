// The servant of one player's session.
//
// Only what the session-server instance keeps of a session is declared so far: a session is a
// counted Ice servant that the instance holds in its session set while it lives. Its
// operations, its state and its construction by the session manager join it with the rest of
// the session service.
#ifndef SESSIONSERVER_SESSION_SESSIONI_H
#define SESSIONSERVER_SESSION_SESSIONI_H

#include <Ice/Object.h>

namespace SessionServer {

class SessionI : public virtual Ice::Object {};

typedef IceUtil::Handle<SessionI> SessionIPtr;

} // namespace SessionServer

#endif
