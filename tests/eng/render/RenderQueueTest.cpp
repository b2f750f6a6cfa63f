// The render queue: which bucket a mesh lands in, the order buckets and
// their meshes are drawn in, and the masks that passes draw in steps with.
#include <eng/AbstractRenderBucket>
#include <eng/Camera>
#include <eng/Exception>
#include <eng/GL>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Mesh>
#include <eng/RenderContext>
#include <eng/RenderQueue>
#include <eng/Renderer>
#include <eng/Technique>
#include <eng/Texture>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace renderqueuetest {

using eng::Handle;
using eng::RenderBucketType;

// Writes the name of every mesh it is asked to draw into a shared log, with
// the renderer's orthographic state.
struct LoggingMaterial : eng::Material {
    // The type must already hold a technique named "default", because the constructor selects it
    // at once and the tests change settings through currentTechnique.
    explicit LoggingMaterial(std::vector<std::string>& log, const Handle<eng::MaterialType>& type)
        : eng::Material(type), log(log) {
        setTechnique("default");
    }
    // Replaces the engine's apply without calling it, so a mesh with this material leaves a log
    // entry instead of binding shaders. The fixture can therefore do without a GL context.
    void apply(eng::Renderer& renderer, eng::Mesh& mesh, eng::MeshData&) override {
        log.push_back(mesh.getName() + (renderer.orthoMode ? " (ortho)" : ""));
    }
    // A reference to the fixture's log, shared by the materials, so entries from different meshes
    // land in drawing order. The log must outlive the materials.
    std::vector<std::string>& log;
};

// Meshes come from mesh(), which ties them to the shared log; frame() queues and draws them and
// returns that log. Members are destroyed in reverse order, so the meshes and their materials go
// before the log they refer to.
class RenderQueueTest : public ::testing::Test {
protected:
    // The render context, the current camera and the type's technique have to be in place before a
    // test calls mesh() or draws, because the materials select the technique and the sorting needs
    // the camera.
    RenderQueueTest() : camera(new eng::Camera(800, 600)), type(new eng::MaterialType) {
        eng::RenderContext::setCurrent(new eng::RenderContext(Handle<eng::ContextCapabilities>()));
        eng::Camera::setCurrentCamera(camera); // at the origin, looking along +z
        type->techniques.push_back(Handle<eng::TechniqueType>(new eng::TechniqueType("default")));
    }
    ~RenderQueueTest() override { eng::RenderContext::setCurrent(Handle<eng::RenderContext>()); }

    // Builds a mesh with a logging material of its own, by default 5 units in front of the camera.
    // Its name is what appears in the log.
    Handle<eng::Mesh> mesh(const std::string& name, RenderBucketType bucket, const glm::vec3& at = glm::vec3(0, 0, 5)) {
        Handle<eng::Mesh> m(new eng::Mesh(name));
        m->getSceneHints()->renderBucketType = bucket;
        m->setMaterial(Handle<eng::Material>(new LoggingMaterial(log, type)), true);
        m->setTranslation(at);
        // Sets the world transform from the translation, so that sorting by position sees where
        // the mesh was put.
        m->updateGeometricState(0, true);
        // The buckets hold plain pointers, so the fixture keeps a handle to each mesh made here. A
        // test may then drop the returned handle without leaving a dangling entry in a bucket.
        meshes.push_back(m);
        return m;
    }

    eng::RenderSettings& settingsOf(const Handle<eng::Mesh>& m) {
        return *m->getMaterial()->currentTechnique->renderSettings;
    }

    // Queues the meshes in the given order and draws the queue as a frame does.
    std::vector<std::string> frame(const std::vector<Handle<eng::Mesh> >& order) {
        log.clear();
        // While drawingQueue is false, draw files the mesh in the bucket its scene hints name.
        // Skip is the exception: it draws at once.
        for (const Handle<eng::Mesh>& m : order) m->draw(renderer);
        // Tells the renderer that the queue is now being drawn, so that meshes are rendered
        // instead of being queued again. It is reset afterwards so that the next frame can queue.
        renderer.drawingQueue = true;
        renderer.renderQueue->renderBuckets(renderer);
        renderer.drawingQueue = false;
        return log;
    }

    // The enum's value is the index into the bucket list. Skip must not be passed, as its slot 7
    // is empty.
    eng::RenderBucket& bucket(RenderBucketType t) { return *renderer.renderQueue->buckets[static_cast<int>(t)]; }
    size_t queued(int t) {
        return static_cast<eng::AbstractRenderBucket&>(*renderer.renderQueue->buckets[t]).spatials.size();
    }

    Handle<eng::Camera> camera;
    Handle<eng::MaterialType> type;
    eng::Renderer renderer;
    std::vector<std::string> log;
    std::vector<Handle<eng::Mesh> > meshes;
};

