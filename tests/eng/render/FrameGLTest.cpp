// Whole frames through the canvas renderer on a real GL context (Mesa under a
// virtual display), compared with images a small CPU reference computes:
// bucket order and blending, clip rectangles, invisible meshes, off-screen
// frame buffers and skinning on the GPU against the same mesh skinned on the
// CPU.
#include <eng/AnimationClip>
#include <eng/BufferData>
#include <eng/CanvasRenderer>
#include <eng/FBO>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Renderer>
#include <eng/RendererUtil>
#include <eng/Scene>
#include <eng/Skeleton>
#include <eng/SkinnedMesh>

#include "eng/render/RenderFixtures.h"
#include "support/CaptureAppender.h"
#include "support/EngSupport.h"
#include "support/GLContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace framegltest {

using eng::Handle;
using testsupport::floats;

// Side in pixels of the square canvas and of the reference image alike. Pixel (x, y) sits at index
// y * SIZE + x, and the read-back data holds four bytes for it from 4 * (y * SIZE + x).
const int SIZE = 64;

typedef glm::vec4 Color; // 0 to 1 per channel

// Hands the spatials to the renderer in list order, with no sorting or culling of its own, so a
// different order in the image is the renderer's doing. A test may push to the list or replace it
// between two renders.
struct SpatialScene : eng::Scene {
    bool render(eng::Renderer& renderer) override {
        for (const Handle<eng::Spatial>& s : spatials) s->onDraw(renderer);
        return true;
    }
    // Nothing is updated from here, so whoever adds a mesh has to bring its geometric state up to
    // date first, as rectMesh does.
    void update(float, float) override {}
    std::vector<Handle<eng::Spatial> > spatials;
};

// An axis-aligned rectangle facing the camera, and its colour.
struct Rect {
    // x0 must be below x1 and y0 below y1: Reference::draw takes them as lower and upper bounds,
    // and swapped corners would give a rectangle that contains no pixel.
    float x0, y0, x1, y1, z;
    Color color;
};

// Two counter-clockwise triangles over the rectangle.
Handle<eng::Buffer<float> > rectVertices(const Rect& r) {
    // Corners run (x0,y0), (x1,y0), (x1,y1) and then (x0,y0), (x1,y1), (x0,y1). The two on the
    // diagonal are repeated because the mesh is drawn without an index buffer.
    return floats({r.x0, r.y0, r.z, r.x1, r.y0, r.z, r.x1, r.y1, r.z, r.x0, r.y0, r.z, r.x1, r.y1, r.z, r.x0, r.y1, r.z});
}

// Expected pixels: the rectangles projected with the camera and blended in
// the order given over the background; pixels whose centre lies within half
// a pixel of an edge are left out (-1), as rasterisation may go either way.
struct Reference {
    explicit Reference(const Color& background) : pixels(SIZE * SIZE, background), sure(SIZE * SIZE, true) {}

    // Projects two opposite corners, which suffices for a rectangle parallel to the image plane,
    // and blends the colour into the pixels whose centres lie between them. There is no depth test
    // here, so callers must draw from back to front.
    void draw(eng::Camera& camera, const Rect& r) {
        const glm::mat4& m = camera.getViewProjectionMatrix();
        auto toPixels = [&](float x, float y) {
            const glm::vec4 clip = m * glm::vec4(x, y, r.z, 1.0f);
            // The division by w gives -1 to 1, which is mapped to 0 to SIZE: 0 becomes (0 + 1) *
            // 0.5 * 64 = 32. y is not turned over, so row 0 is the bottom row, as in GL window
            // coordinates.
            return glm::vec2((clip.x / clip.w + 1.0f) * 0.5f * SIZE, (clip.y / clip.w + 1.0f) * 0.5f * SIZE);
        };
        const glm::vec2 a = toPixels(r.x0, r.y0), b = toPixels(r.x1, r.y1);
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                const float cx = x + 0.5f, cy = y + 0.5f;
                const bool inside = cx > a.x && cx < b.x && cy > a.y && cy < b.y;
                // The test looks at one coordinate at a time, so an edge rules out its full column
                // or row across the image, even beyond the rectangle. An edge exactly between two
                // pixels rules out neither, since both centres are then 0.5 away and the
                // comparison is strict.
                const bool nearEdge = std::fabs(cx - a.x) < 0.5f || std::fabs(cx - b.x) < 0.5f ||
                                      std::fabs(cy - a.y) < 0.5f || std::fabs(cy - b.y) < 0.5f;
                // A pixel is not made sure again by a later rectangle, even one that covers it
                // wholly.
                if (nearEdge) sure[y * SIZE + x] = false;
                if (!inside) continue;
                Color& p = pixels[y * SIZE + x];
                // Source alpha blending: blue at alpha 0.5 over red gives (0,0,1) * 0.5 + (1,0,0)
                // * 0.5 = (0.5, 0, 0.5). The alpha already there is kept, and expectImage does not
                // compare it.
                p = glm::vec4(glm::vec3(r.color) * r.color.a + glm::vec3(p) * (1.0f - r.color.a), p.a);
            }
        }
    }

    std::vector<Color> pixels;
    std::vector<bool> sure;
};

