// The ribbon a moving object leaves behind (sword swings, projectiles, dashes). It follows the
// world transform of the object, records a sample whenever the object has moved far enough (at
// most one per frame), and rebuilds a triangle strip every frame from the samples: its width and
// colour run from the head to the tail and its alpha ramps in near the head and out near the tail.
//
// The trail FX hang it in the scene, register it as a transform listener of the followed spatial
// and as a spatial controller. The ring of samples and every buffer are allocated once here;
// recording and rebuilding write in place.
//
// Values that a definition may give as 0 (a lifetime, blendTo, a blendFrom of 1, one section)
// would divide by zero: such a ramp or age term counts as 1, and super-sampling one section takes
// its only sample at the head.
#ifndef GAMECLIENT_FX_TRAILMESH_H
#define GAMECLIENT_FX_TRAILMESH_H

#include <eng/Camera>
#include <eng/Handle>
#include <eng/Mesh>
#include <eng/Spatial>
#include <eng/SpatialController>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class TrailMesh : public eng::Mesh, public eng::TransformListener, public eng::SpatialController {
public:
    struct TrailPoint {
        glm::vec3 leftEdge;
        glm::vec3 rightEdge;
        glm::vec3 position;
        glm::vec3 direction;
        glm::vec3 up;
        float unused;
        float time;
        TrailPoint* next;
        TrailPoint* previous;
    };

    // A pointCount below 1 is taken as 1. An empty camera is allowed: camera-facing ribbons then
    // look down the negative z axis.
    TrailMesh(const std::string& name, int32_t pointCount, bool tile, bool superSample, float tileScale,
              float blendFrom, float blendTo, float tailWidth, float widthPerLength, float headWidth, bool flipU,
              bool edgeVIsOne, const glm::vec4& tailColor, const glm::vec4& headColor, float lifetime,
              const glm::vec3& upVector, const eng::Handle<eng::Camera>& camera, float spacing);
    ~TrailMesh() override;

    // Records a sample of the followed object's world transform.
    void applyTransform(const eng::EngTransform& world);
    void transformInitialized(const eng::EngTransform& transform) override { applyTransform(transform); }
    void transformUpdated(const eng::EngTransform& transform) override { applyTransform(transform); }

    // Unless externally driven: rebuilds the strip for the current time, then advances it.
    void update(float dt, const eng::Handle<eng::Spatial>& spatial) override;
    // The strip from the samples; the parametric trail calls it itself.
    void rebuild();
    // A sphere around the strip's first and last front vertex (another kind from every position).
    void updateModelBound() override;

    // The alpha ramp of an age fraction: in from 0 up to blendTo, 1 up to blendFrom, out to 1.
    float ramp(float age) const;

    // Set by the parametric trail, which sets `now` itself and calls rebuild.
    bool externallyDriven;
    float now;

    int32_t getPointCount() const { return pointCount; }
    const TrailPoint* getHead() const { return head; }
    // The newest sample, writable: the parametric trail writes its points along the ring itself.
    TrailPoint* getHead() { return head; }
    const glm::vec3& getLastPosition() const { return lastPosition; }

    void print(std::ostream& os) const override;

private:
    void writeInitialStrip();
    void computeEdges(TrailPoint& point, float width) const;
    // The point between p and its older neighbour at t (super-sampling).
    void interpolate(const TrailPoint& p, float t, TrailPoint& out) const;
    void writeSection(int32_t index, const TrailPoint& point, float age, float length);
    void collapseSection(int32_t index, const glm::vec3& centre);

    bool moved;
    float lifetime;
    int32_t pointCount;
    float spacing;
    float tileScale;
    bool tile;
    bool superSample;
    float invPointCount;
    float blendFrom;
    float blendTo;
    float tailWidth;
    float widthPerLength;
    float headWidth;
    bool flipU;
    bool edgeVIsOne;
    glm::vec3 upVector;
    glm::vec4 tailColor;
    glm::vec4 headColor;
    glm::vec3 lastPosition;
    std::vector<TrailPoint> samples;
    TrailPoint* head;
    eng::Handle<eng::Camera> camera;
    // Scratch of one rebuild, allocated with the buffers.
    std::vector<TrailPoint> sections;
};
typedef eng::Handle<TrailMesh> TrailMeshPtr;

} // namespace GameClient

#endif
