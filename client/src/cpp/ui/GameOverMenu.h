// The death menu ("DEATH MENU"): it opens when the player's hero dies or the level fails and says
// why. So far the failure title the level stores in it and the deaths it was told of; the menu's
// controls, countdowns and character listeners join with the HUD. Main thread only.
#ifndef GAMECLIENT_UI_GAMEOVERMENU_H
#define GAMECLIENT_UI_GAMEOVERMENU_H

#include <eng/Handle>

#include <string>
#include <vector>

namespace GameClient {

// Characters are held as engine objects: the scene's node headers include the UI manager.
class GameOverMenu : public virtual EngObject {
public:
    // The title when the level failed without a message of its own.
    static const char* youHaveFailed() { return "YOU HAVE FAILED"; }

    // A character died, or the level failed (then with the player's own character).
    virtual void onCharacterDied(const eng::Handle<EngObject>& character) {
        deaths.push_back(character);
        visible = true;
    }

    // The title shown when the level has failed.
    std::string failureTitle;
    bool visible = false;
    std::vector<eng::Handle<EngObject> > deaths;
};
typedef eng::Handle<GameOverMenu> GameOverMenuPtr;

} // namespace GameClient

#endif