TEST_F(RenderQueueTest, BucketsAreDrawnInTypeOrder) {
    eng::RenderQueue& queue = *renderer.renderQueue;
    // Slots 0 to 6 hold buckets, including type 4, which has no name in the enum used here; slot 7
    // belongs to Skip and stays null.
    ASSERT_EQ(8u, queue.buckets.size());
    EXPECT_FALSE(queue.buckets[7]);
    EXPECT_EQ(0x0FFFFFFF, queue.enabledBuckets);

    // Queued in a mixed order, so the expected sequence can come from the bucket numbers and not
    // from the order of queueing.
    const std::vector<Handle<eng::Mesh> > order = {
        mesh("post", RenderBucketType::PostBucket),          mesh("ortho", RenderBucketType::Ortho),
        mesh("four", static_cast<RenderBucketType>(4)),      mesh("transparent", RenderBucketType::Transparent),
        mesh("opaque", RenderBucketType::Opaque),            mesh("shadow", RenderBucketType::Shadow),
        mesh("pre", RenderBucketType::PreBucket),            mesh("skip", RenderBucketType::Skip)};
    // Skip draws while the scene is walked, before every queued mesh.
    EXPECT_EQ((std::vector<std::string>{"skip", "pre", "shadow", "opaque", "transparent", "four", "ortho (ortho)", "post"}),
              frame(order));
    // Drawing through renderBuckets also empties the buckets, so the next frame starts without
    // leftovers.
    for (int t = 0; t < 7; ++t) EXPECT_EQ(0u, queued(t)) << t;
    // Orthographic mode is on for the ortho bucket alone: the post mesh, drawn after it, is logged
    // without the suffix, and the renderer is back in normal mode at the end.
    EXPECT_FALSE(renderer.orthoMode);

    Handle<eng::Mesh> spare = mesh("spare", RenderBucketType::Opaque);
    const struct {
        int type;
        const char* message;
    } refused[] = {{-1, "Render bucket undefined for spatial"}, {7, "can't add spatial to bucket of type: Skip"}};
    for (const auto& r : refused) {
        try {
            queue.addToBucket(spare.get(), static_cast<RenderBucketType>(r.type));
            // ADD_FAILURE records the failure and lets the loop go on to the other refused type,
            // where FAIL would end the test.
            ADD_FAILURE() << r.type;
        } catch (const eng::Exception& e) {
            EXPECT_EQ(r.message, e.message());
        }
    }
    // A number without a bucket or a name fails in the name lookup.
    EXPECT_THROW(queue.addToBucket(spare.get(), static_cast<RenderBucketType>(9)), eng::IllegalArgumentException);
    // A refused mesh must not have been stored before the exception was thrown.
    for (int t = 0; t < 7; ++t) EXPECT_EQ(0u, queued(t)) << t;
}

TEST_F(RenderQueueTest, MasksDrawInStepsAndInvisibleMeshesQueueWithoutDrawing) {
    const std::vector<Handle<eng::Mesh> > order = {mesh("opaque", RenderBucketType::Opaque),
                                                    mesh("transparent", RenderBucketType::Transparent),
                                                    mesh("ortho", RenderBucketType::Ortho),
                                                    mesh("post", RenderBucketType::PostBucket)};
    Handle<eng::Mesh> hidden = mesh("hidden", RenderBucketType::Opaque);
    hidden->visible = false;
    for (const Handle<eng::Mesh>& m : order) m->draw(renderer);
    hidden->draw(renderer);
    // Both the opaque and the hidden mesh are waiting: visibility is not looked at when a mesh is
    // queued, only when it is drawn.
    EXPECT_EQ(2u, queued(2));

    eng::RenderQueue& queue = *renderer.renderQueue;
    renderer.drawingQueue = true;
    // Bit t + 1 of the mask switches type t on, so the set bits 4 to 7 stand for types 3 to 6, and
    // the opaque bucket, type 2 with bit 3, is off.
    queue.enabledBuckets = 0xF0; // types 3 to 6 only
    queue.renderBuckets(renderer);
    EXPECT_EQ((std::vector<std::string>{"transparent", "ortho (ortho)", "post"}), log);
    // A bucket that is masked out is neither drawn nor emptied, so a later pass can still draw it.
    EXPECT_EQ(2u, queued(2));
    for (int t = 3; t < 7; ++t) EXPECT_EQ(0u, queued(t)) << t;

    // drawBuckets keeps what it draws; the hidden mesh draws nothing.
    log.clear();
    // The complement of the mask above within the enabled bits: bits 4 to 7 are off and opaque is
    // on again.
    queue.enabledBuckets = 0x0FFFFF0F;
    queue.drawBuckets(renderer);
    queue.drawBuckets(renderer);
    // One entry for each of the two drawBuckets calls, both from the visible mesh; the hidden one
    // is still in the list, as the count of 2 shows.
    EXPECT_EQ((std::vector<std::string>{"opaque", "opaque"}), log);
    EXPECT_EQ(2u, queued(2));

    // An empty ortho bucket never switches to orthographic mode, so drawing it
    // inside one does not throw.
    queue.enabledBuckets = 0x0FFFFFFF;
    renderer.beginOrtho(true);
    EXPECT_NO_THROW(queue.renderBuckets(renderer));
    renderer.endOrtho();
    // renderBuckets clears the hidden mesh out as well, although it was not drawn.
    EXPECT_EQ(0u, queued(2));
}

