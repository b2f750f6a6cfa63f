/*
 * Lets a caller holding only the game window load the UI resources, by gathering their context
 * from it.
 */
#include "client/GameWindow.h"
#include "client/uires/UIResources.h"

namespace GameClient {
namespace UIResources {

void load(GameWindow* window) {
    Context context;
    context.audioManager = window->getAudioManager();
    context.musicManager = window->getMusicManager();
    context.configuration = window->getConfiguration();
    // Resolves to the overload taking a Context, so this is no recursion.
    load(context);
}

} // namespace UIResources
} // namespace GameClient
