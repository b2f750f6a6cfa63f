// What the login dialog tells the client's connect handler: which login the player chose and
// the server host typed for it. The dialog itself comes with the menus.
#ifndef GAMECLIENT_PANELS_LOGINDIALOG_H
#define GAMECLIENT_PANELS_LOGINDIALOG_H

#include "util/Configuration.h"

#include <eng/Handle>

#include <string>

namespace GameClient {

class LoginAssistant {
public:
    virtual ~LoginAssistant() {}
    // The player chose to connect to a server rather than play locally.
    virtual bool isMultiplayer() = 0;
    // The server host typed by the player; empty for the production router.
    virtual std::string getHost() = 0;

    // Unless the configuration is in production mode, the typed host becomes its "host" and the
    // properties file is saved.
    void storeSettings(const eng::Handle<Configuration>& configuration) {
        if (!configuration || configuration->isProduction()) return;
        configuration->setHost(getHost());
        configuration->save();
    }
};

} // namespace GameClient

#endif
