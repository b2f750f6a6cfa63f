// A definition as the level description gives it: a text in double quotes names a definition
// to load by id; any other text is a definition of its own, read in place under the given name.
#ifndef GAMECLIENT_SCENE_BUILDER_DEFINITIONTEXT_H
#define GAMECLIENT_SCENE_BUILDER_DEFINITIONTEXT_H

#include "cgo/CGO.h"

#include <eng/Handle>

#include <string>

namespace GameClient {

class ResourceLoaderBucket;

// Empty when there is nothing to load: an unknown id, a definition that cannot be read (logged
// by the definition reader), or a quoted name that is not a plain resource name under the
// definitions' root.
eng::Handle<CGO> createDefinitionFromText(const eng::Handle<ResourceLoaderBucket>& bucket, const std::string& name,
                                          const std::string& text);

} // namespace GameClient

#endif
