// The canvas renderer's debugger on a real GL context: the bounds a scene
// asks for during its render come out as white wireframes where their edges
// project, and nothing else is drawn.
#include <eng/BoundingBox>
#include <eng/BoundingSphere>
#include <eng/Box>
#include <eng/Camera>
#include <eng/CanvasRenderer>
#include <eng/Debugger>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Mesh>
#include <eng/OrientedBoundingBox>
#include <eng/OrientedBox>
#include <eng/Renderer>
#include <eng/RendererUtil>
#include <eng/Scene>
#include <eng/Sphere>

#include "eng/render/RenderFixtures.h"
#include "eng/scene/SceneFixtures.h"
#include "support/GLContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace debugdrawgltest {

using eng::Handle;

// Width and height of the square canvas in pixels, and also the row length used to index the
// pixels read back.
const int SIZE = 64;

// Asks the canvas's debugger for the bounds of its spatials, as the level
// scene does while it has a debugger.
struct DebugScene : eng::Scene {
    // The canvas holds the scene through its scene handle, so the scene refers back by plain
    // reference and does not own the canvas.
    explicit DebugScene(eng::CanvasRenderer& canvas) : canvas(canvas) {}
    bool render(eng::Renderer& renderer) override {
        for (const Handle<eng::Spatial>& s : spatials) {
            s->onDraw(renderer);
            // This only puts the bound in the debugger's pending list. The wireframe is drawn
            // later in the same canvas render, after this scene's render has returned.
            canvas.getDebugger()->drawBounds(s);
        }
        return true;
    }
    void update(float, float) override {}
    eng::CanvasRenderer& canvas;
    std::vector<Handle<eng::Spatial> > spatials;
};

// Distance from pixel centre p to the segment a-b.
float distanceToSegment(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b) {
    const glm::vec2 ab = b - a;
    // t is the position of p's projection along a-b, held to the ends of the segment. For a = (0,
    // 0), b = (4, 0) and p = (6, 0) it is 24 / 16 = 1.5, clamped to 1, which gives a distance of
    // 2. The ends must differ, or this divides zero by zero.
    const float t = glm::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + t * ab));
}

class DebugDrawGLTest : public rendertest::OffscreenGLTest {
protected:
    DebugDrawGLTest() : rendertest::OffscreenGLTest(SIZE) {}

    void SetUp() override {
        rendertest::OffscreenGLTest::SetUp();
        // Returning from the base SetUp does not mean that it succeeded: a skip or fatal failure
        // there only ends that function, so it has to be checked before any GL use here.
        if (IsSkipped() || HasFatalFailure()) return;
        canvas = new eng::CanvasRenderer;
        canvas->setCanvas(eng::Canvas{SIZE, SIZE, false});
        scene = new DebugScene(*canvas);
        canvas->scene = scene;
        // The pixel checks count on a black background, so it is set here rather than left to the
        // context's state.
        eng::gl().clearColor(0, 0, 0, 1);
    }

    // Undoes SetUp in reverse: the scene and the canvas are let go before the base class takes
    // down what it set up. The assignments also work if SetUp returned early and the handles are
    // still empty.
    void TearDown() override {
        scene = nullptr;
        canvas = nullptr;
        rendertest::OffscreenGLTest::TearDown();
    }

    // The model bound has to be set before updateGeometricState, which derives from it the world
    // bound that the debugger draws. The leaf is returned so that a test can compare against that
    // world bound.
    Handle<scenetest::Leaf> addLeaf(const Handle<eng::BoundingVolume>& bound) {
        Handle<scenetest::Leaf> leaf(new scenetest::Leaf("leaf"));
        leaf->modelBound = bound;
        leaf->updateGeometricState(0, true);
        scene->spatials.push_back(leaf);
        return leaf;
    }

    glm::vec2 toPixels(const glm::vec3& p) {
        // Dividing by w gives coordinates from -1 to 1, which are then scaled to 0 to 64. The
        // origin, straight ahead of the camera, lands at (32, 32). y is not flipped, so it grows
        // upwards like GL's rows.
        const glm::vec4 clip = canvas->camera->getViewProjectionMatrix() * glm::vec4(p, 1.0f);
        return glm::vec2((clip.x / clip.w + 1.0f) * 0.5f * SIZE, (clip.y / clip.w + 1.0f) * 0.5f * SIZE);
    }