// Per-channel tolerance of 2 in 255; reports the first few mismatches.
void expectImage(const Reference& reference, const std::vector<unsigned char>& actual, int fromX = 0, int toX = SIZE) {
    int mismatches = 0;
    for (int y = 0; y < SIZE; ++y) {
        for (int x = fromX; x < toX; ++x) {
            const int i = y * SIZE + x;
            if (!reference.sure[i]) continue;
            for (int c = 0; c < 3; ++c) {
                // Rounds to the nearest byte value: 0.5 * 255 = 127.5 becomes 128, so 126 to 130
                // are accepted.
                const int expected = static_cast<int>(std::lround(reference.pixels[i][c] * 255.0f));
                // The counter sits behind the && so that it grows for real mismatches and not for
                // every channel looked at. Past the fifth they are still counted but no longer
                // printed, which keeps a wholly wrong frame readable.
                if (std::abs(expected - actual[4 * i + c]) > 2 && ++mismatches <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << expected << " expected, "
                                  << static_cast<int>(actual[4 * i + c]) << " drawn";
                }
            }
        }
    }
    EXPECT_EQ(0, mismatches);
}

// Adds a canvas renderer and an empty SpatialScene to the off-screen context of the base class.
// Tests fill the scene, usually through rectMesh, render, and read the result back from target.
class FrameGLTest : public rendertest::OffscreenGLTest {
protected:
    FrameGLTest() : rendertest::OffscreenGLTest(SIZE) {}

    void SetUp() override {
        rendertest::OffscreenGLTest::SetUp();
        // A skip or fatal failure in the base class returns from its own SetUp and not from this
        // one, so it has to be asked for before renderer objects are made.
        if (IsSkipped() || HasFatalFailure()) return;
        canvas = new eng::CanvasRenderer;
        canvas->setCanvas(eng::Canvas{SIZE, SIZE, false});
        scene = new SpatialScene;
        canvas->scene = scene;
        colorName = new eng::MaterialUniformName("color");
        flatType = rendertest::materialType(rendertest::VARIANT_VERTEX, rendertest::COLOR_FRAGMENT);
        // White is the value declared on the shared type; rectMesh then sets the colour on its own
        // material, so rectangles can share flatType and still differ.
        flatType->addUniform(colorName)->setVec4(glm::vec4(1.0f));
    }

    // Scene and canvas are let go before the base class tears down, the reverse of the order in
    // SetUp.
    void TearDown() override {
        scene = nullptr;
        canvas = nullptr;
        rendertest::OffscreenGLTest::TearDown();
    }

    // Builds the mesh with a material of its own, puts it in the scene and also returns it, so a
    // test can still change it before rendering, for example by hiding it.
    Handle<eng::Mesh> rectMesh(const Rect& r) {
        Handle<eng::Mesh> mesh(new eng::Mesh);
        mesh->getMeshData()->setVertexBuffer(rectVertices(r));
        Handle<eng::Material> material(new eng::Material(flatType));
        material->setTechnique("default");
        material->getUniform(colorName)->setVec4(r.color);
        mesh->setMaterial(material, true);
        // Only a colour with alpha below 1 sets an opacity; opaque rectangles keep the mesh's
        // default.
        if (r.color.a < 1.0f) mesh->setOpacity(r.color.a);
        // Done here because SpatialScene::update does nothing that would do it before the frame.
        mesh->updateGeometricState(0, true);
        scene->spatials.push_back(mesh);
        return mesh;
    }

