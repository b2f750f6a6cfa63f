// A kind of client resource (textures, models, shaders, ...): the number under which resource
// locators are registered for it with the engine's registry, and the folder it lives in below a
// locator's root. Locations are static objects, built before main and never changed.
//
//     eng::Handle<eng::ResourceSource> source = GameClient::ResourceLocation::Shader.open("scene.blur.frag");
//     if (!source) ...   // no locator of the kind has it
#ifndef GAMECLIENT_RESOURCE_RESOURCELOCATION_H
#define GAMECLIENT_RESOURCE_RESOURCELOCATION_H

#include <eng/Handle>
#include <eng/ResourceSource>

#include <cstdint>
#include <string>

namespace GameClient {

class ResourceLocation {
public:
    ResourceLocation(const std::string& name, const std::string& folder, int32_t kind);

    ResourceLocation(const ResourceLocation&) = delete;
    ResourceLocation& operator=(const ResourceLocation&) = delete;

    // The first source that the locators registered for this kind give for the name as it
    // stands; empty when none has it. Any thread.
    eng::Handle<eng::ResourceSource> open(const std::string& name) const;

    // Shown in log lines.
    const std::string name;
    // Relative to a locator's root.
    const std::string folder;
    const int32_t kind;

    // GLSL files of the post effects and material types: kind 18, folder "shader".
    static const ResourceLocation Shader;
};

} // namespace GameClient

#endif
