/*
 * Receives the server's calls for the player's session and spreads them over the menus, the
 * session, the level and the voice peers. Handlers that carry a display name register it before
 * they tell the menu, so the name is known when the menu shows the event. The menu, session and
 * voice objects are checked before use, and a call that finds one absent skips that part. endLevel
 * is the one with a strict order, because the results are read from a level that it then ends.
 */
#include "contract/SessionCallbackI.h"

#include "cgo/LevelCGO.h"
#include "client/LevelInstance.h"
#include "client/PersonaRegistry.h"
#include "client/SWVOIP.h"
#include "client/SessionClient.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "contract/DefinitionName.h"
#include "panels/MenuPanel.h"
#include "panels/PlayMenus.h"
#include "resource/ResourceManager.h"
#include "ui/ChatWindowModel.h"

#include <Gwen/Controls/Button.h>

#include <eng/Logger>
#include <eng/StringUtil>

#include <map>

namespace GameClient {

namespace {

eng::Logger sessionCallbackILogger("com.corvane.client.contract.SessionCallbackI", __FILE__);

// The message box's title over a notice of the server.
const char* const SERVER_NOTICE_TITLE = "Notice";

// Looked up anew for each call instead of being stored; null without a platform instance, so
// callers must check it.
VOIP* sessionVoice() {
    SteamWorks* platform = SteamWorks::instance();
    return platform ? platform->getVoice() : nullptr;
}

} // namespace

SessionCallbackI::SessionCallbackI(Session* session, const eng::Handle<MenuPanel>& menu)
    : session(session), menu(menu) {}

SessionCallbackI::~SessionCallbackI() {}

// The name is dropped silently when the session, its client or the registry is absent; the event
// itself still goes on to the menu.
void SessionCallbackI::registerName(const std::string& id, const std::string& name) {
    SessionClient* client = session ? session->getClient() : nullptr;
    if (client && client->getPersonaRegistry()) client->getPersonaRegistry()->setName(id, name);
}

void SessionCallbackI::lobbyInvite(const GameContract::PlayerIdentity& inviter, const std::string& levelId,
                                   const std::string& lobbyId, const Ice::Current&) {
    registerName(inviter.userId, inviter.userName);
    if (menu) menu->lobbyInvite(inviter, levelId, lobbyId);
}

// The withdrawal is ignored: the menu is not told about it.
void SessionCallbackI::removeLobbyInvite(const std::string&, const Ice::Current&) {}

void SessionCallbackI::moveToLobby(const std::string& lobbyId, const Ice::Current&) {
    // The running level ends before the menu is sent to the lobby, so the two do not overlap.
    if (session && session->getLevel()) session->getLevel()->ended();
    if (menu) menu->moveToLobby(lobbyId);
}

void SessionCallbackI::joinLobbyByToken(const GameContract::LobbyFactoryPrx& factory, const Ice::ByteSeq& token,
                                        const Ice::Current&) {
    if (session) session->setLobbyFactory(factory, token);
}

void SessionCallbackI::joinLobbyById(const std::string& lobbyId, const Ice::Current&) {
    // Differs from groupEnterLobby only in the second argument, true here and false there.
    if (session) session->joinLobby(lobbyId, true);
}

// The order matters: the final goal states go into the level first, the menu then takes the goals,
// definition and coins from it, and only then is the level ended. Without a running level the menu
// still gets the statistics and rewards.
void SessionCallbackI::endLevel(const std::string& nextLevel, const GameContract::LevelStatsPtr& stats,
                                const GameContract::RewardInfoSeq& rewards, const GameContract::LevelGoals& goals,
                                const Ice::Current&) {
    // A handle of its own, not a reference to the session's, keeps the level alive until this
    // method is done with it, even if ending it makes the session let go.
    const LevelPtr level = session ? session->getLevel() : LevelPtr();
    if (level) {
        // The goals come keyed by user name and only the local player's entry is used. Without
        // such an entry the level's goals keep the state they have.
        const auto own = goals.find(session->getUserName());
        if (own != goals.end()) {
            for (const GameContract::GoalInfoPtr& info : own->second) {
                if (!info) {
                    ENG_LOG_WARN(sessionCallbackILogger, "endLevel: a goal state without a record is skipped");
                    continue;
                }
                // A goal id that the level does not know is passed over without a log line, unlike
                // a null record.
                if (const GoalPtr goal = level->getGoal(info->id)) goal->setGoalInfo(info);
            }
        }
        // Stays empty when the level has no resource manager or the id is refused, and the menu is
        // called with it all the same. A level id of "harbor" would be looked up as
        // "level.harbor".
        eng::Handle<LevelCGO> definition;
        // The level id comes from the lobby: a name that could leave the content is no definition.
        if (level->resourceManager && isDefinitionName(level->levelId))
            definition = level->resourceManager->getCGO<LevelCGO>("level." + level->levelId);
        // Read before the level is ended below; a level without a UI manager counts as 0 coins.
        const int coins = level->uiManager ? level->uiManager->getMoneyCounter()->amount : 0;
        if (menu) menu->endLevel(definition, stats, rewards, level->goals, nextLevel, coins);
        // Must stay behind the menu's call, which is handed level->goals.
        level->ended();
    } else if (menu) {
        // No level to read from, so the definition and goals are empty and the coins 0.
        menu->endLevel(eng::Handle<LevelCGO>(), stats, rewards, std::map<std::string, GoalPtr>(), nextLevel, 0);
    }
    // Runs on both paths, after the results have been handed over.
    if (menu) menu->activateScene();
}

void SessionCallbackI::loggedOut(const Ice::Current&) {
    if (session) session->loggedOut();
}

void SessionCallbackI::groupInvite(const GameContract::PlayerIdentity& inviter, const std::string& groupId,
                                   const Ice::Current&) {
    registerName(inviter.userId, inviter.userName);
    if (menu) menu->groupInvite(inviter, groupId);
}

void SessionCallbackI::removeGroupInvite(const std::string&, const Ice::Current&) {}

// Works in two passes over the members: all names are registered before the menu gets the group,
// and the voice peers are added last, since a missing voice object ends the method early.
void SessionCallbackI::groupInit(const GameContract::GroupInfo& info, const Ice::Current&) {
    for (const GameContract::GroupMember& member : info.members) registerName(member.userId, member.userName);
    if (menu) menu->groupInit(info);
    VOIP* voice = sessionVoice();
    if (!voice) return;
    // The session's user name is compared with the members' userId, so that the local player is
    // not added as a voice peer of their own.
    const std::string localId = session ? session->getUserName() : std::string();
    for (const GameContract::GroupMember& member : info.members)
        if (member.userId != localId) voice->addPeer(member.userId);
}

void SessionCallbackI::groupMessage(const std::string& senderId, const std::string& text, const Ice::Current&) {
    // Without a play menu the line is dropped; it is not kept for later.
    if (PlayMenu* playMenu = menu ? menu->getPlayMenu() : nullptr) playMenu->onGroupMessage(senderId, text);
}

void SessionCallbackI::groupAdd(const GameContract::GroupMember& member, const Ice::Current&) {
    registerName(member.userId, member.userName);
    if (menu) menu->groupAdd(member);
    if (VOIP* voice = sessionVoice()) voice->addPeer(member.userId);
}

// Undoes the menu entry and the voice peer of groupAdd, but the registered display name stays.
void SessionCallbackI::groupRemove(const std::string& userId, const Ice::Current&) {
    if (menu) menu->groupRemove(userId);
    if (VOIP* voice = sessionVoice()) voice->removePeer(userId);
}

// The call carries no member list, so the voice peers are cleared as a whole instead of one by
// one.
void SessionCallbackI::groupDestroyed(const Ice::Current&) {
    if (menu) menu->groupDestroyed();
    if (VOIP* voice = sessionVoice()) voice->removeAllPeers();
}

void SessionCallbackI::groupEnterLobby(const std::string& lobbyId, const Ice::Current&) {
    if (session) session->joinLobby(lobbyId, false);
}

namespace {

// The play menu of a party member who does not lead it; null for the leader and before the menu
// exists.
PlayMenu* followerPlayMenu(const eng::Handle<MenuPanel>& menu) {
    // The leader is filtered out because the settings that arrive are the leader's own choices;
    // applying them again would touch the menu they came from.
    PlayMenu* playMenu = menu ? menu->getPlayMenu() : nullptr;
    return playMenu && !playMenu->isPartyLeader() ? playMenu : nullptr;
}

} // namespace

void SessionCallbackI::groupSelectLevel(const std::string& levelId, const Ice::Current&) {
    PlayMenu* playMenu = followerPlayMenu(menu);
    // Null passes down the chain: a leader or a missing menu gives no play menu, that gives no
    // frame, and nothing is selected.
    if (LevelFrame* frame = playMenu ? playMenu->getLevelFrame() : nullptr) frame->selectLevel(levelId);
}

void SessionCallbackI::groupSetPublic(bool isPublic, const Ice::Current&) {
    PlayMenu* playMenu = followerPlayMenu(menu);
    PartyFrame* frame = playMenu ? playMenu->getPartyFrame() : nullptr;
    // The button is toggled while the party is private.
    if (frame && frame->publicButton) frame->publicButton->SetToggleState(!isPublic);
}

void SessionCallbackI::groupSetHardcore(bool hardcore, const Ice::Current&) {
    PlayMenu* playMenu = followerPlayMenu(menu);
    if (PartyFrame* frame = playMenu ? playMenu->getPartyFrame() : nullptr) frame->setHardcore(hardcore);
}

// Voice data sent this way is discarded.
void SessionCallbackI::groupVoip(const std::string&, const Ice::ByteSeq&, const Ice::Current&) {}

void SessionCallbackI::friendRequest(const GameContract::PlayerIdentity& requester, const Ice::Current&) {
    registerName(requester.userId, requester.userName);
    if (menu) menu->friendRequest(requester);
}

void SessionCallbackI::friendAdded(const GameContract::PlayerIdentity& newFriend, const Ice::Current&) {
    registerName(newFriend.userId, newFriend.userName);
    if (menu) menu->friendAdded(newFriend);
}

// The sender's name is not used. A notice is logged first, so it leaves a trace even when there is
// no menu to show it.
void SessionCallbackI::globalChat(const std::string& channel, const std::string&, const std::string& text,
                                  const Ice::Current&) {
    // The only channel this client knows: the server's own notices for the player (saved
    // progress that could not be read, say), shown over the menus.
    if (channel != GameContract::ServerNoticeChannel || text.empty()) return;
    ENG_LOG_INFO(sessionCallbackILogger, "notice from the server: %s", eng::quoted(text));
    // A true answer from showNotice means that the notice is on screen and the chat is not needed.
    // Without a menu the method stops here too, so the chat line appears only when the menu exists
    // but cannot show the box now.
    if (!menu || menu->showNotice(SERVER_NOTICE_TITLE, text)) return;
    // A level has the screen (a save that fails in the middle of a fight, say): its chat shows the
    // notice at once, and the message box follows when the menus come back.
    if (session && session->getChatModel()) session->getChatModel()->addMessage(MessageType::Grey, text);
}

// The menu gets only the id and the text, so the sender's name reaches it through the registry
// alone.
void SessionCallbackI::friendChat(const std::string& senderId, const std::string& senderName, const std::string& text,
                                  const Ice::Current&) {
    registerName(senderId, senderName);
    if (menu) menu->friendChat(senderId, text);
}

void SessionCallbackI::synchronize(const GameContract::IPadVariables& variables, const Ice::Current&) {
    // The client is null whenever the session is, so the check below also covers the use of
    // session at the end.
    SessionClient* client = session ? session->getClient() : nullptr;
    if (!client || !client->isOnline()) return;
    // Not over a local record the login left as it is.
    session->getLocalRecord().store(variables);
}

} // namespace GameClient