TEST_F(RenderQueueTest, BucketListsAddRemoveAndSwitchTechniques) {
    Handle<eng::Mesh> a = mesh("a", RenderBucketType::Opaque), b = mesh("b", RenderBucketType::Opaque);
    eng::AbstractRenderBucket& opaque = static_cast<eng::AbstractRenderBucket&>(bucket(RenderBucketType::Opaque));
    opaque.add(a.get());
    opaque.add(b.get());
    // A bucket does not reject duplicates, so the list is now a, b, a. The removal below takes out
    // the first a and leaves b, a.
    opaque.add(a.get());
    opaque.remove(a.get());
    // Removing a mesh that was not added changes nothing.
    opaque.remove(mesh("c", RenderBucketType::Opaque).get());
    EXPECT_EQ((std::vector<eng::Spatial*>{b.get(), a.get()}), opaque.spatials);

    // Added after the materials of a and b were made from this type; they still find the technique
    // when the bucket switches them by name.
    type->techniques.push_back(Handle<eng::TechniqueType>(new eng::TechniqueType("depth")));
    Handle<eng::Mesh> bare(new eng::Mesh("bare")); // no material: skipped
    opaque.add(bare.get());
    opaque.setTechnique("depth");
    EXPECT_EQ("depth", a->getMaterial()->currentTechnique->techniqueType->name);
    EXPECT_EQ("depth", b->getMaterial()->currentTechnique->techniqueType->name);
    opaque.clear();
    EXPECT_TRUE(opaque.spatials.empty());
}

TEST_F(RenderQueueTest, OpaqueMeshesGroupByProgramAndTexturesThenFrontToBack) {
    // The bundles wrap no program. They serve as two distinct identities to group by, and these
    // handles keep them alive while the table below holds plain pointers.
    Handle<eng::ShaderBundle> first(new eng::ShaderBundle(Handle<eng::ShaderProgram>()));
    Handle<eng::ShaderBundle> second(new eng::ShaderBundle(Handle<eng::ShaderProgram>()));
    Handle<eng::TextureKey> stone = eng::TextureKey::newUniqueKey(), moss = eng::TextureKey::newUniqueKey();
    const struct {
        const char* name;
        float depth;
        eng::ShaderBundle* bundle;
        const Handle<eng::TextureKey>* texture;
    } rows[] = {{"a-far", 9, first.get(), &stone},  {"b-near", 1, second.get(), &stone}, {"a-near", 2, first.get(), &stone},
                {"b-far", 8, second.get(), &stone}, {"a-moss", 3, first.get(), &moss}};
    std::vector<Handle<eng::Mesh> > order;
    for (const auto& row : rows) {
        // The camera looks along +z from the origin, so z is the depth. Queued by distance alone
        // the order would mix both programs and textures: b-near, a-near, a-moss, b-far, a-far.
        Handle<eng::Mesh> m = mesh(row.name, RenderBucketType::Opaque, glm::vec3(0, 0, row.depth));
        // Nothing is compiled in this test, so the bundle that sorting compares is set by hand.
        m->getMaterial()->currentTechnique->shaderBundle = row.bundle;
        m->getMaterial()->currentTechnique->textureSettings->units[0].setTexture(*row.texture);
        order.push_back(m);
    }
    const std::vector<std::string> drawn = frame(order);
    // Each program's meshes in a row, each texture's within them, nearest first.
    auto position = [&](const char* n) { return std::find(drawn.begin(), drawn.end(), n) - drawn.begin(); };
    // The checks use relative positions because which program or texture group comes first is left
    // open; adjacency shows that no mesh of another group lies between the two.
    EXPECT_EQ(1, std::abs(position("b-near") - position("b-far")));
    EXPECT_LT(position("b-near"), position("b-far"));
    EXPECT_LT(position("a-near"), position("a-far"));
    EXPECT_EQ(1, position("a-far") - position("a-near")) << "the moss one is not between them";
    EXPECT_EQ(drawn, frame(order));
}

