#include "resource/ResourceLocation.h"

#include <eng/ResourceLocatorTool>

namespace GameClient {

const ResourceLocation ResourceLocation::Shader("Shader", "shader", 18);

ResourceLocation::ResourceLocation(const std::string& name, const std::string& folder, int32_t kind)
    : name(name), folder(folder), kind(kind) {}

eng::Handle<eng::ResourceSource> ResourceLocation::open(const std::string& name) const {
    return eng::ResourceLocatorTool::locate(kind, name);
}

} // namespace GameClient
