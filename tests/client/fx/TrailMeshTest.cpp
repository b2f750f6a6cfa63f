// The trail mesh: how it records samples of the followed object, how it lays its strip out, the
// values a definition may set to zero, and, under a display, the ribbon it draws.
#include "fx/TrailMesh.h"

#include "eng/render/RenderFixtures.h"
#include "support/GLContext.h"

#include <eng/BufferData>
#include <eng/BuiltInMaterials>
#include <eng/Material>
#include <eng/MeshData>
#include <eng/Node>
#include <eng/Renderer>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using GameClient::TrailMesh;

// Used for both colours of the trail, so that under the display test's black background a pixel's
// red value follows the alpha alone.
const glm::vec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);

// The constructor arguments that the tests vary; makeTrail() fixes the rest. The two blend values
// are fractions of the lifetime, not seconds, and the defaults give full alpha between 0.05 and
// 0.75 of it.
struct Shape {
    int points = 8;
    bool tile = false;
    bool superSample = false;
    float blendFrom = 0.75f;
    float blendTo = 0.05f;
    float lifetime = 1.0f;
    float spacing = 0.0f;
    glm::vec3 up = glm::vec3(0.0f, 1.0f, 0.0f);
};

// Without a camera the strip's edges are laid along the up vector, which lets the tests without a
// display predict each vertex.
eng::Handle<TrailMesh> makeTrail(const Shape& s, const eng::Handle<eng::Camera>& camera = eng::Handle<eng::Camera>()) {
    return eng::Handle<TrailMesh>(new TrailMesh("trail", s.points, s.tile, s.superSample, 1.0f, s.blendFrom, s.blendTo,
                                                0.5f, 0.0f, 0.5f, false, true, WHITE, WHITE, s.lifetime, s.up, camera,
                                                s.spacing));
}

// The default y of 1 keeps a test's positions away from the origin, where the trail would ignore
// the object.
eng::EngTransform at(float x, float y = 1.0f, float z = 0.0f) {
    eng::EngTransform transform;
    transform.translation = glm::vec3(x, y, z);
    return transform;
}

// Section i's four vertices: centre and right edge at the front, centre and left edge at the back.
glm::vec3 vertex(const TrailMesh& trail, int index) {
    // Positions are packed three floats to a vertex. The index is not checked, so it has to stay
    // below four times the number of sections.
    const float* p = trail.getMeshData()->vertexBuffer->buffer->data();
    return glm::vec3(p[3 * index], p[3 * index + 1], p[3 * index + 2]);
}
// The front half holds two vertices per section, so section 2 has its centre at vertex 4 and its
// edge at vertex 5.
glm::vec3 centre(const TrailMesh& trail, int section) { return vertex(trail, 2 * section); }
float alpha(const TrailMesh& trail, int section) {
    // Colours take four floats per vertex with alpha last: for section 2 that is vertex 4, float
    // 19.
    return trail.getMeshData()->colorBuffer->buffer->data()[4 * (2 * section) + 3];
}

bool allFinite(const TrailMesh& trail) {
    const eng::MeshData& data = *trail.getMeshData();
    // Positions, colours and the first set of texture coordinates are the float data a division by
    // zero could spoil with an infinity or a NaN.
    for (const auto* buffer : {&data.vertexBuffer, &data.colorBuffer, &data.textureCoords[0]})
        for (float v : *(*buffer)->buffer)
            if (!std::isfinite(v)) return false;
    return true;
}