    Handle<eng::CanvasRenderer> canvas;
    Handle<SpatialScene> scene;
    Handle<eng::MaterialUniformName> colorName;
    Handle<eng::MaterialType> flatType;
};

TEST_F(FrameGLTest, OpaqueDrawsBeforeTransparentAndInvisibleMeshesDrawNothing) {
    // Queued in the wrong order on purpose: the buckets put the opaque red
    // rectangle first and blend the blue one over it.
    const Rect blue{-1.0f, -1.5f, 1.5f, 1.0f, 1.0f, Color(0, 0, 1, 0.5f)};
    const Rect red{-2.0f, -2.0f, 1.0f, 2.0f, 0.0f, Color(1, 0, 0, 1)};
    // White and larger than the other two, so drawing it by mistake would put wrong pixels well
    // outside them as well as over them.
    const Rect hidden{-3.0f, -3.0f, 3.0f, 3.0f, 2.0f, Color(1, 1, 1, 1)};
    rectMesh(blue);
    rectMesh(hidden)->visible = false;
    rectMesh(red);
    eng::gl().clearColor(0, 0, 0, 1);
    EXPECT_TRUE(canvas->render());

    Reference reference(Color(0, 0, 0, 1));
    // The reference draws in the expected order, red and then blue, not in the order the meshes
    // were queued.
    reference.draw(*canvas->camera, red);
    reference.draw(*canvas->camera, blue);
    expectImage(reference, target->readPixels());
    // Where the two overlap: half blue over red.
    EXPECT_EQ(glm::vec4(0.5f, 0, 0.5f, 1), reference.pixels[34 * SIZE + 34]);
}

TEST_F(FrameGLTest, PixelsOutsideTheClipRectangleStayUntouched) {
    const Rect red{-2.0f, -2.0f, 2.0f, 2.0f, 0.0f, Color(1, 0, 0, 1)};
    rectMesh(red);
    eng::GLApi& g = eng::gl();
    // The target is first filled with green while no clip rectangle is set, and the clear colour
    // then goes to black. Afterwards black means cleared by the frame and green means not touched,
    // so clearing outside the clip would show as well as drawing there.
    g.clearColor(0, 1, 0, 1);
    g.clear(GL_COLOR_BUFFER_BIT);
    g.clearColor(0, 0, 0, 1);

    // Covers the 24 leftmost columns at full height, which is why the two comparisons below split
    // at x = 24.
    eng::Renderer::pushClipRect(eng::ClipRect{0, 0, 24, SIZE});
    canvas->render();
    // The clip rectangle is set through Renderer itself and not on this canvas, so it is taken off
    // again as soon as the frame is done.
    eng::Renderer::popClipRect();

    Reference inside(Color(0, 0, 0, 1));
    inside.draw(*canvas->camera, red);
    const std::vector<unsigned char> pixels = target->readPixels();
    expectImage(inside, pixels, 0, 24);
    Reference outside(Color(0, 1, 0, 1)); // neither cleared nor drawn
    expectImage(outside, pixels, 24, SIZE);
}

TEST_F(FrameGLTest, ClearingDepthLeavesDepthWritesOn) {
    // As a technique without depth writes leaves them.
    const Rect red{-2.0f, -2.0f, 2.0f, 2.0f, 0.0f, Color(1, 0, 0, 1)};
    rectMesh(red)->getMaterial()->currentTechnique->renderSettings->depthWrite = false;
    canvas->render();
    GLint mask = -1;
    eng::gl().getIntegerv(GL_DEPTH_WRITEMASK, &mask);
    // Makes sure the frame really left depth writes off; if they were still on, the checks after
    // the clear would pass without proving anything.
    ASSERT_EQ(GL_FALSE, mask);

    // GL leaves the depth buffer alone in a clear while the depth mask is off, so the mask has to
    // be switched on for a depth clear to work.
    eng::Renderer::clear(2);
    eng::gl().getIntegerv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(GL_TRUE, mask);
    // The renderer's own record of the settings has to agree with the mask GL reports.
    EXPECT_TRUE(canvas->context->currentSettings->depthWrite);
}

