/*
 * Keeps one portrait card per hero in step with the scene, the health reports, the voice chat and
 * player renames. Scene events reach the panel, which makes, rebinds or drops cards and stacks
 * them. A card's setCharacter binds a node, whose health reports then arrive in statsChanged and
 * statChanged; the costlier refresh, which fetches images and lays out again, runs from there only
 * when the hero dies or revives. The per-frame update drives just the voice indicator. A card must
 * be detached before it is dropped, because detach, not the destructor, takes it off the health
 * listeners and the updaters.
 */
#include "ui/StatusPanel.h"

#include "client/SWVOIP.h"
#include "client/SteamWorks.h"
#include "client/uires/UIResources.h"
#include "panels/SubTexPanel.h"
#include "scene/node/CharacterNode.h"
#include "ui/GWENHud.h"
#include "ui/TextureAtlas.h"
#include "ui/UIManager.h"
#include "util/Utils.h"

#include <eng/ColorRGBA>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/SceneHints>
#include <eng/SubTex>
#include <eng/TextTypes>
#include <eng/UILabel>

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

eng::Logger statusPanelLogger("com.corvane.client.ui.StatusPanel", __FILE__);

// Width over height of the cropped portraits.
const float CARD_PORTRAIT_ASPECT = 0.95726496f;

// The clear colour goes under the images, so their transparent parts show what lies behind; the
// black one fills the area behind the portrait.
const eng::ColorRGBA CARD_CLEAR(0.0f, 0.0f, 0.0f, 0.0f);
const eng::ColorRGBA CARD_BLACK(0.0f, 0.0f, 0.0f, 1.0f);

// Edges in the parent's coordinates, for measuring how far a card's parts reach: a part at y 57
// that is 16 high has its top edge at 73.
int32_t cardRightEdge(const eng::UIComponent& c) { return c.getX() + c.getOuterWidth(); }
int32_t cardTopEdge(const eng::UIComponent& c) { return c.getY() + c.getOuterHeight(); }

eng::Handle<eng::UIComponent> makeCardPart(const std::string& name, int32_t w, int32_t h) {
    eng::Handle<eng::UIComponent> part(new eng::UIComponent(name));
    part->minimumWidth = part->minimumHeight = 0;
    part->setSize(w, h);
    return part;
}

eng::Handle<eng::ImageBackdrop> cardImageBackdrop(const std::string& name, const std::string& image) {
    return new eng::ImageBackdrop(name, TextureAtlas::getTexture(image, ""), CARD_CLEAR);
}

// The voice chat of the current login; null without platform services or outside a login.
VOIP* cardVoiceChat() {
    // Asked for anew at each use, so no card keeps a pointer to a voice chat that belongs to one
    // login.
    SteamWorks* platform = SteamWorks::instance();
    return platform ? platform->getVoice() : nullptr;
}

// The hero's crop: the definition name without its tier number ("character.knight.03" ->
// "character.knight.crop.02"), as the menus name it.
std::string cardPortraitImage(const CharacterNode& node) {
    return stripNumberSuffix(node.getCharacterName()) + ".crop.02";
}

} // namespace

// --- the shared card ---

