// The results of a level, shown after it (and after its closing story, when it has one): the
// server's statistics and rewards, the level's goals and the coins its counter showed. Where the
// group goes next (the lobby the session moves the player to) arrives while it shows. What it
// shows of them, and its way back to the menus, come with the results screen itself.
#ifndef GAMECLIENT_PANELS_ENDGAMEPANEL_H
#define GAMECLIENT_PANELS_ENDGAMEPANEL_H

#include <Gwen/Controls/Base.h>

#include <eng/Handle>

#include <GameContract/Session.h>

#include <map>
#include <string>

namespace Gwen {
namespace Controls {
class Canvas;
}
} // namespace Gwen

namespace GameClient {

class Client;
class Goal;
class LevelCGO;

// What a level's end reports.
struct LevelResults {
    GameContract::LevelStatsPtr stats;
    GameContract::RewardInfoSeq rewards;
    std::map<std::string, eng::Handle<Goal> > goals;
    // The level the group plays next (may be empty).
    std::string nextLevelId;
    // The level's money counter when it ended.
    int startingXp = 0;
};

// The popup of the results that names the level.
class EndGamePopup {
public:
    void setLevel(const eng::Handle<LevelCGO>& definition);
    const eng::Handle<LevelCGO>& getLevel() const { return level; }

private:
    eng::Handle<LevelCGO> level;
};

class EndGamePanel : public Gwen::Controls::Base {
public:
    // Hidden, on the canvas.
    EndGamePanel(Gwen::Controls::Canvas* canvas, Client* client);
    ~EndGamePanel() override;

    void setResults(const LevelResults& levelResults) { results = levelResults; }
    // The lobby the session moves the player to after the level.
    void setLobbyId(const std::string& id) { lobbyId = id; }

    EndGamePopup& getPopup() { return popup; }
    const LevelResults& getResults() const { return results; }
    const std::string& getLobbyId() const { return lobbyId; }

private:
    Client* client;
    EndGamePopup popup;
    LevelResults results;
    std::string lobbyId;
};

} // namespace GameClient

#endif
