// The multiplayer and hero menus as the client session and lobby use them: each is told one
// answer of the server.
#ifndef GAMECLIENT_PANELS_PLAYMENUS_H
#define GAMECLIENT_PANELS_PLAYMENUS_H

#include "panels/CharacterConfigurator.h"
#include "panels/Friends.h"
#include "panels/LoadingTracker.h"
#include "panels/Notification.h"
#include "panels/PlayMenu.h"

#include <eng/Handle>

#include <GameContract/Session.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Gwen {
namespace Controls {
class Base;
class Button;
}
} // namespace Gwen

namespace GameClient {








} // namespace GameClient

#endif
