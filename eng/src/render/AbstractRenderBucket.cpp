#include <eng/AbstractRenderBucket>

#include <eng/BoundingVolume>
#include <eng/Camera>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/RenderSettings>
#include <eng/Renderer>
#include <eng/Technique>
#include <eng/TextureSettings>

#include <algorithm>
#include <cmath>
#include <limits>

static eng::Logger abstractRenderBucketLogger("com.corvane.eng.AbstractRenderBucket", __FILE__);

namespace eng {

namespace {

// Keys are compared as unsigned fields: a signed value is moved into the
// unsigned range keeping its order, and a field that sorts descending is
// stored complemented.
uint64_t ordered(int64_t value) { return static_cast<uint64_t>(value) ^ (uint64_t(1) << 63); }
uint64_t descending(uint64_t value) { return ~value; }
uint64_t addressOf(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// Thousandths, rounded down; the ends of the range for values beyond it and
// the top for NaN, so that no value breaks the order.
int64_t quantize(float value) {
    if (std::isnan(value)) return std::numeric_limits<int64_t>::max();
    const double scaled = std::floor(static_cast<double>(value) * 1000.0);
    const double limit = 9.0e18;
    if (scaled >= limit) return static_cast<int64_t>(limit);
    if (scaled <= -limit) return -static_cast<int64_t>(limit);
    return static_cast<int64_t>(scaled);
}

glm::vec3 positionOf(const Spatial& spatial) {
    const Handle<BoundingVolume>& bound = spatial.getWorldBound();
    return bound ? bound->center : spatial.getWorldTranslation();
}

// Distance along the view direction, quantised; 0 without a current camera.
uint64_t depthKey(const Camera* camera, const glm::vec3& position) {
    if (!camera) return 0;
    const float depth = std::fabs(glm::dot(camera->direction, position - camera->location));
    return ordered(quantize(depth));
}

// Read only: a technique shared between materials stays shared while their meshes are sorted.
const Material* materialOf(Spatial& spatial) {
    const Mesh* mesh = spatial.asMesh();
    return mesh ? mesh->getMaterial().get() : nullptr;
}

const Technique* techniqueOf(Spatial& spatial) {
    const Material* material = materialOf(spatial);
    return material ? material->peekCurrentTechnique() : nullptr;
}

} // namespace

void AbstractRenderBucket::add(Spatial* spatial) { spatials.push_back(spatial); }

void AbstractRenderBucket::remove(Spatial* spatial) {
    std::vector<Spatial*>::iterator it = std::find(spatials.begin(), spatials.end(), spatial);
    if (it != spatials.end()) spatials.erase(it);
}

void AbstractRenderBucket::clear() { spatials.clear(); }

void AbstractRenderBucket::render(Renderer& renderer) {
    for (Spatial* spatial : spatials) spatial->draw(renderer);
}

void AbstractRenderBucket::setTechnique(const std::string& name) {
    for (Spatial* spatial : spatials) {
        Mesh* mesh = spatial->asMesh();
        if (mesh && mesh->getMaterial()) mesh->getMaterial()->setTechnique(name);
    }
}

void KeySortedRenderBucket::sort() {
    if (spatials.size() < 2) return;
    const Handle<Camera> camera = Camera::getCurrentCamera();
    m_keys.resize(spatials.size());
    for (size_t i = 0; i < spatials.size(); ++i) {
        RenderSortKey& key = m_keys[i].first;
        std::fill(key.fields, key.fields + RenderSortKey::FIELDS, 0);
        makeKey(*spatials[i], camera.get(), key);
        m_keys[i].second = spatials[i];
    }
    std::sort(m_keys.begin(), m_keys.end(),
              [](const std::pair<RenderSortKey, Spatial*>& a, const std::pair<RenderSortKey, Spatial*>& b) {
                  for (int f = 0; f < RenderSortKey::FIELDS; ++f) {
                      if (a.first.fields[f] != b.first.fields[f]) return a.first.fields[f] < b.first.fields[f];
                  }
                  return std::less<const Spatial*>()(a.second, b.second);
              });
    for (size_t i = 0; i < spatials.size(); ++i) spatials[i] = m_keys[i].second;
}

// Greater state keys first: the program variant, then whether the technique
// has texture settings, then the textures of units 0 to 2. A spatial without
// a technique has the smallest key. Within equal state, nearer first.
void OpaqueRenderBucket::makeKey(Spatial& spatial, const Camera* camera, RenderSortKey& key) {
    const Technique* technique = techniqueOf(spatial);
    const TextureSettings* textures = technique ? technique->textureSettings.get() : nullptr;
    key.fields[0] = descending(technique ? addressOf(materialOf(spatial)->drawnShaderBundle()) : 0);
    key.fields[1] = descending(textures ? 1 : 0);
    for (int unit = 0; unit < TextureSettings::UNITS; ++unit) {
        key.fields[2 + unit] = descending(textures ? addressOf(textures->units[unit].texture.get()) : 0);
    }
    key.fields[5] = depthKey(camera, positionOf(spatial));
}

// Smaller hints first (a spatial without a technique has the hints of new
// render settings), then nearer first, then higher first by y, x and z.
void TransparentRenderBucket::makeKey(Spatial& spatial, const Camera* camera, RenderSortKey& key) {
    static const RenderSettings defaults;
    const Technique* technique = techniqueOf(spatial);
    const RenderSettings& settings =
        technique && technique->renderSettings ? *technique->renderSettings : defaults;
    key.fields[0] = ordered(static_cast<int64_t>(settings.blendOrderHint));
    key.fields[1] = ordered(settings.sortHint);
    const glm::vec3 position = positionOf(spatial);
    key.fields[2] = depthKey(camera, position);
    key.fields[3] = descending(ordered(quantize(position.y)));
    key.fields[4] = descending(ordered(quantize(position.x)));
    key.fields[5] = descending(ordered(quantize(position.z)));
}

void OrthoRenderBucket::makeKey(Spatial& spatial, const Camera*, RenderSortKey& key) {
    key.fields[0] = ordered(spatial.getSceneHints()->orthoOrder);
}

void OrthoRenderBucket::render(Renderer& renderer) {
    if (spatials.empty()) return;
    renderer.beginOrtho(false);
    // The projection is restored also when a spatial fails, so the frames
    // after it are not stuck in orthographic mode.
    struct End {
        Renderer& renderer;
        ~End() {
            if (renderer.orthoMode) renderer.endOrtho();
        }
    } end{renderer};
    AbstractRenderBucket::render(renderer);
}

} // namespace eng
