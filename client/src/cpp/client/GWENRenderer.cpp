/*
 * Turns the GUI's draw calls into a queue of commands that End runs against the engine's renderer.
 * Rectangles gather in one open batch while their kind, texture and filter stay the same; text,
 * clips and meshes flush it first, so the queue keeps the drawing order. End needs engineRenderer
 * set, and finishFrame then gives the batch meshes back for the next frame. The material type and
 * the table of loaded images are shared by all renderers in the process, and the type must be
 * built before a renderer is constructed.
 */
#include "client/GWENRenderer.h"

#include "resource/ResourceLocation.h"
#include "ui/TextureAtlas.h"

#include <eng/BuiltInMaterials>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Image>
#include <eng/Logger>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>
#include <eng/RenderContext>
#include <eng/RenderSettings>
#include <eng/RenderedText>
#include <eng/Renderer>
#include <eng/ResourceLocatorTool>
#include <eng/ShaderManager>
#include <eng/Technique>
#include <eng/Texture>
#include <eng/TextureManager>
#include <eng/TextureSettings>

#include <algorithm>
#include <cmath>

static eng::Logger gwenRendererLogger("com.corvane.client.GWENRenderer", __FILE__);

namespace GameClient {

namespace {

// The skin image is the one texture whose pixels stay in memory: the skin samples its colours.
const char* const gwenSkinImageName = "DefaultSkin.png";
// Texture resources (eng::ResourceLocatorTool type 0).
const int gwenTextureResourceType = 0;

eng::Handle<eng::MaterialType> gwenGuiMaterialType;

typedef std::map<eng::Handle<eng::ResourceSource>, TextureEntry*> LoadedImageTable;
// Owns its entries, one per resource source, so GUI textures that locate the same source share an
// entry. LoadTexture creates them and FreeTexture deletes one when its last user lets go.
LoadedImageTable gwenLoadedImages;

// The one transform every positioned command draws with: identity rotation, unit scale, at
// (x, y, 0.5).
eng::EngTransform gwenTransformAt(float x, float y) {
    eng::EngTransform transform;
    transform.translation = glm::vec3(x, y, 0.5f);
    return transform;
}

// Commands of one kind come from and return to the kind's pool, so that a steady GUI makes no new
// command objects. The pools live for the process: never destroyed, so that the commands stay
// reachable to the end (a pool destroyed at exit would leave them behind as leaks).
template <class Command>
class PooledGwenDraw : public GWENDraw {
public:
    // A pooled command still carries plain fields from its last use, such as its transform or
    // rectangle, so the caller must set each field before queueing it.
    static Command* obtain() {
        std::vector<Command*>& pool = Command::pool();
        if (pool.empty()) return new Command;
        Command* command = pool.back();
        pool.pop_back();
        return command;
    }

protected:
    // From here on the next obtain may hand this object out again, so execute copies what it needs
    // into locals before calling it.
    void recycle() { Command::pool().push_back(static_cast<Command*>(this)); }
};

class GWENDrawMesh : public PooledGwenDraw<GWENDrawMesh> {
public:
    static std::vector<GWENDrawMesh*>& pool() {
        static std::vector<GWENDrawMesh*>& commands = *new std::vector<GWENDrawMesh*>;
        return commands;
    }
    // The handle moves to a local so that the pooled command does not keep the mesh alive.
    // Recycling comes before the render so that a command whose render throws is already back in
    // its pool; End relies on that when it deletes just the commands after the failed one.
    void execute(eng::Renderer& renderer) override {
        eng::Handle<eng::Mesh> drawn = mesh;
        mesh = nullptr;
        recycle();
        drawn->render(renderer);
    }
    eng::Handle<eng::Mesh> mesh;
};

class GWENDrawMeshAt : public PooledGwenDraw<GWENDrawMeshAt> {
public:
    static std::vector<GWENDrawMeshAt*>& pool() {
        static std::vector<GWENDrawMeshAt*>& commands = *new std::vector<GWENDrawMeshAt*>;
        return commands;
    }
    void execute(eng::Renderer& renderer) override {
        eng::Handle<eng::Spatial> drawn = spatial;
        spatial = nullptr;
        const eng::EngTransform at = transform;
        recycle();
        // An empty handle fails here, with the engine's null-handle error.
        eng::Spatial& target = *drawn;
        // The position is set when the command runs, not when it is queued, so one spatial can be
        // queued at several places in a frame. A spatial that is not renderable is moved but draws
        // nothing.
        target.setWorldTransform(at);
        if (eng::Renderable* renderable = dynamic_cast<eng::Renderable*>(&target)) renderable->render(renderer);
    }
    eng::EngTransform transform;
    eng::Handle<eng::Spatial> spatial;
};

class GWENDrawText : public PooledGwenDraw<GWENDrawText> {
public:
    static std::vector<GWENDrawText*>& pool() {
        static std::vector<GWENDrawText*>& commands = *new std::vector<GWENDrawText*>;
        return commands;
    }
    void execute(eng::Renderer& renderer) override {
        eng::Handle<eng::RenderedText> drawn = text;
        text = nullptr;
        const eng::EngTransform at = transform;
        recycle();
        // A cached text may be queued more than once in a frame, for instance as the same label in
        // two places, so it is moved right before each render.
        drawn->setWorldTransform(at);
        drawn->render(renderer);
    }
    eng::EngTransform transform;
    eng::Handle<eng::RenderedText> text;
};

class GWENDrawStartClip : public PooledGwenDraw<GWENDrawStartClip> {
public:
    static std::vector<GWENDrawStartClip*>& pool() {
        static std::vector<GWENDrawStartClip*>& commands = *new std::vector<GWENDrawStartClip*>;
        return commands;
    }
    void execute(eng::Renderer&) override {
        const eng::ClipRect clip = rect;
        recycle();
        eng::Renderer::pushClipRect(clip);
    }
    eng::ClipRect rect;
};

class GWENDrawEndClip : public PooledGwenDraw<GWENDrawEndClip> {
public:
    static std::vector<GWENDrawEndClip*>& pool() {
        static std::vector<GWENDrawEndClip*>& commands = *new std::vector<GWENDrawEndClip*>;
        return commands;
    }
    void execute(eng::Renderer&) override {
        recycle();
        eng::Renderer::popClipRect();
    }
};

eng::Handle<eng::ShaderSource> loadGwenShader(const char* name) {
    eng::Handle<eng::ResourceSource> resource = ResourceLocation::Shader.open(name);
    // Throwing here stops buildGwenMaterialType before it stores the type, so a half-built type is
    // not left for renderers to use.
    if (!resource) throw eng::Exception(__FILE__, __LINE__, eng::formatString("Unable to find shader %s", name));
    return eng::ShaderManager::loadSource(resource);
}

// A batch mesh: never culled and never queued (only its command draws it), 1024 vertices of
// position (z 0.5) and colour, and texture coordinates on unit 0 when textured.
eng::Handle<eng::Mesh> newGwenBatchMesh(bool textured) {
    eng::Handle<eng::Mesh> mesh(new eng::Mesh());
    eng::SceneHints& hints = *mesh->getSceneHints();
    hints.cullHint = eng::CullHint::Never;
    hints.renderBucketType = eng::RenderBucketType::Skip;
    eng::Handle<eng::MeshData> data(new eng::MeshData());
    eng::Handle<eng::Buffer<float> > positions = eng::createVector3Buffer(GWENRenderer::BATCH_VERTICES);
    float* p = positions->data();
    for (int i = 0; i < GWENRenderer::BATCH_VERTICES; ++i) p[i * 3 + 2] = 0.5f;
    data->setVertexBuffer(positions);
    data->setColorBuffer(eng::createVector4Buffer(GWENRenderer::BATCH_VERTICES));
    if (textured) data->setTextureBuffer(eng::createVector2Buffer(GWENRenderer::BATCH_VERTICES));
    mesh->setMeshData(data);
    return mesh;
}

// The buffer grown by `vertices` tuples, its contents kept; positions get z 0.5 in the new part.
eng::Handle<eng::Buffer<float> > grownGwenBuffer(const eng::Buffer<float>& old, int tuple, int vertices,
                                                 bool positions) {
    // The capacity counts floats, not vertices: 1024 positions are 3072 floats, and growing by
    // another 1024 vertices gives 6144.
    const size_t oldCount = old.capacity();
    eng::Handle<eng::Buffer<float> > grown(new eng::Buffer<float>(oldCount + static_cast<size_t>(tuple * vertices)));
    std::copy(old.data(), old.data() + oldCount, grown->data());
    std::fill(grown->data() + oldCount, grown->data() + grown->capacity(), 0.0f);
    if (positions) {
        // The old count is a multiple of 3, so oldCount + 2 is the z of the first new vertex:
        // index 3074 after 3072 old floats.
        for (size_t i = oldCount + 2; i < grown->capacity(); i += 3) grown->data()[i] = 0.5f;
    }
    return grown;
}

// The length is in floats, so 12 vertices need 36 for positions, 48 for colours and 24 for texture
// coordinates. An untextured mesh has no texture buffer; an empty handle is passed over.
void setGwenBufferLength(const eng::Handle<eng::FloatBufferData>& data, size_t length) {
    if (!data) return;
    data->buffer->setLimit(length);
    data->dirty = true;
}

} // namespace

void buildGwenMaterialType() {
    // Calls after the first success do nothing. The type is stored as the last step, so when a
    // shader fails to load a later call starts afresh.
    if (gwenGuiMaterialType) return;
    eng::Handle<eng::MaterialType> type(new eng::MaterialType);
    eng::Handle<eng::TechniqueType> technique(new eng::TechniqueType("default"));
    technique->vertexSource = loadGwenShader("ui.gwen.vert");
    technique->fragmentSource = loadGwenShader("ui.gwen.frag");
    eng::RenderSettings& settings = *technique->renderSettings;
    settings.cullFace = eng::CullFace::None;
    // GUI vertices share the depth 0.5, so what lies on top is decided by drawing order alone.
    settings.depthTest = false;
    settings.depthWrite = false;
    // The default factors: source alpha, one minus source alpha.
    settings.blend = true;
    type->techniques.push_back(technique);
    type->updateDefines();
    type->addUniform(eng::gammaUniformName())->setFloat(1.0f);
    type->updaterFactories.push_back(eng::Handle<eng::MaterialUpdaterFactory>(new eng::GammaMaterialUpdaterFactory));
    gwenGuiMaterialType = type;
}

const eng::Handle<eng::MaterialType>& gwenMaterialType() { return gwenGuiMaterialType; }

// After this, constructing a renderer throws until buildGwenMaterialType has run again.
void releaseGwenMaterialType() { gwenGuiMaterialType = nullptr; }

// Orders the keys of the text and measure caches. A style field that changes the look or size of a
// text must be compared here, or two different texts would share one entry. Colours compare
// exactly, so a tiny difference in one component makes a separate entry.
bool RenderedTextKey::operator<(const RenderedTextKey& o) const {
    if (text != o.text) return text < o.text;
    if (markup != o.markup) return markup < o.markup;
    const eng::ColorRGBA& a = style.colour;
    const eng::ColorRGBA& b = o.style.colour;
    if (a.r != b.r) return a.r < b.r;
    if (a.g != b.g) return a.g < b.g;
    if (a.b != b.b) return a.b < b.b;
    if (a.a != b.a) return a.a < b.a;
    if (style.name != o.style.name) return style.name < o.style.name;
    if (style.size != o.style.size) return style.size < o.style.size;
    if (style.bold != o.style.bold) return style.bold < o.style.bold;
    return style.italic < o.style.italic;
}

// The height is in GUI units before scaling; StartClip uses it to turn clip rectangles over.
// engineRenderer starts empty and has to be set before End.
GWENRenderer::GWENRenderer(int height)
    : frameTime(0.0f),
      untexturedBatch(false),
      batchVertices(0),
      batchCapacityVertices(0),
      batchGwenTexture(nullptr),
      batchSmooth(false),
      viewportHeight(height),
      engineRenderer(nullptr),
      measuredBy(nullptr) {
    std::fill(drawColour, drawColour + 4, 1.0f);
    // Without the shared type this is the engine's null-handle error.
    if (!gwenGuiMaterialType) eng::throwNullHandleException(__LINE__);
    guiMaterial = new eng::Material(gwenGuiMaterialType);
    guiMaterial->setTechnique("default");
}

// Loaded images are not freed here: the table is shared, and each texture gives up its share
// through FreeTexture.
GWENRenderer::~GWENRenderer() {
    ENG_LOG_DEBUG(gwenRendererLogger, "~GWENRenderer");
    // Queued commands that never ran are not drawn.
    for (GWENDraw* command : commands) delete command;
    commands.clear();
    freeUntextured.clear();
    freeTextured.clear();
    usedUntextured.clear();
    usedTextured.clear();
    textCache.clear();
    recency.clear();
    frameMaterials.clear();
    guiMaterial = nullptr;
    batch = nullptr;
}

// The queue takes over the command: one that runs goes back to its pool, one dropped by a failed
// frame or the destructor is deleted.
void GWENRenderer::queue(GWENDraw* command) { commands.push_back(command); }

// Applies to vertices appended from now on. The colour is stored per vertex, so a change of colour
// does not end the batch.
void GWENRenderer::SetDrawColor(Gwen::Color color) {
    drawColour[0] = color.r / 255.0f;
    drawColour[1] = color.g / 255.0f;
    drawColour[2] = color.b / 255.0f;
    drawColour[3] = color.a / 255.0f;
}

void GWENRenderer::openBatch(bool textured) {
    // An open batch is kept whatever its kind, so callers flush one of the other kind before they
    // call this.
    if (batch) return;
    std::vector<eng::Handle<eng::Mesh> >& freeList = textured ? freeTextured : freeUntextured;
    if (!freeList.empty()) {
        batch = freeList.front();
        freeList.erase(freeList.begin());
    } else {
        batch = newGwenBatchMesh(textured);
        if (textured) {
            // Each textured mesh has a material of its own, because the texture and filters are
            // stored in it and several batches wait in the queue with different ones. Untextured
            // batches have nothing of the kind to tell them apart and share guiMaterial.
            eng::Handle<eng::Material> material(new eng::Material(eng::defaultTextureMaterialType()));
            material->setTechnique("default");
            batch->setMaterial(material, true);
        } else {
            batch->setMaterial(guiMaterial, true);
        }
    }
    untexturedBatch = !textured;
    batchVertices = 0;
    // A recycled mesh keeps its grown buffers; their used length is last frame's.
    batchCapacityVertices = static_cast<int>(batch->getMeshData()->vertexBuffer->buffer->capacity() / 3);
}

// A quad takes 6 vertices. The first 1024 hold 170 quads (1020 vertices); the next one would need
// 1026, so the buffers grow to 2048. They grow together, since one vertex index addresses them
// all. Growth replaces the buffers, so pointers into them must be fetched afterwards.
void GWENRenderer::reserveQuad() {
    if (batchVertices + 6 <= batchCapacityVertices) return;
    eng::MeshData& data = *batch->getMeshData();
    data.setVertexBuffer(grownGwenBuffer(*data.vertexBuffer->buffer, 3, BATCH_VERTICES, true));
    data.setColorBuffer(grownGwenBuffer(*data.colorBuffer->buffer, 4, BATCH_VERTICES, false));
    if (!untexturedBatch) data.setTextureBuffer(grownGwenBuffer(*data.textureCoords[0]->buffer, 2, BATCH_VERTICES, false));
    batchCapacityVertices += BATCH_VERTICES;
}

// Needs an open batch with room, so reserveQuad goes first. uv holds left, top, right and bottom,
// and is null for an untextured batch.
void GWENRenderer::appendQuad(const Gwen::Rect& r, const float* uv) {
    eng::MeshData& data = *batch->getMeshData();
    float* p = data.vertexBuffer->buffer->data() + batchVertices * 3;
    float* c = data.colorBuffer->buffer->data() + batchVertices * 4;
    float* t = uv ? data.textureCoords[0]->buffer->data() + batchVertices * 2 : nullptr;
    const float x0 = static_cast<float>(r.x), y0 = static_cast<float>(r.y);
    const float x1 = static_cast<float>(r.x + r.w), y1 = static_cast<float>(r.y + r.h);
    // (x, y), (x+w, y), (x, y+h), then (x+w, y), (x+w, y+h), (x, y+h).
    const float xs[6] = {x0, x1, x0, x1, x1, x0};
    const float ys[6] = {y0, y0, y1, y0, y1, y1};
    // These tables follow xs and ys, so that each corner takes the matching texture edge: vertex 1
    // is at (x1, y0) and gets uv[2] and uv[1].
    const bool right[6] = {false, true, false, true, true, false};
    const bool low[6] = {false, false, true, false, true, true};
    for (int v = 0; v < 6; ++v) {
        p[v * 3] = xs[v];
        p[v * 3 + 1] = ys[v];
        p[v * 3 + 2] = 0.5f;
        std::copy(drawColour, drawColour + 4, c + v * 4);
        if (t) {
            t[v * 2] = right[v] ? uv[2] : uv[0];
            t[v * 2 + 1] = low[v] ? uv[3] : uv[1];
        }
    }
    batchVertices += 6;
}

void GWENRenderer::DrawFilledRect(Gwen::Rect rect) {
    // Textured and untextured rectangles use different meshes and materials, so a change of kind
    // ends the batch. Flushing before opening the new one keeps the earlier rectangles underneath.
    if (batch && !untexturedBatch) flushBatch();
    openBatch(false);
    Translate(rect);
    reserveQuad();
    appendQuad(rect, nullptr);
}

void GWENRenderer::DrawTexturedRect(Gwen::Texture* texture, Gwen::Rect rect, float u1, float v1, float u2,
                                    float v2) {
    if (batch && untexturedBatch) flushBatch();
    TextureEntry* entry = static_cast<TextureEntry*>(texture->data);
    // A texture that failed to load has no entry and gives an empty key; failed textures with the
    // same filter can therefore share a batch.
    const eng::Handle<eng::TextureKey> key = entry ? entry->texture : eng::Handle<eng::TextureKey>();
    // Compares the image and the filter rather than the GUI texture object: two GUI textures on
    // one image stay in one batch if their smooth flags agree. The filter counts because it is set
    // once for the whole batch.
    if (batch && (batchTexture.get() != key.get() || !batchGwenTexture || batchSmooth != texture->smooth))
        flushBatch();
    if (!batch) {
        openBatch(true);
        // A recycled mesh still has the texture and filters of its last use, so they are set
        // whenever a textured batch opens.
        eng::Material& material = *batch->getMaterial();
        // No entry (a texture that failed to load): the batch draws with no texture bound.
        material.setTexture(0, key);
        if (material.currentTechnique) {
            eng::TextureUnitSettings& unit = material.currentTechnique->textureSettings->units[0];
            unit.minificationFilter = texture->smooth ? eng::MinificationFilter::BilinearNoMipMaps
                                                      : eng::MinificationFilter::NearestNeighborNoMipMaps;
            unit.magnificationFilter =
                texture->smooth ? eng::MagnificationFilter::Bilinear : eng::MagnificationFilter::NearestNeighbor;
            // Coordinates beyond the image (the skin's disabled scroll buttons lie past its right
            // edge) show the edge rather than wrapping round to the other side.
            unit.wrapS = eng::WrapMode::EdgeClamp;
            unit.wrapT = eng::WrapMode::EdgeClamp;
        }
        batchTexture = key;
        batchGwenTexture = texture;
        batchSmooth = texture->smooth;
    }
    Translate(rect);
    reserveQuad();
    const float uv[4] = {u1, v1, u2, v2};
    appendQuad(rect, uv);
}

void GWENRenderer::flushBatch() {
    if (!batch) return;
    eng::MeshData& data = *batch->getMeshData();
    const size_t count = static_cast<size_t>(batchVertices);
    // A recycled mesh may have room for far more vertices than this batch filled; the limits cut
    // off what is left over from earlier frames. Two quads give 12 vertices and a position limit
    // of 36.
    setGwenBufferLength(data.vertexBuffer, count * 3);
    setGwenBufferLength(data.colorBuffer, count * 4);
    if (!untexturedBatch && !data.textureCoords.empty()) setGwenBufferLength(data.textureCoords[0], count * 2);
    data.updateVertexCount();
    GWENDrawMesh* command = GWENDrawMesh::obtain();
    command->mesh = batch;
    queue(command);
    if (untexturedBatch) {
        // The mesh waits in the used list until the frame ends. Back in the free list now, it
        // could be filled again before the queued command has drawn it.
        usedUntextured.push_back(batch);
    } else {
        usedTextured.push_back(batch);
        // Kept for End, which updates these materials before drawing. guiMaterial is updated there
        // once, so untextured batches add nothing.
        frameMaterials.push_back(batch->getMaterial());
    }
    batch = nullptr;
}

void GWENRenderer::StartClip() {
    // Rectangles already in the batch were drawn before the clip, so they are queued ahead of it
    // and stay unclipped.
    flushBatch();
    const Gwen::Rect& clip = ClipRegion();
    const float scale = Scale();
    GWENDrawStartClip* command = GWENDrawStartClip::obtain();
    command->rect.x = static_cast<int>(clip.x * scale);
    // The GUI counts y from the top and the clip rectangle from the bottom. With a viewport height
    // of 600, y 100, h 50 and scale 2, this is (600 - 100 - 50) * 2 = 900. The casts drop
    // fractions.
    command->rect.y = static_cast<int>((viewportHeight - clip.y - clip.h) * scale);
    command->rect.width = static_cast<int>(clip.w * scale);
    command->rect.height = static_cast<int>(clip.h * scale);
    queue(command);
}

void GWENRenderer::EndClip() {
    // What was drawn under the clip has to be queued before the clip ends, or it would be drawn
    // without it. Each StartClip needs one EndClip.
    flushBatch();
    queue(GWENDrawEndClip::obtain());
}

void GWENRenderer::End() {
    flushBatch();
    if (!engineRenderer) eng::throwNullHandleException(__LINE__);
    eng::Renderer& renderer = *engineRenderer;
    // A command that fails (a mesh at a position without a spatial) ends the frame early, but the
    // renderer is still left as a frame leaves it: no ortho mode, no clip, the queue empty and the
    // meshes free, so that the next frame draws.
    try {
        renderer.beginOrtho(true);
        eng::Spatial& spatial = *batchUpdaterNode();
        // Material updaters run once per frame, ahead of the commands, so that the queued meshes
        // draw with this frame's values.
        guiMaterial->updateUpdaters(spatial, frameTime);
        for (const eng::Handle<eng::Material>& material : frameMaterials) material->updateUpdaters(spatial, frameTime);
        frameMaterials.clear();
        // Declared outside the inner try so that the handler knows which command failed and can
        // start deleting at the one after it.
        size_t next = 0;
        try {
            for (; next < commands.size(); ++next) commands[next]->execute(renderer);
        } catch (...) {
            // The failed command has gone back to its pool; the rest are dropped unrun.
            for (++next; next < commands.size(); ++next) delete commands[next];
            throw;
        }
        // The commands have put themselves back in their pools while running, so the pointers are
        // dropped here, not deleted.
        commands.clear();
    } catch (...) {
        commands.clear();
        finishFrame(renderer);
        throw;
    }
    finishFrame(renderer);
}

eng::Handle<eng::Node>& GWENRenderer::batchUpdaterNode() {
    // The material updaters take a spatial; the GUI's updaters (gamma) do not read it.
    if (!updaterNode) updaterNode = new eng::Node("gwenUpdaters");
    return updaterNode;
}

void GWENRenderer::finishFrame(eng::Renderer& renderer) {
    frameMaterials.clear();
    // Returned meshes join the end of the free list while openBatch takes from the front, so the
    // meshes are used in turn.
    freeUntextured.insert(freeUntextured.end(), usedUntextured.begin(), usedUntextured.end());
    usedUntextured.clear();
    freeTextured.insert(freeTextured.end(), usedTextured.begin(), usedTextured.end());
    usedTextured.clear();
    // A failure can come before ortho mode was entered, so it is left just when it is on.
    if (renderer.orthoMode) renderer.endOrtho();
    if (const eng::Handle<eng::RenderContext>& context = eng::RenderContext::current()) {
        eng::RendererRecord& record = *context->rendererRecord;
        // A frame that failed between a clip's start and end leaves its rectangle on the stack;
        // emptying the stack and applying it keeps the next frame from being cut to it.
        record.clipStack.clear();
        record.applyScissor();
    }
    batchTexture = nullptr;
    batchGwenTexture = nullptr;
}

void GWENRenderer::LoadTexture(Gwen::Texture* texture) {
    // Loading again first gives up the old entry, so the user count stays right when a texture
    // changes its name.
    if (texture->data) {
        FreeTexture(texture);
        texture->data = nullptr;
    }
    // An image panel given the empty name lets its picture go (the loading panel and the login
    // screen do so whenever they hide): nothing is asked of the locators, which would refuse the
    // name with a warning.
    if (texture->name.empty()) {
        texture->failed = true;
        return;
    }
    eng::Handle<eng::ResourceSource> source = eng::ResourceLocatorTool::locate(gwenTextureResourceType, texture->name);
    if (!source) {
        texture->failed = true;
        return;
    }
    TextureEntry* entry = nullptr;
    LoadedImageTable::iterator found = gwenLoadedImages.find(source);
    if (found != gwenLoadedImages.end()) {
        entry = found->second;
    } else {
        eng::Handle<eng::TextureKey> key;
        try {
            key = eng::TextureManager::getOrAdd(texture->name, source, false, false);
        } catch (const eng::Exception& e) {
            // An engine exception is logged and turned into the failed flag below, so one bad
            // picture does not stop the GUI. Exceptions of other kinds pass through.
            ENG_LOG_WARN(gwenRendererLogger, "texture %s not loaded: %s", texture->name, e);
        }
        if (!key) {
            texture->failed = true;
            return;
        }
        entry = new TextureEntry;
        if (texture->name == gwenSkinImageName && key->getTexture()) entry->image = key->getTexture()->getImage();
        key->createGLTexture();
        entry->texture = key;
        entry->source = source;
        gwenLoadedImages[source] = entry;
    }
    texture->data = entry;
    // The size is copied to the GUI texture, where PixelColour later reads the width to find a
    // pixel.
    texture->width = entry->texture->width;
    texture->height = entry->texture->height;
    ++entry->users;
    texture->failed = false;
}

void GWENRenderer::FreeTexture(Gwen::Texture* texture) {
    TextureEntry* entry = static_cast<TextureEntry*>(texture->data);
    if (!entry) return;
    // Cleared before the count drops, so freeing the same texture twice returns early the second
    // time and does not take away another user's share.
    texture->data = nullptr;
    // With two GUI textures on one image the count is 2: the first free leaves 1 and the entry
    // stays, the second reaches 0 and deletes it.
    if (--entry->users > 0) return;
    ENG_LOG_DEBUG(gwenRendererLogger, "destroy: %s", texture->name);
    // The entry leaves the table before it is deleted, so a later load of the same source makes a
    // new one.
    gwenLoadedImages.erase(entry->source);
    // Out of the texture cache, its GL name to the deferred deletion.
    if (entry->texture) entry->texture->release();
    delete entry;
}

// Adds no user, so the pointer holds just until the entry's last texture is freed. Null when the
// source is not loaded.
TextureEntry* GWENRenderer::findLoadedImage(const eng::Handle<eng::ResourceSource>& source) {
    LoadedImageTable::iterator found = gwenLoadedImages.find(source);
    return found == gwenLoadedImages.end() ? nullptr : found->second;
}

std::size_t GWENRenderer::loadedImageCount() { return gwenLoadedImages.size(); }

Gwen::Color GWENRenderer::PixelColour(Gwen::Texture* texture, unsigned int x, unsigned int y,
                                      const Gwen::Color& defaultColor) {
    TextureEntry* entry = static_cast<TextureEntry*>(texture->data);
    // The image is kept for the skin alone, so other textures answer the default colour here.
    if (!entry || !entry->image) return defaultColor;
    const eng::Image& image = *entry->image;
    const unsigned char* data = image.getData(0);
    if (!data) return defaultColor;
    // Pixels lie row by row: at width 512, x 3 and y 2 give index 1027.
    const size_t index = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(texture->width);
    const size_t size = image.getDataSize(0);
    if (image.getDataType() == eng::ImageDataType::UnsignedShort4444) {
        if ((index + 1) * 2 > size) return defaultColor;
        // Two bytes per pixel, low byte first. Each channel is four bits times 16, red in the
        // lowest: 0xF210 gives red 0, green 16, blue 32 and alpha 240. The highest value is 240,
        // not 255.
        const unsigned bits = data[index * 2] | (data[index * 2 + 1] << 8);
        return Gwen::Color(static_cast<unsigned char>((bits & 0xf) * 16),
                           static_cast<unsigned char>(((bits >> 4) & 0xf) * 16),
                           static_cast<unsigned char>(((bits >> 8) & 0xf) * 16),
                           static_cast<unsigned char>(((bits >> 12) & 0xf) * 16));
    }
    // A pixel beyond the image answers the default rather than reading past it.
    if ((index + 1) * 4 > size) return defaultColor;
    const unsigned char* p = data + index * 4;
    return Gwen::Color(p[0], p[1], p[2], p[3]);
}

// The size loses its fraction, so 12.7 becomes 12. Without the draw colour the style keeps its
// default one, which lets a measured size serve a text in whatever colour it is drawn.
eng::FontStyle GWENRenderer::styleOf(Gwen::Font* font, bool withDrawColour) const {
    eng::FontStyle style(font->facename, static_cast<int32_t>(font->size), font->bold, false);
    if (withDrawColour) style.colour = eng::ColorRGBA(drawColour[0], drawColour[1], drawColour[2], drawColour[3]);
    return style;
}

Gwen::Point GWENRenderer::MeasureText(Gwen::Font* font, const std::string& text, bool markup) {
    eng::TextFactory* factory = eng::TextFactory::sharedInstance;
    // The zero size is not cached, so the text is measured properly once a factory exists.
    if (!factory) return Gwen::Point(0, 0);
    // Sizes measured with another factory (other fonts) do not hold.
    if (factory != measuredBy) {
        measureCache.clear();
        measuredBy = factory;
    }
    RenderedTextKey key;
    key.style = styleOf(font, false);
    key.text = text;
    key.markup = markup;
    const auto found = measureCache.find(key);
    if (found != measureCache.end()) return found->second;
    int32_t width = 0, height = 0;
    factory->measureText(text, markup, key.style, width, height);
    // A full cache is emptied as a whole rather than entry by entry, so it needs no record of use
    // and does not grow past the limit.
    if (measureCache.size() >= MEASURE_CACHE_LIMIT) measureCache.clear();
    const Gwen::Point size(width, height);
    measureCache.emplace(std::move(key), size);
    return size;
}

// Both go together, because the map's entries hold iterators into the recency list. Texts already
// queued have their own handles and still draw.
void GWENRenderer::clearTextCache() {
    textCache.clear();
    recency.clear();
}

eng::Handle<eng::RenderedText> GWENRenderer::renderText(Gwen::Font* font, const std::string& text, bool markup) {
    RenderedTextKey key;
    key.style = styleOf(font, true);
    key.text = text;
    key.markup = markup;
    auto found = textCache.find(key);
    if (found != textCache.end()) {
        // Moves the key to the newest end. splice relinks the list node, so the iterator stored in
        // the map stays valid.
        recency.splice(recency.end(), recency, found->second.first);
        return found->second.second;
    }
    // The front of the list is the text unused for longest. The test comes before the insertion,
    // so the cache can reach TEXT_CACHE_LIMIT + 1 entries.
    if (textCache.size() > TEXT_CACHE_LIMIT) {
        // The map entry goes first, because the key used to find it lives in the list node that
        // pop_front destroys.
        textCache.erase(recency.front());
        recency.pop_front();
    }
    eng::Handle<eng::RenderedText> rendered;
    eng::TextFactory* factory = eng::TextFactory::sharedInstance;
    if (!factory) return rendered;
    factory->renderText(text, markup, key.style, rendered, 0, true);
    recency.push_back(key);
    // The map keeps the position of the key just appended, so that a later hit can move it without
    // searching the list.
    textCache[key] = std::make_pair(std::prev(recency.end()), rendered);
    ENG_LOG_TRACE(gwenRendererLogger, "generating new renderered text `%s' cache size %llu", text,
                  static_cast<unsigned long long>(textCache.size()));
    return rendered;
}

// Lays the text out in full through the text cache and measures to the right edge of its last
// glyph, where MeasureText takes the factory's size. Drawing the same text next in the same opaque
// colour finds it cached.
Gwen::Point GWENRenderer::MeasureRenderedText(Gwen::Font* font, const std::string& text, bool markup) {
    eng::Handle<eng::RenderedText> rendered = renderText(font, text, markup);
    if (!rendered) return Gwen::Point(0, 0);
    const eng::RenderedText& r = *rendered;
    const int height = static_cast<int>(r.height);
    if (r.glyphs.empty() || r.glyphX.empty()) return Gwen::Point(1, height);
    // With the pen at 40, xoffset 3, width 9 and scale 0.5, the offset 1.5 rounds to 2 and the
    // width 4.5 to 5, so the right edge is 47.
    const eng::UIFont::Glyph& last = r.glyphs.back();
    // As the text laid the glyph out: its pen position, then its offset and width, each rounded.
    const int right = r.glyphX.back() + static_cast<int>(std::floor(last.xoffset * last.scale + 0.5f)) +
                      static_cast<int>(std::floor(last.width * last.scale + 0.5f));
    return Gwen::Point(right, height);
}

void GWENRenderer::RenderText(Gwen::Font* font, Gwen::Point pos, const std::string& text, bool markup) {
    if (text.empty()) return;
    Translate(pos.x, pos.y);
    eng::Handle<eng::RenderedText> rendered;
    if (drawColour[3] < 1.0f) {
        // Fading texts would flood the cache with one entry per alpha step.
        if (eng::TextFactory* factory = eng::TextFactory::sharedInstance)
            factory->renderText(text, markup, styleOf(font, true), rendered, 0, true);
    } else {
        rendered = renderText(font, text, markup);
    }
    if (!rendered) return;
    // Earlier rectangles must be queued first to lie under the text. The flush waits until there
    // is a text to draw, so a failed one does not split the batch.
    flushBatch();
    GWENDrawText* command = GWENDrawText::obtain();
    command->transform = gwenTransformAt(static_cast<float>(pos.x), static_cast<float>(pos.y));
    // The command holds its own handle, so the text survives being dropped from the cache before
    // End draws it.
    command->text = rendered;
    queue(command);
}

// Page images are loaded as their descriptions name them.
static void loadGwenAtlasSet(GWENRenderer* renderer, int set, const std::string& atlasName) {
    // The two atlases below load into the same set, so they are guarded together, and asking for a
    // loaded set again costs nothing.
    if (TextureAtlas::isSetLoaded(set)) return;
    TextureAtlas::load(renderer, set, atlasName + ".compress", std::string());
    TextureAtlas::load(renderer, set, atlasName + ".nocompress", std::string());
}

void GWENRenderer::loadCommonAtlases() { loadGwenAtlasSet(this, TextureAtlas::Common, "ui.atlas.common"); }
void GWENRenderer::loadHudAtlases() { loadGwenAtlasSet(this, TextureAtlas::Hud, "ui.atlas.hud"); }
void GWENRenderer::loadPanelsAtlases() { loadGwenAtlasSet(this, TextureAtlas::Panels, "ui.atlas.panels"); }

// Of the translated rectangle just the position is used; its size does not scale the mesh. An
// empty spatial is accepted here and fails when End runs the command.
void GWENRenderer::DrawMeshAt(Gwen::Rect rect, const eng::Handle<eng::Spatial>& spatial) {
    flushBatch();
    Translate(rect);
    GWENDrawMeshAt* command = GWENDrawMeshAt::obtain();
    command->transform = gwenTransformAt(static_cast<float>(rect.x), static_cast<float>(rect.y));
    command->spatial = spatial;
    queue(command);
}

} // namespace GameClient
