// The builders of the static level: the level description reader makes one builder per element
// (tiles, static models, props, scene objects, static FX), asks them to request their resources
// while the level loads, and once everything is loaded asks the root of the tree, the grid
// builder, to build the level into the grid node. Afterwards the builders are dropped.
//
// What every builder shares: its id, its placement, the static FX placed on its node, and the
// nodes it made (visible, navigation, obstruction, and the scene node when it makes one). A tree
// of builders is walked with a BuilderVisitor through accept. Main thread; held through handles.
#ifndef GAMECLIENT_SCENE_BUILDER_ABSTRACTSCENENODEBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_ABSTRACTSCENENODEBUILDER_H

#include "scene/builder/StaticFXBuilder.h"

#include <eng/EngTransform>
#include <eng/Handle>
#include <eng/Node>

#include <string>
#include <vector>

namespace GameClient {

class AbstractSceneNodeBuilder;
class FXController;
class LevelScene;
class ResourceLoaderBucket;
class ResourceManager;
class SceneSpatial;
class TileBuilder;

// One step done on every builder of a tree (see AbstractSceneNodeBuilder::accept).
class BuilderVisitor : public virtual EngObject {
public:
    virtual void visit(const eng::Handle<AbstractSceneNodeBuilder>& builder) = 0;
};
typedef eng::Handle<BuilderVisitor> BuilderVisitorPtr;

class AbstractSceneNodeBuilder : public virtual EngObject {
public:
    // `context` is borrowed and must outlive the builder; builders that make builders pass it on.
    AbstractSceneNodeBuilder(ResourceManager* context, const std::string& id);
    ~AbstractSceneNodeBuilder() override;

    // --- virtual protocol ---

    // Visits this builder; a group walks its children as well (pre-order unless childrenFirst).
    virtual void accept(const BuilderVisitorPtr& visitor, bool childrenFirst);
    // Makes node, navNode, obstructionNode and, for builders that have one, sceneSpatial.
    virtual void build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<TileBuilder>& tileBuilder) = 0;
    // Throws BuilderFailure when the builder cannot build.
    virtual void validate() = 0;
    // Empties node, navNode, obstructionNode and sceneSpatial; the nodes live on where they went.
    virtual void releaseNodes();
    virtual std::string getDefaultAnimation() const;
    // Requests what the builder needs through the bucket: here the static FX, in order; the first
    // BuilderFailure passes to the caller.
    virtual void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket);
    // The builder's transform becomes the parent's world transform composed with it; the static
    // FX take their world placement from it.
    virtual void propagateTransform(const eng::EngTransform& parentWorld);
    virtual void attachChildren(const eng::Handle<LevelScene>& levelScene);
    virtual void processPropMunge(const eng::Handle<TileBuilder>& tileBuilder);
    // Hangs node, navNode and obstructionNode under the parent's matching nodes (made on demand).
    virtual void attachToParent(const eng::Handle<AbstractSceneNodeBuilder>& parent,
                                const eng::Handle<LevelScene>& levelScene);

    // Prints "<object> [id = <id>]".
    void print(std::ostream& os) const override;

    // --- plain operations ---

    // The spatial (which must be a node) named after the builder, at the builder's transform.
    void setNode(const eng::Handle<eng::Spatial>& spatial);
    // Made on demand: a node named id + "Nav" at the builder's transform.
    const eng::Handle<eng::Node>& getNavNode();
    // With `create`, made on demand as id + "Obstruction" at the builder's transform.
    const eng::Handle<eng::Node>& getObstructionNode(bool create);
    // Builds this builder's static FX for the target node and appends their controllers (not yet
    // deployed) to `out`; a failure or a self-withdrawing controller costs that FX only (Warn).
    void buildStaticFXs(const eng::Handle<SceneSpatial>& target, std::vector<eng::Handle<FXController> >& out);
    void addStaticFX(const StaticFXBuilderPtr& fx) { staticFX.push_back(fx); }

    const std::string& getId() const { return id; }
    ResourceManager* getContext() const { return context; }
    const eng::Handle<eng::Node>& getNode() const { return node; }
    const eng::Handle<SceneSpatial>& getSceneSpatial() const { return sceneSpatial; }
    const std::vector<StaticFXBuilderPtr>& getStaticFX() const { return staticFX; }

    // The placement the reader sets; the composed world transform after propagateTransform.
    eng::EngTransform transform;
    eng::EngTransform globalTransform;

protected:
    std::string id;
    ResourceManager* context;
    std::vector<StaticFXBuilderPtr> staticFX;
    eng::Handle<eng::Node> node;
    eng::Handle<eng::Node> navNode;
    eng::Handle<eng::Node> obstructionNode;
    eng::Handle<SceneSpatial> sceneSpatial;
};
typedef eng::Handle<AbstractSceneNodeBuilder> AbstractSceneNodeBuilderPtr;

// A builder that owns child builders, in the order the reader added them.
class AbstractGroupBuilder : public AbstractSceneNodeBuilder {
public:
    using AbstractSceneNodeBuilder::AbstractSceneNodeBuilder;

    // Pre-order (itself, then the children) or, with childrenFirst, post-order.
    void accept(const BuilderVisitorPtr& visitor, bool childrenFirst) override;
    void validate() override {}
    // Its own, then each child's with the group's world transform.
    void propagateTransform(const eng::EngTransform& parentWorld) override;
    // Each child's attachToParent(this group).
    void attachChildren(const eng::Handle<LevelScene>& levelScene) override;

    void addChild(const AbstractSceneNodeBuilderPtr& child) { children.push_back(child); }
    const std::vector<AbstractSceneNodeBuilderPtr>& getChildren() const { return children; }

protected:
    std::vector<AbstractSceneNodeBuilderPtr> children;
};
typedef eng::Handle<AbstractGroupBuilder> AbstractGroupBuilderPtr;

// The steps a tree goes through: attach children (post-order), prop munge (post-order), static FX
// (pre-order).
BuilderVisitorPtr makeAttachVisitor(const eng::Handle<LevelScene>& levelScene);
BuilderVisitorPtr makeProcessPropMungeVisitor(const eng::Handle<TileBuilder>& tileBuilder);
BuilderVisitorPtr makeBuildStaticFXsVisitor(const eng::Handle<SceneSpatial>& target,
                                           std::vector<eng::Handle<FXController> >& out);

} // namespace GameClient

#endif
