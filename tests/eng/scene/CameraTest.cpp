// Cameras against the recording GL stand-in, and billboards turning towards them.
#include <eng/BillboardNode>
#include <eng/BoundingSphere>
#include <eng/Camera>
#include <eng/GL>
#include <eng/RenderContext>
#include <eng/Renderer>

#include "support/EngSupport.h"
#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <sstream>

namespace {

using eng::Camera;
using eng::FrustumIntersect;
using eng::Handle;
using testsupport::expectVec;
using testsupport::glCall;

// A fresh render context, current for the test, under the recording GL.
class CameraTest : public ::testing::Test {
protected:
    CameraTest() : scoped(&gl) {
        eng::RenderContext::setCurrent(new eng::RenderContext(Handle<eng::ContextCapabilities>()));
    }
    ~CameraTest() override { eng::RenderContext::setCurrent(Handle<eng::RenderContext>()); }

    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    eng::Renderer renderer;
};

TEST_F(CameraTest, FirstApplySendsEverythingThenOnlyChanges) {
    Handle<Camera> camera(new Camera(800, 600));
    EXPECT_TRUE(std::isnan(camera->fovY));
    EXPECT_EQ(Camera::Perspective, camera->projectionMode);

    camera->apply(renderer);
    EXPECT_EQ((std::vector<std::string>{glCall("depthRange", 0.0, 1.0), glCall("viewport", 0, 0, 800, 600)}),
              gl.calls());
    EXPECT_EQ(camera.get(), Camera::getCurrentCamera().get());
    EXPECT_EQ(camera->getProjectionMatrix(), renderer.projection);
    EXPECT_EQ(camera->getViewMatrix(), renderer.modelView);
    EXPECT_EQ(renderer.projection * renderer.modelView, renderer.viewProjection);
    // Near 1 and far 2 over the frustum -0.5 ... 0.5.
    EXPECT_FLOAT_EQ(2.0f, renderer.projection[0][0]);
    EXPECT_FLOAT_EQ(-3.0f, renderer.projection[2][2]);
    EXPECT_FLOAT_EQ(-4.0f, renderer.projection[3][2]);

    gl.clearCalls();
    camera->apply(renderer);
    EXPECT_TRUE(gl.calls().empty());

    // Only what changed goes out; a viewport of fractions is truncated to pixels.
    camera->viewportLeft = 0.5f;
    camera->viewportTop = 0.75f;
    camera->markViewportChanged();
    camera->apply(renderer);
    EXPECT_EQ((std::vector<std::string>{glCall("viewport", 400, 0, 400, 450)}), gl.calls());

    // Another camera becomes current; the record already holds its depth range.
    gl.clearCalls();
    Handle<Camera> other(new Camera(800, 600));
    other->apply(renderer);
    EXPECT_EQ((std::vector<std::string>{glCall("viewport", 0, 0, 800, 600)}), gl.calls());
    EXPECT_EQ(other.get(), Camera::getCurrentCamera().get());
}

TEST_F(CameraTest, PerspectiveFrustum) {
    Camera camera(800, 600);
    camera.setFrustumPerspective(45.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
    EXPECT_NEAR(0.414214f, camera.frustumTop, 1e-6f);
    EXPECT_NEAR(0.552285f, camera.frustumRight, 1e-6f);
    EXPECT_FLOAT_EQ(-camera.frustumTop, camera.frustumBottom);
    EXPECT_FLOAT_EQ(45.0f, camera.fovY);
    EXPECT_FLOAT_EQ(1000.0f, camera.frustumFar);

    for (float aspect : {INFINITY, -INFINITY, NAN}) {
        camera.setFrustumPerspective(90.0f, aspect, 2.0f, 3.0f);
        EXPECT_FLOAT_EQ(45.0f, camera.fovY);
        EXPECT_NEAR(0.552285f, camera.frustumRight, 1e-6f);
    }
}

TEST_F(CameraTest, ScreenAndWorldRoundTrip) {
    Camera camera(800, 600);
    camera.location = glm::vec3(1, 2, 3);
    camera.lookAt(glm::vec3(4, 0, 9), glm::vec3(0, 1, 0));
    camera.setFrustumPerspective(60.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    for (const glm::vec3& s : {glm::vec3(200, 450, 0.25f), glm::vec3(400, 300, 0.9f), glm::vec3(0, 600, 0.0f)}) {
        const glm::vec3 world = camera.getWorldCoordinates(glm::vec2(s), s.z);
        const glm::vec3 ndc = camera.project(world);
        expectVec(glm::vec3(s.x / 400 - 1, s.y / 300 - 1, s.z * 2 - 1), ndc, 2e-4f);
    }

    // The pick ray through the centre of a default camera starts on the near
    // plane and runs along the view direction.
    Camera straight(800, 600);
    const eng::Ray ray = straight.getPickRay(glm::vec2(400, 300));
    expectVec(glm::vec3(0, 0, 1), ray.origin);
    expectVec(glm::vec3(0, 0, 1), ray.direction);
    EXPECT_TRUE(std::isinf(ray.extent));
}

TEST_F(CameraTest, LookAtAndItsFallbacks) {
    Camera camera(800, 600);
    camera.lookAt(glm::vec3(10, 0, 0), glm::vec3(0, 1, 0));
    expectVec(glm::vec3(1, 0, 0), camera.direction);
    expectVec(glm::vec3(0, 0, -1), camera.left);
    expectVec(glm::vec3(0, 1, 0), camera.up);

    // Straight up: up x direction vanishes, the left axis takes its fallback.
    camera.lookAt(glm::vec3(0, 10, 0), glm::vec3(0, 1, 0));
    expectVec(glm::vec3(0, 1, 0), camera.direction);
    expectVec(glm::vec3(0, 0, -1), camera.left);
    expectVec(glm::vec3(-1, 0, 0), camera.up);

    std::ostringstream printed;
    Camera(1, 1).print(printed);
    EXPECT_EQ("Camera: loc - 0.00 0.00 0.00 dir - 0.00 0.00 1.00 up - 0.00 1.00 0.00 left - 1.00 0.00 0.00",
              printed.str());
}

TEST_F(CameraTest, FrustumTest) {
    Camera camera(800, 600);
    EXPECT_EQ(FrustumIntersect::Inside, camera.contains(Handle<eng::BoundingVolume>()));

    Handle<eng::BoundingVolume> inside(new eng::BoundingSphere(0.1f, glm::vec3(0, 0, 1.5f)));
    EXPECT_EQ(FrustumIntersect::Inside, camera.contains(inside));
    EXPECT_EQ(0x3fu, camera.getPlaneState()) << "inside all six planes";
    camera.setPlaneState(0);
    Handle<eng::BoundingVolume> across(new eng::BoundingSphere(0.1f, glm::vec3(0, 0, 2.0f)));
    EXPECT_EQ(FrustumIntersect::Intersects, camera.contains(across));

    // A parallel box: behind the eye a bound lies inside every side and is
    // culled by the near plane, which it then tries first.
    camera.setPlaneState(0);
    camera.projectionMode = Camera::Parallel;
    camera.updateFrustumCoefficients();
    camera.updateWorldPlanes();
    Handle<eng::BoundingVolume> behind(new eng::BoundingSphere(0.25f, glm::vec3(0, 0, -5)));
    EXPECT_EQ(FrustumIntersect::Outside, camera.contains(behind));
    EXPECT_EQ(5, behind->checkPlane);

    // In parallel mode the top of the box maps to clip y = -1.
    expectVec(glm::vec3(0, -1, 0), camera.project(glm::vec3(0, camera.frustumTop, 1.5f)) * glm::vec3(1, 1, 0));
}

// The world rotation as the matrix whose columns are its axes.
glm::mat3 axesOf(const eng::Spatial& spatial) { return glm::mat3_cast(spatial.getWorldRotation()); }

TEST_F(CameraTest, BillboardsTurnTowardsTheCamera) {
    Handle<Camera> camera(new Camera(800, 600));
    camera->location = glm::vec3(3, 4, -5);
    camera->lookAt(glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    camera->apply(renderer);

    Handle<eng::Node> parent(new eng::Node("parent"));
    parent->setRotation(glm::angleAxis(1.2f, glm::normalize(glm::vec3(1, 2, 0))));
    parent->setTranslation(glm::vec3(0, 1, 0));
    Handle<eng::BillboardNode> billboard(new eng::BillboardNode("bb"));
    Handle<eng::Node> child(new eng::Node("child"));
    billboard->attachChild(child);
    parent->attachChild(billboard);
    parent->updateGeometricState(0, true);

    // ScreenAligned: the viewer's orientation whatever the parent's.
    billboard->rotateBillboard();
    const glm::mat3 axes = axesOf(*billboard);
    expectVec(-camera->left, axes[0]);
    expectVec(camera->up, axes[1]);
    expectVec(-camera->direction, axes[2]);
    expectVec(-camera->left, axesOf(*child)[0]) ;
    expectVec(-camera->direction, axesOf(*child)[2]);

    // CameraAligned: Z at the camera's location, X horizontal.
    billboard->alignment = eng::BillboardNode::CameraAligned;
    billboard->rotateBillboard();
    const glm::vec3 towards = glm::normalize(camera->location - billboard->getWorldTranslation());
    expectVec(towards, axesOf(*billboard)[2]);
    EXPECT_NEAR(0.0f, axesOf(*billboard)[0].y, 1e-6f);

    // AxialY keeps its own Y axis and turns Z towards the camera about it.
    billboard->alignment = eng::BillboardNode::AxialY;
    billboard->rotateBillboard();
    const glm::mat3 parentAxes = axesOf(*parent);
    expectVec(parentAxes[1], axesOf(*billboard)[1]);
    const glm::vec3 z = axesOf(*billboard)[2];
    const glm::vec3 flat = glm::normalize(towards - parentAxes[1] * glm::dot(towards, parentAxes[1]));
    expectVec(flat, z);

    // A copy keeps the alignment settings and copies the children.
    billboard->cameraOffset = 0.5f;
    Handle<eng::BillboardNode> copy = eng::dynamicHandleCast<eng::BillboardNode>(billboard->makeCopy(true, true));
    ASSERT_TRUE(copy);
    EXPECT_EQ(eng::BillboardNode::AxialY, copy->alignment);
    EXPECT_EQ(0.5f, copy->cameraOffset);
    EXPECT_EQ("bb", copy->getName());
    EXPECT_EQ(1u, copy->getNumberOfChildren());
}

TEST_F(CameraTest, ScreenAlignedOffsetAndMotion) {
    Handle<Camera> camera(new Camera(800, 600));
    camera->location = glm::vec3(0, 0, -10);
    camera->apply(renderer);

    Handle<eng::BillboardNode> billboard(new eng::BillboardNode);
    Handle<eng::Node> child(new eng::Node);
    billboard->attachChild(child);
    billboard->cameraOffset = 2.0f;
    billboard->alignToMotion = true;
    billboard->setTranslation(glm::vec3(0, 0, 0));
    billboard->updateGeometricState(0, true);
    billboard->rotateBillboard(); // no motion yet: the children keep their rotation
    expectVec(glm::vec3(0, 0, -2), billboard->getWorldTranslation());
    EXPECT_EQ(glm::quat(1, 0, 0, 0), child->getRotation());

    // Moving sideways (across the camera's horizontal direction) turns the
    // children a quarter about Z.
    billboard->setTranslation(glm::vec3(5, 0, 0));
    billboard->updateGeometricState(0, true);
    billboard->rotateBillboard();
    const glm::mat3 spin = glm::mat3_cast(child->getRotation());
    expectVec(glm::vec3(0, 0, 1), spin[2]);
    EXPECT_NEAR(1.0f, std::fabs(spin[0].y), 1e-3f);
}

} // namespace
