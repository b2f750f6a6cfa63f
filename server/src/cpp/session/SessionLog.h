// How the session service names Ice objects in its log lines: by a short prefix of the
// identity, never by the whole proxy text, which would carry endpoints and the full identity
// of objects that only the server should be able to reach.
#ifndef SESSIONSERVER_SESSION_SESSIONLOG_H
#define SESSIONSERVER_SESSION_SESSIONLOG_H

#include <eng/Logger>

#include <Ice/Identity.h>
#include <Ice/Proxy.h>

#include <string>

namespace SessionServer {

// The session servant's one logger, "com.corvane.server.session.SessionI", shared by the files
// that make up the servant.
eng::Logger& sessionLogger();

// "category/" (when there is one) and the first 8 characters of the name.
inline std::string shortIdentity(const Ice::Identity& id) {
    std::string text = id.category.empty() ? std::string() : id.category + "/";
    return text + id.name.substr(0, 8);
}

template <class Proxy>
std::string shortIdentity(const Proxy& proxy) {
    return proxy ? shortIdentity(proxy->ice_getIdentity()) : std::string();
}

} // namespace SessionServer

#endif
