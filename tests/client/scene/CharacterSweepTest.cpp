// The character's collision sweep on a small level of real meshes: a floor (with a raised part
// where a case needs one) in the navigation grid and walls in the obstruction grid.
#include "scene/node/CharacterNode.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"

#include "support/scene/SceneKit.h"

#include <eng/BoundingBox>
#include <eng/Buffer>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace charactersweeptest {

using namespace GameClient;
using eng::Handle;

// A mesh of the triangles (three corners each) hung under `parent`, placed and pickable.
void addTriangles(const Handle<eng::Node>& parent, const std::string& name, const std::vector<glm::vec3>& corners) {
    Handle<eng::Mesh> mesh(new eng::Mesh(name));
    std::vector<float> xyz;
    std::vector<unsigned short> order;
    for (size_t i = 0; i < corners.size(); ++i) {
        xyz.push_back(corners[i].x);
        xyz.push_back(corners[i].y);
        xyz.push_back(corners[i].z);
        order.push_back(static_cast<unsigned short>(i));
    }
    mesh->getMeshData()->setVertexBuffer(Handle<eng::Buffer<float> >(new eng::Buffer<float>(xyz.data(), xyz.data() + xyz.size())));
    mesh->getMeshData()->setIndexBuffer(
        Handle<eng::Buffer<unsigned short> >(new eng::Buffer<unsigned short>(order.data(), order.data() + order.size())));
    mesh->setModelBound(Handle<eng::BoundingVolume>(new eng::BoundingBox));
    mesh->updateModelBound();
    parent->attachChild(mesh);
    parent->updateGeometricState(0.0f, true);
}

// A horizontal rectangle at height y, both triangles facing up.
std::vector<glm::vec3> floorRect(float x0, float z0, float x1, float z1, float y) {
    return {glm::vec3(x0, y, z0), glm::vec3(x0, y, z1), glm::vec3(x1, y, z1),
            glm::vec3(x0, y, z0), glm::vec3(x1, y, z1), glm::vec3(x1, y, z0)};
}

// A wall 3 high on the ground from a to b (x, z), wound so that its front faces `front`.
std::vector<glm::vec3> wall(const glm::vec2& a, const glm::vec2& b, const glm::vec2& front) {
    glm::vec3 p(a.x, 0.0f, a.y), q(b.x, 0.0f, b.y), r(b.x, 3.0f, b.y), s(a.x, 3.0f, a.y);
    const glm::vec3 normal = glm::cross(q - p, r - p);
    if (glm::dot(normal, glm::vec3(front.x, 0.0f, front.y) - p) < 0.0f) std::swap(q, s);
    return {p, q, r, p, r, s};
}

class CharacterSweep : public ::testing::Test {
protected:
    void SetUp() override {
        character = kit.addCharacter("sweeper", glm::vec3(0.0f));
        navGrid = kit.grid->getNavGridNode();
        obstructions = kit.grid->getObstructionGridNode();
    }
    // The whole sweep from the origin; `blocked` reports the flag.
    glm::vec3 sweepTo(const glm::vec3& to, bool& blocked, bool obstructionFlag = false) {
        refresh();
        glm::vec3 result;
        blocked = false;
        return character->sweepMove(result, glm::vec3(0.0f), to, to, obstructionFlag, &blocked);
    }

    // The grids' bounds after the meshes were hung in.
    void refresh() {
        navGrid->updateGeometricState(0.0f, true);
        obstructions->updateGeometricState(0.0f, true);
    }

    testsupport::SceneKit kit;
    Handle<CharacterNode> character;
    Handle<eng::Node> navGrid;
    Handle<eng::Node> obstructions;
};

TEST_F(CharacterSweep, AnOpenFloorIsWalkedToTheEndInBoundedSteps) {
    addTriangles(navGrid, "floor", floorRect(-10, -10, 10, 10, 0));
    bool blocked = true;
    const glm::vec3 end = sweepTo(glm::vec3(0.0f, 0.0f, -4.0f), blocked);
    EXPECT_FALSE(blocked);
    EXPECT_NEAR(-4.0f, end.z, 1e-5f);
    EXPECT_NEAR(0.0f, end.y, 1e-5f);
    // Seven half-unit steps leave 0.5 to go, then the final step: never more than distance / 0.5 + 1.
    EXPECT_LE(character->sweepSteps, 9u);

    // No distance: only the final step runs.
    character->sweepSteps = 0;
    sweepTo(glm::vec3(0.0f), blocked);
    EXPECT_EQ(1u, character->sweepSteps);
}

TEST_F(CharacterSweep, AWallAheadStopsTheSweepBeforeIt) {
    addTriangles(navGrid, "floor", floorRect(-10, -10, 10, 10, 0));
    addTriangles(obstructions, "wall", wall(glm::vec2(-10, -3), glm::vec2(10, -3), glm::vec2(0, 0)));
    bool blocked = false;
    const glm::vec3 end = sweepTo(glm::vec3(0.0f, 0.0f, -6.0f), blocked);
    EXPECT_TRUE(blocked);
    EXPECT_NEAR(-2.5f, end.z, 1e-4f);
    EXPECT_NEAR(0.0f, end.x, 1e-4f);
    // The convenience form sweeps the same way.
    refresh();
    EXPECT_NEAR(-2.5f, character->sweepMove(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -6.0f)).z, 1e-4f);
}

