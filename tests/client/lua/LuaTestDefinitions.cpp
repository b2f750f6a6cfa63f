#include "LuaTestDefinitions.h"

namespace luatest {

// Two paths for one class, as the game's attack abilities have.
static GameClient::CGOFactory<TestNodeCGO> nodeFactory("test/node");
static GameClient::CGOFactory<TestNodeCGO> aliasFactory("test/alias");
static GameClient::CGOFactory<OtherCGO> otherFactory("test/other");

} // namespace luatest
