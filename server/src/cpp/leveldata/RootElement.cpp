#include "leveldata/RootElement.h"

#include "leveldata/AccessPointElement.h"
#include "leveldata/DependentsElement.h"
#include "leveldata/ElementKind.h"
#include "leveldata/LevelDataVisitor.h"
#include "leveldata/ModelElement.h"
#include "leveldata/NavigationElement.h"
#include "leveldata/NoDeleteScope.h"
#include "leveldata/ObstructionElement.h"
#include "leveldata/PathElement.h"
#include "leveldata/ScriptInstanceElement.h"
#include "leveldata/ScriptableElement.h"
#include "leveldata/ShapeElement.h"
#include "util/XmlUtility.h"

#include <eng/Logger>
#include <eng/Node>

#include <tinyxml.h>

namespace LevelServer {

namespace {

eng::Logger rootElementLogger("com.corvane.server.leveldata.RootElement", __FILE__);

} // namespace

RootElement::RootElement(const std::string& levelName, TiXmlElement* level) {
    // The elements get handles of the root as their parent while its count is still 0.
    NoDeleteScope keep(*this);
    try {
        readChildren(levelName, level);
    } catch (...) {
        // No destructor runs for a root whose constructor fails: let go of the children here,
        // while the child list is still whole.
        releaseChildren();
        throw;
    }
}

RootElement::~RootElement() { releaseChildren(); }

void RootElement::readChildren(const std::string& levelName, TiXmlElement* level) {
    const eng::Handle<RootElement> self(this);
    for (TiXmlElement* child = level->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string& tag = child->ValueStr();
        // Scene elements register themselves in the child list while they are constructed.
        if (tag == "group") {
            continue;
        } else if (tag == "tile" || tag == "levelFx") {
            // What the client draws: one description serves both sides, and its tiles (with their
            // models and ground projections) and level-wide FX hold nothing the server builds.
            continue;
        } else if (tag == "accessPoint") {
            new AccessPointElement(levelName, self, child);
        } else if (tag == "monster") {
            new MonsterElement(levelName, self, child);
        } else if (tag == "prop") {
            new PropElement(levelName, self, child);
        } else if (tag == "model") {
            new ModelElement(levelName, self, child);
        } else if (tag == "pathNode") {
            new PathElement(levelName, self, child);
        } else if (tag == "navigation") {
            m_navigation = new NavigationElement(child);
        } else if (tag == "obstruction") {
            m_obstruction = new ObstructionElement(child);
        } else if (tag == "dependents") {
            m_dependents = new DependentsElement(child);
        } else if (tag == "script") {
            readScript(levelName, child);
        } else if (tag == "scriptGroups") {
            readScriptGroups(levelName, child);
        } else {
            const ElementKind kind = elementKindFromName(tag);
            if (kind == KIND_TRIP_ZONE || kind == KIND_TRIP_WIRE || kind == KIND_PATH_NODE)
                new ShapeElement(levelName, self, child);
            else
                ENG_LOG_WARN(rootElementLogger, "unknown element `%s'", tag);
        }
    }
}

void RootElement::readScript(const std::string& levelName, const TiXmlElement* script) {
    const std::string id = XmlUtility::requireAttribute(script, "id");
    const TiXmlElement* instances = script->FirstChildElement("instances");
    if (!instances) return;
    const std::string goId = XmlUtility::requireAttribute(instances, "goId");
    const eng::Handle<RootElement> self(this);
    for (const TiXmlElement* instance = instances->FirstChildElement(); instance;
         instance = instance->NextSiblingElement()) {
        const int index = XmlUtility::requireIntAttribute(instance, "index");
        const std::string parameters = getNodeText(instance);
        // Every instance reads its eid and position from the "script" element itself.
        ScriptInstanceElement* element =
            new ScriptInstanceElement(levelName, self, script, id + "." + std::to_string(index));
        element->setGoId(goId);
        element->setParameters(parameters);
    }
}

void RootElement::readScriptGroups(const std::string& levelName, TiXmlElement* scriptGroups) {
    const eng::Handle<RootElement> self(this);
    // From the first "scriptGroup" on, every later sibling is a group, whatever its tag.
    for (TiXmlElement* group = scriptGroups->FirstChildElement("scriptGroup"); group;
         group = group->NextSiblingElement()) {
        const std::string id = XmlUtility::requireAttribute(group, "id");
        const TiXmlElement* parametersElement = group->FirstChildElement("parameters");
        const std::string parameters = parametersElement ? getNodeText(parametersElement) : std::string();
        // An empty "spatial" stands for the identity; a group's own comes first and wins.
        TiXmlElement spatial("spatial");
        spatial.SetAttribute("xPos", "0");
        spatial.SetAttribute("yPos", "0");
        spatial.SetAttribute("zPos", "0");
        group->InsertEndChild(spatial);
        ScriptInstanceElement* element = new ScriptInstanceElement(levelName, self, group, id);
        element->setGoId("script.group");
        element->setParameters(parameters);
    }
}

void RootElement::addChild(const eng::Handle<SceneElement>& child) {
    SceneElement& element = *child;
    m_node->attachChild(element.m_node);
    try {
        m_children.push_back(child);
    } catch (...) {
        m_node->detachChild(element.m_node);
        throw;
    }
    element.m_parent = this;
}

void RootElement::accept(LevelDataVisitor& visitor) {
    visitor.enterRoot(*this);
    if (m_navigation) m_navigation->accept(visitor);
    if (m_obstruction) m_obstruction->accept(visitor);
    if (m_dependents) m_dependents->accept(visitor);
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        const eng::Handle<SceneElement> child = m_children[i];
        child->accept(visitor);
    }
    visitor.leaveRoot(*this);
}

void RootElement::forgetChild(SceneElement* child) {
    for (ChildList::iterator it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() != child) continue;
        child->m_parent = nullptr;
        m_node->detachChild(child->m_node);
        m_children.erase(it);
        return;
    }
}

void RootElement::releaseChildren() {
    for (const eng::Handle<SceneElement>& child : m_children) child->m_parent = nullptr;
    m_children.clear();
}

} // namespace LevelServer
