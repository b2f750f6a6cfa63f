// The death menu ("DEATH MENU"): slides in when the player's own hero dies (or the level fails),
// says why ("YOU ARE DEAD", "YOUR GROUP IS DEAD" or the level's failure title), counts down to
// the automatic outcome and offers "SWAP HERO", "CHECKPOINT" and "QUIT LEVEL".
//
// It watches every character of the level scene: on each death or revival it decides the title
// and the countdown. Solo with the other hero ready to swap in: no countdown, the two buttons.
// Solo without: back to the last checkpoint after 5 s. In a group: resurrection in place after
// 30 s unless a team mate revives the hero first; a dead group goes back to the checkpoint after
// 5 s. A failed level shows its title with the 5 s checkpoint countdown whatever happens then.
// A death while the game menu is open opens this menu once the game menu has slid out.
//
// The countdown runs as an updater of the UI manager. Main thread only.
#ifndef GAMECLIENT_UI_GAMEOVERMENU_H
#define GAMECLIENT_UI_GAMEOVERMENU_H

#include "ui/GameMenu.h"
#include "ui/RemovableUpdater.h"

#include <eng/Handle>

#include <string>

namespace GameClient {

class CharacterNode;
class GameOverCharacterListener;
class MenuPanel;

class GameOverMenu : public GameMenu {
public:
    enum Countdown { NONE = 0, CHECKPOINT = 1, RESURRECTION = 2 };

    // Steps the countdown once per frame.
    class GameOverUpdater : public RemovableUpdater {
    public:
        explicit GameOverUpdater(GameOverMenu* menu) : menu(menu) {}
        void reset() override {}
        bool update(float dt) override { return menu->updateCountdown(dt); }

    private:
        GameOverMenu* menu;
    };

    static const char* youAreDead() { return "YOU ARE DEAD"; }
    static const char* yourGroupIsDead() { return "YOUR GROUP IS DEAD"; }
    // The title when the level failed without a message of its own.
    static const char* youHaveFailed() { return "YOU HAVE FAILED"; }

    // The skin is the menu panel's (the window's when there is no panel). Hidden; the character
    // listener is on the level's scene.
    GameOverMenu(const eng::Handle<Level>& level, UIManager* uiManager, MenuPanel* menuPanel,
                 Gwen::Controls::Base* parent);
    ~GameOverMenu() override;

    // A character died, or the level failed (then with the player's own character).
    void onCharacterDied(const eng::Handle<CharacterNode>& character);
    // A character is alive again (also told when its state listener is registered).
    void onCharacterAlive(const eng::Handle<CharacterNode>& character);
    void startCountdown(Countdown kind);
    // One frame of the countdown; true once it has ended.
    bool updateCountdown(float dt);
    void updateButtons();
    void setTitle(const std::string& text);
    void setCountdownText(int seconds);
    // The level's UI goes: no scene notification reaches the menu afterwards, and its countdown
    // leaves the UI manager's updaters.
    void detachListeners();
    void onSwapHero();
    void onCheckpoint();
    void Layout(Gwen::Skin::Base* skin) override;

    // Set by the character listener.
    void setMainCharacter(const eng::Handle<CharacterNode>& character);
    const eng::Handle<CharacterNode>& getMainCharacter() const { return mainCharacter; }
    Countdown getCountdownKind() const { return countdownKind; }
    float getSecondsLeft() const { return secondsLeft; }
    bool isArmed() const { return armed; }
    Gwen::Controls::Label* getTitleLabel() const { return titleLabel; }
    Gwen::Controls::Label* getCountdownLabel() const { return countdownLabel; }
    StandardButton* getSwapButton() const { return swapButton; }
    StandardButton* getCheckpointButton() const { return checkpointButton; }

    // The title shown when the level has failed; the level observer stores it.
    std::string failureTitle;

private:
    void stopCountdown();

    MenuPanel* menuPanel;
    eng::Handle<CharacterNode> mainCharacter;
    eng::Handle<GameOverCharacterListener> characterListener;
    Gwen::Controls::Label* titleLabel;
    Gwen::Controls::Label* countdownLabel;
    StandardButton* swapButton;
    StandardButton* checkpointButton;
    Countdown countdownKind;
    float secondsLeft;
    eng::Handle<GameOverUpdater> countdownUpdater;
    bool armed;
};

} // namespace GameClient

#endif
