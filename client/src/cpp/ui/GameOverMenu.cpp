/*
 * Turns the deaths and revivals in a level's scene into a title, a countdown and the usable
 * buttons. One listener on the scene gives each character a state listener; these report to
 * onCharacterDied and onCharacterAlive, which choose title and countdown from the main character,
 * the other characters and levelFailed. An updater at the UI manager steps the countdown, and its
 * end asks the LevelFacade for the checkpoint or the resurrection. detachListeners has to run
 * before the menu is destroyed, as it takes the listener off the scene and the updater off the
 * manager.
 */
#include "ui/GameOverMenu.h"

#include "client/GameWindow.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "client/uires/UIResources.h"
#include "panels/MenuPanel.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterListener.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/UIManager.h"

#include <eng/Format>

#include <algorithm>
#include <cmath>
#include <map>

namespace GameClient {

// Tells the menu of one character's deaths and revivals.
class GameOverCharacterStateListener : public CharacterStateListener {
public:
    GameOverCharacterStateListener(GameOverMenu* menu, const eng::Handle<CharacterNode>& node)
        : menu(menu), node(node) {}
    void revived() override { menu->onCharacterAlive(node); }
    void alternateRevived() override {}
    void died() override { menu->onCharacterDied(node); }
    void alternateDied() override {}
    const eng::Handle<CharacterNode>& getNode() const { return node; }

private:
    GameOverMenu* menu;
    eng::Handle<CharacterNode> node;
};

// Follows the scene's main character and gives every character of the scene a state listener.
class GameOverCharacterListener : public MainCharacterListener, public CharacterListener {
public:
    explicit GameOverCharacterListener(GameOverMenu* menu) : menu(menu) {}
    void mainCharacterChanged(const eng::Handle<MainCharacterNode>& node) override {
        menu->setMainCharacter(eng::Handle<CharacterNode>(node.get()));
    }
    void characterAdded(const eng::Handle<CharacterNode>& node) override {
        // Listeners are filed by node name, so a character told twice does not get two of them.
        if (!node || listeners.count(node->getName())) return;
        const eng::Handle<GameOverCharacterStateListener> listener(new GameOverCharacterStateListener(menu, node));
        listeners[node->getName()] = listener;
        // Tells the present state at once: alive or dead, then swap ready or not.
        node->addCharacterListener(listener);
    }
    void characterRemoved(const eng::Handle<CharacterNode>& node) override {
        if (!node) return;
        const auto found = listeners.find(node->getName());
        if (found == listeners.end()) return;
        // This copy keeps the listener alive: erasing the entry drops the map's handle and
        // invalidates found.
        const eng::Handle<GameOverCharacterStateListener> listener = found->second;
        listeners.erase(found);
        node->removeCharacterListener(listener);
    }
    void characterSwapped(const eng::Handle<CharacterNode>&) override {}
    // Every state listener leaves its node.
    void detachAll() {
        // Works on a copy with the map already empty, so a characterRemoved arriving meanwhile
        // finds no entry and cannot disturb the loop. A second call does nothing, which lets the
        // destructor follow detachListeners.
        const std::map<std::string, eng::Handle<GameOverCharacterStateListener> > all = listeners;
        listeners.clear();
        for (const auto& entry : all) entry.second->getNode()->removeCharacterListener(entry.second);
    }

private:
    GameOverMenu* menu;
    std::map<std::string, eng::Handle<GameOverCharacterStateListener> > listeners;
};

namespace {

MenuSkin* deathMenuSkin(MenuPanel* panel, const eng::Handle<Level>& level) {
    if (panel && panel->getSkin()) return panel->getSkin();
    GameWindow* window = level ? level->getWindow() : nullptr;
    return window ? window->getMenuSkin() : nullptr;
}

} // namespace

GameOverMenu::GameOverMenu(const eng::Handle<Level>& owner, UIManager* manager, MenuPanel* panel,
                           Gwen::Controls::Base* parent)
    : GameMenu("DEATH MENU", false, owner, manager, deathMenuSkin(panel, owner), parent),
      menuPanel(panel),
      characterListener(new GameOverCharacterListener(this)),
      countdownKind(NONE),
      secondsLeft(0.0f),
      armed(false) {
    titleLabel = new Gwen::Controls::Label(this, "TitleLabel");
    titleLabel->SetText(youAreDead());
    UIResources::applyStyle(titleLabel);
    titleLabel->SetAlignment(Gwen::Pos::CenterH);
    countdownLabel = new Gwen::Controls::Label(this, "CountdownLabel");
    countdownLabel->SetText(" ");
    UIResources::applyStyle(countdownLabel);
    countdownLabel->SetAlignment(Gwen::Pos::CenterH);

    swapButton = addButton("SWAP HERO");
    swapButton->pressEvent.AddVoid(this, &GameOverMenu::onSwapHero);
    checkpointButton = addButton("CHECKPOINT");
    checkpointButton->pressEvent.AddVoid(this, &GameOverMenu::onCheckpoint);
    addQuitLevelButton();
    applyUiScale();
    // Hidden before the listeners tell the present states, so that nothing slides yet.
    SetHidden(true);

    if (level && level->scene) {
        LevelScene& scene = *level->scene;
        scene.addSceneListener(characterListener);
        // The main character has to be known before the character listener is added:
        // onCharacterDied and onCharacterAlive return at once without one, so a hero already dead
        // would go unnoticed.
        if (scene.getMainCharacter()) characterListener->mainCharacterChanged(scene.getMainCharacter());
        scene.addCharacterListener(characterListener);
    }
}

GameOverMenu::~GameOverMenu() {
    failureTitle.clear();
    countdownUpdater = nullptr;
    // The characters' nodes may outlive the menu: their state listeners must not call it.
    if (characterListener) characterListener->detachAll();
    characterListener = nullptr;
}

void GameOverMenu::setMainCharacter(const eng::Handle<CharacterNode>& character) { mainCharacter = character; }

void GameOverMenu::updateButtons() {
    const bool failed = level && level->levelFailed;
    const bool solo = level && level->scene && level->scene->getCharacters().size() == 1;
    // Needs a level that has not failed, exactly one character in the scene and a live alternate.
    // The buttons stay disabled until armed, which is set by the first own death that finds the
    // menu hidden and is not cleared afterwards.
    const bool show = !failed && solo && mainCharacter && mainCharacter->isAlternateAlive();
    swapButton->SetHidden(!show);
    checkpointButton->SetHidden(!show);
    swapButton->SetDisabled(!armed);
    checkpointButton->SetDisabled(!armed);
    Invalidate();
}

void GameOverMenu::onCharacterDied(const eng::Handle<CharacterNode>& character) {
    if (!mainCharacter || !level) return;
    updateButtons();
    const bool failed = level->levelFailed;
    const bool solo = level->scene && level->scene->getCharacters().size() == 1;
    const bool stuck = !mainCharacter->isAlive() && !mainCharacter->isAlternateAlive();

    // Only the player's own character opens the menu, and only from hidden; other notices just
    // refresh title and countdown below. armed changes here, hence the second updateButtons.
    if (character && character->isMainCharacter() && IsHidden()) {
        armed = true;
        updateButtons();
        MainGameMenu* gameMenu = uiManager ? uiManager->getGameMenu() : nullptr;
        if (!gameMenu || gameMenu->IsHidden())
            open();
        else
            gameMenu->setMenuToOpenAfterClosing(this);
    }

    bool othersAlive = false;
    if (!failed && level->scene) {
        for (const auto& entry : level->scene->getCharacters()) {
            const eng::Handle<CharacterNode>& other = entry.second;
            if (other && !other->isMainCharacter() && other->isAlive()) othersAlive = true;
        }
    }
    const bool groupDead = !othersAlive && !mainCharacter->isAlive();

    // Failure is tested first, so it outranks the state of the group. Comparing the kind keeps a
    // further death from resetting a running countdown: with 3 s left it goes on from 3, not from
    // 5.
    if (failed) {
        setTitle(failureTitle);
        if (countdownKind != CHECKPOINT) startCountdown(CHECKPOINT);
        return;
    }
    // If the last living mate dies with 12 s of the resurrection countdown left, the kinds differ
    // and 5 s to the checkpoint replace it.
    if (!solo && groupDead) {
        setTitle(yourGroupIsDead());
        if (countdownKind != CHECKPOINT) startCountdown(CHECKPOINT);
        return;
    }
    setTitle(youAreDead());
    // A lone hero without a live alternate gets the checkpoint countdown; a living hero, or a lone
    // one who can swap, gets none; a dead hero with a living mate gets resurrection.
    if (solo && stuck) {
        if (countdownKind != CHECKPOINT) startCountdown(CHECKPOINT);
    } else if (mainCharacter->isAlive() || solo || !othersAlive) {
        stopCountdown();
    } else if (countdownKind != RESURRECTION) {
        startCountdown(RESURRECTION);
    }
}

void GameOverMenu::onCharacterAlive(const eng::Handle<CharacterNode>& character) {
    if (!mainCharacter || !level) return;
    updateButtons();
    // After a failure a revival neither stops the countdown nor closes the menu.
    if (level->levelFailed) return;
    if (character && character->isMainCharacter()) {
        stopCountdown();
        // Withdraws an opening still queued behind the game menu; otherwise the death menu would
        // slide in for a hero who is alive again.
        if (MainGameMenu* gameMenu = uiManager ? uiManager->getGameMenu() : nullptr)
            if (gameMenu->getMenuToOpenAfterClosing() == this) gameMenu->setMenuToOpenAfterClosing(nullptr);
        close();
        return;
    }
    if (!mainCharacter->isAlive() && !(level->scene && level->scene->getCharacters().size() == 1)) {
        // A team mate came back: the group lives, so resurrection applies again.
        setTitle(youAreDead());
        if (countdownKind != RESURRECTION) startCountdown(RESURRECTION);
    }
}

// Leaves the updater registered. Its next step takes 0 to, say, -0.016, rounds up to 0, blanks the
// text because the kind is NONE, and ends without calling the facade.
void GameOverMenu::stopCountdown() {
    countdownKind = NONE;
    secondsLeft = 0.0f;
}

// The kind is set before the text, which depends on it. Without a UI manager the time is shown but
// not counted.
void GameOverMenu::startCountdown(Countdown kind) {
    countdownKind = kind;
    secondsLeft = kind == CHECKPOINT ? 5.0f : kind == RESURRECTION ? 30.0f : 0.0f;
    setCountdownText(static_cast<int>(secondsLeft));
    // One updater at a time: a new kind during a countdown restarts its time.
    if (!countdownUpdater && uiManager) {
        countdownUpdater = new GameOverUpdater(this);
        uiManager->addUpdater(countdownUpdater);
    }
}

bool GameOverMenu::updateCountdown(float dt) {
    int n = 0;
    if (secondsLeft >= 0.0f) {
        secondsLeft -= dt;
        // Rounding up shows 5 for 4.98 and keeps 1 until the time is used up, so the outcome comes
        // as the text reaches 0.
        n = static_cast<int>(std::ceil(secondsLeft));
        setCountdownText(std::max(n, 0));
    }
    if (n <= 0) {
        const Countdown ended = countdownKind;
        countdownKind = NONE;
        secondsLeft = 0.0f;
        LevelFacade* facade = level ? level->getLevelFacade() : nullptr;
        if (ended == CHECKPOINT) {
            setTitle("RETURNING TO CHECKPOINT");
            if (facade) facade->loadLastCheckpoint();
        } else if (ended == RESURRECTION) {
            setTitle("RESURRECTING");
            if (facade) facade->resurrect();
        }
        // The empty handle makes the return value true and lets the next startCountdown create a
        // new updater.
        countdownUpdater = nullptr;
    }
    return !countdownUpdater;
}

void GameOverMenu::setCountdownText(int seconds) {
    const int n = std::max(seconds, 0);
    std::string text = " ";
    if (countdownKind == CHECKPOINT)
        text = eng::formatString("You will be returned to the previous checkpoint in %d seconds.", n);
    else if (countdownKind == RESURRECTION)
        text = eng::formatString("You will be resurrected in %d seconds if not revived first.", n);
    countdownLabel->SetText(text);
    Invalidate();
}

void GameOverMenu::setTitle(const std::string& text) {
    titleLabel->SetText(text);
    Invalidate();
}

// Does not close the menu itself; that follows in onCharacterAlive once the hero is reported
// alive.
void GameOverMenu::onSwapHero() {
    if (level && level->playerControl) level->playerControl->swap();
}

void GameOverMenu::onCheckpoint() {
    if (LevelFacade* facade = level ? level->getLevelFacade() : nullptr) facade->loadLastCheckpoint();
}

void GameOverMenu::Layout(Gwen::Skin::Base* skin) {
    GameMenu::Layout(skin);
    const Gwen::Rect& r = GetRenderBounds();
    const float s = GetScale();
    titleLabel->SizeToContents();
    // Puts the title a third of the way down the free height: with 700 high bounds and a 40 high
    // title, 660 * 0.33 gives 217 below the top. The label is sized first because its width and
    // height enter here.
    titleLabel->SetPos(r.x + (r.w - titleLabel->Width()) / 2,
                       r.y + static_cast<int>(static_cast<float>(r.h - titleLabel->Height()) * 0.33f));
    countdownLabel->SizeToContents();
    // Hangs below the title, so the title has to be placed first. The gap is truncated before
    // doubling: scale 1.25 gives 12, then 24.
    countdownLabel->SetPos(r.x + (r.w - countdownLabel->Width()) / 2,
                           titleLabel->Bottom() + 2 * static_cast<int>(s * 10.0f));
}

// Has to run while the level handle is still held, so before releaseLevel; without it the scene
// cannot be reached to remove the listener. Clearing mainCharacter makes any later death or
// revival notice return at once.
void GameOverMenu::detachListeners() {
    if (characterListener) {
        characterListener->detachAll();
        if (level && level->scene) {
            level->scene->removeSceneListener(characterListener);
            level->scene->removeCharacterListener(characterListener);
        }
    }
    if (countdownUpdater && uiManager) uiManager->removeUpdater(countdownUpdater);
    countdownUpdater = nullptr;
    countdownKind = NONE;
    mainCharacter = nullptr;
}

} // namespace GameClient
