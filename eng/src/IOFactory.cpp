/*
 * Supplies a new value factory on each call and one shared list of Ice type ids.
 */
#include "IOFactory.h"

#include <eng/IOModel.h>
#include <eng/IOWrapper>

namespace eng {
namespace detail {

namespace {

class RepObjectFactoryI : public Ice::ValueFactory {
public:
    Ice::ObjectPtr create(const std::string& typeId) override {
        (void)typeId;
        return 0;
    }
};

} // namespace

Ice::ValueFactoryPtr createAssetObjectFactory() { return new RepObjectFactoryI; }

const std::vector<std::string>& assetBuilderTypeIds() {
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // returned reference.
    static const std::vector<std::string> ids = {
        IO::Node::ice_staticId(),          IO::Mesh::ice_staticId(),     IO::OldSkinnedMesh::ice_staticId(),
        IO::SkinnedMesh::ice_staticId(),   IO::Skeleton::ice_staticId(), IO::AnimationClip::ice_staticId(),
        IO::AnimationState::ice_staticId()};
    return ids;
}

} // namespace detail
} // namespace eng
