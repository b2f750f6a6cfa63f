/*
 * Records where a followed object has been and draws that history as a ribbon. applyTransform
 * writes samples, stamped with the clock `now`, into a ring whose next links lead to older ones.
 * update has rebuild walk the ring from the head, give each section an age, a width and two edges,
 * and write it to the vertex buffers; then it advances the clock and refits the bound from the new
 * vertices. Samples, sections and buffers keep the size the constructor gave them, so sections a
 * short trail has no use for are collapsed to a point rather than removed.
 */
#include "fx/TrailMesh.h"

#include <eng/BoundingSphere>
#include <eng/Buffer>
#include <eng/BufferData>
#include <eng/GraphicsTypes>
#include <eng/IndexBufferData>
#include <eng/MeshData>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace GameClient {

namespace {

// 2^-52: below this a squared length counts as zero and two times as equal.
const float EPSILON = 2.220446049250313e-16f;

// A quotient whose divisor a definition may set to 0 (a lifetime, blendTo, a blendFrom of 1)
// counts as 1 instead of dividing by zero.
float ratio(float numerator, float denominator) { return denominator == 0.0f ? 1.0f : numerator / denominator; }

bool isZero(const glm::vec3& v) { return glm::dot(v, v) < EPSILON; }

// A vector too short to have a direction comes back unchanged, because normalising a zero vector
// would give NaN.
glm::vec3 normalizedIfLong(const glm::vec3& v) { return glm::dot(v, v) > EPSILON ? glm::normalize(v) : v; }

// The cubic Hermite curve between a and b with tangents ta and tb.
glm::vec3 hermite(const glm::vec3& a, const glm::vec3& ta, const glm::vec3& b, const glm::vec3& tb, float t) {
    // The weights leave just a at t = 0 and just b at t = 1; at t = 0.5 they are 0.5, 0.125, 0.5
    // and -0.125.
    const float t2 = t * t;
    const float t3 = t2 * t;
    return (2.0f * t3 - 3.0f * t2 + 1.0f) * a + (t3 - 2.0f * t2 + t) * ta + (-2.0f * t3 + 3.0f * t2) * b +
           (t3 - t2) * tb;
}

} // namespace

TrailMesh::TrailMesh(const std::string& name, int32_t pointCount, bool tile, bool superSample, float tileScale,
                     float blendFrom, float blendTo, float tailWidth, float widthPerLength, float headWidth,
                     bool flipU, bool edgeVIsOne, const glm::vec4& tailColor, const glm::vec4& headColor,
                     float lifetime, const glm::vec3& upVector, const eng::Handle<eng::Camera>& camera, float spacing)
    : eng::Mesh(name), externallyDriven(false), now(0.0f), moved(true), lifetime(lifetime),
      pointCount(std::max(pointCount, 1)), spacing(spacing), tileScale(tileScale), tile(tile),
      superSample(superSample), blendFrom(blendFrom), blendTo(blendTo), tailWidth(tailWidth),
      widthPerLength(widthPerLength), headWidth(headWidth), flipU(flipU), edgeVIsOne(edgeVIsOne), upVector(upVector),
      tailColor(tailColor), headColor(headColor), lastPosition(0.0f), head(nullptr), camera(camera) {
    // The bare name would be the constructor's parameter, which is not clamped; the member is at
    // least 1, so this cannot divide by zero.
    invPointCount = 1.0f / static_cast<float>(this->pointCount);
    const int32_t n = this->pointCount;
    // The links and head below point into this vector, so it must not be resized once they are
    // set.
    samples.resize(static_cast<size_t>(n));
    sections.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        TrailPoint& point = samples[static_cast<size_t>(i)];
        point.leftEdge = point.rightEdge = point.position = point.direction = point.up = glm::vec3(0.0f);
        point.unused = 0.0f;
        point.time = 0.0f;
        // Newer samples are the previous ones, older the next ones.
        point.next = &samples[static_cast<size_t>((i + 1) % n)];
        point.previous = &samples[static_cast<size_t>((i + n - 1) % n)];
    }
    head = &samples.back();

    // Each section owns four vertices: its centre twice, and one for each edge.
    const int32_t vertices = 4 * n;
    eng::Handle<eng::MeshData> data(new eng::MeshData);
    data->setVertexBuffer(eng::Handle<eng::FloatBufferData>(new eng::FloatBufferData(vertices * 3, 3)));
    data->normalBuffer = new eng::FloatBufferData(vertices * 3, 3);
    data->colorBuffer = new eng::FloatBufferData(vertices * 4, 4);
    data->setTextureCoords(eng::Handle<eng::FloatBufferData>(new eng::FloatBufferData(vertices * 2, 2)));
    // One strip through every vertex in order: index i is vertex i.
    data->indexBuffer = new eng::IndexBufferData(vertices, vertices - 1);
    for (int32_t i = 0; i < vertices; ++i) data->indexBuffer->put(i, i);
    data->indexMode = static_cast<int>(eng::IndexMode::TriangleStrip);
    setMeshData(data);
    // Fills the buffers through m_meshData, so it has to follow setMeshData; the bound is then
    // computed from these positions.
    writeInitialStrip();
    setModelBound(eng::Handle<eng::BoundingVolume>(new eng::BoundingSphere));
    updateModelBound();
}

