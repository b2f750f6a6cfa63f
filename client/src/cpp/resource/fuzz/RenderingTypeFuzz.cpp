// Model and animation files as the rendering-type cache reads them from the resource folders and
// the asset cache: a container or an already inflated payload, decoded, built into engine objects
// and prepared as a type (vertex reduction, bounds, instances). The same bytes are read once as a
// model and once as an animation. The cache documents eng::Exception and Ice exceptions for bad
// files (its base logs them and loads nothing); anything else, and any memory fault, is a finding.
#include "FuzzSupport.h"

#include "resource/RenderingType.h"
#include "resource/RenderingTypeCache.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceRequest.h"

#include <eng/Exception>
#include <eng/IO>
#include <eng/Logger>
#include <eng/ResourceSource>

#include <Ice/Exception.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// The input's bytes as a file of the model folder; only readAll is asked of it.
class BytesSource : public eng::ResourceSource {
public:
    BytesSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    std::string getName() const override { return "model/fuzz.afe"; }
    std::string getType() const override { return "afe"; }
    eng::Handle<eng::ResourceSource> getRelativeSource(const std::string&) const override {
        return eng::Handle<eng::ResourceSource>();
    }
    eng::Handle<eng::InputStream> openStream() const override {
        throw eng::IOException(__FILE__, __LINE__, "no stream over fuzz input");
    }
    eng::ByteBufferHandle readAll(bool terminate) const override {
        eng::ByteBufferHandle bytes(new eng::ByteBuffer(m_size + (terminate ? 1 : 0)));
        if (m_size) std::memcpy(bytes->data(), m_data, m_size);
        if (terminate) bytes->data()[m_size] = 0;
        return bytes;
    }
    int32_t getKind() const override { return KIND_STRING; }
    bool equals(const eng::ResourceSource& other) const override { return &other == this; }
    bool lessThan(const eng::ResourceSource& other) const override { return this < &other; }
    using eng::ResourceSource::equals;
    using eng::ResourceSource::lessThan;
    void print(std::ostream& os) const override { os << "fuzz input"; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

void readAs(const GameClient::ResourceLocation& location, const eng::Handle<eng::ResourceSource>& source) {
    GameClient::RenderingTypeCache cache;
    const GameClient::ResourceRequest request{&cache, &location, "fuzz.afe", location.stripExtension("fuzz.afe"), 1};
    try {
        eng::Handle<GameClient::RenderingType> type =
            eng::dynamicHandleCast<GameClient::RenderingType>(cache.load(request, source, nullptr));
        if (type) {
            type->getHeight();
            type->createInstance();
        }
    } catch (const eng::Exception&) {
    } catch (const Ice::Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    eng::configureLogging(std::map<std::string, std::string>{{"log4j.logger", "OFF"}});
    eng::initAssetReader(fuzzsupport::communicator());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::Handle<eng::ResourceSource> source(new BytesSource(data, size));
    readAs(GameClient::ResourceLocation::Model, source);
    readAs(GameClient::ResourceLocation::Animation, source);
    return 0;
}
