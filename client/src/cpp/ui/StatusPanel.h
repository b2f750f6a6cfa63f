// The party's portrait cards in the top-left corner of the in-level HUD: a large card for the
// local player's hero and up to three smaller cards for the other players' heroes, stacked below
// it 3 pixels apart in order of arrival. A card shows the hero's cropped portrait (grey while the
// hero is dead), a frame in the art of the character's team index and a blinking voice indicator
// while that player speaks. A team card also shows the player's short name above its frame, a
// health bar, a muted marker and a small menu button on the in-level canvas that opens the player
// menu (mute or unmute, add as friend, open the platform profile).
//
// The UI manager makes the panel and calls its detach at teardown. The level scene tells it about
// characters (it is one of the scene's character listeners), each bound character reports health
// to its card (the cards are stat listeners), the UI manager updates the cards every frame, the
// persona registry reports renames and the canvas delivers presses of the menu buttons. Voice
// activity and mutes come from the voice chat of the platform services when there is one.
//
// Engine UI coordinates: pixels, origin at the bottom left, y up. Main thread only.
#ifndef GAMECLIENT_UI_STATUSPANEL_H
#define GAMECLIENT_UI_STATUSPANEL_H

#include "client/PersonaRegistry.h"
#include "scene/node/LevelScene.h"
#include "scene/node/StatListener.h"
#include "ui/RemovableUpdater.h"
#include "ui/TeamPlayerHealthBar.h"

#include <eng/Handle>
#include <eng/UIBackdrop>
#include <eng/UIContainer>

#include <Gwen/Events.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eng {
class UILabel;
} // namespace eng

namespace Gwen {
namespace Controls {
class Menu;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

class CharacterNode;
class IconButton;
class ResourceManager;
class UIManager;

// What the two kinds of card share: the portrait, frame, background and voice indicator, the
// bound character and the voice indicator's clock.
class PlayerStatusCard : public eng::UIPanel, public StatListener, public RemovableUpdater {
public:
    // The voice indicator stays this long after the last voice data, then fades.
    static constexpr float VOICE_HOLD = 1.5f;
    static constexpr float VOICE_FADE = 0.5f;
    static constexpr float VOICE_FRAMES_PER_SECOND = 4.0f;
    static const int VOICE_FRAMES = 4;

    ~PlayerStatusCard() override;

    // Leaves the bound character's stat listeners and the manager's updaters.
    virtual void detach();
    virtual bool isAlive() const = 0;
    // Portrait (grey when dead), frame and visibility from the bound character; then layout.
    virtual void refresh() = 0;

    void reset() override {}
    // The voice indicator: shown while voice data keeps coming, held 1.5 s after the last, faded
    // out over 0.5 s and hidden; four frames at 4 a second. Never finished.
    bool update(float dt) override;

    const eng::Handle<CharacterNode>& getCharacter() const { return character; }
    const eng::Handle<eng::UIComponent>& getPortrait() const { return portrait; }
    const eng::Handle<eng::UIComponent>& getFrame() const { return frame; }
    const eng::Handle<eng::UIComponent>& getBackground() const { return background; }
    const eng::Handle<eng::UIComponent>& getVoiceIcon() const { return voiceIcon; }
    int getVoiceFrame() const { return frameIndex; }
    // The backdrop of voice frame i.
    const eng::Handle<eng::ImageBackdrop>& getVoiceBackdrop(int i) const { return voiceBackdrops[i]; }

protected:
    // Frame outer size and the portrait's width before the scale (70 × 73 less 6 for the main
    // card, 55 × 57 less 4 for a team card); the margin around the portrait.
    PlayerStatusCard(UIManager* uiManager, float frameWidth, float frameHeight, float portraitInset, float margin,
                     const std::string& backgroundName);

    // The voice chat's last voice time of the bound player, and whether one is to be asked at
    // all (the voice chat exists).
    bool readVoice(float& lastVoice) const;
    // Whether the indicator keeps still (a muted team card).
    virtual bool voiceSuppressed() const { return false; }
    // Binds a character (or none): stat listener moved, then refresh.
    void bind(const eng::Handle<CharacterNode>& node);
    // The portrait and frame images of the bound character.
    void showCharacterImages(bool alive);

    UIManager* uiManager;
    eng::Handle<CharacterNode> character;
    eng::Handle<eng::UIComponent> portrait;
    eng::Handle<eng::UIComponent> frame;
    eng::Handle<eng::UIComponent> background;
    eng::Handle<eng::UIComponent> voiceIcon;
    eng::Handle<eng::ImageBackdrop> voiceBackdrops[VOICE_FRAMES];
    int32_t margin;
    bool alive;
    float holdTime;
    float animationClock;
    float fade;
    float lastVoiceTime;
    int frameIndex;
};

// The local player's card.
class MainPlayerStatus : public PlayerStatusCard {
public:
    explicit MainPlayerStatus(UIManager* uiManager);
    ~MainPlayerStatus() override;