TrailMesh::~TrailMesh() {}

float TrailMesh::ramp(float age) const {
    if (age < blendTo) return ratio(age, blendTo);
    if (age <= blendFrom) return 1.0f;
    return ratio(1.0f - age, 1.0f - blendFrom);
}

void TrailMesh::writeInitialStrip() {
    eng::MeshData& data = *m_meshData;
    float* positions = data.vertexBuffer->buffer->data();
    float* normals = data.normalBuffer->buffer->data();
    float* colours = data.colorBuffer->buffer->data();
    float* uvs = data.textureCoords[0]->buffer->data();
    const int32_t n = pointCount;
    std::fill(positions, positions + 12 * n, 0.0f);
    std::fill(normals, normals + 12 * n, 0.0f);
    const float frontEdgeV = edgeVIsOne ? 1.0f : 0.0f;
    // The V coordinates are written here once; writeSection later changes U alone.
    const float backEdgeV = 1.0f - frontEdgeV;
    for (int32_t i = 0; i < n; ++i) {
        const float fraction = static_cast<float>(i) * invPointCount;
        const float u = tile ? 0.0f : fraction;
        const glm::vec4 colour(glm::vec3(headColor), headColor.a * ramp(fraction));
        // The strip runs from head to tail over centre and right edge, then back over left edge
        // and centre. With n = 3, section 0 owns vertices 0, 1, 11 and 10, and section 2 owns 4,
        // 5, 7 and 6. At the turn the vertices 4 to 7 lie on one line, so the triangles there have
        // no area.
        const int32_t slots[4] = {2 * i, 2 * i + 1, 4 * n - 1 - 2 * i, 4 * n - 2 - 2 * i};
        const float vs[4] = {0.5f, frontEdgeV, 0.5f, backEdgeV};
        for (int k = 0; k < 4; ++k) {
            const int32_t v = slots[k];
            colours[4 * v + 0] = colour.r;
            colours[4 * v + 1] = colour.g;
            colours[4 * v + 2] = colour.b;
            colours[4 * v + 3] = colour.a;
            uvs[2 * v + 0] = u;
            uvs[2 * v + 1] = vs[k];
        }
    }
}

void TrailMesh::applyTransform(const eng::EngTransform& world) {
    const glm::vec3& position = world.translation;
    // The origin stands for "no position yet", here and in lastPosition, so a transform at exactly
    // (0, 0, 0) is ignored.
    if (position == glm::vec3(0.0f)) return;
    moved = true;
    if (lastPosition == glm::vec3(0.0f)) {
        // The first transform: the whole trail starts collapsed where the object is.
        for (TrailPoint& point : samples) {
            point.position = position;
            point.direction = glm::vec3(0.0f);
            point.up = glm::vec3(0.0f);
            point.time = 0.0f;
        }
        if (eng::BoundingSphere* sphere = dynamic_cast<eng::BoundingSphere*>(m_modelBound.get()))
            sphere->center = position;
        lastPosition = position;
        return;
    }
    const glm::vec3 delta = position - lastPosition;
    // A zero upVector stays zero, which makes computeEdges turn the ribbon to the camera; any
    // other turns with the object.
    const glm::vec3 up = isZero(upVector) ? glm::vec3(0.0f) : world.rotation * upVector;
    // The distance counts from the last recorded sample, not from the last transform, so slow
    // movement adds up: with spacing 0.5 and steps of 0.2 in one direction, the third step (0.6)
    // records. Spacing 0 records without any movement.
    const bool farEnough = spacing == 0.0f || glm::length(delta) > spacing;
    // At most one sample per frame: the copy below carries the time `now`.
    if (!farEnough || std::fabs(now - head->time) <= EPSILON) return;
    head->position = position;
    head->direction = normalizedIfLong(delta);
    head->up = isZero(up) ? up : glm::normalize(up);
    head->time = now;
    lastPosition = position;
    // The head moves on to the oldest slot and starts as a copy of the sample just written. The
    // next recording overwrites that copy, so the ring holds the newest sample twice, with equal
    // times, until then.
    TrailPoint* written = head;
    head = head->previous;
    head->position = written->position;
    head->direction = written->direction;
    head->up = written->up;
    head->time = written->time;
}

