/*
 * Holds the player at a start screen over the live level and undoes its effects on the scene when
 * it goes. SetHidden is the centre: showing registers a character listener, turns the scene grey
 * and culls the engine HUD, and hiding reverses all three. The listener steers the camera and the
 * "NEXT PLAYER" button as characters come and go. Closing ends in onClosed, which releases the
 * level; reopen takes the level back and makes a fresh listener before showing again.
 */
#include "ui/SpawnMenu.h"

#include "client/CameraControl.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/uires/UIResources.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "ui/ClientHud.h"
#include "ui/GoalsStatus.h"
#include "ui/UIManager.h"
#include "util/Configuration.h"

#include <eng/Node>

namespace GameClient {

namespace {

// Follows the scene's characters while the menu shows: the camera on the only one, "NEXT PLAYER"
// enabled from two on, and the view kept where the last one left.
class SpawnCharListener : public CharacterListener {
public:
    SpawnCharListener(const eng::Handle<Level>& level, StandardButton* nextPlayer) : level(level), nextPlayer(nextPlayer) {}

    void characterAdded(const eng::Handle<CharacterNode>& node) override {
        LevelScene* scene = level ? level->scene.get() : nullptr;
        if (!scene || !node) return;
        // Relies on the scene having already stored the new character: a size of 1 means this is
        // the first one, and the camera goes to it.
        if (scene->getCharacters().size() == 1 && level->cameraControl) {
            level->cameraControl->target = node->getSpatial();
            level->cameraControl->updateCamera(true);
        }
        nextPlayer->SetDisabled(scene->getCharacters().size() < 2);
    }
    void characterRemoved(const eng::Handle<CharacterNode>& node) override {
        LevelScene* scene = level ? level->scene.get() : nullptr;
        if (!scene || !node) return;
        std::size_t left = scene->getCharacters().size();
        // The leaving character may still be in the scene's map at this point, so it is discounted
        // by name. With two stored and one of them leaving, left is 1 and the button is disabled.
        if (left && scene->getCharacters().count(node->getName())) --left;
        if (left == 0 && level->cameraControl && node->getSpatial()) {
            // The camera gets a stand-still node at the last character's place, so it does not
            // keep following the spatial of a character that is gone. The node's world transform
            // is computed here, before the camera is updated from it.
            const eng::Handle<eng::Node> stay(new eng::Node("spawnMenuView"));
            stay->setTranslation(node->getSpatial()->getTranslation());
            stay->updateWorldTransform(false);
            level->cameraControl->target = stay;
            level->cameraControl->updateCamera(true);
        }
        nextPlayer->SetDisabled(left < 2);
    }
    void characterSwapped(const eng::Handle<CharacterNode>&) override {}

private:
    // A counted handle: the listener keeps the level alive for as long as it exists itself.
    eng::Handle<Level> level;
    // A button of the menu, which holds this listener.
    StandardButton* nextPlayer;
};

} // namespace

SpawnMenu::SpawnMenu(const eng::Handle<Level>& owner, UIManager* manager, MenuSkin* menuSkin,
                     Gwen::Controls::Base* parent)
    : GameMenu("START MENU", true, owner, manager, menuSkin, parent), watching(true), started(false) {
    startButton = addButton("START");
    startButton->pressEvent.AddVoid(this, &SpawnMenu::onStart);
    nextPlayerButton = addButton("NEXT PLAYER");
    nextPlayerButton->pressEvent.AddVoid(this, &SpawnMenu::onNextPlayer);
    nextPlayerButton->SetDisabled(true);
    addQuitLevelButton();

    spawnLabel = new Gwen::Controls::Label(this, "SpawnLabel");
    spawnLabel->SetText("Press the START button.");
    UIResources::applyStyle(spawnLabel);
    spawnLabel->SetHidden(true);

    // No listener yet: only the engine HUD's visibility is restored.
    SetHidden(true);
    // Must come after the hide above: hiding a visible menu drops the listener and clears
    // watching, which would leave the first showing with nothing to register.
    characterListener = new SpawnCharListener(level, nextPlayerButton);
    applyUiScale();
    SetScale(UIResources::uiScale);
}

SpawnMenu::~SpawnMenu() { characterListener = nullptr; }

void SpawnMenu::SetHidden(bool hidden) {
    // Without a level there is no scene or HUD to reach, so the hide that undoes a showing has to
    // happen before the level is released.
    if (!level) {
        GameMenu::SetHidden(hidden);
        return;
    }
    ClientHud* hud = uiManager ? uiManager->getHud().get() : nullptr;
    LevelScene* scene = level->scene.get();
    // Both branches act only on a real change of visibility, so repeated calls do not register the
    // listener twice. That is why the base call, which changes what IsHidden returns, stands last.
    if (!hidden && IsHidden()) {
        started = false;
        if (characterListener && watching && uiManager && scene) {
            scene->addCharacterListener(characterListener);
            // A scene already turning grey keeps its current fade.
            if (!scene->greyscaleTarget) {
                scene->greyscaleTarget = true;
                scene->greyscaleFade = 1.0f;
            }
        }
        if (hud) hud->getSceneHints()->cullHint = eng::CullHint::Always;
    } else if (hidden && !IsHidden() && uiManager) {
        if (characterListener && watching) {
            // One listener serves one showing: with it gone and watching cleared, a later showing
            // leaves the scene alone unless reopen has set up both again.
            watching = false;
            if (scene) {
                scene->removeCharacterListener(characterListener);
                scene->greyscaleTarget = false;
            }
            characterListener = nullptr;
        }
        if (hud) hud->getSceneHints()->cullHint = eng::CullHint::Dynamic;
    }
    GameMenu::SetHidden(hidden);
}

void SpawnMenu::onStart() {
    if (!level || started) return;
    started = true;
    // Without a facade nothing is activated, yet the menu closes all the same.
    if (LevelFacade* facade = level->getLevelFacade()) facade->activate();
    close();
}

void SpawnMenu::open() {
    if (level) GameMenu::open();
}

void SpawnMenu::onNextPlayer() {
    LevelScene* scene = level ? level->scene.get() : nullptr;
    CameraControl* camera = level ? level->cameraControl.get() : nullptr;
    if (!scene || !camera || scene->getCharacters().empty()) return;
    const auto& characters = scene->getCharacters();
    auto found = characters.begin();
    while (found != characters.end() && found->second->getSpatial() != camera->target) ++found;
    // Stepping past the current character and wrapping: with A, B, C and the camera on C, the step
    // reaches the end and returns to A. A target that belongs to no character, such as the node
    // left by characterRemoved, also leads to the first.
    if (found != characters.end()) ++found;
    if (found == characters.end()) found = characters.begin();
    camera->target = found->second->getSpatial();
    camera->updateCamera(false);
}

void SpawnMenu::reopen(const eng::Handle<Level>& owner) {
    // A menu that still holds its level keeps it and ignores the argument.
    if (!level) {
        level = owner;
        makeGoalsStatus();
        applyUiScale();
    }
    // Has to precede open, since SetHidden registers only a listener that exists while watching is
    // set. One not yet dropped by a hide is kept.
    if (!characterListener) {
        characterListener = new SpawnCharListener(level, nextPlayerButton);
        watching = true;
    }
    started = false;
    open();
}

void SpawnMenu::Layout(Gwen::Skin::Base* skin) {
    GameMenu::Layout(skin);
    const Gwen::Rect& r = GetRenderBounds();
    // Sized first, because both coordinates below depend on the label's width and height. The
    // label's top goes two thirds down the free height: in bounds 900 high with a label of 30, 870
    // / 3 * 2 gives 580.
    spawnLabel->SizeToContents();
    spawnLabel->SetPos(r.x + (r.w - spawnLabel->Width()) / 2, r.y + 2 * ((r.h - spawnLabel->Height()) / 3));
}

void SpawnMenu::onOpened() { spawnLabel->SetHidden(false); }

void SpawnMenu::onClosed() {
    GameWindow* window = level ? level->getWindow() : nullptr;
    const eng::Handle<Configuration> configuration =
        level && level->configuration ? level->configuration
                                      : (window ? window->getConfiguration() : eng::Handle<Configuration>());
    // A missing property reads as 1 and so counts as a first login. Once cleared and saved, later
    // closes skip the write.
    if (configuration &&
        configuration->getProperties()->getPropertyAsIntWithDefault(Configuration::FIRST_LOGIN, 1) != 0) {
        configuration->clearFirstLogin();
        configuration->save();
    }
    spawnLabel->SetHidden(true);
    if (goalsStatus) goalsStatus->SetHidden(true);
    // Last, because the configuration lookup above still goes through the level.
    releaseLevel();
}

} // namespace GameClient