PlayerStatusCard::PlayerStatusCard(UIManager* manager, float frameWidth, float frameHeight, float portraitInset,
                                   float marginSize, const std::string& backgroundName)
    : uiManager(manager), margin(0), alive(false), holdTime(0.0f), animationClock(0.0f), fade(0.0f),
      lastVoiceTime(0.0f), frameIndex(0) {
    // Checked before anything else, because the scale below and the updater registration in the
    // derived constructors go through the manager.
    if (!uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
    const float s = uiManager->getScreenFrame().scale;
    // The card places its parts itself.
    layout = nullptr;
    minimumWidth = minimumHeight = 0;
    margin = static_cast<int32_t>(marginSize * s);
    const int32_t frameW = static_cast<int32_t>(frameWidth * s);
    const int32_t frameH = static_cast<int32_t>(frameHeight * s);
    // The width comes from the already truncated frame width, and the height follows from the
    // width. At scale 1 the main card's portrait is 70 - 6 = 64 wide and 64 / 0.957 = 66 high; a
    // team card's is 51 by 53. With the margin on both sides (3 or 2 pixels) both fit inside their
    // frames of 70 by 73 and 55 by 57.
    const int32_t w = static_cast<int32_t>(static_cast<float>(frameW) - portraitInset * s);
    const int32_t h = static_cast<int32_t>(static_cast<float>(w) / CARD_PORTRAIT_ASPECT);

    frame = makeCardPart("frame", frameW, frameH);
    portrait = makeCardPart("portrait", w, h);
    background = makeCardPart("background", w, h);
    background->backdrop = new eng::SolidBackdrop(backgroundName, CARD_BLACK);
    // All the frames are made once here; the animation in update then only swaps handles and looks
    // up no texture.
    for (int i = 0; i < VOICE_FRAMES; ++i)
        voiceBackdrops[i] = cardImageBackdrop(eng::formatString("playerHud.teamStatus.voip.%d", i),
                                          eng::formatString("interact.sound.%d", i));
    voiceIcon = makeCardPart("voice", w / 2, h / 2);
    // Must match the initial frameIndex of 0, since update changes the backdrop only when the
    // index changes.
    voiceIcon->backdrop = voiceBackdrops[0];
    voiceIcon->setVisible(false);
}

PlayerStatusCard::~PlayerStatusCard() {}

void PlayerStatusCard::detach() {
    // Both registrations hold this card by plain pointer, so they have to end while it is still
    // alive.
    if (character) character->removeHealthListener(this);
    if (uiManager) uiManager->removeUpdater(this);
    // A null manager marks the card as detached: a second detach skips the updaters, a team card's
    // layout falls back to scale 1 and its menu button is no longer placed.
    uiManager = nullptr;
}

void PlayerStatusCard::bind(const eng::Handle<CharacterNode>& node) {
    // Leaving the old node first also covers binding the same node again, which would otherwise
    // register the card twice.
    if (character) character->removeHealthListener(this);
    // Set before the listener is added, because the report that follows at once can run refresh,
    // which reads this member.
    character = node;
    // The node reports its current values at once.
    if (character) character->addHealthListener(this);
}

void PlayerStatusCard::showCharacterImages(bool isAlive) {
    // Needs a bound character. The backdrop is a new object on each call, so changing its
    // saturation affects this card's portrait alone.
    eng::Handle<eng::ImageBackdrop> picture = cardImageBackdrop("playerHud.teamStatus.portrait", cardPortraitImage(*character));
    // Saturation 0 draws the portrait grey.
    picture->saturation = isAlive ? 1.0f : 0.0f;
    portrait->backdrop = picture;
    frame->backdrop = cardImageBackdrop("playerHud.teamStatus.frame",
                                    eng::formatString("playerHud.teamStatus.frame.%d", character->playerIndex));
}

bool PlayerStatusCard::readVoice(float& lastVoice) const {
    VOIP* voice = cardVoiceChat();
    if (!voice || !character) return false;
    // The call reports the mute state too, but it is dropped here: whether the indicator keeps
    // still is decided by voiceSuppressed.
    bool peerMuted = false;
    voice->getPeerState(character->playerId, lastVoice, peerMuted);
    return true;
}

bool PlayerStatusCard::update(float dt) {
    // Returning false keeps the card among the updaters, so an unbound card picks up again as soon
    // as it gets a character.
    if (!character) return false;
    float voiceTime = 0.0f;
    // Only a time later than the last one seen counts as new speech. A peer without voice data
    // leaves the 0 set above, which is never later.
    if (readVoice(voiceTime) && voiceTime > lastVoiceTime) {
        lastVoiceTime = voiceTime;
        holdTime = VOICE_HOLD;
        // The clocks restart only when the icon was hidden. If speech resumes during the fade-out,
        // the icon brightens again from its present opacity instead of jumping to 0.
        if (!voiceIcon->visible) {
            animationClock = 0.0f;
            fade = 0.0f;
            frameIndex = 0;
            voiceIcon->backdrop = voiceBackdrops[0];
            voiceIcon->setOpacity(0.0f);
            voiceIcon->setVisible(true);
        }
    }
    // Comes after the voice time is taken in, so a suppressed card still keeps track of it, while
    // its icon stays at the opacity it has.
    if (!voiceIcon->visible || voiceSuppressed()) return false;

    // While the hold runs, the icon fades in and then stays full. Opacity is twice the fade clock,
    // which stops at 0.5 s: 0.1 s gives 0.2, 0.25 s gives 0.5 and 0.5 s gives 1.
    if (holdTime > 0.0f) {
        holdTime = std::max(holdTime - dt, 0.0f);
        if (voiceIcon->opacity < 1.0f) {
            fade = std::min(fade + dt, VOICE_FADE);
            voiceIcon->setOpacity(std::min(std::max(2.0f * fade, 0.0f), 1.0f));
        }
    } else if (voiceIcon->opacity <= 0.0f) {
        // Hidden one update after the opacity has reached 0; hiding it is what lets the next
        // speech start the animation from the first frame.
        voiceIcon->setVisible(false);
    } else {
        // Runs the same clock backwards: from 0.5 a step of 0.1 s leaves 0.4, an opacity of 0.8.
        fade = std::max(fade - dt, 0.0f);
        voiceIcon->setOpacity(std::min(std::max(2.0f * fade, 0.0f), 1.0f));
    }

    animationClock += dt;
    // At 1.3 s the clock gives 1.3 * 4 = 5.2, cut to 5, and 5 % 4 shows frame 1.
    const int shown = static_cast<int>(animationClock * VOICE_FRAMES_PER_SECOND) % VOICE_FRAMES;
    if (shown != frameIndex) {
        frameIndex = shown;
        voiceIcon->backdrop = voiceBackdrops[shown];
    }
    return false;
}

// --- the main card ---

MainPlayerStatus::MainPlayerStatus(UIManager* manager)
    : PlayerStatusCard(manager, 70.0f, 73.0f, 6.0f, 3.0f, "MainPlayerStatus"), health(0.0f), maxHealth(0.0f) {
    setName("MainPlayerStatus");
    // Later children draw on top.
    add(background);
    add(portrait);
    add(frame);
    add(voiceIcon);
    doLayout();
    uiManager->addUpdater(this);
}

MainPlayerStatus::~MainPlayerStatus() {}

void MainPlayerStatus::setCharacter(const eng::Handle<CharacterNode>& node) {
    bind(node);
    // Needed even though binding may already have refreshed through the health report: that
    // happens only when the alive state changes, so going from one living hero to another would
    // keep the old portrait.
    refresh();
}

bool MainPlayerStatus::isAlive() const {
    // The maximum is tested before the division. Before the first health report it is 0, and the
    // hero counts as dead.
    if (!character || !character->isAliveFlagSet() || maxHealth <= 0.0f) return false;
    return std::min(maxHealth, health) / maxHealth > 0.0f;
}

void MainPlayerStatus::refresh() {
    // Stored first, so that later health reports compare against the state the images were made
    // for.
    alive = isAlive();
    if (character) {
        showCharacterImages(alive);
        setVisible(true);
    } else {
        setVisible(false);
    }
    doLayout();
}

void MainPlayerStatus::doLayout() {
    frame->setLocation(0, 0);
    portrait->setLocation(margin, margin);
    // Right of the portrait, with the tops aligned since y runs up. At scale 1 the icon is 32 by
    // 33 and lands at x 3 + 64 + 3 = 70, y 3 + 66 - 33 = 36, just beyond the frame.
    voiceIcon->setLocation(portrait->getX() + portrait->width + margin,
                           portrait->getY() + portrait->height - voiceIcon->height);
    // The size covers the frame alone; the voice icon sticks out to the right of it. The panel
    // places the card and the stack below it by this height.
    setSize(frame->getOuterWidth(), frame->getOuterHeight());
    invalidate();
}

void MainPlayerStatus::statsChanged(float maximum, float current, float, float) {
    // Both values are stored before isAlive is asked, so it never mixes a new maximum with an old
    // health.
    maxHealth = maximum;
    health = current;
    // A drop from 80 to 30 of 120 changes nothing on the card; a drop to 0 turns isAlive false and
    // refreshes once, after which the two agree again.
    if (isAlive() != alive) refresh();
}

void MainPlayerStatus::statChanged(int32_t kind, float value) {
    if (kind == StatListener::MAX_HEALTH)
        maxHealth = value;
    else if (kind == StatListener::HEALTH)
        health = value;
    else
        return;
    if (isAlive() != alive) refresh();
}

// --- the team card ---

const char* const TeamPlayerStatus::NAME_FONT = "opensans-semibold-dropshadow";

// Gwen events need a Gwen handler as their target, which the card is not. The card owns this
// object, so the pointer back to it holds for as long as the handler exists.
void TeamPlayerStatusCallback::onMenuButton() { card->openPlayerMenu(); }
void TeamPlayerStatusCallback::onMute() { card->mutePlayer(true); }
void TeamPlayerStatusCallback::onUnmute() { card->mutePlayer(false); }
void TeamPlayerStatusCallback::onAddFriend() { card->addFriend(); }
void TeamPlayerStatusCallback::onProfile() { card->openProfile(); }

TeamPlayerStatus::TeamPlayerStatus(UIManager* manager)
    : PlayerStatusCard(manager, 55.0f, 57.0f, 4.0f, 2.0f, "playerHud.teamStatus.background"), muted(false),
      menuButton(nullptr), playerMenu(nullptr), personaListener(this, &TeamPlayerStatus::onPersonaNameChanged),
      personaRegistered(false) {
    setName("TeamPlayerStatus");
    if (PersonaRegistry* registry = PersonaRegistry::instance()) {
        registry->addListener(&personaListener);
        // Remembers that the listener really was added, so the destructor does not take off one
        // that never was.
        personaRegistered = true;
    }
    const float s = uiManager->getScreenFrame().scale;
    nameLabel = new eng::UILabel(" ");
    nameLabel->fontStyle = eng::FontStyle(NAME_FONT, static_cast<int32_t>(12.0f * s), false, false,
                                          eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    nameLabel->updateStyle();
    healthBar = new TeamPlayerHealthBar("playerHud.teamStatus.health.full", "playerHud.teamStatus.health.empty", s);
    // Half the portrait in each direction, the same size as the voice icon, because doLayout puts
    // both in one place.
    muteIcon = makeCardPart("mute", portrait->width / 2, portrait->height / 2);
    muteIcon->backdrop = cardImageBackdrop("playerHud.teamStatus.voip.0", "interact.sound.mute");
    muteIcon->setVisible(false);

    add(background);
    add(portrait);
    add(frame);
    add(healthBar);
    add(nameLabel);
    add(voiceIcon);
    // Added last, so it covers the voice icon that shares its place.
    add(muteIcon);

    // The menu button lives on the in-level canvas, beside the name.
    const eng::Handle<GWENHud>& gwenHud = uiManager->getGwenHud();
    // Without a canvas both the button and its handler stay null, which is why the other methods
    // test them before use.
    if (gwenHud && gwenHud->getCanvas()) {
        menuHandler.reset(new TeamPlayerStatusCallback(this));
        menuButton = new IconButton("menuArrow", gwenHud->getCanvas(), "TeamPlayerStatus.menu");
        menuButton->SetPadding(Gwen::Padding(3, 3, 3, 3));
        menuButton->pressEvent.AddVoid(menuHandler.get(), &TeamPlayerStatusCallback::onMenuButton);
        // Stays hidden until refresh finds a bound character.
        menuButton->Hide();
    }
    doLayout();
    uiManager->addUpdater(this);
}

TeamPlayerStatus::~TeamPlayerStatus() {
    // The registry may have gone before the HUD (process exit).
    if (personaRegistered && PersonaRegistry::instance()) PersonaRegistry::instance()->removeListener(&personaListener);
}

void TeamPlayerStatus::setCharacter(const eng::Handle<CharacterNode>& node, bool isMuted) {
    bind(node);
    muted = isMuted;
    // Runs after the mute flag is set, so the marker shows the new value even if the health report
    // has already refreshed with the old one.
    refresh();
}

bool TeamPlayerStatus::isAlive() const {
    // The health bar holds this card's health numbers; there are no separate fields for them.
    if (!character || !character->isAliveFlagSet() || healthBar->maximum <= 0.0f) return false;
    return healthBar->current / healthBar->maximum > 0.0f;
}

void TeamPlayerStatus::refresh() {
    alive = isAlive();
    if (character) {
        nameLabel->setText(character->getShortName());
        showCharacterImages(alive);
        setVisible(true);
        muteIcon->setVisible(muted);
        if (menuButton) menuButton->Show();
    } else {
        nameLabel->setText("");
        // The mute state belongs to the player who was bound, so it goes with the character.
        muted = false;
        muteIcon->setVisible(false);
        if (menuButton) menuButton->Hide();
        setVisible(false);
    }
    doLayout();
}

void TeamPlayerStatus::detach() {
    PlayerStatusCard::detach();
    if (menuButton) {
        // Gwen deletes the control later, from its canvas, so this also works while one of the
        // button's own events is running. Clearing the pointer at once keeps the other methods off
        // a control that is about to go.
        menuButton->DelayedDelete();
        menuButton = nullptr;
    }
    // The handler leaves the button's and the open menu's events as it goes.
    menuHandler.reset();
}

void TeamPlayerStatus::doLayout() {
    // The fallback serves a layout after detach, when there is no manager to ask.
    const float s = uiManager ? uiManager->getScreenFrame().scale : 1.0f;
    frame->setLocation(0, 0);
    portrait->setLocation(margin, margin);
    background->setLocation(margin, margin);
    // The scaled gap is added before cutting to whole pixels: at scale 1.5 a frame 82 wide gives
    // 82 + 4.5 = 86.5, so 86.
    healthBar->setLocation(static_cast<int32_t>(static_cast<float>(frame->getOuterWidth()) + 3.0f * s), 0);
    const int32_t iconX =
        static_cast<int32_t>(static_cast<float>(healthBar->getX() + healthBar->getOuterWidth()) + 3.0f * s);
    // Lines up the icon's top edge with the health bar's. One position serves both icons because
    // they are equally large.
    const int32_t iconY = healthBar->getY() + healthBar->getOuterHeight() - voiceIcon->getOuterHeight();
    voiceIcon->setLocation(iconX, iconY);
    muteIcon->setLocation(iconX, iconY);
    // Packed to its text, on top of the frame.
    nameLabel->updateMinimumSize();
    nameLabel->setSize(nameLabel->minimumWidth, nameLabel->minimumHeight);
    nameLabel->setLocation(0, frame->getOuterHeight());

    // The card grows to the farthest right and top edges of the name, frame and health bar. The
    // voice and mute icons are left out, so they do not count towards the size that stacking uses.
    int32_t w = 0;
    int32_t h = 0;
    for (const eng::UIComponent* part : {static_cast<eng::UIComponent*>(nameLabel.get()), frame.get(),
                                         static_cast<eng::UIComponent*>(healthBar.get())}) {
        w = std::max(w, cardRightEdge(*part));
        h = std::max(h, cardTopEdge(*part));
    }
    setSize(w, h);
    invalidate();
    // Last, because it reads the label's new size and place.
    placeMenuButton();
}

void TeamPlayerStatus::placeMenuButton() {
    // The button is a control on the canvas, not a child of the card, so it does not follow the
    // card and has to be placed again after each move.
    if (!menuButton || !uiManager) return;
    // The label's world place, brought up to date from the HUD element this card hangs in (the
    // card may just have been moved, and the HUD's frame has not run since).
    if (eng::UIComponent* root = getRootComponent())
        root->updateGeometricState(0.0f, true);
    else
        nameLabel->updateGeometricState(0.0f, true);
    // Example: an inset 720 high and a label 60 wide and 16 high at world x 10, y 600 give a
    // button at x 70, y 720 - 600 = 120, 16 by 16. The button is square, with the label's height
    // as its side.
    const glm::vec3& world = nameLabel->getWorldTransform().translation;
    // Toolkit coordinates, y down from the top of the inset rectangle.
    menuButton->SetBounds(static_cast<int>(static_cast<float>(nameLabel->width) + world.x),
                          static_cast<int>(static_cast<float>(uiManager->getScreenFrame().inset.height) - world.y),
                          nameLabel->height, nameLabel->height);
    if (menuButton->GetParent()) menuButton->GetParent()->Invalidate();
}

void TeamPlayerStatus::statsChanged(float maximum, float current, float, float) {
    // A maximum of 0 or less becomes 1, so the ratio in isAlive has a valid divisor; with a health
    // of 0 the hero then counts as dead.
    healthBar->maximum = maximum <= 0.0f ? 1.0f : maximum;
    healthBar->updateLabel();
    healthBar->current = std::max(current, 0.0f);
    healthBar->updateLabel();
    if (isAlive() != alive) refresh();
}

void TeamPlayerStatus::statChanged(int32_t kind, float value) {
    if (kind == StatListener::MAX_HEALTH)
        healthBar->maximum = value <= 0.0f ? 1.0f : value;
    else if (kind == StatListener::HEALTH)
        healthBar->current = std::max(value, 0.0f);
    else
        return;
    healthBar->updateLabel();
    if (isAlive() != alive) refresh();
}

void TeamPlayerStatus::onPersonaNameChanged(const std::string& playerId, const std::string& shortName,
                                            const std::string&) {
    // The registry reports renames of other players too, so the id decides whether this card is
    // meant.
    if (!character || character->playerId != playerId) return;
    nameLabel->setText(shortName);
    // A longer or shorter name changes the card's width and moves the menu button beside it.
    doLayout();
}

void TeamPlayerStatus::openPlayerMenu() {
    VOIP* voice = cardVoiceChat();
    if (!menuButton || !menuHandler || !character || !voice) return;
    Gwen::Controls::Base* canvas = menuButton->GetCanvas();
    if (!canvas) return;
    Gwen::Controls::Menu* menu = new Gwen::Controls::Menu(canvas, "");
    menu->SetDisableIconMargin(true);
    // The menu deletes itself when it closes, so nothing here frees it.
    menu->SetDeleteOnClose(true);
    const std::string& playerId = character->playerId;
    // The voice chat is asked at the moment of opening, not the card's own flag, so the item
    // offered matches what the voice chat will act on.
    if (voice->isMuted(playerId))
        UIResources::addStyledMenuItem(menu, "UNMUTE PLAYER")
            ->selectedEvent.AddVoid(menuHandler.get(), &TeamPlayerStatusCallback::onUnmute);
    else
        UIResources::addStyledMenuItem(menu, "MUTE PLAYER")
            ->selectedEvent.AddVoid(menuHandler.get(), &TeamPlayerStatusCallback::onMute);
    // Friends and the profile are the platform's own dialogs: offered only with its services.
    if (SteamWorks* platform = SteamWorks::instance()) {
        if (!platform->isFriend(playerId))
            UIResources::addStyledMenuItem(menu, "ADD FRIEND")
                ->selectedEvent.AddVoid(menuHandler.get(), &TeamPlayerStatusCallback::onAddFriend);
        UIResources::addStyledMenuItem(menu, "PROFILE")
            ->selectedEvent.AddVoid(menuHandler.get(), &TeamPlayerStatusCallback::onProfile);
    }

    // Laid out right away, because the tests below read the menu's width and height.
    menu->Layout(menu->GetSkin());
    // Under the button's lower-left corner; above its top-left corner when it would pass the
    // canvas's bottom; never past its right edge.
    Gwen::Point at = menuButton->LocalPosToCanvas(Gwen::Point(0, menuButton->Height()));
    // Example: on a canvas 720 high, a button at y 690 and 16 high puts the menu at 706. With a
    // height of 90 it would reach 796, so it opens at 690 - 90 = 600 instead.
    if (at.y + menu->Height() > canvas->Height())
        at = menuButton->LocalPosToCanvas(Gwen::Point(0, -menu->Height()));
    // On a canvas 1280 wide, a menu 120 wide at x 1200 would end at 1320 and is moved left to
    // 1160.
    if (at.x + menu->Width() > canvas->Width()) at.x = canvas->Width() - menu->Width();
    menu->SetPos(at);
    menu->Show();
    menu->BringToFront();
    playerMenu = menu;
}

void TeamPlayerStatus::mutePlayer(bool mute) {
    VOIP* voice = cardVoiceChat();
    if (!character || !voice) return;
    if (mute)
        voice->mute(character->playerId);
    else
        voice->unmute(character->playerId);
}

void TeamPlayerStatus::addFriend() {
    SteamWorks* platform = SteamWorks::instance();
    // Checked again here, because the press comes some time after the menu was opened.
    if (character && platform) platform->openAddFriendDialog(character->playerId);
}

void TeamPlayerStatus::openProfile() {
    SteamWorks* platform = SteamWorks::instance();
    if (character && platform) platform->openProfileDialog(character->playerId);
}

// --- the panel ---

StatusPanel::StatusPanel(UIManager* manager, ResourceManager* resources, LevelScene* levelScene)
    : uiManager(manager), scene(levelScene), resourceManager(resources), listening(false) {
    if (!uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
    setName("StatusPanel");
    // The cards are placed here; the panel over the inset rectangle never takes a click.
    layout = nullptr;
    minimumWidth = minimumHeight = 0;
    m_sceneHints.pickType = eng::PickType::NotPickable;
    // Before the main card is made, since its position is worked out from the panel's height: with
    // 720 and a card 73 high it sits at y 647.
    place();
    mainCard = new MainPlayerStatus(uiManager);
    mainCard->setLocation(0, height - mainCard->getOuterHeight());
    mainCard->setVisible(false);
    add(mainCard);
    if (scene) {
        // Must stay after the main card is made: heroes already in the scene are reported during
        // this call and go straight into the cards.
        scene->addCharacterListener(this);
        listening = true;
    }
}

StatusPanel::~StatusPanel() {}

void StatusPanel::place() {
    const UIManager::ScreenFrame::Rect& inset = uiManager->getScreenFrame().inset;
    setLocation(inset.x, inset.y);
    setOuterWidth(inset.width);
    setOuterHeight(inset.height);
}

void StatusPanel::doLayout() {
    if (!uiManager) return;
    place();
    mainCard->setLocation(0, height - mainCard->getOuterHeight());
    mainCard->doLayout();
    for (const eng::Handle<TeamPlayerStatus>& card : teamCards) card->doLayout();
    // Last, since stacking uses the heights the cards have just given themselves.
    layoutTeamMembers();
}

void StatusPanel::characterAdded(const eng::Handle<CharacterNode>& node) {
    if (!node || !uiManager) return;
    if (node->isMainCharacter()) {
        mainCard->setCharacter(node);
        mainCard->setVisible(true);
    } else {
        addTeamMember(node);
    }
}

void StatusPanel::characterRemoved(const eng::Handle<CharacterNode>& node) {
    if (!node || !uiManager) return;
    if (node->isMainCharacter()) {
        // The main card is only emptied and stays for the next hero, while a team card is dropped
        // altogether.
        mainCard->setCharacter(eng::Handle<CharacterNode>());
        mainCard->setVisible(false);
    } else {
        removeTeamMember(node);
    }
}

void StatusPanel::characterSwapped(const eng::Handle<CharacterNode>& node) {
    if (!node || !uiManager) return;
    // A swap moves no binding: the matching card keeps its node and its health listener and only
    // reads its images, name and visibility again.
    if (node->isMainCharacter()) {
        mainCard->refresh();
        return;
    }
    for (const eng::Handle<TeamPlayerStatus>& card : teamCards) {
        if (card->getCharacter() && card->getCharacter()->getName() == node->getName()) {
            card->refresh();
            return;
        }
    }
}

void StatusPanel::addTeamMember(const eng::Handle<CharacterNode>& node) {
    // Tested before a card is made; at the limit the call changes nothing.
    if (teamCards.size() >= TEAM_MEMBER_LIMIT) {
        ENG_LOG_ERROR(statusPanelLogger, "Team member limit exceeded!");
        return;
    }
    for (const eng::Handle<TeamPlayerStatus>& card : teamCards) {
        // Heroes are matched by node name. One that is added again is bound to the card it already
        // has and keeps its place in the stack.
        if (card->getCharacter() && card->getCharacter()->getName() == node->getName()) {
            ENG_LOG_WARN(statusPanelLogger, "Character panel already exists for \"%s\"", node->getName());
            VOIP* voice = cardVoiceChat();
            card->setCharacter(node, voice ? voice->isMuted(node->playerId) : false);
            return;
        }
    }
    const eng::Handle<TeamPlayerStatus> card(new TeamPlayerStatus(uiManager));
    // A player muted before the hero arrived (in the lobby, or before a rejoin) shows muted.
    VOIP* voice = cardVoiceChat();
    card->setCharacter(node, voice ? voice->isMuted(node->playerId) : false);
    teamCards.push_back(card);
    teamCardsById[node->playerId] = card;
    const int32_t n = static_cast<int32_t>(teamCards.size());
    // The new card goes to the bottom of the stack, taking the others to be as high as itself.
    // With a height of 720, a main card of 73 and team cards of 73, the second lands at 720 - 2 *
    // 76 - 73 = 495, as layoutTeamMembers would place it.
    card->setLocation(0, height - n * (card->getOuterHeight() + CARD_GAP) - mainCard->getOuterHeight());
    add(card);
    // Repeated after the card is in the panel, because the layout in setCharacter ran before it
    // had a parent or a position.
    card->placeMenuButton();
}

void StatusPanel::removeTeamMember(const eng::Handle<CharacterNode>& node) {
    for (auto it = teamCards.begin(); it != teamCards.end(); ++it) {
        // A copy, not a reference: it keeps the card alive while the panel and the list let go of
        // it.
        const eng::Handle<TeamPlayerStatus> card = *it;
        if (card->getCharacter() && card->getCharacter()->getName() == node->getName()) {
            card->detach();
            remove(card, true);
            teamCards.erase(it);
            // Erasing has made the iterator invalid, so the loop must not go on.
            break;
        }
    }
    teamCardsById.erase(node->playerId);
    // Moves the cards below the removed one up into the gap.
    layoutTeamMembers();
}

void StatusPanel::layoutTeamMembers() {
    // Works downwards from the main card's lower edge, using each card's own height: with 720 and
    // 73 it starts at 647, and two cards 73 high go to 571 and 495.
    int32_t y = height - mainCard->getOuterHeight();
    for (const eng::Handle<TeamPlayerStatus>& card : teamCards) {
        y -= card->getOuterHeight() + CARD_GAP;
        card->setY(y);
        card->placeMenuButton();
    }
}

void StatusPanel::detach() {
    // Done first, so the scene cannot add a card while the others are being taken down. Clearing
    // the flag keeps a second call from removing the listener again.
    if (listening && scene) scene->removeCharacterListener(this);
    listening = false;
    mainCard->detach();
    for (const eng::Handle<TeamPlayerStatus>& card : teamCards) {
        card->detach();
        remove(card, true);
    }
    // Emptied only after the loop, which is still walking the list while it removes the cards from
    // the panel.
    teamCards.clear();
    teamCardsById.clear();
}

} // namespace GameClient
