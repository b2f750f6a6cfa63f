#include "client/LocalRecordSync.h"

#include "client/ClientConstants.h"
#include "server/CollocatedServer.h"

#include <eng/Exception>
#include <eng/Logger>

#include <exception>

namespace GameClient {

namespace {

eng::Logger localRecordLogger(LoggerNames::LocalRecordSync, __FILE__);

// The reason in one line, without the source position and the stack.
std::string reasonOf(const std::exception& e) {
    const eng::Exception* own = dynamic_cast<const eng::Exception*>(&e);
    if (!own) return e.what();
    return own->message().empty() ? own->typeName() : own->message();
}

} // namespace

GameContract::IPadVariables LocalRecordSync::read(const std::string& userId) {
    try {
        return LevelServer::loadLocalPlayerRecord(userId);
    } catch (const eng::ReadException& e) {
        // Damaged: whatever it held cannot be read, now or later.
        ENG_LOG_WARN(localRecordLogger, "The local copy of the player's record is damaged; the login goes on without "
                     "it, and it is kept as a damaged copy before the server's copy is stored in its place: %s",
                     reasonOf(e));
    } catch (const std::exception& e) {
        // Unreadable (the system refused the open or the read), or anything else that says nothing
        // of its bytes: they may be whole, with progress the server has not seen.
        leftAsIs = true;
        ENG_LOG_WARN(localRecordLogger, "The local copy of the player's record cannot be read; the login goes on "
                     "without it, and the server's copy is not stored over it: %s", reasonOf(e));
    }
    return GameContract::IPadVariables();
}

void LocalRecordSync::store(const GameContract::IPadVariables& variables) {
    if (leftAsIs) {
        ENG_LOG_INFO(localRecordLogger, "The server's copy of the player's record is not stored: the local copy, "
                     "which the login could not read, is left as it is");
        return;
    }
    // A record that cannot be kept must not keep the player out of the menus or the session.
    try {
        LevelServer::storeLocalPlayerRecord(variables, storeFailed);
    } catch (const std::exception& e) {
        // Another copy playing locally over the folder, a local record left as it is, or a write
        // whose failure the database has logged. Every synchronisation stores again: on a full
        // disk, say, each meets the failure told at the first.
        ENG_LOG(localRecordLogger, storeFailed ? eng::LEVEL_DEBUG : eng::LEVEL_ERROR,
                "The player record could not be stored: %s", reasonOf(e));
        storeFailed = true;
        return;
    }
    if (storeFailed) ENG_LOG_INFO(localRecordLogger, "The player record is stored again");
    storeFailed = false;
}

} // namespace GameClient
