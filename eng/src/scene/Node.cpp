/*
 * Implements the inner nodes of the scene graph: a node holds handles to its children, and each
 * child points back through a parent pointer that attaching and detaching keep in step with the
 * list. Updates, drawing, visits, queries and materials pass down by calls on the children. World
 * bounds come back up, merged from those of the children, and an infinite one makes the ancestors
 * infinite too. The Bound flag decides whether a merge runs, and it stays set while a bound below
 * is still provisional.
 */
#include <eng/Node>
#include <eng/Logger>

#include <ostream>

static eng::Logger nodeLogger("com.corvane.eng.Node", __FILE__);

namespace eng {

Node::Node() : m_explicitInfiniteBound(false), m_infiniteBound(false) {}

Node::Node(const std::string& name) : Spatial(name), m_explicitInfiniteBound(false), m_infiniteBound(false) {}

Node::~Node() {
    for (const Handle<Spatial>& child : m_children) {
        // Other handles can keep a child alive after this node is gone, so its pointer back must
        // not remain. The comparison spares a child that names another parent.
        if (child && child->getParent() == this) child->setParent(nullptr);
    }
}

void Node::propagateDirtyDown(uint8_t flags) {
    m_dirtyFlags |= flags;
    for (const Handle<Spatial>& child : m_children) child->propagateDirtyDown(flags);
}

// The walks that run game code (update, draw) hold the current child and step
// past it before calling it, so a child that detaches itself neither dies
// under its own call nor breaks the walk.
void Node::draw(Renderer& renderer) {
    for (ChildList::iterator it = m_children.begin(); it != m_children.end();) {
        Handle<Spatial> child = *it++;
        child->onDraw(renderer);
    }
}

void Node::updateChildren(float time) {
    for (ChildList::iterator it = m_children.begin(); it != m_children.end();) {
        Handle<Spatial> child = *it++;
        child->updateGeometricState(time, false);
    }
}

void Node::updateWorldTransform(bool recurse) {
    Spatial::updateWorldTransform(recurse);
    // Without recursion only this node's own transform is renewed, and the children keep theirs.
    if (!recurse) return;
    // Listeners run inside this walk and may detach the child they follow.
    for (ChildList::iterator it = m_children.begin(); it != m_children.end();) {
        Handle<Spatial> child = *it++;
        child->updateWorldTransform(true);
    }
}

void Node::notifySubtree() {
    for (const Handle<Spatial>& child : m_children) child->notifySubtree();
}

void Node::setMaterial(const Handle<Material>& material, bool replace) {
    for (const Handle<Spatial>& child : m_children) child->setMaterial(material, replace);
}

void Node::updateWorldBound(bool recurse) {
    if (!(m_dirtyFlags & DirtyFlag::Bound)) return;
    // An infinite node has no finite bound to merge, so its children are not visited at all.
    if (m_infiniteBound) {
        m_dirtyFlags &= static_cast<uint8_t>(~DirtyFlag::Bound);
        return;
    }
    bool merged = false;
    // Stale while a world transform below still waits for its update: see Mesh::updateWorldBound.
    bool stale = (m_dirtyFlags & DirtyFlag::Transform) != 0;
    for (const Handle<Spatial>& child : m_children) {
        if (!child) continue;
        // The child goes first, so that the flag and the bound read below are its renewed ones.
        if (recurse) child->updateWorldBound(true);
        // A child still flagged has only a provisional bound. This node then keeps its own flag,
        // so that a later pass does not leave at the first test but merges again.
        stale = stale || child->isDirty(DirtyFlag::Bound);
        // One infinite child settles the result: what was merged so far is dropped, the ancestors
        // are told, and the remaining children cannot change it.
        if (child->isInfiniteBound()) {
            m_infiniteBound = true;
            m_worldBound = nullptr;
            if (m_parent) m_parent->propagateInfiniteBound(true);
            break;
        }
        const Handle<BoundingVolume>& bound = child->getWorldBound();
        if (!bound) continue;
        if (merged) {
            m_worldBound->mergeLocal(bound.get());
        } else {
            // The first bound is cloned because mergeLocal changes its object in place; merging
            // into the child's own bound would enlarge the child.
            bound->clone(m_worldBound);
            merged = true;
        }
    }
    if (!merged) m_worldBound = nullptr;
    if (!stale) m_dirtyFlags &= static_cast<uint8_t>(~DirtyFlag::Bound);
}

// Pre-order visits a node before its children, otherwise after them. The loop runs directly on the
// list, so a visitor must not attach or detach children of a node being walked.
void Node::acceptVisitor(Visitor& visitor, bool preOrder) {
    if (preOrder) visitor.visit(this);
    for (const Handle<Spatial>& child : m_children) child->acceptVisitor(visitor, preOrder);
    if (!preOrder) visitor.visit(this);
}

Handle<Spatial> Node::makeCopy(bool shareGeometry, bool shareMaterial) {
    Handle<Node> copy(new Node());
    copySpatialState(*copy);
    for (const Handle<Spatial>& child : m_children) copy->attachChild(child->makeCopy(shareGeometry, shareMaterial));
    return copy;
}

int Node::collideWithVolume(const Handle<BoundingVolume>& volume, PickResults& results) {
    // Switching collidable off here excludes the whole subtree, whatever the children's own hints
    // say.
    if (!m_sceneHints.collidable) return 0;
    int hits = 0;
    for (const Handle<Spatial>& child : m_children) hits += child->collideWithVolume(volume, results);
    return hits;
}

int Node::findPick(const Ray& ray, PickResults& results) {
    if (!m_sceneHints.collidable) return 0;
    int hits = 0;
    for (const Handle<Spatial>& child : m_children) hits += child->findPick(ray, results);
    return hits;
}

void Node::print(std::ostream& os) const {
    os << "[Node pointer:" << static_cast<const void*>(this) << " name: " << m_name << " " << m_children.size()
       << " children]";
}

// Returns the number of children afterwards, also when nothing was added, so the result alone does
// not tell whether the child was accepted.
int32_t Node::attachChild(const Handle<Spatial>& child) {
    if (!child) {
        ENG_LOG_ERROR(nodeLogger, "can't add null child");
        return static_cast<int32_t>(m_children.size());
    }
    if (child->getParent() == this) {
        ENG_LOG_TRACE(nodeLogger, "Child (%s) was already attached to this node (%s)", child->getName(), m_name);
        return static_cast<int32_t>(m_children.size());
    }
    // Leaving the former parent first keeps the child in one list at a time.
    if (Node* former = child->getParent()) former->detachChild(child);
    child->setParent(this);
    m_children.push_back(child);
    // Marked only after the parent is set, so that the new parent is the one seen during the call.
    child->markDirty(DirtyEvent::Attached);
    ENG_LOG_TRACE(nodeLogger, "Child (%s) attached to this node (%s)", child->getName(), m_name);
    return static_cast<int32_t>(m_children.size());
}

bool Node::detachChild(const Handle<Spatial>& child) {
    if (!child || child->getParent() != this) return false;
    // The caller's handle keeps the child alive while it leaves the list.
    child->markDirty(DirtyEvent::Detached);
    child->setParent(nullptr);
    for (ChildList::iterator it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() == child.get()) {
            m_children.erase(it);
            ENG_LOG_TRACE(nodeLogger, "Child removed.");
            return true;
        }
    }
    ENG_LOG_TRACE(nodeLogger, "Child does not exist");
    return true;
}

