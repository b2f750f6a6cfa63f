#include <eng/TextureSettings>

#include <eng/Logger>

static eng::Logger logger("com.corvane.eng.TextureSettings", __FILE__);

namespace eng {

namespace {

// Each name array is sorted in byte order; values[i] belongs to names[i].

const char* const minificationNames[] = {"BilinearNearestMipMap",        "BilinearNoMipMaps",
                                         "NearestNeighborLinearMipMap",  "NearestNeighborNearestMipMap",
                                         "NearestNeighborNoMipMaps",     "Trilinear"};
const int minificationValues[] = {4, 2, 5, 3, 1, 6};

const char* const magnificationNames[] = {"Bilinear", "NearestNeighbor"};
const int magnificationValues[] = {2, 1};

const char* const wrapModeNames[] = {"EdgeClamp", "MirroredRepeat", "Repeat"};
const int wrapModeValues[] = {3, 2, 1};

} // namespace

ENG_DEFINE_ENUM_NAMES(MinificationFilter, minificationNames, minificationValues)
ENG_DEFINE_ENUM_NAMES(MagnificationFilter, magnificationNames, magnificationValues)
ENG_DEFINE_ENUM_NAMES(WrapMode, wrapModeNames, wrapModeValues)

} // namespace eng

#include <eng/GL>
#include <eng/RenderContext>

namespace eng {

TextureUnitSettings::TextureUnitSettings()
    : minificationFilter(MinificationFilter::NearestNeighborLinearMipMap),
      magnificationFilter(MagnificationFilter::Bilinear),
      wrapS(WrapMode::Repeat),
      wrapT(WrapMode::Repeat) {}

void TextureUnitSettings::setTexture(const Handle<TextureKey>& key) {
    if (key.get() != texture.get()) texture = key;
}

namespace {

void makeActive(RenderContext& context, int unit) {
    if (context.activeTextureUnit == unit) return;
    gl().activeTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    context.activeTextureUnit = unit;
}

} // namespace

void TextureSettings::apply(RenderContext& context) const {
    for (int i = 0; i < UNITS; ++i) {
        const TextureKey* key = units[i].texture.get();
        unsigned& bound = context.boundTextures[i];
        if (!key) {
            if (bound != 0) {
                makeActive(context, i);
                gl().bindTexture(GL_TEXTURE_2D, 0);
            }
            bound = 0;
            continue;
        }
        if (key->textureId == 0) continue;
        if (key->textureId != bound) {
            makeActive(context, i);
            gl().bindTexture(GL_TEXTURE_2D, key->textureId);
        }
        bound = key->textureId;
    }
}

} // namespace eng
