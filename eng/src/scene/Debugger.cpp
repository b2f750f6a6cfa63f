/*
 * Draws the world bounds of a scene tree as wireframes, in two steps. drawBounds walks the tree,
 * tests bounds against the current camera and queues a small renderable for those it can show;
 * render later empties that queue and draws. A queued entry holds no geometry of its own: when its
 * turn comes it reshapes a sphere, box or oriented box mesh in the shared record and draws it at
 * once. The meshes use one material built in the constructor, so nothing queued may outlive that
 * record.
 */
#include <eng/Debugger>

#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/Box>
#include <eng/Camera>
#include <eng/EngMath>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Node>
#include <eng/OrientedBoundingBox>
#include <eng/OrientedBox>
#include <eng/RenderSettings>
#include <eng/ShaderManager>
#include <eng/Sphere>
#include <eng/Technique>

#include <cmath>

namespace eng {

namespace {

// The shader manager keeps these pointers: they live as long as the process.
const char* const DEBUG_VERTEX_TEXT = "attribute vec4 eng_Position;\n"
                                      "uniform mat4 eng_WorldViewProjectionMatrix;\n"
                                      "attribute vec4 eng_Color;\n"
                                      "varying vec4 outColor;\n"
                                      "void main() {\n"
                                      "\tgl_Position = eng_WorldViewProjectionMatrix * eng_Position;\n"
                                      "  outColor = eng_Color;\n"
                                      "}\t\n";
const char* const DEBUG_FRAGMENT_TEXT = "#ifdef GL_ES\n"
                                        "precision highp float;\n"
                                        "#endif\n"
                                        "varying vec4 outColor;\n"
                                        "void main() {\n"
                                        "gl_FragColor = outColor;\n"
                                        "}\n";

// Used when the sphere mesh is built and again at each redraw, so the mesh keeps the sample counts
// it started with.
const int SPHERE_SAMPLES = 10;

// The name passed to setTechnique must match the one given to the TechniqueType, because
// currentTechnique is dereferenced right afterwards to reach the render settings.
Handle<Material> makeDebugMaterial() {
    Handle<MaterialType> type(new MaterialType);
    Handle<TechniqueType> technique(new TechniqueType("default"));
    technique->vertexSource = ShaderManager::sourceFromString(DEBUG_VERTEX_TEXT, ShaderType::Vertex);
    technique->fragmentSource = ShaderManager::sourceFromString(DEBUG_FRAGMENT_TEXT, ShaderType::Fragment);
    type->techniques.push_back(technique);
    type->updateDefines();
    Handle<Material> material(new Material(type));
    material->setTechnique("default");
    RenderSettings& settings = *material->currentTechnique->renderSettings;
    settings.wireframe = true;
    settings.depthTest = true;
    settings.depthWrite = true;
    return material;
}

// The renderables call draw on these meshes directly, so they need no place in a render bucket.
// The material is shared, so a change to its settings shows in every kind of bound.
void setUpMesh(Mesh& mesh, const Handle<Material>& material) {
    mesh.defaultColor = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    mesh.getSceneHints()->renderBucketType = RenderBucketType::Skip;
    mesh.setMaterial(material, true);
}

// Each queued bound keeps a handle to the bound it shows, so a bound that
// changes before the queue is drawn is drawn as it is then; the shared
// meshes belong to the debugger, which outlives its queue.
class BoundingSphereRenderable : public Renderable {
public:
    BoundingSphereRenderable(Debugger::Shared* shared, BoundingVolume& bound) : m_shared(shared), m_bound(&bound) {}
    void render(Renderer& renderer) override {
        // The static_cast relies on drawBounds choosing this class only for bounds of type Sphere.
        const BoundingSphere& sphere = static_cast<const BoundingSphere&>(*m_bound);
        // One mesh serves all queued spheres, so the draw has to follow at once: reshaping for two
        // spheres and then drawing twice would show the second sphere twice.
        m_shared->sphereMesh->updateGeometry(sphere.center, SPHERE_SAMPLES, SPHERE_SAMPLES, sphere.radius);
        m_shared->sphereMesh->draw(renderer);
    }

private:
    Debugger::Shared* m_shared;
    Handle<BoundingVolume> m_bound;
};

// Must be queued only for bounds of type AABB: the dynamic_cast to a reference throws
// std::bad_cast for another class.
class BoundingBoxRenderable : public Renderable {
public:
    BoundingBoxRenderable(Debugger::Shared* shared, BoundingVolume& bound) : m_shared(shared), m_bound(&bound) {}
    void render(Renderer& renderer) override {
        const BoundingBox& bound = dynamic_cast<const BoundingBox&>(*m_bound);
        Box& box = *m_shared->boxMesh;
        box.center = bound.center;
        box.xExtent = bound.xExtent;
        box.yExtent = bound.yExtent;
        box.zExtent = bound.zExtent;
        // The buffers are rebuilt after the center and extents are set and before the draw;
        // otherwise the previously drawn box would appear again.
        box.setVertexData();
        box.setNormalData();
        box.setTextureData();
        box.setIndexData();
        box.draw(renderer);
    }

private:
    Debugger::Shared* m_shared;
    Handle<BoundingVolume> m_bound;
};

// Takes over the three axes as well as center and extent, so the drawn box follows the rotation of
// the bound.
class OrientedBoundingBoxRenderable : public Renderable {
public:
    OrientedBoundingBoxRenderable(Debugger::Shared* shared, BoundingVolume& bound)
        : m_shared(shared), m_bound(&bound) {}
    void render(Renderer& renderer) override {
        const OrientedBoundingBox& bound = dynamic_cast<const OrientedBoundingBox&>(*m_bound);
        OrientedBox& box = *m_shared->orientedBoxMesh;
        box.center = bound.center;
        box.xAxis = bound.xAxis;
        box.yAxis = bound.yAxis;
        box.zAxis = bound.zAxis;
        box.extent = bound.extent;
        box.updateGeometry();
        box.draw(renderer);
    }

private:
    Debugger::Shared* m_shared;
    Handle<BoundingVolume> m_bound;
};

// An unbounded volume (a mesh whose bound was never fitted counts as an
// infinite sphere) has no shape to draw.
bool isDrawable(const BoundingVolume& bound) {
    if (isInfinite(bound.center)) return false;
    switch (bound.getType()) {
    // isfinite turns down a NaN radius as well as an infinite one.
    case BoundingVolume::Sphere: return std::isfinite(static_cast<const BoundingSphere&>(bound).radius);
    case BoundingVolume::AABB: {
        const BoundingBox* box = dynamic_cast<const BoundingBox*>(&bound);
        return box && !isInfinite(box->getExtents());
    }
    case BoundingVolume::OBB: {
        const OrientedBoundingBox* box = dynamic_cast<const OrientedBoundingBox*>(&bound);
        return box && !isInfinite(box->extent);
    }
    }
    // Bound types without a case above end here and are not drawn.
    return false;
}

} // namespace

// The radius and extents of 1 are only starting values: the renderables write the real ones before
// each draw.
Debugger::Debugger() : m_shared(new Shared) {
    Shared& shared = *m_shared;
    shared.material = makeDebugMaterial();
    shared.sphereMesh = new Sphere("bsphere", SPHERE_SAMPLES, SPHERE_SAMPLES, 1.0f);
    setUpMesh(*shared.sphereMesh, shared.material);
    shared.boxMesh = new Box("bbox", glm::vec3(0.0f), 1.0f, 1.0f, 1.0f);
    setUpMesh(*shared.boxMesh, shared.material);
    shared.orientedBoxMesh = new OrientedBox("bobox");
    setUpMesh(*shared.orientedBoxMesh, shared.material);
}

Debugger::~Debugger() {
    // The queued renderables point at the shared record: they go first.
    m_shared->pending.clear();
}

// Queues a parent before its descendants. A bound outside the frustum ends the walk for its whole
// subtree, which relies on a parent's bound enclosing its children. A missing bound, a cull hint
// of Always or a bound without a drawable shape only skips the queueing, and the children are
// still visited.
void Debugger::drawBounds(const Handle<Spatial>& spatial) {
    if (!spatial) return;
    const Handle<BoundingVolume>& bound = spatial->getWorldBound();
    if (bound && spatial->getSceneHints()->cullHint != CullHint::Always) {
        // A current camera must be set before the walk meets a bound to test.
        const Handle<Camera> current = Camera::getCurrentCamera();
        Camera& camera = *current;
        const uint32_t planeState = camera.getPlaneState();
        const FrustumIntersect seen = camera.contains(bound);
        // Debug drawing must not disturb the culling of the frame.
        camera.setPlaneState(planeState);
        if (seen == FrustumIntersect::Outside) return;
        if (isDrawable(*bound)) {
            Shared* shared = m_shared.get();
            switch (bound->getType()) {
            case BoundingVolume::Sphere:
                shared->pending.push_back(new BoundingSphereRenderable(shared, *bound));
                break;
            case BoundingVolume::AABB: shared->pending.push_back(new BoundingBoxRenderable(shared, *bound)); break;
            case BoundingVolume::OBB:
                shared->pending.push_back(new OrientedBoundingBoxRenderable(shared, *bound));
                break;
            }
        }
    }
    if (Node* node = spatial->asNode()) {
        for (const Handle<Spatial>& child : node->getChildren()) drawBounds(child);
    }
}

// Whatever gets queued during the drawing waits in the fresh pending list for the next call. The
// renderables and their handles to the bounds are released when the local queue goes out of scope.
void Debugger::render(Renderer& renderer) {
    // Taken out first, so that the queue is empty however the drawing ends.
    std::vector<Handle<Renderable> > queue;
    queue.swap(m_shared->pending);
    for (const Handle<Renderable>& renderable : queue) renderable->render(renderer);
}

} // namespace eng
