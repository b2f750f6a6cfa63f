/*
 * Joins geometry, a material and a model bound into a leaf of the scene graph. A draw first queues
 * the mesh, then on the bucket's second call multiplies the world matrix into the renderer's
 * model-view and hands the mesh data to the material. A transform update marks the cached world
 * matrix stale, and a refitted model bound marks the world bound dirty. Picking and collision are
 * passed on to the mesh data, which copies may share. Opacity works by moving the mesh between
 * render buckets and switching blending in its material.
 */
#include <eng/Mesh>

#include <eng/BIHTree>
#include <eng/BoundingSphere>
#include <eng/BufferData>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/Logger>
#include <eng/Material>
#include <eng/MeshData>
#include <eng/PickResults>
#include <eng/RenderQueue>
#include <eng/RenderSettings>
#include <eng/Renderer>
#include <eng/Technique>

#include <ostream>

static eng::Logger meshLogger("com.corvane.eng.Mesh", __FILE__);

namespace eng {

namespace {

// Until it is fitted to the vertices, a mesh counts as unbounded.
Handle<BoundingVolume> infiniteSphere() {
    return Handle<BoundingVolume>(new BoundingSphere(POSITIVE_INFINITY, glm::vec3(0.0f)));
}

// The render settings that transparent drawing switches: those of the
// material's current technique, or none without one.
RenderSettings* currentRenderSettings(Material& material) {
    return material.currentTechnique ? material.currentTechnique->renderSettings.get() : nullptr;
}

} // namespace

Mesh::Mesh()
    : defaultColor(1, 1, 1, 1), visible(true), m_meshData(new MeshData()), m_modelBound(infiniteSphere()),
      m_opacity(1.0f), m_opaque(true), m_savedBucket(-1), m_worldMatrix(1.0f) {
    m_worldMatrixDirty = true;
}

Mesh::Mesh(const std::string& name) : Mesh() { setName(name); }

Mesh::Mesh(const IO::MeshPtr& asset) : Mesh() {
    applySpatialFromIO(*this, *asset);
    m_meshData = meshDataFromIO(*asset);
}

Mesh::~Mesh() {}

// Queued while the scene is walked, so the bucket can sort it; drawn when the
// bucket calls again with drawingQueue set. Skip meshes draw at once.
void Mesh::draw(Renderer& renderer) {
    const RenderBucketType bucket = getSceneHints()->renderBucketType;
    if (!renderer.drawingQueue && bucket != RenderBucketType::Skip) {
        renderer.renderQueue->addToBucket(this, bucket);
        return;
    }
    render(renderer);
}

void Mesh::render(Renderer& renderer) {
    // Tested here and not in draw, so a mesh hidden after it was queued is still left out.
    if (!visible) return;
    renderData(renderer, *m_meshData);
}

// Draws the given data with this mesh's transform and material, which must be set by then.
void Mesh::renderData(Renderer& renderer, MeshData& data) {
    const glm::mat4& world = getWorldMatrix();
    Material& material = *m_material;
    renderer.modelViewStack.push_back(renderer.modelView);
    // The world matrix stands on the right, so a vertex goes through it first and through the view
    // after that. The old model-view must already be on the stack, because Restore takes it back
    // from there.
    renderer.modelView = renderer.modelView * world;
    // While the mesh draws, this product contains the world matrix as well; Restore computes it
    // again from the restored model-view.
    renderer.viewProjection = renderer.projection * renderer.modelView;
    // The model-view is restored also when the draw throws, so that one bad
    // mesh leaves the matrices of the next ones intact.
    struct Restore {
        Renderer& renderer;
        ~Restore() {
            renderer.modelView = renderer.modelViewStack.back();
            renderer.modelViewStack.pop_back();
            renderer.viewProjection = renderer.projection * renderer.modelView;
        }
    } restore{renderer};
    material.apply(renderer, *this, data);
}

// Rebuilds the matrix only after updateWorldTransform has marked it stale. The reference is to the
// cached member, so its contents change with a later rebuild.
const glm::mat4& Mesh::getWorldMatrix() {
    if (m_worldMatrixDirty) {
        m_worldTransform.toMatrix(m_worldMatrix);
        m_worldMatrixDirty = false;
    }
    return m_worldMatrix;
}

void Mesh::updateGeometricState(float time, bool initiator) {
    Spatial::updateGeometricState(time, initiator);
    if (m_material) m_material->updateUpdaters(*this, time);
}

void Mesh::updateWorldTransform(bool recurse) {
    Spatial::updateWorldTransform(recurse);
    m_worldMatrixDirty = true;
}

void Mesh::setMaterial(const Handle<Material>& material, bool replace) {
    // With replace off, a material already set wins, so a call on a whole subtree fills only the
    // meshes that have none.
    if (m_material && !replace) return;
    m_material = material;
    // A mesh that is already faded out of the opaque bucket needs the blending on its new material
    // too, since setOpacity switched it on only in the former one.
    if (m_opacity < 1.0f && m_material && m_savedBucket == static_cast<int>(RenderBucketType::Opaque)) {
        applyTransparentBlending();
    }
}

// Writes into the settings of the material's current technique, so other meshes that hold the same
// material are affected as well.
void Mesh::applyTransparentBlending() {
    RenderSettings* settings = currentRenderSettings(*m_material);
    if (!settings) return;
    settings->blend = true;
    settings->destinationAlpha = BlendDestinationFactor::OneMinusSourceAlpha;
    // A hint of -1 counts as not chosen and is filled in; another value is kept.
    if (settings->blendOrderHint == static_cast<BlendOrderHint>(-1)) settings->blendOrderHint = BlendOrderHint::CorpseLike;
}

void Mesh::setOpacity(float alpha) {
    m_opacity = alpha;
    if (!m_material) return;
    SceneHints* hints = getSceneHints();
    if (alpha < 1.0f && m_opaque) {
        m_opaque = false;
        m_savedBucket = static_cast<int>(hints->renderBucketType);
        if (m_savedBucket == static_cast<int>(RenderBucketType::Opaque)) {
            hints->renderBucketType = RenderBucketType::Transparent;
            applyTransparentBlending();
        }
    } else if (alpha == 1.0f && !m_opaque) {
        m_opaque = true;
        if (m_savedBucket == static_cast<int>(RenderBucketType::Opaque)) {
            if (RenderSettings* settings = currentRenderSettings(*m_material)) settings->blend = false;
            hints->renderBucketType = RenderBucketType::Opaque;
        }
    }
}

void Mesh::setSolidColor(const ColorRGBA& color) {
    MeshData& data = *m_meshData;
    const int vertices = data.getVertexCount();
    if (!data.colorBuffer) data.setColorBuffer(createVector4Buffer(vertices));
    Buffer<float>& values = *data.colorBuffer->buffer;
    // An existing colour buffer may be shorter than the vertex count, so the smaller number rules:
    // 10 vertices with a limit of 32 floats fill 8 tuples.
    const size_t tuples = std::min(static_cast<size_t>(vertices), values.limit() / 4);
    for (size_t v = 0; v < tuples; ++v) {
        values[4 * v] = color.r;
        values[4 * v + 1] = color.g;
        values[4 * v + 2] = color.b;
        values[4 * v + 3] = color.a;
    }
}

void Mesh::setMeshData(const Handle<MeshData>& meshData) { m_meshData = meshData; }

// The given bound mainly chooses the kind of volume: it is fitted to the vertices at once, and its
// own extent lasts only when no client positions are available. A null bound leaves the mesh
// without model and world bound.
void Mesh::setModelBound(const Handle<BoundingVolume>& bound) {
    if (bound) {
        bound->clone(m_modelBound);
    } else {
        m_modelBound = nullptr;
        markDirty(DirtyEvent::BoundChanged); // the world bound goes too
    }
    updateModelBound();
}

void Mesh::updateModelBound() {
    if (!m_meshData || !m_modelBound) return;
    const Handle<FloatBufferData>& vertices = m_meshData->vertexBuffer;
    // Once the positions have been discarded or packed there is nothing to fit to, so the last
    // bound stays in force.
    if (!vertices || !vertices->buffer || !vertices->buffer->data()) return;
    m_modelBound->computeFromPoints(vertices->buffer);
    markDirty(DirtyEvent::BoundChanged);
}

// Fits the bound to positions supplied by the caller and leaves the mesh data alone, for when the
// two differ.
void Mesh::updateModelBoundFrom(const Handle<Buffer<float> >& positions) {
    if (!m_modelBound) return;
    m_modelBound->computeFromPoints(positions);
    markDirty(DirtyEvent::BoundChanged);
}

void Mesh::updateWorldBound(bool) {
    if (m_modelBound) m_modelBound->transform(m_worldTransform, m_worldBound);
    else m_worldBound = nullptr;
    // A bound taken from a world transform still to be recomputed is stale: it stays dirty, so
    // the next geometric update takes it again from the new transform.
    if (!(m_dirtyFlags & DirtyFlag::Transform)) m_dirtyFlags &= static_cast<uint8_t>(~DirtyFlag::Bound);
}

// The collision tree belongs to the mesh data, so meshes sharing geometry share one tree.
int Mesh::collideWithVolume(const Handle<BoundingVolume>& volume, PickResults& results) {
    if (!getSceneHints()->collidable || !m_meshData) return 0;
    // Returns at once when the tree exists. The tree is built from the mesh data alone and the
    // world transform goes in with each query, so moving the mesh needs no new tree.
    m_meshData->createCollisionTree();
    return m_meshData->collisionTree->findCollisions(volume, m_worldTransform, results, Handle<Spatial>(this));
}

int Mesh::findPick(const Ray& ray, PickResults& results) {
    if (!getSceneHints()->collidable || !m_meshData) return 0;
    return m_meshData->findCollisions(ray, m_worldTransform, m_worldBound, results, Handle<Spatial>(this));
}

void Mesh::copyMeshInto(Mesh& copy, bool shareGeometry, bool shareMaterial) const {
    copySpatialState(copy);
    // The geometry has to be in place before setModelBound below, which refits the copied bound to
    // the vertices the copy holds at that moment.
    if (!m_meshData) copy.setMeshData(Handle<MeshData>());
    else if (shareGeometry) copy.setMeshData(m_meshData);
    else copy.setMeshData(m_meshData->makeCopy(true));
    Handle<BoundingVolume> bound;
    if (m_modelBound) m_modelBound->clone(bound);
    copy.setModelBound(bound);
    copy.defaultColor = defaultColor;
    copy.visible = visible;
    if (shareMaterial) copy.setMaterial(m_material, true);
    else if (m_material) copy.setMaterial(Handle<Material>(new Material(*m_material)), true);
    else copy.setMaterial(Handle<Material>(), true);
}

Handle<Spatial> Mesh::makeCopy(bool shareGeometry, bool shareMaterial) {
    Handle<Mesh> copy(new Mesh());
    copyMeshInto(*copy, shareGeometry, shareMaterial);
    return copy;
}

void Mesh::fillIOMesh(IO::Mesh& asset) const {
    asset.name = getName();
    // An identity transform is left unset in the asset.
    if (!getLocalTransform().isIdentity()) asset.transform = toIOTransform(getLocalTransform());
    if (m_meshData) meshDataToIO(*m_meshData, asset);
}

IO::SpatialPtr Mesh::createIOObject() const {
    IO::MeshPtr asset = new IO::Mesh;
    fillIOMesh(*asset);
    return asset;
}

void Mesh::print(std::ostream& os) const { os << "[Mesh name: " << getName() << "]"; }

} // namespace eng
