// The container of a level's elements, made from the level element of the description. Its
// constructor creates every element from the level element's children:
//
//   "group"                                 ignored with everything inside it
//   "accessPoint", "monster", "prop",       one element each, in the child list
//   "model", "pathNode"
//   "script"                                one script instance element per child of its
//                                           "instances", id "<id>.<index>", all sharing the
//                                           script's eid and position
//   "scriptGroups"                          one script instance element per group, goId
//                                           "script.group"
//   "navigation", "obstruction",            the slot of that name; a later one replaces an
//   "dependents"                            earlier one
//   any other tag                           by its element kind: "tripZone", "tripWire" and
//                                           "pathNode" kinds make a shape element, other kinds
//                                           log "unknown element `<tag>'" at Warn; a tag sorting
//                                           after the kind table fails
//
// Its walk: enterRoot, navigation, obstruction, dependents, the child list in document order,
// leaveRoot.
#ifndef LEVELSERVER_LEVELDATA_ROOTELEMENT_H
#define LEVELSERVER_LEVELDATA_ROOTELEMENT_H

#include "leveldata/SceneElement.h"

#include <vector>

namespace LevelServer {

class DependentsElement;
class NavigationElement;
class ObstructionElement;

class RootElement : public SceneElement {
public:
    typedef std::vector<eng::Handle<SceneElement> > ChildList;

    // Builds the whole tree; the elements get `levelName`, the root itself keeps the empty name
    // of the root's part. Script groups without a "spatial" child get an empty one appended in
    // the document, which stands for the identity. Element failures pass out
    // (eng::IllegalArgumentException); a failed root leaves no element behind.
    RootElement(const std::string& levelName, TiXmlElement* level);
    ~RootElement() override;

    // Appends the element to the child list and attaches its node under the root's node. Called
    // by every scene element from its constructor; an empty handle is the null-handle failure.
    void addChild(const eng::Handle<SceneElement>& child);

    void accept(LevelDataVisitor& visitor) override;

    const ChildList& getChildren() const { return m_children; }
    const eng::Handle<NavigationElement>& getNavigation() const { return m_navigation; }
    const eng::Handle<ObstructionElement>& getObstruction() const { return m_obstruction; }
    const eng::Handle<DependentsElement>& getDependents() const { return m_dependents; }

private:
    friend class SceneElement;

    void readChildren(const std::string& levelName, TiXmlElement* level);
    void readScript(const std::string& levelName, const TiXmlElement* script);
    void readScriptGroups(const std::string& levelName, TiXmlElement* scriptGroups);
    // Takes back an element that registered and then failed in its own constructor.
    void forgetChild(SceneElement* child);
    // Clears every child's link back here, then lets go of the children.
    void releaseChildren();

    ChildList m_children;
    eng::Handle<NavigationElement> m_navigation;
    eng::Handle<ObstructionElement> m_obstruction;
    eng::Handle<DependentsElement> m_dependents;
};

} // namespace LevelServer

#endif
