/*
 * Passes the root's chosen id to the base class, which registers the element before its creator
 * sets the game-object id and parameters.
 */
#include "leveldata/ScriptInstanceElement.h"

#include "leveldata/LevelDataVisitor.h"

namespace LevelServer {

ScriptInstanceElement::ScriptInstanceElement(const std::string& levelName, const eng::Handle<RootElement>& parent,
                                             const TiXmlElement* element, const std::string& id)
    : SceneElement(levelName, parent, element, id) {}

void ScriptInstanceElement::accept(LevelDataVisitor& visitor) { visitor.visit(*this); }

} // namespace LevelServer