void TrailMesh::update(float dt, const eng::Handle<eng::Spatial>& spatial) {
    (void)spatial;
    if (externallyDriven) return;
    // Runs even when nothing moved, because the samples age with the clock; the bound is refitted
    // only after a transform came in.
    rebuild();
    now += dt;
    if (moved) updateModelBound();
    moved = false;
}

void TrailMesh::computeEdges(TrailPoint& point, float width) const {
    glm::vec3 direction = point.direction;
    // Samples from the first transform have no direction yet; the x axis stands in so that the
    // normalize below does not divide by zero.
    if (glm::dot(direction, direction) < EPSILON) direction = glm::vec3(1.0f, 0.0f, 0.0f);
    glm::vec3 offset;
    if (!isZero(point.up)) {
        // The up vector places each edge a full width from the centre, so the ribbon is twice
        // `width` across.
        offset = point.up * width;
    } else {
        // Facing the camera: across the direction and the view, narrower where the ribbon runs
        // along the camera's horizontal axis.
        const glm::vec3 view = camera ? camera->direction : glm::vec3(0.0f, 0.0f, -1.0f);
        const glm::vec3 d = glm::normalize(direction);
        const float across = std::fabs(glm::dot(d, glm::cross(view, glm::vec3(0.0f, 1.0f, 0.0f))));
        // With the view along negative z and a width of 2, a ribbon along y gets an offset of
        // length 1, and one along x, where `across` is 1, gets 0.5.
        offset = (0.5f * width / (1.0f + across)) * glm::cross(d, view);
    }
    point.leftEdge = point.position - offset;
    point.rightEdge = point.position + offset;
}

void TrailMesh::interpolate(const TrailPoint& p, float t, TrailPoint& out) const {
    // At t near 0 this copy of p is the whole result; t = 1 would reach the older neighbour.
    out = p;
    const TrailPoint* q = p.next;
    if (t < EPSILON || !q) return;
    // Tangents from the neighbours: into p from its newer neighbour, out of q to its older one.
    const glm::vec3 tangentP = p.previous ? normalizedIfLong(p.position - p.previous->position) : p.direction;
    const glm::vec3 tangentQ = q->next ? normalizedIfLong(q->next->position - q->position) : q->direction;
    out.position = hermite(p.position, tangentP, q->position, tangentQ, t);
    out.direction = normalizedIfLong(p.direction + (q->direction - p.direction) * t);
    out.up = normalizedIfLong(p.up + (q->up - p.up) * t);
    out.time = p.time + (q->time - p.time) * t;
}

void TrailMesh::writeSection(int32_t index, const TrailPoint& point, float age, float length) {
    eng::MeshData& data = *m_meshData;
    float* positions = data.vertexBuffer->buffer->data();
    float* colours = data.colorBuffer->buffer->data();
    float* uvs = data.textureCoords[0]->buffer->data();
    const int32_t n = pointCount;

    // Tiled textures follow the distance from the head, so they do not stretch with the trail;
    // otherwise U is the section's share of the strip, 0.25 for index 3 of 12.
    float u = tile ? length * tileScale : static_cast<float>(index) * invPointCount;
    if (flipU) u = -u;
    // Age 0 gives the head colour and age 1 the tail colour; alpha is mixed the same way, then
    // scaled by the ramp.
    const glm::vec3 rgb = glm::vec3(tailColor) * age + glm::vec3(headColor) * (1.0f - age);
    const float alpha = (tailColor.a * age + headColor.a * (1.0f - age)) * ramp(age);

    const int32_t slots[4] = {2 * index, 2 * index + 1, 4 * n - 1 - 2 * index, 4 * n - 2 - 2 * index};
    const glm::vec3 places[4] = {point.position, point.rightEdge, point.position, point.leftEdge};
    for (int k = 0; k < 4; ++k) {
        const int32_t v = slots[k];
        positions[3 * v + 0] = places[k].x;
        positions[3 * v + 1] = places[k].y;
        positions[3 * v + 2] = places[k].z;
        colours[4 * v + 0] = rgb.r;
        colours[4 * v + 1] = rgb.g;
        colours[4 * v + 2] = rgb.b;
        colours[4 * v + 3] = alpha;
        uvs[2 * v + 0] = u;
    }
}

