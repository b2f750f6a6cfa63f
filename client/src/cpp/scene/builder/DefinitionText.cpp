/*
 * Turns a text into a definition in one of two ways: one that opens with a double quote goes to
 * the bucket as an id, any other is wrapped as a source for the bucket's definition reader.
 */
#include "scene/builder/DefinitionText.h"

#include "resource/DefinitionReader.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceLoaderBucket.h"

#include <eng/Exception>
#include <eng/File>
#include <eng/ResourceSource>

#include <memory>

namespace GameClient {

namespace {

// The text must outlive its source and every stream opened on it: the source holds it.
class OwnedTextSource : public eng::StringResourceSource {
public:
    explicit OwnedTextSource(const std::shared_ptr<std::string>& text)
        : eng::StringResourceSource(text->c_str()), text(text) {}

private:
    std::shared_ptr<std::string> text;
};

} // namespace

eng::Handle<CGO> createDefinitionFromText(const eng::Handle<ResourceLoaderBucket>& bucket, const std::string& name,
                                          const std::string& text) {
    if (!bucket) throw eng::NullHandleException(__FILE__, __LINE__);
    if (!text.empty() && text[0] == '"') {
        // The eight characters `"hero.a"` give substr(1, 6), so `hero.a`; a lone quote gives an
        // empty id and so an empty handle.
        const std::string id = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
        if (id.empty() || !eng::isSafeRelativePath(id)) return eng::Handle<CGO>();
        return bucket->loadCGOBase(id);
    }
    const eng::Handle<DefinitionReader>& reader = bucket->getLoader()->getDefinitionReader();
    if (!reader) throw eng::NullHandleException(__FILE__, __LINE__);
    // The source owns a copy of the text, so a stream kept past this call does not depend on the
    // caller's string.
    eng::Handle<eng::ResourceSource> source(new OwnedTextSource(std::make_shared<std::string>(text)));
    return reader->createCGO(bucket.get(), name, source);
}

} // namespace GameClient
