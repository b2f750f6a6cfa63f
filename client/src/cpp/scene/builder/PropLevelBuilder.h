// The builder of a prop that the level description places. Its geometry may be part of a munge
// (a merged mesh of many props of its tile): the level data reader gives it the index ranges that
// its geometry occupies in the munge's meshes, and in the tile's prop-munge pass it offers the prop
// to the tile's munges until one accepts it. The prop node files itself through the level scene.
#ifndef GAMECLIENT_SCENE_BUILDER_PROPLEVELBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_PROPLEVELBUILDER_H

#include "scene/builder/StaticModelBuilder.h"

#include <string>
#include <vector>

namespace GameClient {

class PropCGO;

// The indices first to end - 1 of the named mesh's index buffer.
struct PropIndexRange {
    PropIndexRange() : first(0), end(0) {}
    PropIndexRange(const std::string& meshName, int32_t first, int32_t end)
        : meshName(meshName), first(first), end(end) {}
    std::string meshName;
    int32_t first;
    int32_t end;
};
typedef std::vector<PropIndexRange> PropIndexRanges;

class PropLevelBuilder : public StaticModelBuilder {
public:
    // `cgoId` names the prop definition; the ranges locate the prop in a munge's model and its
    // obstruction model (both may be empty).
    PropLevelBuilder(ResourceManager* context, const std::string& id, const std::string& cgoId,
                     const PropIndexRanges& renderRanges, const PropIndexRanges& obstructionRanges);
    ~PropLevelBuilder() override;

    // The static model's; the definition as a prop definition, its rendering type's collision
    // data made once.
    void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) override;
    // The model with the tile's textures, the obstruction node, the level-form prop node filed by
    // the tile builder's key.
    void build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<TileBuilder>& tileBuilder) override;
    // Offers the prop to the tile's munges in order; the first that accepts it takes it.
    void processPropMunge(const eng::Handle<TileBuilder>& tileBuilder) override;
    // The prop node's addToScene; nothing is attached under the parent.
    void attachToParent(const eng::Handle<AbstractSceneNodeBuilder>& parent,
                        const eng::Handle<LevelScene>& levelScene) override;

    eng::Handle<PropCGO> getPropCGO() const;
    const PropIndexRanges& getRenderRanges() const { return renderRanges; }
    const PropIndexRanges& getObstructionRanges() const { return obstructionRanges; }
    bool hasObstructionNode() const { return bool(obstructionNode); }

private:
    PropIndexRanges renderRanges;
    PropIndexRanges obstructionRanges;
};
typedef eng::Handle<PropLevelBuilder> PropLevelBuilderPtr;

// The builder of a munge: the merged model of many props of a tile, with its merged obstruction
// model. It gives every merged mesh private mesh data so that hiding a prop changes no geometry
// shared with other instances.
class MungePropLevelBuilder : public StaticModelBuilder {
public:
    MungePropLevelBuilder(ResourceManager* context, const std::string& id);
    ~MungePropLevelBuilder() override;

    // The static model's; the rendering type's collision data made once; flag bit 4 cleared.
    void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) override;
    void build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<TileBuilder>& tileBuilder) override;
    void processPropMunge(const eng::Handle<TileBuilder>& tileBuilder) override { (void)tileBuilder; }
    // The munge node's addToScene, then the base's (the nodes under the parent's).
    void attachToParent(const eng::Handle<AbstractSceneNodeBuilder>& parent,
                        const eng::Handle<LevelScene>& levelScene) override;
};
typedef eng::Handle<MungePropLevelBuilder> MungePropLevelBuilderPtr;

} // namespace GameClient

#endif