// The index buffer always draws every section, so an unneeded one puts its four vertices on one
// point and its triangles lose their area.
void TrailMesh::collapseSection(int32_t index, const glm::vec3& centre) {
    eng::MeshData& data = *m_meshData;
    float* positions = data.vertexBuffer->buffer->data();
    float* colours = data.colorBuffer->buffer->data();
    const int32_t n = pointCount;
    const int32_t slots[4] = {2 * index, 2 * index + 1, 4 * n - 1 - 2 * index, 4 * n - 2 - 2 * index};
    for (int k = 0; k < 4; ++k) {
        const int32_t v = slots[k];
        positions[3 * v + 0] = centre.x;
        positions[3 * v + 1] = centre.y;
        positions[3 * v + 2] = centre.z;
        std::fill(colours + 4 * v, colours + 4 * v + 4, 0.0f);
    }
}

void TrailMesh::rebuild() {
    const int32_t n = pointCount;
    float length = 0.0f;
    glm::vec3 previousCentre(0.0f);
    int32_t written = 0;
    const TrailPoint* sample = head;
    const TrailPoint* walk = head;
    for (int32_t i = 0; i < n; ++i) {
        TrailPoint& section = sections[static_cast<size_t>(i)];
        float age;
        if (superSample) {
            // The strip spans the last second of samples; one section sits at the head.
            const float f = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
            age = ratio(f, lifetime);
            // This moment only moves back as i grows, so `walk` carries on from the previous
            // section and one pass over the ring serves them all.
            const float at = now - f;
            while (walk->next && walk->next != head && walk->next->time > at) walk = walk->next;
            const TrailPoint* older = walk->next;
            float t = 0.0f;
            // A moment of 2.85 between samples at 3.0 and 2.8 gives t = 0.75. Equal times, as with
            // the head and its copy, keep t at 0, and so does the oldest sample, whose next link
            // leads back to the newer head.
            if (older && walk->time - older->time > EPSILON) t = (walk->time - at) / (walk->time - older->time);
            interpolate(*walk, t, section);
        } else {
            section = *sample;
            age = ratio(now - sample->time, lifetime);
        }
        // Measured from the head along the section centres; both the tiled U and widthPerLength
        // use it.
        if (i > 0) length += glm::distance(previousCentre, section.position);
        previousCentre = section.position;

        float width = 0.0f;
        // Outside this age range the section keeps no width. Inside, headWidth 1, widthPerLength
        // 0.5 and length 2 make a head width of 2, and with tailWidth 0 and age 0.25 the result is
        // 1.5.
        if (age > -EPSILON && age < 1.0f) {
            float headW = headWidth;
            if (widthPerLength != 0.0f) headW += widthPerLength * length;
            width = headW + (tailWidth - headW) * age;
        }
        computeEdges(section, width);
        writeSection(i, section, age, length);
        written = i + 1;

        if (!superSample) {
            const TrailPoint* older = sample->next;
            // Back at the head, the whole ring has been used.
            if (!older || older == head) break;
            // Samples get older along the ring, so the first expired one ends the trail; an
            // externally driven trail ignores this limit.
            if (!externallyDriven && now - older->time >= lifetime) break;
            sample = older;
        }
    }
    // Collapsing onto the last written centre also leaves the triangles that join the two parts
    // without area.
    for (int32_t i = written; i < n; ++i) collapseSection(i, previousCentre);

    eng::MeshData& data = *m_meshData;
    data.vertexBuffer->dirty = true;
    data.colorBuffer->dirty = true;
    data.textureCoords[0]->dirty = true;
}

void TrailMesh::updateModelBound() {
    if (!m_modelBound || !m_meshData || !m_meshData->vertexBuffer) return;
    const eng::Handle<eng::Buffer<float> >& positions = m_meshData->vertexBuffer->buffer;
    // The sphere needs two whole vertices, which is six floats.
    if (positions->limit() <= 5) return;
    if (eng::BoundingSphere* sphere = dynamic_cast<eng::BoundingSphere*>(m_modelBound.get())) {
        const float* p = positions->data();
        // The right edge of the last section, vertex 5 with three points; in a collapsed section
        // it lies on the trail's last centre.
        const size_t last = static_cast<size_t>(2 * pointCount - 1);
        const glm::vec3 first(p[0], p[1], p[2]);
        const glm::vec3 end(p[3 * last], p[3 * last + 1], p[3 * last + 2]);
        sphere->center = (first + end) * 0.5f;
        sphere->radius = glm::distance(first, end) * 0.5f;
    } else {
        m_modelBound->computeFromPoints(positions);
    }
    markDirty(eng::DirtyEvent::BoundChanged);
}

void TrailMesh::print(std::ostream& os) const {
    eng::Mesh::print(os);
    os << " [trail, points = " << pointCount << "]";
}

} // namespace GameClient
