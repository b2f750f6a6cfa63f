// The builders of the props that a level description places: a prop (its geometry may lie in the
// merged meshes of a munge, at the index ranges given) and the munge itself. So far what the level
// description reader makes of them; how they build joins with the scene's props and munges.
#ifndef GAMECLIENT_SCENE_BUILDER_PROPLEVELBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_PROPLEVELBUILDER_H

#include "scene/builder/StaticModelBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

// A range of indices of one mesh of a munge: the mesh's name, the first index and the end index.
struct IndexRange {
    std::string name;
    int32_t start;
    int32_t end;
};

class PropLevelBuilder : public StaticModelBuilder {
public:
    PropLevelBuilder(ResourceManager* context, const std::string& id, const std::string& cgoId,
                     const std::vector<IndexRange>& renderRanges, const std::vector<IndexRange>& obstructionRanges)
        : StaticModelBuilder(context, id), renderRanges(renderRanges), obstructionRanges(obstructionRanges) {
        this->cgoId = cgoId;
    }

    const std::vector<IndexRange>& getRenderRanges() const { return renderRanges; }
    const std::vector<IndexRange>& getObstructionRanges() const { return obstructionRanges; }

private:
    std::vector<IndexRange> renderRanges;
    std::vector<IndexRange> obstructionRanges;
};
typedef eng::Handle<PropLevelBuilder> PropLevelBuilderPtr;

class MungePropLevelBuilder : public StaticModelBuilder {
public:
    MungePropLevelBuilder(ResourceManager* context, const std::string& id) : StaticModelBuilder(context, id) {}
};
typedef eng::Handle<MungePropLevelBuilder> MungePropLevelBuilderPtr;

} // namespace GameClient

#endif
