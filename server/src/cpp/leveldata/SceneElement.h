// The base of every positioned element of a level description: an id, an eid and an engine node
// carrying the element's "spatial" transform, hung under the root's "World" node.
//
// Every scene element registers itself with the root while it is constructed, and the root's
// child list owns it from then on. The link back to the root does not own: the root clears it
// when it goes, so the tree is freed with its level data. An element whose own reading fails
// after it registered takes itself out of the root again while it is being destroyed, so a
// failed element is never reachable from the tree.
#ifndef LEVELSERVER_LEVELDATA_SCENEELEMENT_H
#define LEVELSERVER_LEVELDATA_SCENEELEMENT_H

#include <eng/Handle>

#include <string>

class TiXmlElement;

namespace eng {
class Node;
}

namespace LevelServer {

class LevelDataVisitor;
class RootElement;

class SceneElement : public virtual EngObject {
public:
    // The root's part: no parent, an empty level name, id and eid "root", a node named "World".
    SceneElement();

    // Reads the required "eid", and "id" unless `id` is given (not empty); makes the node from
    // the "spatial" child (named after the given id) or an unnamed identity node; then registers
    // with the parent. eng::IllegalArgumentException for a missing attribute (nothing is
    // registered then); an empty parent is the null-handle failure.
    SceneElement(const std::string& levelName, const eng::Handle<RootElement>& parent, const TiXmlElement* element,
                 const std::string& id = std::string());

    ~SceneElement() override;

    SceneElement(const SceneElement&) = delete;
    SceneElement& operator=(const SceneElement&) = delete;

    // visit(SceneElement&); subclasses call their own overload.
    virtual void accept(LevelDataVisitor& visitor);

    // The heading in radians of the node's world rotation: atan2(-z, x) of the rotated x axis,
    // projected on the ground. The world transform must be current, which the level data sees to
    // once it is loaded. An element whose x axis is turned straight up or down has no horizontal
    // direction and gets 0.
    float getHeading() const;

    const std::string& getLevelName() const { return m_levelName; }
    // The root this element is registered with; null for the root itself and once the root went.
    RootElement* getParent() const { return m_parent; }
    const std::string& getId() const { return m_id; }
    const std::string& getEid() const { return m_eid; }
    const eng::Handle<eng::Node>& getNode() const { return m_node; }

private:
    friend class RootElement;

    std::string m_levelName;
    RootElement* m_parent; // not owning: the root owns its children
    std::string m_id;
    std::string m_eid;
    eng::Handle<eng::Node> m_node;
};

} // namespace LevelServer

#endif