TEST_F(FrameGLTest, FrameBuffersAreCompleteAndDrawable) {
    testsupport::CaptureAppender capture;
    eng::FBO fbo;
    fbo.width = 16;
    fbo.height = 8;
    fbo.create(true, GL_RGBA8);
    // The streamed front() is evaluated only when the expectation fails, and then at least the
    // message searched for has been captured.
    EXPECT_FALSE(capture.contains("failed to create framebuffer object")) << capture.messages().front();
    ASSERT_NE(0u, fbo.depthTexture);
    eng::GLApi& g = eng::gl();
    EXPECT_EQ(GL_TRUE, g.isTexture(fbo.colorTexture));
    g.bindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo.framebuffer);
    g.viewport(0, 0, 16, 8);
    g.clearColor(0.2f, 0.4f, 0.6f, 1.0f);
    g.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    unsigned char pixel[4] = {0, 0, 0, 0};
    // Reads the far corner of the 16 by 8 buffer, which would lie outside it if the sides were
    // swapped or too small. The clear colour 0.2, 0.4, 0.6 times 255 gives the 51, 102 and 153
    // expected below.
    g.readPixels(15, 7, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(51, pixel[0], 1);
    EXPECT_NEAR(102, pixel[1], 1);
    EXPECT_NEAR(153, pixel[2], 1);
    g.bindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// A strip along x from 0 to 4, one unit high, with the elbow at x = 2:
// vertices at x = 0 follow the root, at x = 4 the elbow, at x = 2 both by half.
eng::IO::SkinnedMeshPtr stripAsset() {
    namespace IO = eng::IO;
    IO::SkinnedMeshPtr mesh = new IO::SkinnedMesh;
    mesh->name = "strip";
    std::vector<float> positions;
    std::vector<unsigned short> joints;
    std::vector<float> weights;
    // Appends a position with two joint indices and two weights, so the three arrays stay in step
    // at 3, 2 and 2 values per vertex. The weights of a vertex add up to 1.
    auto vertex = [&](float x, float y) {
        positions.insert(positions.end(), {x, y, 0.0f});
        // The x values used are 0, 2 and 4; limits at 1 and 3 tell them apart without comparing
        // floats for equality.
        if (x < 1) {
            joints.insert(joints.end(), {0, 1});
            weights.insert(weights.end(), {1, 0});
        } else if (x < 3) {
            joints.insert(joints.end(), {0, 1});
            weights.insert(weights.end(), {0.5f, 0.5f});
        } else {
            joints.insert(joints.end(), {1, 0});
            weights.insert(weights.end(), {1, 0});
        }
    };
    // Two squares of two triangles each, 12 vertices without indices. The corners at x = 2 occur
    // in both squares with the same weights, so the strip does not tear there when it bends.
    for (float x0 : {0.0f, 2.0f}) {
        const float x1 = x0 + 2.0f;
        vertex(x0, -0.5f), vertex(x1, -0.5f), vertex(x1, 0.5f);
        vertex(x0, -0.5f), vertex(x1, 0.5f), vertex(x0, 0.5f);
    }
    mesh->vertices = new IO::FloatBufferData(3, floats(positions));
    mesh->indexMode = IO::Triangles;
    // Has to match the two indices and two weights that the lambda appends per vertex.
    mesh->weightsPerVertex = 2;
    mesh->jointIndices = testsupport::shorts(joints);
    mesh->weights = floats(weights);
    return mesh;
}

TEST_F(FrameGLTest, GpuSkinningDrawsWhatCpuSkinningComputes) {
    namespace IO = eng::IO;
    IO::SkeletonPtr skeleton = new IO::Skeleton;
    skeleton->name = "arm";
    skeleton->joints.push_back(IO::Joint{"root", 0, -32768, {0, 0, 0, 1, 0, 0, 0, 1, 1, 1}});
    // The -2 along x cancels the elbow's place at x = 2, so that vertices turn about the elbow and
    // not about the origin.
    skeleton->joints.push_back(IO::Joint{"elbow", 1, 0, {0, 0, 0, 1, -2, 0, 0, 1, 1, 1}});
    Handle<eng::SkeletonPose> pose(new eng::SkeletonPose(eng::createSkeleton(skeleton)));

    Handle<eng::SkinnedMesh> gpu(new eng::SkinnedMesh(stripAsset()));
    // The strip is built a second time rather than shared, so that vertices written by skinning on
    // the CPU cannot reach the mesh drawn by the GPU.
    Handle<eng::SkinnedMesh> cpu(new eng::SkinnedMesh(stripAsset()));
    cpu->setGpuSkinning(false);
    Handle<eng::Material> white(new eng::Material(rendertest::materialType(rendertest::SKINNING_VERTEX, rendertest::WHITE_FRAGMENT)));
    white->setTechnique("default");
    gpu->setMaterial(white, true);
    // Both materials use the same white fragment shader and differ in the vertex shader, so a
    // difference between the pictures comes from how the vertices were skinned.
    Handle<eng::Material> plain(new eng::Material(rendertest::materialType(rendertest::VARIANT_VERTEX, rendertest::WHITE_FRAGMENT)));
    plain->setTechnique("default");
    cpu->setMaterial(plain, true);
    // Both meshes get the same place and share one pose, as the pictures are compared pixel by
    // pixel.
    for (const Handle<eng::SkinnedMesh>& mesh : {gpu, cpu}) {
        mesh->setTranslation(glm::vec3(-1.5f, -1.0f, 0.0f));
        mesh->updateGeometricState(0, true);
        mesh->setCurrentPose(pose);
    }

    // A copy of the values, taken before the first frame; keeping a handle to the buffer would
    // show later writes on both sides of the comparison.
    const std::vector<float> restPositions(gpu->getMeshData()->vertexBuffer->buffer->begin(),
                                           gpu->getMeshData()->vertexBuffer->buffer->end());

    // Rest pose first, to see that the turn changes the picture.
    pose->update();
    scene->spatials = {gpu};
    eng::gl().clearColor(0, 0, 0, 1);
    canvas->render();
    const std::vector<unsigned char> rest = target->readPixels();

    // The clip turns the elbow by 90 degrees about z.
    const float s = std::sqrt(0.5f);
    // Rotations are given with w first: (1,0,0,0) is no turn and (s,0,0,s) is 90 degrees about z.
    // The corner (4, 0.5) lies at (2, 0.5) from the elbow, turns to (-0.5, 2) and ends at (1.5,
    // 2). The corner (2, 0.5) is the mean of (2, 0.5) from the root and (1.5, 0) from the elbow,
    // so (1.75, 0.25).
    IO::AnimationChannelPtr turn = new IO::AnimationChannel("_jnt1", {0, 1}, floats({2, 0, 0, 2, 0, 0}), IceUtil::None,
                                                            floats({1, 0, 0, 0, s, 0, 0, s}));
    Handle<eng::AnimationClip> clip = eng::createAnimationClip(new IO::AnimationClip("bend", {turn}));
    // Time 1 is the clip's second key, where the turn is complete.
    testsupport::poseFromClip(*pose, *clip, 1.0f);

    canvas->render();
    const std::vector<unsigned char> onGpu = target->readPixels();
    scene->spatials = {cpu};
    canvas->render();
    const std::vector<unsigned char> onCpu = target->readPixels();

    // White on black makes the red byte enough for the comparison. The count of lit pixels rules
    // out two empty pictures agreeing, and the count against the rest pose rules out that neither
    // path applied the turn.
    int differentFromCpu = 0, differentFromRest = 0, lit = 0;
    for (int i = 0; i < SIZE * SIZE; ++i) {
        if (std::abs(onGpu[4 * i] - onCpu[4 * i]) > 2) ++differentFromCpu;
        if (std::abs(onGpu[4 * i] - rest[4 * i]) > 2) ++differentFromRest;
        if (onGpu[4 * i] > 250) ++lit;
    }
    EXPECT_GT(lit, 100);
    EXPECT_GT(differentFromRest, 50) << "the turn moved the strip";
    // Edge pixels may round either way.
    EXPECT_LE(differentFromCpu, 3);
    // The GPU path never writes the mesh's own vertices.
    EXPECT_EQ(restPositions, std::vector<float>(gpu->getMeshData()->vertexBuffer->buffer->begin(),
                                                gpu->getMeshData()->vertexBuffer->buffer->end()));
    gpu->setCurrentPose(Handle<eng::SkeletonPose>());
    cpu->setCurrentPose(Handle<eng::SkeletonPose>());
}

} // namespace framegltest
