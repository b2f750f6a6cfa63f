/*
 * Builds the facade through which one player's requests reach a level, and keeps the level session
 * behind a narrow interface. The facade knows its session as a FacadeSession; SessionLink
 * implements that by passing leave straight to the session, and activation and chat on to the
 * session's lobby when it has one.
 */
#include "level/LevelFacadeI.h"

#include "level/LobbyI.h"

namespace LevelServer {

namespace {

// The level session behind a facade, as the facade sees it.
class SessionLink : public FacadeSession {
public:
    explicit SessionLink(const eng::Handle<LevelSessionImpl>& session) : m_session(session) {}

    void leave() override { m_session->leave(); }
    // An open lobby that is full starts its level once every member is in.
    void activated() override {
        // The mark comes first, so that whatever the lobby reads from the session during
        // memberActivated already shows it as activated.
        m_session->setActivated();
        if (const eng::Handle<LobbyImpl>& lobby = m_session->getLobby())
            lobby->memberActivated(m_session);
    }
    void say(const std::string& text) override {
        if (const eng::Handle<LobbyImpl>& lobby = m_session->getLobby())
            lobby->message(false, m_session, text);
    }

private:
    eng::Handle<LevelSessionImpl> m_session;
};

} // namespace

eng::Handle<SessionFacade> LevelFacadeFactory::makeFacade(const eng::Handle<LSInstance>& instance,
                                                          const eng::Handle<LevelSessionImpl>& session,
                                                          const eng::Handle<LevelI>& level,
                                                          const eng::Handle<Database::Player>& player,
                                                          const Ice::ConnectionPtr& connection,
                                                          const eng::Handle<SessionBridge>& bridge) {
    // Without a session the link stays null, which the facade tests before it uses it.
    const eng::Handle<FacadeSession> link(session ? new SessionLink(session) : nullptr);
    return eng::Handle<SessionFacade>(new LevelFacadeI(instance, link, level, player, connection, bridge));
}

} // namespace LevelServer
