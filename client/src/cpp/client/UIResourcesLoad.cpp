// Stand-in until the style resources land: the start-up call and the UI scale the window sets.
#include "client/uires/UIResources.h"

namespace GameClient {
namespace UIResources {

float uiScale = 1.0f;

void load(GameWindow*) {}

} // namespace UIResources
} // namespace GameClient
