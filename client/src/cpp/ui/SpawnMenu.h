// The start menu ("START MENU"): greets the player once the level's scene is ready, before the
// hero enters. While it is up the level shows greyed out, the engine HUD is hidden, the camera
// follows the characters already there ("NEXT PLAYER" steps through them) and a line reads
// "Press the START button.". "START" sends the level's activate once and slides the menu out;
// "QUIT LEVEL" leaves the level. A checkpoint reload never shows it (the level activates itself).
//
// Used once per level: after its slide-out it lets go of the level. Should the server refuse the
// activate, the level opens it again so that START can be pressed again. Main thread only.
#ifndef GAMECLIENT_UI_SPAWNMENU_H
#define GAMECLIENT_UI_SPAWNMENU_H

#include "ui/GameMenu.h"

#include <eng/Handle>

namespace GameClient {

class CharacterListener;

class SpawnMenu : public GameMenu {
public:
    SpawnMenu(const eng::Handle<Level>& level, UIManager* uiManager, MenuSkin* skin, Gwen::Controls::Base* parent);
    ~SpawnMenu() override;

    // "START": activate, once per showing, then the slide-out.
    void onStart();
    // "NEXT PLAYER": the camera follows the next character of the scene, wrapping round.
    void onNextPlayer();
    // Only while it holds the level: after its slide-out it is not shown again.
    void open() override;
    // The level's activate failed: the menu comes back (holding the level again) for another START.
    void reopen(const eng::Handle<Level>& level);

    void SetHidden(bool hidden) override;
    void Layout(Gwen::Skin::Base* skin) override;

    StandardButton* getStartButton() const { return startButton; }
    StandardButton* getNextPlayerButton() const { return nextPlayerButton; }
    Gwen::Controls::Label* getSpawnLabel() const { return spawnLabel; }
    bool isWatching() const { return watching; }
    bool isStarted() const { return started; }

protected:
    void onOpened() override;
    void onClosed() override;

private:
    Gwen::Controls::Label* spawnLabel;
    StandardButton* startButton;
    StandardButton* nextPlayerButton;
    eng::Handle<CharacterListener> characterListener;
    bool watching;
    // START was pressed during this showing: a second press (during the slide-out) sends nothing.
    bool started;
};

} // namespace GameClient

#endif