    // Four bytes per pixel, row by row: pixel (3, 2) starts at (2 * 64 + 3) * 4 = 524. x and y
    // must lie within 0 to 63. Values between this limit and the one in isBlack count as neither
    // colour.
    static bool isWhite(const std::vector<unsigned char>& pixels, int x, int y) {
        const unsigned char* p = &pixels[(static_cast<size_t>(y) * SIZE + x) * 4];
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
    static bool isBlack(const std::vector<unsigned char>& pixels, int x, int y) {
        const unsigned char* p = &pixels[(static_cast<size_t>(y) * SIZE + x) * 4];
        return p[0] < 30 && p[1] < 30 && p[2] < 30;
    }

    Handle<eng::CanvasRenderer> canvas;
    Handle<DebugScene> scene;
};

TEST_F(DebugDrawGLTest, ABoxBoundShowsWhereItsEdgesProject) {
    addLeaf(new eng::BoundingBox(glm::vec3(0.5f, 0, 0), 2.0f, 1.5f, 2.0f));
    ASSERT_TRUE(canvas->render());
    const std::vector<unsigned char> pixels = target->readPixels();

    glm::vec2 corners[8];
    // The debugger reshapes one shared box mesh for each box bound. As this scene has a single
    // one, the mesh still has its shape after the render, and its vertices are the drawn corners.
    const eng::Box& box = *canvas->getDebugger()->getShared().boxMesh;
    const std::array<glm::vec3, 8> world = box.computeVertices();
    for (int i = 0; i < 8; ++i) corners[i] = toPixels(world[i]);
    // The twelve edges: around the back, around the front, and front to back.
    const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {5, 4}, {4, 6}, {6, 7}, {7, 5},
                              {0, 5}, {1, 4}, {2, 6}, {3, 7}};
    for (const auto& e : edges) {
        // The middle is taken between the projected ends. Perspective keeps lines straight, so
        // this point lies on the drawn edge even where it is not the projection of the edge's own
        // middle.
        const glm::vec2 middle = (corners[e[0]] + corners[e[1]]) * 0.5f;
        // One white pixel in the 3 by 3 block around the middle is enough, which allows for
        // rounding in int() and in how GL rasterises lines.
        bool lit = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                lit = lit || isWhite(pixels, int(middle.x) + dx, int(middle.y) + dy);
        EXPECT_TRUE(lit) << "edge " << e[0] << "-" << e[1] << " at " << middle.x << ", " << middle.y;
    }
    // Wireframe: a pixel away from every line joining two corners (edges and
    // the faces' diagonals among them) stays black.
    int blank = 0;
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            // Pixel centres lie at half coordinates, in the same scale that toPixels uses.
            const glm::vec2 p(x + 0.5f, y + 0.5f);
            float nearest = 1e9f;
            for (int a = 0; a < 8; ++a)
                for (int b = a + 1; b < 8; ++b)
                    nearest = std::min(nearest, distanceToSegment(p, corners[a], corners[b]));
            // Lines within two pixels are left unjudged, since a line may colour pixels beside its
            // exact path.
            if (nearest < 2.0f) continue;
            ++blank;
            EXPECT_TRUE(isBlack(pixels, x, y)) << x << ", " << y;
        }
    }
    // Makes sure that the black check was applied to a good share of the 4096 pixels and did not
    // pass for want of any.
    EXPECT_GT(blank, 1000);
    EXPECT_EQ(0u, canvas->getDebugger()->getPendingCount());
}

