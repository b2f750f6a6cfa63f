// The client's template of one model resource, as the rendering type cache keeps it: the model's
// node tree, prepared once. Scene nodes never draw the template; each gets a copy that shares its
// mesh data and materials (createInstance).
//
// Construction runs on the loading thread: duplicate vertices of skinned meshes are merged,
// navigation and obstruction models are made pickable with collision trees, every mesh gets a
// box model bound. initialize() runs on the main thread (it talks to GL): it moves the mesh data
// into buffer objects, and frees the client-side copies once a user asked for that
// (requestDiscardGeometry).
#ifndef GAMECLIENT_RESOURCE_RENDERINGTYPE_H
#define GAMECLIENT_RESOURCE_RENDERINGTYPE_H

#include <eng/Handle>
#include <eng/MeshData>
#include <eng/Node>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace GameClient {

class ResourceLocation;

struct RenderingTypeArgs {
    std::string name;
    eng::Handle<eng::Node> model;
    const ResourceLocation* location;
};

class RenderingType : public virtual EngObject {
public:
    // What makes two vertices the same for the vertex reduction: position, normal, texture
    // coordinates per unit and joint indices. Colours and joint weights do not count. Floats
    // compare exactly.
    struct VertexKey {
        float position[3];
        float normal[3];
        float textureCoords[eng::MeshData::MAX_TEXTURE_UNITS][2];
        int32_t units;
        bool hasJointIndices;
        float jointIndices[4];

        bool operator<(const VertexKey& other) const;
    };

    // Builds and prepares the type (see the file comment). A null model throws
    // eng::NullHandleException; an index that names no vertex throws
    // eng::IllegalArgumentException: the load fails.
    explicit RenderingType(const RenderingTypeArgs& args);
    ~RenderingType() override;

    // Uploads the mesh data to buffer objects, once; navigation and obstruction models get none.
    // Main thread, with a current render context.
    void initialize();
    // Frees the client-side geometry after the upload: at once when initialized, else at the end
    // of initialize. Once.
    void requestDiscardGeometry();
    // Frees the client arrays of every mesh, by the two discard flags.
    void discardGeometry();
    // The collision tree of every mesh's data, once.
    void createCollisionData();
    // A copy of the model that shares mesh data and materials with it.
    eng::Handle<eng::Spatial> createInstance();
    // Twice the y extent of the model's world bound, brought up to date first when there is none.
    float getHeight();

    // Merges the vertices of one mesh's data that are exactly equal (VertexKey) and remaps its
    // indices into a new, narrowest index buffer; the arrays shrink to their exact size. True when
    // the vertex count changed. An index outside the vertices, or an attribute array shorter than
    // the positions, throws eng::IllegalArgumentException before anything is changed.
    static bool reduceVertices(const std::string& meshName, eng::MeshData& data);

    // The box every type's meshes take their model bound from; made on first use. The client
    // releases it before the engine shuts down.
    static void releaseBoundingBoxPrototype();

    const eng::Handle<eng::Node>& getModel() const { return m_model; }
    const std::string& getName() const { return m_name; }
    const ResourceLocation* getLocation() const { return m_location; }
    bool isDiscardRequested() const { return m_discardRequested; }
    bool isCollisionDataCreated() const { return m_collisionDataCreated; }
    bool isInitialized() const { return m_initialized; }

    // Users that still need data after the upload clear these before the discard happens.
    bool discardVertexData;
    bool discardIndices;

    // The type's name.
    void print(std::ostream& os) const override;

private:
    bool isPickingOnly() const;

    const eng::Handle<eng::Node> m_model;
    const std::string m_name;
    const ResourceLocation* const m_location;
    bool m_discardRequested;
    bool m_collisionDataCreated;
    bool m_initialized;
};

} // namespace GameClient

#endif