void Node::detachAllChildren() {
    if (m_children.empty()) return;
    for (const Handle<Spatial>& child : m_children) {
        // The bounds of this node and of those above included the children, so they have to be
        // taken again.
        m_dirtyFlags |= DirtyFlag::Bound;
        if (m_parent) m_parent->propagateDirtyUp(DirtyFlag::Bound);
        if (child) child->setParent(nullptr);
    }
    m_children.clear();
    ENG_LOG_TRACE(nodeLogger, "All children removed.");
}

// Searches depth first and returns the first match: the subtree of one child is gone through
// before its next sibling is looked at. An empty name finds nothing.
Handle<Spatial> Node::findChild(const std::string& name) const {
    if (name.empty()) return Handle<Spatial>();
    for (const Handle<Spatial>& child : m_children) {
        if (child->getName() == name && child->getParent() == this) return child;
        if (const Node* node = child->asNode()) {
            Handle<Spatial> found = node->findChild(name);
            if (found) return found;
        }
    }
    return Handle<Spatial>();
}

bool Node::hasChild(const Spatial* spatial) const {
    for (const Handle<Spatial>& child : m_children) {
        // The pointer is followed only after it has matched a listed child, so an unrelated or
        // null pointer is merely compared.
        if (child.get() == spatial && spatial->getParent() == this) return true;
    }
    for (const Handle<Spatial>& child : m_children) {
        if (const Node* node = child->asNode()) {
            if (node->hasChild(spatial)) return true;
        }
    }
    return false;
}

void Node::setInfiniteBound() {
    // Marks the infinity as set by hand, which stops propagateInfiniteBound(false) from clearing
    // it later.
    m_explicitInfiniteBound = true;
    m_infiniteBound = true;
    m_worldBound = nullptr;
    if (m_parent) m_parent->propagateInfiniteBound(true);
}

void Node::propagateInfiniteBound(bool value) {
    for (Node* node = this; node; node = node->getParent()) {
        // Clearing ends at a node set infinite by hand, because that node and hence its ancestors
        // remain infinite. Setting has no such stop and goes up to the root, dropping each bound
        // on the way.
        if (node->m_explicitInfiniteBound && !value) return;
        node->m_infiniteBound = value;
        if (value) node->m_worldBound = nullptr;
    }
}

} // namespace eng
