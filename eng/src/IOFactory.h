// The asset object factory that the asset reader installs on its communicator.
#ifndef ENG_SRC_IOFACTORY_H
#define ENG_SRC_IOFACTORY_H

#include <Ice/ValueFactory.h>

#include <string>
#include <vector>

namespace eng {
namespace detail {

// A new factory that creates the builder classes for assetBuilderTypeIds() and null otherwise.
Ice::ValueFactoryPtr createAssetObjectFactory();

// "::eng::IO::Node", "::eng::IO::Mesh", "::eng::IO::OldSkinnedMesh", "::eng::IO::SkinnedMesh",
// "::eng::IO::Skeleton", "::eng::IO::AnimationClip", "::eng::IO::AnimationState", in this order.
const std::vector<std::string>& assetBuilderTypeIds();

} // namespace detail
} // namespace eng

#endif
