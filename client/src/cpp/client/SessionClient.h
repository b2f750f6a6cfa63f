// What the client session and lobby ask of the client that owns them: the client object
// implements it, tests hand in a recorder. The client outlives every session it makes.
#ifndef GAMECLIENT_CLIENT_SESSIONCLIENT_H
#define GAMECLIENT_CLIENT_SESSIONCLIENT_H

#include "client/LevelInstance.h"
#include "util/AssetCache.h"
#include "util/GameTaskExecutor.h"

#include <eng/Handle>

#include <string>

namespace GameClient {

class Configuration;
class GameWindow;
class MainMenu;
class MenuPanel;
class PersonaRegistry;
class ResourceManager;
class Session;

class SessionClient {
public:
    virtual ~SessionClient() {}

    // The window whose mainQueue takes replies and whose levelQueue a level uses.
    virtual const eng::Handle<GameWindow>& getWindow() const = 0;
    // "idleTimeout" and "timeout.level".
    virtual const eng::Handle<Configuration>& getConfiguration() const = 0;
    virtual const eng::Handle<PersonaRegistry>& getPersonaRegistry() const = 0;
    // The menu hub; empty before the menus exist.
    virtual eng::Handle<MenuPanel> getMenu() const = 0;
    // Whether the player logged in to a server rather than playing locally.
    virtual bool isOnline() const = 0;

    // The first two members of the player's sync variables.
    virtual int getLives() const = 0;
    virtual void setLives(int lives) = 0;
    virtual int getCoinBalance() const = 0;
    virtual void setCoinBalance(int coins) = 0;

    // The client's message box ("menuMessage"): shown in front of the menus, logged at Error;
    // `panelOnClose` (may be null) becomes the current panel when the box is closed.
    virtual void menuMessage(const std::string& title, const std::string& message, const std::string& details,
                             MainMenu* panelOnClose) = 0;
    // The session's connection is gone: the client drops the session and, when asked to, shows
    // "Disconnected" with the message.
    virtual void sessionLost(bool showMessage, const std::string& message) = 0;
    // Called while a level is being left: back to the menu scene and out of the lobby.
    virtual void returnToMenus() = 0;
    // Stops and drops the in-process server if it runs.
    virtual void stopCollocatedServer() = 0;

    // The platform services' rich presence and voice chat.
    virtual void clearPresence() = 0;
    virtual void setMenuPresence() = 0;
    // Stores `levelName` as the level of the lobby (also the presence key "level"), then publishes
    // the in-lobby presence.
    virtual void setLobbyPresence(const std::string& levelName) = 0;
    // Removes every peer of the voice chat, when there is one.
    virtual void removeVoicePeers() = 0;

    // The resource caches back to their start-up snapshot.
    virtual void restoreResourceSnapshot() = 0;
    // The "levelName (levelSubName)" of the definition "level.<id>"; the id itself when no such
    // definition is loaded.
    virtual std::string getLevelTitle(const std::string& levelId) = 0;
    // A new level of the session over the client's resource manager.
    virtual LevelPtr makeLevel(Session* session) = 0;

    // What a level loads with: the client's worker thread and asset cache (empty where there are
    // none), and whether the start-up preload has finished.
    virtual const eng::Handle<GameTaskExecutor>& getExecutor() const {
        static const eng::Handle<GameTaskExecutor> none;
        return none;
    }
    virtual const eng::Handle<AssetCache>& getAssetCache() const {
        static const eng::Handle<AssetCache> none;
        return none;
    }
    virtual bool isPreloadDone() { return true; }
    // The platform's rich presence while the player plays a level.
    virtual void setGamePresence() {}
};

} // namespace GameClient

#endif