TEST_F(DebugDrawGLTest, EachKindOfBoundReshapesItsOwnMesh) {
    // One bound of each kind, because each kind has one shared mesh: a second sphere would
    // overwrite the shape that is checked after the render.
    const Handle<scenetest::Leaf> sphere = addLeaf(new eng::BoundingSphere(1.5f, glm::vec3(-2, 1, 0)));
    addLeaf(new eng::BoundingBox(glm::vec3(2, 1, 0), 0.5f, 0.75f, 1.0f));
    // The first two axes are unit vectors turned by 45 degrees about z, so this box cannot be
    // mistaken for an axis-aligned one.
    const Handle<scenetest::Leaf> oriented = addLeaf(new eng::OrientedBoundingBox(
        glm::vec3(0, -2, 0), glm::vec3(0.70710677f, 0.70710677f, 0), glm::vec3(-0.70710677f, 0.70710677f, 0),
        glm::vec3(0, 0, 1), glm::vec3(1, 0.5f, 0.5f)));
    ASSERT_TRUE(canvas->render());
    const eng::Debugger::Shared& shared = canvas->getDebugger()->getShared();
    EXPECT_EQ(glm::vec3(-2, 1, 0), shared.sphereMesh->center);
    // The world bounds the meshes take their shapes from.
    EXPECT_EQ(static_cast<const eng::BoundingSphere&>(*sphere->getWorldBound()).radius, shared.sphereMesh->radius);
    // Only near 1.5, as the world radius has been through the leaf's transform; the comparison
    // with the world bound itself is exact.
    EXPECT_NEAR(1.5f, shared.sphereMesh->radius, 1e-4f);
    EXPECT_EQ(10, shared.sphereMesh->zSamples);
    EXPECT_EQ(10, shared.sphereMesh->radialSamples);
    EXPECT_EQ(glm::vec3(2, 1, 0), shared.boxMesh->center);
    EXPECT_EQ(0.75f, shared.boxMesh->yExtent);
    EXPECT_EQ(glm::vec3(0, -2, 0), shared.orientedBoxMesh->center);
    const eng::OrientedBoundingBox& orientedBound =
        static_cast<const eng::OrientedBoundingBox&>(*oriented->getWorldBound());
    EXPECT_EQ(orientedBound.extent, shared.orientedBoxMesh->extent);
    EXPECT_EQ(orientedBound.xAxis, shared.orientedBoxMesh->xAxis);

    // Each shape left white pixels on its own part of the canvas.
    const std::vector<unsigned char> pixels = target->readPixels();
    const glm::vec3 centres[3] = {glm::vec3(-2, 1, 0), glm::vec3(2, 1, 0), glm::vec3(0, -2, 0)};
    // Counts white pixels in a 17 by 17 window around each centre. (-2, 1, 0) projects to about
    // (16.5, 39.7), so the window stays inside the canvas and isWhite is never given an index
    // outside the pixels.
    for (const glm::vec3& c : centres) {
        const glm::vec2 at = toPixels(c);
        int white = 0;
        for (int y = int(at.y) - 8; y <= int(at.y) + 8; ++y)
            for (int x = int(at.x) - 8; x <= int(at.x) + 8; ++x) white += isWhite(pixels, x, y);
        EXPECT_GT(white, 10) << c.x << ", " << c.y;
    }

    // The queue was emptied: drawing it again draws nothing.
    eng::Renderer::clear(eng::CanvasRenderer::CLEAR_COLOR | eng::CanvasRenderer::CLEAR_DEPTH);
    // Calls the debugger directly on the cleared canvas, since a full canvas render would run the
    // scene and fill the pending list again.
    canvas->getDebugger()->render(*canvas->renderer);
    const std::vector<unsigned char> after = target->readPixels();
    int lit = 0;
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) lit += !isBlack(after, x, y);
    EXPECT_EQ(0, lit);
}

// Notes, when the render queue draws its mesh, what the debugger has done by then.
struct OrderMaterial : eng::Material {
    explicit OrderMaterial(eng::CanvasRenderer& canvas)
        : eng::Material(Handle<eng::MaterialType>(new eng::MaterialType)), canvas(canvas) {}
    // Takes a snapshot instead of checking on the spot, because the debugger's state during the
    // queue's draw can no longer be told apart once the frame is over.
    void apply(eng::Renderer& renderer, eng::Mesh&, eng::MeshData&) override {
        drawnFromQueue = renderer.drawingQueue;
        pendingThen = canvas.getDebugger()->getPendingCount();
        boxCenterThen = canvas.getDebugger()->getShared().boxMesh->center;
    }
    eng::CanvasRenderer& canvas;
    bool drawnFromQueue = false;
    // Starts at a value other than the expected 0, so that an apply that never ran cannot look
    // like an emptied list.
    size_t pendingThen = 99;
    glm::vec3 boxCenterThen;
};

TEST_F(DebugDrawGLTest, BoundsAreDrawnAfterTheSceneAndBeforeTheRenderQueue) {
    // The shared box mesh takes this centre only when the debugger draws the bound, so finding it
    // in the snapshot proves that this happened before the queue's draw.
    addLeaf(new eng::BoundingBox(glm::vec3(1, 2, 0), 0.5f, 0.5f, 0.5f));
    Handle<eng::Mesh> queued(new eng::Mesh("queued"));
    queued->getSceneHints()->cullHint = eng::CullHint::Never;
    Handle<OrderMaterial> material(new OrderMaterial(*canvas));
    queued->setMaterial(material, true);
    scene->spatials.push_back(queued);
    ASSERT_TRUE(canvas->render());
    // Fatal, because the two values below mean something only if the material was applied from the
    // queue.
    ASSERT_TRUE(material->drawnFromQueue);
    EXPECT_EQ(0u, material->pendingThen);
    EXPECT_EQ(glm::vec3(1, 2, 0), material->boxCenterThen);
}

TEST_F(DebugDrawGLTest, NoDebuggerUntilOneIsAskedFor) {
    Handle<eng::CanvasRenderer> fresh(new eng::CanvasRenderer);
    // Reads the field itself, as getDebugger() would create the object whose absence is checked.
    // Later calls return that same one, and no setCanvas is needed for it.
    EXPECT_FALSE(fresh->debugger);
    const Handle<eng::Debugger> first = fresh->getDebugger();
    EXPECT_TRUE(first);
    EXPECT_EQ(first.get(), fresh->getDebugger().get());
}

} // namespace debugdrawgltest