TEST_F(CharacterSweep, AnAngledWallIsSlidAlongWithinTheStepBound) {
    addTriangles(navGrid, "floor", floorRect(-20, -20, 20, 20, 0));
    // The line x + z = -3, faced from the origin.
    addTriangles(obstructions, "slope", wall(glm::vec2(-17, 14), glm::vec2(17, -20), glm::vec2(0, 0)));
    refresh();
    glm::vec3 result;
    std::vector<glm::vec3> path;
    bool blocked = false;
    character->sweepMove(result, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -6.0f), glm::vec3(0.0f, 0.0f, -6.0f), false,
                         &blocked, &path);
    // Pushed sideways along the wall, never through it.
    EXPECT_GT(result.x, 0.5f);
    EXPECT_GT(result.x + result.z, -3.0f);
    EXPECT_GT(path.size(), 7u);
    for (const glm::vec3& point : path) EXPECT_GT(point.x + point.z, -3.0f) << point.x << "," << point.z;
    // Steps never exceed the straight walk (12) + 8 + the final one.
    EXPECT_LE(character->sweepSteps, 21u);
}

TEST_F(CharacterSweep, GroundTwoOrMoreAboveIsRefused) {
    struct Case {
        float height;
        bool climbs;
    };
    for (const Case& c : {Case{2.0f, false}, Case{1.5f, true}, Case{-2.0f, false}}) {
        SCOPED_TRACE(c.height);
        const Handle<eng::Node> nav(new eng::Node("nav"));
        navGrid->attachChild(nav);
        addTriangles(nav, "ground", floorRect(-10, -2.25f, 10, 10, 0));
        addTriangles(nav, "step", floorRect(-10, -10, 10, -2.25f, c.height));
        bool blocked = false;
        // The destination lies on the step.
        const glm::vec3 end = sweepTo(glm::vec3(0.0f, c.height, -5.0f), blocked);
        if (c.climbs) {
            EXPECT_FALSE(blocked);
            EXPECT_NEAR(-5.0f, end.z, 1e-4f);
            EXPECT_NEAR(c.height, end.y, 1e-4f);
        } else {
            // Stopped on the low ground before the step.
            EXPECT_TRUE(blocked);
            EXPECT_GT(end.z, -2.25f);
            EXPECT_LT(end.z, -1.5f);
            EXPECT_NEAR(0.0f, end.y, 1e-4f);
        }
        navGrid->detachChild(nav);
    }
}

TEST_F(CharacterSweep, ADestinationOffTheMeshEndsJustInsideItsEdge) {
    addTriangles(navGrid, "floor", floorRect(-10, -10, 10, 10, 0));
    bool blocked = false;
    const glm::vec3 end = sweepTo(glm::vec3(0.0f, 0.0f, 15.0f), blocked);
    EXPECT_LT(end.z, 10.0f);
    EXPECT_GT(end.z, 9.9f);
    EXPECT_NEAR(0.0f, end.x, 0.05f);
}

TEST_F(CharacterSweep, GhostModeGoesStraightToTheDestination) {
    addTriangles(navGrid, "floor", floorRect(-10, -10, 10, 10, 0));
    addTriangles(obstructions, "wall", wall(glm::vec2(-10, -3), glm::vec2(10, -3), glm::vec2(0, 0)));
    kit.scene->ghostMode = true;
    bool blocked = true;
    const glm::vec3 end = sweepTo(glm::vec3(0.3f, 0.0f, -6.0f), blocked);
    EXPECT_FALSE(blocked);
    EXPECT_EQ(glm::vec3(0.3f, 0.0f, -6.0f), end);
}

TEST_F(CharacterSweep, MonsterObstructionsCountOnlyWhenAsked) {
    addTriangles(navGrid, "floor", floorRect(-10, -10, 10, 10, 0));
    const Handle<eng::Node> monsters = kit.grid->getMonsterObstructionGridNode();
    addTriangles(monsters, "monster", wall(glm::vec2(-10, -3), glm::vec2(10, -3), glm::vec2(0, 0)));
    bool blocked = false;
    EXPECT_NEAR(-6.0f, sweepTo(glm::vec3(0.0f, 0.0f, -6.0f), blocked, false).z, 1e-4f);
    EXPECT_NEAR(-2.5f, sweepTo(glm::vec3(0.0f, 0.0f, -6.0f), blocked, true).z, 1e-4f);
    EXPECT_TRUE(blocked);
}

TEST_F(CharacterSweep, AStraightPathCollapsesToItsEnds) {
    addTriangles(navGrid, "floor", floorRect(-10, -10, 10, 10, 0));
    refresh();
    glm::vec3 result;
    std::vector<glm::vec3> path;
    character->sweepMove(result, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -2.0f), glm::vec3(0.0f, 0.0f, -2.0f), false,
                         nullptr, &path);
    ASSERT_EQ(5u, path.size());
    path.clear();
    character->sweepPath(result, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -2.0f), false, path);
    ASSERT_EQ(2u, path.size());
    EXPECT_EQ(glm::vec3(0.0f), path[0]);
    EXPECT_NEAR(-2.0f, path[1].z, 1e-5f);
}

} // namespace charactersweeptest
