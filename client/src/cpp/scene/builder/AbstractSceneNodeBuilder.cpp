/*
 * Carries the work that level builders share: composing transforms down the tree, making the
 * visible, navigation and obstruction nodes, hanging them under the parent's nodes, and building
 * static FX. Three small visitors turn a walk through accept into one call on each visited
 * builder. A node takes the builder's transform as it stands when the node is set or made;
 * propagateTransform does not update nodes that already exist.
 */
#include "scene/builder/AbstractSceneNodeBuilder.h"

#include "fx/FXController.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/builder/TileBuilder.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

#include <ostream>

namespace GameClient {

namespace {

eng::Logger abstractSceneNodeBuilderLogger("com.corvane.client.scene.builder.AbstractSceneNodeBuilder", __FILE__);

const std::string DEFAULT_ANIMATION = "idle";

// The walk has to go children first. A group may get its navigation or obstruction node only when
// a child is attached to it, and attachToParent skips nodes that do not exist yet; parents first,
// such a late node would never be hung under the group's own parent.
class AttachVisitor : public BuilderVisitor {
public:
    explicit AttachVisitor(const eng::Handle<LevelScene>& levelScene) : levelScene(levelScene) {}
    void visit(const AbstractSceneNodeBuilderPtr& builder) override { builder->attachChildren(levelScene); }

private:
    eng::Handle<LevelScene> levelScene;
};

class ProcessPropMunge : public BuilderVisitor {
public:
    explicit ProcessPropMunge(const eng::Handle<TileBuilder>& tileBuilder) : tileBuilder(tileBuilder) {}
    void visit(const AbstractSceneNodeBuilderPtr& builder) override { builder->processPropMunge(tileBuilder); }

private:
    eng::Handle<TileBuilder> tileBuilder;
};

class BuildStaticFXs : public BuilderVisitor {
public:
    BuildStaticFXs(const eng::Handle<SceneSpatial>& target, std::vector<eng::Handle<FXController> >& out)
        : target(target), out(out) {}
    void visit(const AbstractSceneNodeBuilderPtr& builder) override { builder->buildStaticFXs(target, out); }

private:
    eng::Handle<SceneSpatial> target;
    // Held by reference: the caller's vector must outlive the visitor, and the controllers of all
    // visited builders collect in it.
    std::vector<eng::Handle<FXController> >& out;
};

} // namespace

BuilderVisitorPtr makeAttachVisitor(const eng::Handle<LevelScene>& levelScene) {
    return BuilderVisitorPtr(new AttachVisitor(levelScene));
}

BuilderVisitorPtr makeProcessPropMungeVisitor(const eng::Handle<TileBuilder>& tileBuilder) {
    return BuilderVisitorPtr(new ProcessPropMunge(tileBuilder));
}

BuilderVisitorPtr makeBuildStaticFXsVisitor(const eng::Handle<SceneSpatial>& target,
                                           std::vector<eng::Handle<FXController> >& out) {
    return BuilderVisitorPtr(new BuildStaticFXs(target, out));
}

AbstractSceneNodeBuilder::AbstractSceneNodeBuilder(ResourceManager* context, const std::string& id)
    : id(id), context(context) {}

AbstractSceneNodeBuilder::~AbstractSceneNodeBuilder() {}

// A plain builder has no children, so the order makes no difference here.
void AbstractSceneNodeBuilder::accept(const BuilderVisitorPtr& visitor, bool childrenFirst) {
    (void)childrenFirst;
    visitor->visit(AbstractSceneNodeBuilderPtr(this));
}

void AbstractSceneNodeBuilder::releaseNodes() {
    node = nullptr;
    navNode = nullptr;
    obstructionNode = nullptr;
    sceneSpatial = nullptr;
}

std::string AbstractSceneNodeBuilder::getDefaultAnimation() const { return DEFAULT_ANIMATION; }

void AbstractSceneNodeBuilder::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {
    for (const auto& fx : staticFX) fx->loadResources(bucket);
}

void AbstractSceneNodeBuilder::propagateTransform(const eng::EngTransform& parentWorld) {
    // Composes in place, so a second call would apply the parent again: with pure translations, a
    // builder at x = 2 under a parent at x = 10 moves to 12, then to 22.
    transform.preMultiply(parentWorld);
    globalTransform = transform;
    // Computed afresh from the FX's attachment, so the placement is replaced, not accumulated.
    for (const auto& fx : staticFX) fx->placement = fx->attachment.apply(globalTransform);
}

void AbstractSceneNodeBuilder::attachChildren(const eng::Handle<LevelScene>& levelScene) { (void)levelScene; }

void AbstractSceneNodeBuilder::processPropMunge(const eng::Handle<TileBuilder>& tileBuilder) { (void)tileBuilder; }

void AbstractSceneNodeBuilder::attachToParent(const AbstractSceneNodeBuilderPtr& parent,
                                              const eng::Handle<LevelScene>& levelScene) {
    (void)levelScene;
    // A visible node needs a parent that already has one; unlike the other two kinds, it is not
    // made on demand here.
    if (node) {
        if (!parent->node) throw eng::NullHandleException(__FILE__, __LINE__);
        parent->node->attachChild(node);
    }
    if (navNode) {
        navNode->updateWorldBound(true);
        parent->getNavNode()->attachChild(navNode);
    }
    // Asking with create only when this builder has an obstruction node keeps parents without
    // obstructions free of empty nodes.
    if (obstructionNode) parent->getObstructionNode(true)->attachChild(obstructionNode);
}

void AbstractSceneNodeBuilder::print(std::ostream& os) const {
    EngObject::print(os);
    os << " [id = " << id << "]";
}

void AbstractSceneNodeBuilder::setNode(const eng::Handle<eng::Spatial>& spatial) {
    // Checked before anything is assigned, so a null spatial or one that is not a node leaves the
    // builder's node as it was.
    if (!spatial || !spatial->asNode()) throw eng::NullHandleException(__FILE__, __LINE__);
    node = eng::Handle<eng::Node>(spatial->asNode());
    node->setName(id);
    node->setTransform(transform);
}

const eng::Handle<eng::Node>& AbstractSceneNodeBuilder::getNavNode() {
    if (!navNode) {
        navNode = new eng::Node(id + "Nav");
        navNode->setTransform(transform);
    }
    return navNode;
}

const eng::Handle<eng::Node>& AbstractSceneNodeBuilder::getObstructionNode(bool create) {
    if (!obstructionNode && create) {
        obstructionNode = new eng::Node(id + "Obstruction");
        obstructionNode->setTransform(transform);
    }
    // Without create this may be an empty handle, which the caller must check.
    return obstructionNode;
}

void AbstractSceneNodeBuilder::buildStaticFXs(const eng::Handle<SceneSpatial>& target,
                                              std::vector<eng::Handle<FXController> >& out) {
    if (!target) throw eng::NullHandleException(__FILE__, __LINE__);
    const AbstractSceneNodeBuilderPtr self(this);
    for (const auto& fx : staticFX) {
        eng::Handle<FXController> controller;
        try {
            // sceneSpatial is passed as it stands and is empty for a builder that made none.
            controller = fx->build(target->getLevelScene(), target, sceneSpatial);
        } catch (const BuilderFailure& failure) {
            // Only BuilderFailure is absorbed; other exceptions leave the loop, with the
            // controllers built so far already in `out`.
            ENG_LOG_WARN(abstractSceneNodeBuilderLogger, "failed to build static FX for node `%s':\n%s", self, failure);
            continue;
        }
        // An FX that builds to nothing is skipped without a log line.
        if (!controller) continue;
        if (controller->isSelfWithdrawing()) {
            ENG_LOG_WARN(abstractSceneNodeBuilderLogger, "auto withdrawn static FX `%s' for node `%s' won't be deployed", fx, self);
            continue;
        }
        out.push_back(controller);
    }
}

void AbstractGroupBuilder::accept(const BuilderVisitorPtr& visitor, bool childrenFirst) {
    if (!childrenFirst) visitor->visit(AbstractSceneNodeBuilderPtr(this));
    for (const auto& child : children) {
        // A null child stops the walk here, after the builders before it have been visited; those
        // visits are not undone.
        if (!child) throw eng::NullHandleException(__FILE__, __LINE__);
        child->accept(visitor, childrenFirst);
    }
    if (childrenFirst) visitor->visit(AbstractSceneNodeBuilderPtr(this));
}

void AbstractGroupBuilder::propagateTransform(const eng::EngTransform& parentWorld) {
    // Must come first: it sets globalTransform, which the children then take as their parent's
    // world transform.
    AbstractSceneNodeBuilder::propagateTransform(parentWorld);
    for (const auto& child : children) child->propagateTransform(globalTransform);
}

void AbstractGroupBuilder::attachChildren(const eng::Handle<LevelScene>& levelScene) {
    const AbstractSceneNodeBuilderPtr self(this);
    // Attaches one level only; deeper levels rely on the visitor reaching each group in the tree.
    for (const auto& child : children) child->attachToParent(self, levelScene);
}

} // namespace GameClient
