// Text forms of asset kinds and asset ids.
//
// An asset kind's text is its enumerator name ("MODEL" ... "DEPENDENCY"); an asset id's
// text is its asset path, the name, a slash and the kind's text ("level.a/LEVEL"). Log and
// error lines about assets print ids in this form; `operator<<` makes "%s" do so.
#ifndef GAMECONTRACT_ASSETPATH_H
#define GAMECONTRACT_ASSETPATH_H

#include <GameContract/Asset.h>

#include <iosfwd>
#include <string>

namespace GameContract {

// The kind's name, or the empty string for a value that is no asset kind.
std::string assetTypeName(int type);

// Exact (case-sensitive) names only; false leaves `type` unchanged.
bool parseAssetType(const std::string& name, AssetType& type);

// name + "/" + assetTypeName(type); never fails.
std::string makeAssetPath(const AssetId& id);

std::ostream& operator<<(std::ostream& os, const AssetId& id);

} // namespace GameContract

#endif
