// The HUD's overlay of interactives: one icon per listed interactive, chosen by its icon kind
// (0 "character.dead", 1 "tablet.icon.interact", 2 "tablet.interact.locked"). So far what the
// scene calls: the refresh of the icon shown for an interactive's node from the interactive's
// answers, which does nothing when the overlay shows none for it.
#ifndef GAMECLIENT_UI_INTERACTOVERLAY_H
#define GAMECLIENT_UI_INTERACTOVERLAY_H

#include "scene/node/Interactive.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Handle>

#include <cstdint>
#include <map>
#include <string>

namespace GameClient {

class InteractOverlay : public virtual EngObject {
public:
    // What an icon shows.
    struct Icon {
        int32_t kind;
        std::string prompt;
    };

    // Lists the interactive's icon (the player control's scan).
    void show(const Interactive& interactive) { icons[nodeName(interactive)] = iconOf(interactive); }
    // Renews the icon shown for the interactive's node; nothing when none shows.
    void refresh(const Interactive& interactive) {
        const auto found = icons.find(nodeName(interactive));
        if (found == icons.end()) return;
        found->second = iconOf(interactive);
        ++refreshes;
    }

    // The icons shown, by node name.
    std::map<std::string, Icon> icons;
    int32_t refreshes = 0;

private:
    static std::string nodeName(const Interactive& interactive) {
        const eng::Handle<SceneSpatial> node = interactive.getNode();
        return node ? node->getName() : std::string();
    }
    static Icon iconOf(const Interactive& interactive) {
        return Icon{interactive.getIconKind(), interactive.getPrompt()};
    }
};
typedef eng::Handle<InteractOverlay> InteractOverlayPtr;

} // namespace GameClient

#endif
