// Shader precompile files ("precompile.xml") through the reader that queues their work on a
// loader bucket: the XML, its "shader" and "program" elements with their ids, names and defines,
// and the work items themselves, which look their shaders up and report what is missing. The
// material types are not built, so no shader is compiled (there is no GL here); every shader is
// then unknown and every program misses its pair. Any exception or memory fault is a finding.
#include "FuzzSupport.h"

#include "cgo/MaterialCGO.h"
#include "cgo/MaterialShaders.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"

#include <eng/Logger>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <map>
#include <string>

namespace {

using namespace GameClient;

// "precompile.xml" is the current input.
class MemoryShaders : public eng::ResourceLocator {
public:
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        if (name != "precompile.xml") return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new eng::StringResourceSource(text.c_str()));
    }
    std::string text;
};

eng::Handle<MemoryShaders>& shaders() {
    static eng::Handle<MemoryShaders> locator;
    return locator;
}

eng::Handle<ResourceManager>& manager() {
    static eng::Handle<ResourceManager> resources;
    return resources;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    eng::configureLogging(std::map<std::string, std::string>{{"log4j.logger", "OFF"}});
    shaders() = new MemoryShaders();
    eng::ResourceLocatorTool::prependLocator(ResourceLocation::Shader.kind, shaders());
    manager() = new ResourceManager(ResourceServices());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The resource is read as text up to its first zero byte, as a file source would be.
    shaders()->text.assign(reinterpret_cast<const char*>(data), size);
    ResourceLoaderBucketPtr bucket = manager()->createBucket();
    MaterialCGO::precompileShaders(bucket.get());
    if (!precompiledShaders().empty()) fuzzsupport::fail("a shader entered without its source");
    return 0;
}
