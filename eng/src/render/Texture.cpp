#include <eng/Texture>

#include <eng/Logger>
#include <eng/RendererUtil>

#include <mutex>

static eng::Logger logger("com.corvane.eng.Texture", __FILE__);

namespace eng {

namespace {

std::mutex& keyCounterMutex() {
    static std::mutex mutex;
    return mutex;
}

int nextKeyId = 0;

} // namespace

TextureKey::TextureKey(int id) : textureId(0), m_id(id) {}

TextureKey::~TextureKey() { releaseGLTexture(); }

Handle<TextureKey> TextureKey::newUniqueKey() {
    int id;
    {
        std::lock_guard<std::mutex> lock(keyCounterMutex());
        id = nextKeyId++;
    }
    return new TextureKey(id);
}

void TextureKey::releaseGLTexture() {
    if (textureId == 0) return;
    RendererUtil::textureExpired(textureId);
    textureId = 0;
}

} // namespace eng
