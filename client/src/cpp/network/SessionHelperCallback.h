// What a session helper tells the client about its login and its session. The helper delivers
// each notification through the Ice dispatcher of its initialisation data (the client's posts
// onto the main thread), or at once on its own thread when there is none.
//
// Order, for one helper: createdCommunicator first, once its communicator exists (never when
// creating it failed); then connectFailed, or connected, or (when destroy came before the login
// finished) disconnected without connected; after connected, disconnected follows destroy.
#ifndef GAMECLIENT_NETWORK_SESSIONHELPERCALLBACK_H
#define GAMECLIENT_NETWORK_SESSIONHELPERCALLBACK_H

#include <eng/Handle>

#include <string>

namespace IceUtil {
class Exception;
}

namespace GameClient {

class SessionHelper;

class SessionHelperCallback : public virtual EngObject {
public:
    // The helper's communicator exists; its connect thread goes on with the login meanwhile.
    virtual void createdCommunicator(const eng::Handle<SessionHelper>& helper) = 0;
    // The login succeeded and the helper holds its connection.
    virtual void connected(const eng::Handle<SessionHelper>& helper) = 0;
    // The connection has been torn down after destroy.
    virtual void disconnected(const eng::Handle<SessionHelper>& helper) = 0;
    // The login failed; `message` is for the user (the server's reason of a refusal, otherwise
    // "Could not connect to server!"). The exception lives only as long as the call.
    virtual void connectFailed(const eng::Handle<SessionHelper>& helper, const IceUtil::Exception& exception,
                               const std::string& message) = 0;
};
typedef eng::Handle<SessionHelperCallback> SessionHelperCallbackPtr;

} // namespace GameClient

#endif
