// What the players are told of the saves: the connection's save observer of the session server.
//
// A save that fails is told at once to every player with a session (in local play, the one
// player), once per cause until every kept record is on disk again, and that moment is told too.
// A session that starts while saves fail is told the warning after its login, like the notice of a
// damaged record. Everything goes through the session callback's `globalChat` on
// GameContract::ServerNoticeChannel, which the client shows in the menus' message box.
//
// Threads: the connection calls the observer on the writing thread, with its write lock held and
// maybe a session's or the batch's; sessions call listen and stopListening under their own mutex.
// The notices' mutex is taken last of all, and the calls to the clients are one-way and
// asynchronous: nothing here waits.
#ifndef SESSIONSERVER_SESSION_SAVENOTICES_H
#define SESSIONSERVER_SESSION_SAVENOTICES_H

#include "database/Connection.h"

#include <GameContract/Session.h>

#include <eng/Logger>

#include <IceUtil/Mutex.h>

#include <map>
#include <string>

namespace SessionServer {

class SaveNotices : public Database::SaveObserver {
public:
    // The texts the players read.
    static std::string failureText(Database::SaveFailure failure, int error, const std::string& folder);
    static std::string resumedText();
    static std::string setAsideText(const std::string& aside);

    // The callback of `session` hears the notices from now on (a second call replaces it). Returns
    // the warning in force, empty while saves work: the session tells it itself, after its login.
    std::string listen(const void* session, const GameContract::SessionCallbackPrx& callback);
    void stopListening(const void* session);
    // The warning in force; empty while saves work.
    std::string getWarning() const;

    // Database::SaveObserver
    void savingFailed(Database::SaveFailure failure, int error, const std::string& folder) override;
    void savingResumed() override;
    void folderSetAside(const std::string& path, const std::string& aside) override;

private:
    // Logged at `level`; the caller holds m_mutex.
    void tellAll(const std::string& text, eng::LogLevel level);

    mutable IceUtil::Mutex m_mutex;
    std::map<const void*, GameContract::SessionCallbackPrx> m_listeners;
    std::string m_warning;
};

} // namespace SessionServer

#endif
