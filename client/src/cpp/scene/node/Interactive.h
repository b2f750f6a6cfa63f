// What the player can use in the level: props (pick-ups), scene objects (doors, levers) and dead
// characters that can be resurrected. The player control finds interactives near the player,
// asks them whether and how they can be used and calls interact when the player uses one; the
// HUD's overlay shows their icons and prompts from the same answers.
#ifndef GAMECLIENT_SCENE_NODE_INTERACTIVE_H
#define GAMECLIENT_SCENE_NODE_INTERACTIVE_H

#include <eng/Handle>

#include <cstdint>
#include <ostream>
#include <string>

namespace eng {
class Spatial;
}

namespace GameClient {

class SceneSpatial;

class Interactive : public virtual EngObject {
public:
    // Sends the level request interact with the id of getNode(); an empty node, scene or level
    // facade throws eng::NullHandleException.
    virtual void interact();
    // World units within which the player may use it.
    virtual float getInteractRange() const = 0;
    // Strict: asked when the use key is pressed; otherwise whether the HUD shows the icon.
    virtual bool canInteract(bool strict) const {
        (void)strict;
        return true;
    }
    // True: the use is complete at the press; false: it lasts while the key is held.
    virtual bool completesOnPress() const { return true; }
    // Raises the HUD icon above the top of the node's geometry.
    virtual float getIconOffset() const { return 0.0f; }
    virtual std::string getPrompt() const { return std::string(); }
    virtual eng::Handle<SceneSpatial> getNode() const = 0;
    // 0: listed only within range; 2: the HUD shows the kind's arrow marker; else its icon.
    virtual int32_t getMarkerMode() const { return 1; }
    // 0 resurrection, 1 use, 2 locked.
    virtual int32_t getIconKind() const { return 1; }
};
typedef eng::Handle<Interactive> InteractivePtr;

// One line per spatial of the subtree, indented two spaces per level: "<type>: <address> name:
// `<name>'", with " [<n> children]" (" child" for one) after a node that has children. The level
// scene's scene-graph dump.
void dumpNode(const eng::Spatial& spatial, int depth, std::ostream& os);

} // namespace GameClient

#endif
