// The team compass of the HUD: for every character of the level other than the local player's, an
// arrow in that player's team colour and a small portrait of the hero. While the character lives
// and its projected position lies off screen (or within 50·s pixels of the border), both sit on
// the border in its direction, the arrow turned towards it; otherwise both are hidden.
//
// The compass is an engine UI panel over the viewport that holds the arrows' components; each
// TeamArrow is one of the UI manager's updaters and places its two components every frame. The
// compass hears characters enter, leave and swap in through a character listener on the level
// scene, which its detach takes off again (so no notice reaches a compass the HUD dropped).
//
// The process-wide table of team colours lives here too; the FX ground markers share it.
//
// Engine UI coordinates: pixels, origin at the bottom left, y up. Main thread only.
#ifndef GAMECLIENT_UI_TEAMCOMPASS_H
#define GAMECLIENT_UI_TEAMCOMPASS_H

#include "ui/RemovableUpdater.h"

#include <eng/ColorRGBA>
#include <eng/Handle>
#include <eng/UIContainer>

#include <glm/vec2.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace GameClient {

class CharacterListener;
class CharacterNode;
class LevelScene;
class UIManager;

// One team mate's arrow and portrait, children of the compass.
class TeamArrow : public RemovableUpdater {
public:
    // Arrow and portrait made, tinted and sized against the manager's scale; registered as an
    // updater. A team index outside 0 to 3 keeps the arrow white, with a Warn.
    TeamArrow(UIManager* uiManager, LevelScene* scene, const eng::Handle<CharacterNode>& character);
    ~TeamArrow() override;

    // The portrait of the node's hero (a hero swap); the arrow keeps following its own node.
    void refreshPortrait(const eng::Handle<CharacterNode>& node);
    // Leaves the manager's updaters and forgets the manager: no update does anything after it.
    void detach();

    void reset() override {}
    // Shows or hides and places both components for this frame; never finished.
    bool update(float dt) override;

    // Where the character's origin lands in normalised device coordinates, as the compass reads
    // it: x and y over |w|, so that a character behind the camera stays on the side its x and y
    // put it. A w within 1e-6 of 0 (the camera's own plane) counts as far off screen in the
    // direction of x and y (straight down when both are 0 too). False when the projection is
    // not a number at all, which hides the arrow.
    static bool projectToScreen(float x, float y, float w, glm::vec2& ndc);

    const eng::Handle<eng::UIPanel>& getArrow() const { return arrow; }
    const eng::Handle<eng::UIPanel>& getPortrait() const { return portrait; }
    const eng::Handle<CharacterNode>& getCharacter() const { return character; }

private:
    void hide();

    UIManager* uiManager;
    LevelScene* scene;
    eng::Handle<CharacterNode> character;
    eng::Handle<eng::UIPanel> arrow;
    eng::Handle<eng::UIPanel> portrait;
};
typedef eng::Handle<TeamArrow> TeamArrowPtr;

class TeamCompass : public eng::UIPanel {
public:
    static const int32_t TEAM_COLOURS = 4;
    // Yellow, cyan, green, magenta for the team indices 0 to 3; an index outside them answers
    // false and leaves `out` alone.
    static bool teamColour(int32_t index, eng::ColorRGBA& out) {
        static const eng::ColorRGBA colours[TEAM_COLOURS] = {
            eng::ColorRGBA(1.0f, 1.0f, 0.0f, 1.0f), eng::ColorRGBA(0.0f, 1.0f, 1.0f, 1.0f),
            eng::ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), eng::ColorRGBA(1.0f, 0.0f, 1.0f, 1.0f)};
        if (index < 0 || index >= TEAM_COLOURS) return false;
        out = colours[index];
        return true;
    }

    // Placed on the manager's viewport; listens to the scene's characters, which reports those
    // already there at once.
    TeamCompass(UIManager* uiManager, LevelScene* scene);
    ~TeamCompass() override;

    // The same placement on the current viewport.
    void doLayout() override;

    // By the node's name: a second add of one name and a removal of an unknown name do nothing.
    void addArrow(const eng::Handle<CharacterNode>& node);
    void removeArrow(const eng::Handle<CharacterNode>& node);
    void refreshArrowPortrait(const eng::Handle<CharacterNode>& node);
    // The UI manager's teardown: the scene listener goes and every arrow is detached; the
    // components stay children of the compass.
    void detach();

    const std::map<std::string, TeamArrowPtr>& getArrows() const { return arrows; }

private:
    void place();

    UIManager* uiManager;
    LevelScene* scene;
    eng::Handle<CharacterListener> listener;
    std::map<std::string, TeamArrowPtr> arrows;
};
typedef eng::Handle<TeamCompass> TeamCompassPtr;

} // namespace GameClient

#endif
