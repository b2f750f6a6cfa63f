/*
 * Turns save events into sentences for the players and sends them to the registered session
 * callbacks. Each observer method builds its text under m_mutex and hands it to tellAll, which
 * logs it and starts one globalChat call per listener. The text of a failure also stays in
 * m_warning until savingResumed clears it, so a session that registers in between gets it from
 * listen.
 */
#include "session/SaveNotices.h"

#include "session/SessionLog.h"

#include <Ice/LocalException.h>

#include <eng/Logger>

#include <cstring>

static eng::Logger& saveNoticesLogger = SessionServer::sessionLogger();

namespace SessionServer {

std::string SaveNotices::failureText(Database::SaveFailure failure, int error, const std::string& folder) {
    std::string why;
    switch (failure) {
    case Database::SaveFailure::DiskFull: why = "the disk that holds " + folder + " is full"; break;
    case Database::SaveFailure::NotWritable: why = folder + " cannot be written to"; break;
    case Database::SaveFailure::InUse: why = "another copy of the game is using " + folder; break;
    // The only case that reads `error`; the others are fully described by the failure kind and the
    // folder.
    case Database::SaveFailure::Other: why = std::string(std::strerror(error)) + " (" + folder + ")"; break;
    }
    return "Your progress cannot be saved: " + why +
           ". The game keeps trying and tells you once it is saved; if you quit before, the progress since "
           "the last save is lost.";
}

std::string SaveNotices::resumedText() { return "Your progress is saved again."; }

std::string SaveNotices::setAsideText(const std::string& aside) {
    return "A folder stood in place of your saved progress, so it could not be saved. The folder was kept as " +
           aside + ", and your progress is saved.";
}

std::string SaveNotices::listen(const void* session, const GameContract::SessionCallbackPrx& callback) {
    IceUtil::Mutex::Lock lock(m_mutex);
    // A null callback removes the session's entry, so tellAll can call through every stored proxy
    // without a check.
    if (callback)
        m_listeners[session] = callback;
    else
        m_listeners.erase(session);
    // Read under the same lock as the registration: a failure is either already in the returned
    // text or comes later through the callback, so none falls between the two.
    return m_warning;
}

void SaveNotices::stopListening(const void* session) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_listeners.erase(session);
}

std::string SaveNotices::getWarning() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_warning;
}

void SaveNotices::savingFailed(Database::SaveFailure failure, int error, const std::string& folder) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_warning = failureText(failure, error, folder);
    tellAll(m_warning, eng::LEVEL_WARN);
}

void SaveNotices::savingResumed() {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_warning.clear();
    tellAll(resumedText(), eng::LEVEL_INFO);
}

void SaveNotices::folderSetAside(const std::string&, const std::string& aside) {
    IceUtil::Mutex::Lock lock(m_mutex);
    // m_warning is left alone, since this tells of a finished event: sessions that register later
    // do not hear of it.
    tellAll(setAsideText(aside), eng::LEVEL_WARN);
}

void SaveNotices::tellAll(const std::string& text, eng::LogLevel level) {
    ENG_LOG(saveNoticesLogger, level, "The players are told: %s", text);
    // The try sits inside the loop so that one callback that throws does not keep the notice from
    // the remaining listeners.
    for (const auto& listener : m_listeners) {
        try {
            // One-way and asynchronous (the sessions' callbacks are made so): never waits.
            listener.second->begin_globalChat(GameContract::ServerNoticeChannel, std::string(), text);
        } catch (const Ice::LocalException& e) {
            ENG_LOG_WARN(saveNoticesLogger, "A player could not be told: %s", e.what());
        }
    }
}

} // namespace SessionServer