    void setCharacter(const eng::Handle<CharacterNode>& node);
    bool isAlive() const override;
    void refresh() override;
    void doLayout() override;

    void statsChanged(float maxHealth, float health, float energyCapacity, float energy) override;
    void statChanged(int32_t kind, float value) override;

    float getHealth() const { return health; }
    float getMaxHealth() const { return maxHealth; }

private:
    float health;
    float maxHealth;
};

class TeamPlayerStatus;

// The Gwen handler of a team card's menu button and of its player menu's items.
class TeamPlayerStatusCallback : public Gwen::Event::Handler {
public:
    explicit TeamPlayerStatusCallback(TeamPlayerStatus* card) : card(card) {}
    void onMenuButton();
    void onMute();
    void onUnmute();
    void onAddFriend();
    void onProfile();

private:
    TeamPlayerStatus* card;
};

// Another player's card.
class TeamPlayerStatus : public PlayerStatusCard {
public:
    static const char* const NAME_FONT;

    explicit TeamPlayerStatus(UIManager* uiManager);
    // Leaves the persona registry.
    ~TeamPlayerStatus() override;

    void setCharacter(const eng::Handle<CharacterNode>& node, bool muted);
    bool isAlive() const override;
    void refresh() override;
    // Also destroys the menu button and its handler.
    void detach() override;
    void doLayout() override;

    void statsChanged(float maxHealth, float health, float energyCapacity, float energy) override;
    void statChanged(int32_t kind, float value) override;

    // The menu button was pressed: the player menu opens under the button (above it when it
    // would leave the canvas). Needs the voice chat; nothing after detach or without a character.
    void openPlayerMenu();
    // The persona registry: a rename of the bound player shows the new short name.
    void onPersonaNameChanged(const std::string& playerId, const std::string& shortName, const std::string& name);

    // The menu button beside the name on the in-level canvas, from where the card now is.
    void placeMenuButton();

    // The player menu's actions on the bound player; nothing without a character.
    void mutePlayer(bool mute);
    void addFriend();
    void openProfile();

    bool isMuted() const { return muted; }
    const eng::Handle<eng::UILabel>& getNameLabel() const { return nameLabel; }
    const eng::Handle<TeamPlayerHealthBar>& getHealthBar() const { return healthBar; }
    const eng::Handle<eng::UIComponent>& getMuteIcon() const { return muteIcon; }
    IconButton* getMenuButton() const { return menuButton; }
    // The last player menu opened (it deletes itself when it closes).
    Gwen::Controls::Menu* getPlayerMenu() const { return playerMenu; }

protected:
    bool voiceSuppressed() const override { return muted; }

private:
    eng::Handle<eng::UILabel> nameLabel;
    eng::Handle<TeamPlayerHealthBar> healthBar;
    eng::Handle<eng::UIComponent> muteIcon;
    bool muted;
    IconButton* menuButton;
    std::unique_ptr<TeamPlayerStatusCallback> menuHandler;
    Gwen::Controls::Menu* playerMenu;
    PersonaNameChange<TeamPlayerStatus> personaListener;
    bool personaRegistered;
};

class StatusPanel : public eng::UIPanel, public CharacterListener {
public:
    static const size_t TEAM_MEMBER_LIMIT = 3;
    // Between stacked cards, not scaled.
    static const int32_t CARD_GAP = 3;

    // On the manager's inset rectangle, the main card hidden in its top-left corner; listens to
    // the scene's characters, which reports those already there at once.
    StatusPanel(UIManager* uiManager, ResourceManager* resourceManager, LevelScene* scene);
    ~StatusPanel() override;

    void doLayout() override;

    void characterAdded(const eng::Handle<CharacterNode>& node) override;
    void characterRemoved(const eng::Handle<CharacterNode>& node) override;
    void characterSwapped(const eng::Handle<CharacterNode>& node) override;

    // The UI manager's teardown: off the scene's listeners, every card detached and dropped.
    void detach();

    const eng::Handle<MainPlayerStatus>& getMainCard() const { return mainCard; }
    const std::vector<eng::Handle<TeamPlayerStatus> >& getTeamCards() const { return teamCards; }
    const std::map<std::string, eng::Handle<TeamPlayerStatus> >& getTeamCardsById() const { return teamCardsById; }

private:
    void place();
    void addTeamMember(const eng::Handle<CharacterNode>& node);
    void removeTeamMember(const eng::Handle<CharacterNode>& node);
    void layoutTeamMembers();

    UIManager* uiManager;
    LevelScene* scene;
    ResourceManager* resourceManager;
    bool listening;
    eng::Handle<MainPlayerStatus> mainCard;
    std::vector<eng::Handle<TeamPlayerStatus> > teamCards;
    std::map<std::string, eng::Handle<TeamPlayerStatus> > teamCardsById;
};
typedef eng::Handle<StatusPanel> StatusPanelPtr;

} // namespace GameClient

#endif