TEST(TrailMesh, TheStripIsOneTriangleStripOfFourVerticesPerSection) {
    const eng::Handle<TrailMesh> trail = makeTrail(Shape());
    const eng::MeshData& data = *trail->getMeshData();
    // Eight sections of four vertices make 32, and each index equals its position, so the largest
    // is 31 and one byte is enough. A hundred sections reach index 399, which is past what a byte
    // holds.
    EXPECT_EQ(32, data.getVertexCount());
    EXPECT_EQ(32, data.indexBuffer->getCount());
    EXPECT_EQ(1, data.indexBuffer->getBytesPerIndex());
    EXPECT_EQ(static_cast<int>(eng::IndexMode::TriangleStrip), data.indexMode);
    EXPECT_EQ(31, data.indexBuffer->get(31));
    // 4 × 100 vertices need two-byte indices.
    Shape wide;
    wide.points = 100;
    EXPECT_EQ(2, makeTrail(wide)->getMeshData()->indexBuffer->getBytesPerIndex());
}

TEST(TrailMesh, TheAlphaRampsInToBlendToAndOutFromBlendFrom) {
    const eng::Handle<TrailMesh> trail = makeTrail(Shape());
    // Ages are fractions of the lifetime. On the way in, 0.025 is half of blendTo 0.05 and gives
    // 0.5; on the way out, 0.875 is halfway from blendFrom 0.75 to 1 and gives 0.5 again. Both
    // blend points themselves have full alpha.
    const struct {
        float age;
        float expected;
    } cases[] = {{0.0f, 0.0f}, {0.025f, 0.5f}, {0.05f, 1.0f}, {0.5f, 1.0f}, {0.75f, 1.0f}, {0.875f, 0.5f}, {1.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(c.expected, trail->ramp(c.age), 1e-5f) << "age " << c.age;
}

TEST(TrailMesh, TheFirstTransformOnlyResetsAndTheOriginRecordsNothing) {
    const eng::Handle<TrailMesh> trail = makeTrail(Shape());
    trail->applyTransform(at(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(glm::vec3(0.0f), trail->getLastPosition()) << "an object at the origin is not followed";
    // This is the first transform that counts, since the one at the origin was passed over. It
    // moves the whole trail here, so no stretch is drawn from the origin to the object.
    trail->applyTransform(at(2.0f));
    EXPECT_EQ(glm::vec3(2.0f, 1.0f, 0.0f), trail->getLastPosition());
    trail->update(0.1f, eng::Handle<eng::Spatial>());
    // Every section collapsed on the object: a strip of no width or length.
    for (int i = 0; i < trail->getPointCount(); ++i) EXPECT_EQ(glm::vec3(2.0f, 1.0f, 0.0f), centre(*trail, i)) << i;
}

TEST(TrailMesh, TwoTransformsInOneFrameCommitOneSample) {
    const eng::Handle<TrailMesh> trail = makeTrail(Shape());
    // Spent on the reset, so that the transforms after the next update are ordinary samples.
    trail->applyTransform(at(0.5f));
    trail->update(0.1f, eng::Handle<eng::Spatial>());
    trail->applyTransform(at(1.0f));
    // Dropped, because the frame's one sample was taken at x 1. The update below opens a new
    // frame, and the same position is then accepted.
    trail->applyTransform(at(1.5f));
    EXPECT_EQ(glm::vec3(1.0f, 1.0f, 0.0f), trail->getHead()->position);
    EXPECT_EQ(glm::vec3(1.0f, 1.0f, 0.0f), trail->getLastPosition()) << "the second was not recorded";
    trail->update(0.1f, eng::Handle<eng::Spatial>());
    trail->applyTransform(at(1.5f));
    EXPECT_EQ(glm::vec3(1.5f, 1.0f, 0.0f), trail->getHead()->position);
}

TEST(TrailMesh, MovementWithinTheSpacingRecordsNothing) {
    Shape s;
    s.spacing = 0.5f;
    const eng::Handle<TrailMesh> trail = makeTrail(s);
    trail->applyTransform(at(1.0f));
    trail->update(0.1f, eng::Handle<eng::Spatial>());
    // 0.4 from the recorded x 1, less than the spacing of 0.5. The distance is measured from the
    // last recorded position, not the last one seen: 1.6 is only 0.2 past this point but 0.6 past
    // x 1, so it is taken. The refused transform also does not use up the frame's sample, as no
    // update lies between the two.
    trail->applyTransform(at(1.4f));
    EXPECT_EQ(glm::vec3(1.0f, 1.0f, 0.0f), trail->getLastPosition());
    trail->applyTransform(at(1.6f));
    EXPECT_EQ(glm::vec3(1.6f, 1.0f, 0.0f), trail->getLastPosition());
}

// One sample every 0.1 s at x = 1, 2, 3, ...: the newest at the head.
eng::Handle<TrailMesh> walkedTrail(const Shape& s, int steps) {
    const eng::Handle<TrailMesh> trail = makeTrail(s);
    // The reset at x 1, before any time has passed.
    trail->applyTransform(at(1.0f));
    for (int i = 0; i < steps; ++i) {
        // The update comes first so that the time has moved and the frame is open for a sample.
        // Step i therefore records x 2 + i at time 0.1 × (i + 1).
        trail->update(0.1f, eng::Handle<eng::Spatial>());
        trail->applyTransform(at(2.0f + static_cast<float>(i)));
    }
    // Moves no time; it writes the strip once more so that the last sample is in it.
    trail->update(0.0f, eng::Handle<eng::Spatial>());
    return trail;
}

TEST(TrailMesh, ASampleALifetimeOldIsNotWrittenAndTheRestCollapseOnTheLastOne) {
    Shape s;
    s.lifetime = 0.35f;
    // Samples at 0.1 (x 2) ... 0.6 (x 7); at now 0.6 the ages are 0, 0.1, 0.2, 0.3, 0.4: x 3 and older go.
    const eng::Handle<TrailMesh> trail = walkedTrail(s, 6);
    // Sections 0 and 1 both sit at the head, x 7, followed by x 6, 5 and 4 in sections 2 to 4.
    // That uses up the samples younger than 0.35.
    EXPECT_EQ(glm::vec3(7.0f, 1.0f, 0.0f), centre(*trail, 0));
    EXPECT_EQ(glm::vec3(6.0f, 1.0f, 0.0f), centre(*trail, 2)) << "the head's copy comes first";
    EXPECT_EQ(glm::vec3(4.0f, 1.0f, 0.0f), centre(*trail, 4));
    // The strip keeps its vertex count however few samples are left, so the spare sections are
    // folded onto the last written one with alpha 0 and do not show.
    for (int i = 5; i < s.points; ++i) {
        EXPECT_EQ(glm::vec3(4.0f, 1.0f, 0.0f), centre(*trail, i)) << i;
        EXPECT_EQ(0.0f, alpha(*trail, i)) << i;
    }
    // The edges lie along the up vector, the head width on each side of the centre.
    EXPECT_EQ(glm::vec3(7.0f, 1.5f, 0.0f), vertex(*trail, 1));
    // The back half runs the other way, from the tail to the head, so the head's left edge is next
    // to last: vertex 30 of 32.
    EXPECT_EQ(glm::vec3(7.0f, 0.5f, 0.0f), vertex(*trail, 4 * s.points - 2));
}

TEST(TrailMesh, ExternallyDrivenTrailsWriteOldSamplesWithNoWidth) {
    Shape s;
    s.lifetime = 0.35f;
    const eng::Handle<TrailMesh> trail = walkedTrail(s, 6);
    // Set only after the walk, because from here on update() no longer moves the time. rebuild()
    // then writes the strip again at the time already reached.
    trail->externallyDriven = true;
    trail->rebuild();
    EXPECT_EQ(glm::vec3(3.0f, 1.0f, 0.0f), centre(*trail, 5)) << "aged 0.4: written";
    EXPECT_EQ(centre(*trail, 5), vertex(*trail, 11)) << "with width 0";
    // The head's copy and the seven positions x 7 down to x 1 fill the eight sections exactly.
    EXPECT_EQ(glm::vec3(1.0f, 1.0f, 0.0f), centre(*trail, 7)) << "to the oldest sample";
    const float before = trail->now;
    trail->update(0.5f, eng::Handle<eng::Spatial>());
    EXPECT_EQ(before, trail->now) << "its owner moves the time";
}

// The definitions may give lifetime 0, blendTo 0, blendFrom 1 and one section; nothing divides
// by zero, so the strip stays finite.
TEST(TrailMesh, ZeroLifetimeRampEndsAndOneSectionStayFinite) {
    // Each row takes one divisor to zero: the lifetime, the length of either ramp, or the number
    // of gaps between super-sampled sections, which is one less than the sections.
    const struct {
        const char* what;
        int points;
        bool superSample;
        float lifetime;
        float blendTo;
        float blendFrom;
    } cases[] = {
        {"lifetime 0", 8, false, 0.0f, 0.05f, 0.75f},
        {"lifetime 0, super-sampled", 8, true, 0.0f, 0.05f, 0.75f},
        {"blendTo 0", 8, false, 1.0f, 0.0f, 0.75f},
        {"blendFrom 1", 8, false, 1.0f, 0.05f, 1.0f},
        {"one section, super-sampled", 1, true, 1.0f, 0.05f, 0.75f},
        {"one section", 1, false, 1.0f, 0.05f, 0.75f},
    };
    for (const auto& c : cases) {
        Shape s;
        s.points = c.points;
        s.superSample = c.superSample;
        s.lifetime = c.lifetime;
        s.blendTo = c.blendTo;
        s.blendFrom = c.blendFrom;
        // Twelve steps record more samples than the eight sections can show, so the strip is full
        // in the rows that have a lifetime of 1.
        const eng::Handle<TrailMesh> trail = walkedTrail(s, 12);
        EXPECT_TRUE(allFinite(*trail)) << c.what;
        // The ends of the ramp are where a zero length would give 0 / 0: age 0 with blendTo 0, and
        // age 1 with blendFrom 1.
        EXPECT_TRUE(std::isfinite(trail->ramp(0.0f)) && std::isfinite(trail->ramp(1.0f))) << c.what;
    }
    Shape one;
    one.points = 1;
    one.superSample = true;
    EXPECT_EQ(glm::vec3(13.0f, 1.0f, 0.0f), centre(*walkedTrail(one, 12), 0)) << "the one section sits at the head";
}

TEST(TrailMesh, ASuperSampledStripSpansTheLastSecondEvenly) {
    Shape s;
    s.points = 21;
    s.superSample = true;
    s.lifetime = 2.0f;
    // 20 samples over 2 s, one unit apart: section i sits i / 20 s back, one unit per 0.1 s.
    const eng::Handle<TrailMesh> trail = walkedTrail(s, 20);
    // The last of 20 steps is at x 21. Section 5 lies 0.25 s back, which is 2.5 units, hence 18.5;
    // the last section lies one second back at 11, although samples live for two. The tolerance
    // covers the rounding in the summed steps of 0.1.
    EXPECT_NEAR(21.0f, centre(*trail, 0).x, 1e-2f);
    EXPECT_NEAR(18.5f, centre(*trail, 5).x, 1e-2f) << "between two samples";
    EXPECT_NEAR(16.0f, centre(*trail, 10).x, 1e-2f);
    EXPECT_NEAR(11.0f, centre(*trail, 20).x, 1e-2f);
    EXPECT_NEAR(1.0f, alpha(*trail, 10), 1e-3f) << "age 0.25 of the lifetime: full alpha";
}

// Under a display: the ribbon behind a node that moved across the view, drawn with the engine's
// vertex-colour material over black, is dark at the head, bright in the middle and fades out
// towards the tail.
class TrailMeshGLTest : public rendertest::OffscreenGLTest {
protected:
    // A square target of 64 pixels; the brightness helper below relies on the same 64 for both
    // axes.
    TrailMeshGLTest() : rendertest::OffscreenGLTest(64) {}
};

TEST_F(TrailMeshGLTest, ARibbonBehindAMovingNodeFadesInAtTheHeadAndOutAtTheTail) {
    if (IsSkipped()) return;
    eng::Handle<eng::Camera> camera = scope->camera;
    camera->location = glm::vec3(0.0f, 0.0f, 0.0f);
    // At 90 degrees and depth 5 the view reaches 5 units to each side, so a path from x -4 to 4
    // stays inside it with a margin.
    camera->setFrustumPerspective(90.0f, 1.0f, 0.5f, 100.0f);
    camera->lookAt(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    eng::Renderer renderer;
    camera->apply(renderer);

    Shape s;
    // The node covers 8 units in its one second of lifetime, so age a lies at x 4 - 8a. The alpha
    // is full from age 0.2 to 0.6, that is from x 2.4 back to x -0.8.
    s.points = 60;
    s.blendTo = 0.2f;
    s.blendFrom = 0.6f;
    s.lifetime = 1.0f;
    const eng::Handle<TrailMesh> trail = makeTrail(s, camera);
    eng::Handle<eng::Material> material(new eng::Material(eng::defaultColorMaterialType()));
    material->setTechnique("default");
    trail->setMaterial(material, true);

    // The node crosses from x -4 to x 4 at depth 5 in one second.
    eng::Handle<eng::Node> mover(new eng::Node("mover"));
    mover->setTranslation(glm::vec3(-4.0f, 0.0f, 5.0f));
    mover->updateGeometricState(0.0f, true);
    mover->addTransformListener(trail);
    const int frames = 60;
    for (int i = 1; i <= frames; ++i) {
        // As in walkedTrail(), the time moves before the node does, so each frame's move is
        // recorded as that frame's sample.
        trail->update(1.0f / frames, eng::Handle<eng::Spatial>());
        mover->setTranslation(glm::vec3(-4.0f + 8.0f * i / frames, 0.0f, 5.0f));
        mover->updateGeometricState(1.0f / frames, true);
    }
    trail->update(0.0f, eng::Handle<eng::Spatial>());
    trail->updateGeometricState(0.0f, true);

    eng::gl().clearColor(0, 0, 0, 1);
    eng::gl().clear(GL_COLOR_BUFFER_BIT);
    material->updateUpdaters(*trail, 0.0f);
    trail->render(renderer);

    // Brightness along the ribbon, sampled at world x in screen space, head (x 4) to tail.
    auto brightness = [&](float x) {
        const glm::vec3 p = camera->project(glm::vec3(x, 0.0f, 5.0f));
        const int px = static_cast<int>((p.x * 0.5f + 0.5f) * 64.0f);
        const int py = static_cast<int>((p.y * 0.5f + 0.5f) * 64.0f);
        return target->pixel(std::min(std::max(px, 0), 63), std::min(std::max(py, 0), 63))[0];
    };
    // Expected alphas by age: x 3.9 about 0.06, x 3 about 0.63, x 0.5 full, x -2.5 about 0.47 and
    // x -3.9 about 0.03. The limits below leave wide room around these for filtering and pixel
    // rounding.
    const int head = brightness(3.9f);
    const int nearHead = brightness(3.0f);
    const int middle = brightness(0.5f);
    const int nearTail = brightness(-2.5f);
    const int tail = brightness(-3.9f);
    EXPECT_GT(middle, 230) << "full alpha in the middle";
    EXPECT_LT(head, 90) << "fading in at the head";
    EXPECT_GT(nearHead, head + 40);
    EXPECT_LT(nearTail, middle - 40) << "fading out towards the tail";
    EXPECT_LT(tail, nearTail);
    // The ribbon's centre is at row 32 and half a unit of width is about 3 pixels at this depth,
    // so row 2 is far outside it.
    EXPECT_EQ(0, target->pixel(32, 2)[0]) << "nothing off the ribbon";
    trail->setMaterial(eng::Handle<eng::Material>(), true);
}

} // namespace