TEST_F(RenderQueueTest, TransparentMeshesFollowHintsThenDepthThenHeight) {
    // The glass and late meshes are the closest of the seven, so by depth they would come first.
    // Their hints outrank that: sort hint 5 puts late behind the unhinted ones, and the glass-like
    // hint puts glass behind late.
    Handle<eng::Mesh> glass = mesh("glass", RenderBucketType::Transparent, glm::vec3(0, 0, 1));
    settingsOf(glass).blendOrderHint = eng::BlendOrderHint::GlassLike;
    Handle<eng::Mesh> late = mesh("late", RenderBucketType::Transparent, glm::vec3(0, 0, 1));
    settingsOf(late).sortHint = 5;
    Handle<eng::Mesh> close = mesh("near", RenderBucketType::Transparent, glm::vec3(0, 0, 2));
    Handle<eng::Mesh> distant = mesh("far", RenderBucketType::Transparent, glm::vec3(0, 0, 6));
    // This mesh and the next two are equally far from the camera, so height decides, highest
    // first: y is 1 for high, 0 for right and -1 for low.
    Handle<eng::Mesh> low = mesh("low", RenderBucketType::Transparent, glm::vec3(0, -1, 4));
    Handle<eng::Mesh> high = mesh("high", RenderBucketType::Transparent, glm::vec3(0, 1, 4));
    Handle<eng::Mesh> right = mesh("right", RenderBucketType::Transparent, glm::vec3(1, 0, 4));
    EXPECT_EQ((std::vector<std::string>{"near", "high", "right", "low", "far", "late", "glass"}),
              frame({glass, distant, low, late, right, high, close}));

    // The same position and depth: by address, the same in every frame and
    // whatever the queueing order.
    Handle<eng::Mesh> twin1 = mesh("twin1", RenderBucketType::Transparent, glm::vec3(3, 3, 3));
    Handle<eng::Mesh> twin2 = mesh("twin2", RenderBucketType::Transparent, glm::vec3(3, 3, 3));
    // The allocator may place either twin lower, so the expected order is worked out from the
    // addresses at run time.
    const std::vector<std::string> lowerFirst =
        twin1.get() < twin2.get() ? std::vector<std::string>{"twin1", "twin2"} : std::vector<std::string>{"twin2", "twin1"};
    EXPECT_EQ(lowerFirst, frame({twin1, twin2}));
    EXPECT_EQ(lowerFirst, frame({twin2, twin1}));
}

TEST_F(RenderQueueTest, CloseAndBrokenPositionsStillSortToOneOrder) {
    // Depths and positions within the comparison tolerance of each other,
    // infinite and NaN ones: a comparison that is no strict weak ordering
    // makes the result depend on the input order (or breaks the sort).
    std::mt19937 random(7);
    // Offsets this small make many positions nearly equal. A tolerance comparison can then call a
    // equal to b and b equal to c, yet a different from c, which std::sort does not allow.
    std::uniform_real_distribution<float> jitter(-0.002f, 0.002f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<Handle<eng::Mesh> > order;
    for (int i = 0; i < 120; ++i) {
        glm::vec3 at(jitter(random), jitter(random), 4.0f + jitter(random));
        // Eight of the 120 meshes get a NaN height and six an infinite depth; mesh 0 gets both.
        // Odd and even numbers split them, so both the opaque and the transparent sorting meet
        // such values.
        if (i % 17 == 0) at.y = nan;
        if (i % 23 == 0) at.z = inf;
        const RenderBucketType t = i % 2 ? RenderBucketType::Transparent : RenderBucketType::Opaque;
        Handle<eng::Mesh> m = mesh("m" + std::to_string(i), t, at);
        m->getSceneHints()->orthoOrder = i % 3;
        order.push_back(m);
    }
    const std::vector<std::string> drawn = frame(order);
    // Checks that no mesh was lost or drawn twice before the frame serves as the reference for the
    // shuffled ones.
    ASSERT_EQ(120u, drawn.size());
    for (int round = 0; round < 5; ++round) {
        // Shuffles the handles while the meshes stay the same objects, so ties broken by address
        // come out alike in each round.
        std::shuffle(order.begin(), order.end(), random);
        EXPECT_EQ(drawn, frame(order)) << "round " << round;
    }
}

TEST_F(RenderQueueTest, OrthoSpatialsFollowTheirOrthoOrder) {
    std::vector<Handle<eng::Mesh> > order;
    // The number serves as both the name and the sort key, and the meshes share one position, so
    // the order in the log shows the key's effect. Negative values are allowed and come first.
    for (int ortho : {3, -2, 7, 0}) {
        Handle<eng::Mesh> m = mesh(std::to_string(ortho), RenderBucketType::Ortho);
        m->getSceneHints()->orthoOrder = ortho;
        order.push_back(m);
    }
    EXPECT_EQ((std::vector<std::string>{"-2 (ortho)", "0 (ortho)", "3 (ortho)", "7 (ortho)"}), frame(order));
}

} // namespace renderqueuetest
