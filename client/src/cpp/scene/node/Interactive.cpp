/*
 * Sends the player's use of an interactive to the level facade, reached from its node through the
 * scene and level, and prints a scene subtree as indented text for debugging.
 */
#include "scene/node/Interactive.h"

#include "client/LevelInstance.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Node>
#include <eng/Spatial>

#include <typeinfo>

namespace GameClient {

namespace {

eng::Logger interactiveLogger("com.corvane.client.scene.node.InteractiveNode", __FILE__);

// Takes the caller's line number so the exception tells which link of a chain of handles was
// empty.
template <typename T> T& require(T* pointer, int line) {
    if (!pointer) eng::throwNullHandleException(line);
    return *pointer;
}

} // namespace

void Interactive::interact() {
    // The handle stays in this local for the whole call; the first require proves it non-empty,
    // which the later node->getName() relies on.
    const eng::Handle<SceneSpatial> node = getNode();
    LevelScene& scene = require(require(node.get(), __LINE__).getLevelScene().get(), __LINE__);
    LevelFacade& facade = require(require(scene.getLevel(), __LINE__).getLevelFacade(), __LINE__);
    facade.interact(node->getName());
}

void dumpNode(const eng::Spatial& spatial, int depth, std::ostream& os) {
    for (int i = 0; i < depth; ++i) os << "  ";
    os << typeid(spatial).name() << ": " << static_cast<const void*>(&spatial) << " name: `" << spatial.getName()
       << "'";
    // A plain spatial and a node without children end the same way: no count and no recursion.
    const eng::Node* node = spatial.asNode();
    if (!node || node->getChildren().empty()) {
        os << "\n";
        return;
    }
    const size_t count = node->getChildren().size();
    os << " [" << count << (count == 1 ? " child" : " children") << "]\n";
    for (const auto& child : node->getChildren()) dumpNode(*child, depth + 1, os);
}

} // namespace GameClient
