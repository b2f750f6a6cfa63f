// Passes, frame buffers and the canvas renderer against the recording GL
// stand-in.
#include <eng/Camera>
#include <eng/CanvasRenderer>
#include <eng/Exception>
#include <eng/FBO>
#include <eng/GL>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Mesh>
#include <eng/Pass>
#include <eng/RenderContext>
#include <eng/RenderQueue>
#include <eng/Renderer>
#include <eng/Scene>

#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace canvasrenderertest {

using eng::Handle;
using testsupport::glCall;
typedef std::vector<std::string> Calls;

// Logs its renders and updates under its name.
struct LoggingPass : eng::Pass {
    // The log is held by reference, so the vector must outlive the pass; each test declares it
    // before the passes that write to it.
    LoggingPass(std::vector<std::string>& log, const std::string& name) : log(log), name(name) {}
    void render(eng::Renderer&) override { log.push_back("render " + name); }
    // The cast drops the fraction and keeps std::to_string from adding decimals, so 3.0f is logged
    // as "3".
    void update(float time) override { log.push_back("update " + name + " " + std::to_string(static_cast<int>(time))); }
    std::vector<std::string>& log;
    std::string name;
};

// Writes the mesh's name into the log, and whether the queue was drawing.
struct NamingMaterial : eng::Material {
    explicit NamingMaterial(std::vector<std::string>& log)
        : eng::Material(Handle<eng::MaterialType>(new eng::MaterialType)), log(log) {}
    // The suffix depends on renderer.drawingQueue at the moment of the draw, so the log tells a
    // mesh drawn straight from onDraw apart from one the queue held back.
    void apply(eng::Renderer& renderer, eng::Mesh& mesh, eng::MeshData&) override {
        log.push_back("draw " + mesh.getName() + (renderer.drawingQueue ? " from the queue" : ""));
    }
    std::vector<std::string>& log;
};

// Draws its meshes through onDraw and answers as told.
struct ListScene : eng::Scene {
    // The "scene" entry goes in before any onDraw, so draws logged after it may still come from
    // within this call; only the "from the queue" suffix shows that they were deferred.
    bool render(eng::Renderer& renderer) override {
        log.push_back("scene");
        for (const Handle<eng::Spatial>& s : spatials) s->onDraw(renderer);
        return answer;
    }
    void update(float, float) override {}
    std::vector<Handle<eng::Spatial> > spatials;
    std::vector<std::string> log;
    bool answer = true;
};

// Makes a mesh without giving it any geometry. CullHint::Never keeps culling from deciding whether
// it is drawn, so the bucket alone settles when its material logs. The log must outlive the mesh.
Handle<eng::Mesh> namedMesh(std::vector<std::string>& log, const std::string& name, eng::RenderBucketType bucket) {
    Handle<eng::Mesh> mesh(new eng::Mesh(name));
    mesh->getSceneHints()->cullHint = eng::CullHint::Never;
    mesh->getSceneHints()->renderBucketType = bucket;
    mesh->setMaterial(Handle<eng::Material>(new NamingMaterial(log)), true);
    return mesh;
}

class CanvasRendererTest : public ::testing::Test {
protected:
    CanvasRendererTest() : scoped(&gl) {}
    // The current context is shared beyond one test, so it is cleared here. A destructor body runs
    // before the members are destroyed, which means that whatever is released by this still finds
    // the recording GL installed.
    ~CanvasRendererTest() override { eng::RenderContext::setCurrent(Handle<eng::RenderContext>()); }

    // Declared before scoped, which takes its address: members are built in this order and
    // destroyed in reverse, so the recorder outlives its installation.
    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
};

TEST_F(CanvasRendererTest, PassManagersRunEnabledPassesInOrder) {
    std::vector<std::string> log;
    eng::BasicPassManager manager;
    Handle<eng::Pass> first(new LoggingPass(log, "first")), second(new LoggingPass(log, "second"));
    // The same pass stands in the list twice on purpose: a pass runs once per entry, and the
    // removal below has a duplicate to deal with.
    manager.passes = {first, second, first};
    eng::Renderer renderer;

    second->enabled = false;
    manager.renderPasses(renderer);
    manager.updatePasses(3.0f);
    // With second disabled, both of first's entries still run, and updating skips a disabled pass
    // just as rendering does.
    EXPECT_EQ((std::vector<std::string>{"render first", "render first", "update first 3", "update first 3"}), log);
    log.clear();
    second->enabled = true;
    manager.renderPasses(renderer);
    manager.updatePasses(4.0f);
    EXPECT_EQ((std::vector<std::string>{"render first", "render second", "render first", "update first 4",
                                        "update second 4", "update first 4"}),
              log);

    // Removal goes by the identity of the handle. A new pass that is in no list gives false and
    // leaves the three entries alone.
    EXPECT_FALSE(manager.removePass(Handle<eng::Pass>(new LoggingPass(log, "other"))));
    EXPECT_EQ(3u, manager.passes.size());
    EXPECT_TRUE(manager.removePass(first));
    // One call takes out just the first match: {first, second, first} becomes {second, first},
    // with the order of the rest kept.
    EXPECT_EQ((std::vector<Handle<eng::Pass> >{second, first}), manager.passes);

    // An empty handle in the list is an error rather than an entry to skip, for rendering and
    // updating alike.
    manager.passes.push_back(Handle<eng::Pass>());
    EXPECT_THROW(manager.renderPasses(renderer), eng::NullHandleException);
    EXPECT_THROW(manager.updatePasses(1.0f), eng::NullHandleException);
}

TEST_F(CanvasRendererTest, RenderPassesQueueTheirSpatialsAndDrawTheQueue) {
    // No canvas is involved in this test, so the current context is set by hand; the fixture's
    // destructor clears it again.
    eng::RenderContext::setCurrent(new eng::RenderContext(Handle<eng::ContextCapabilities>()));
    std::vector<std::string> log;
    eng::RenderPass pass;
    EXPECT_TRUE(pass.enabled);
    Handle<eng::Mesh> glass = namedMesh(log, "glass", eng::RenderBucketType::Transparent);
    Handle<eng::Mesh> rock = namedMesh(log, "rock", eng::RenderBucketType::Opaque);
    Handle<eng::Mesh> hud = namedMesh(log, "hud", eng::RenderBucketType::Skip);
    // The order is deliberately not the drawing order. hud has the Skip bucket and is drawn at
    // once, without the suffix; glass and rock wait in the queue, which draws opaque before
    // transparent although glass was added first.
    pass.spatials = {glass, rock, hud};
    eng::Renderer renderer;
    pass.render(renderer);
    EXPECT_EQ((std::vector<std::string>{"draw hud", "draw rock from the queue", "draw glass from the queue"}), log);
    EXPECT_FALSE(renderer.drawingQueue);

    // A draw that fails leaves the flag clear and the queue empty.
    rock->setMaterial(Handle<eng::Material>(), true);
    EXPECT_THROW(pass.render(renderer), eng::NullHandleException);
    EXPECT_FALSE(renderer.drawingQueue);
    // hud was drawn directly before the queue reached the failing mesh, so its entry has to go
    // before the log can show anything about leftovers.
    log.clear();
    // Set by hand to mimic a draw in progress, so that a mesh left in a bucket would log itself
    // when the buckets are rendered below.
    renderer.drawingQueue = true;
    renderer.renderQueue->renderBuckets(renderer);
    EXPECT_TRUE(log.empty());
}

TEST_F(CanvasRendererTest, FrameBuffersDeleteWhatTheyMade) {
    testsupport::CaptureAppender capture;
    {
        eng::FBO never;
    }
    EXPECT_TRUE(gl.calls().empty()) << "never created: nothing to delete";

    {
        eng::FBO colourOnly;
        colourOnly.width = 64;
        colourOnly.height = 32;
        // The size must be set before create, which passes it on to texImage2D. The first argument
        // says whether a depth texture is made as well; without one, depthTexture stays 0.
        colourOnly.create(false, GL_RGBA);
        EXPECT_EQ(0u, colourOnly.depthTexture);
        EXPECT_TRUE(colourOnly.created);
        EXPECT_EQ(Calls{glCall("texImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                               static_cast<const void*>(nullptr))},
                  gl.callsOf("texImage2D"));
        // The stand-in answers 0 for the status: logged, and created all the same.
        EXPECT_TRUE(capture.contains("failed to create framebuffer object 0"));
        // Drops the calls made by create, so that what is compared after the closing brace is the
        // destructor's work alone.
        gl.clearCalls();
    }
    // The frame buffer goes before the texture attached to it. Both are number 1 because the
    // recorder numbers frame buffers and textures separately.
    EXPECT_EQ((Calls{"deleteFramebuffersEXT(1,[1])", "deleteTextures(1,[1])"}), gl.calls());

    gl.clearCalls();
    {
        eng::FBO withDepth;
        withDepth.width = withDepth.height = 16;
        withDepth.create(true, GL_RGBA8);
        // Numbers are not reused after deletion: the first buffer's colour texture was 1, this
        // one's is 2, and its depth texture is therefore 3.
        EXPECT_EQ(3u, withDepth.depthTexture);
        EXPECT_EQ(glCall("framebufferTexture2DEXT", GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 3, 0),
                  gl.callsOf("framebufferTexture2DEXT").back());
        // Left unbound, so that whoever draws next binds what it needs.
        EXPECT_EQ(glCall("bindTexture", GL_TEXTURE_2D, 0), gl.callsOf("bindTexture").back());
        EXPECT_EQ(glCall("bindFramebufferEXT", GL_FRAMEBUFFER_EXT, 0), gl.callsOf("bindFramebufferEXT").back());
        gl.clearCalls();
    }
    EXPECT_EQ((Calls{"deleteFramebuffersEXT(1,[2])", "deleteTextures(1,[2])", "deleteTextures(1,[3])"}), gl.calls());
}

TEST_F(CanvasRendererTest, CanvasesSizeTheCameraAndKeepTheirContextUntilTheDisplayModeChanges) {
    eng::CanvasRenderer canvas;
    EXPECT_EQ(3, canvas.clearFlags);
    canvas.setCanvas(eng::Canvas{800, 600, false});
    ASSERT_TRUE(canvas.context);
    ASSERT_TRUE(canvas.renderer);
    EXPECT_EQ(canvas.context.get(), eng::RenderContext::current().get());
    EXPECT_EQ(&canvas, canvas.context->owner);
    // One reference serves the whole test, because the canvas keeps the same camera object through
    // each later setCanvas, even when the context is replaced.
    eng::Camera& camera = *canvas.camera;
    EXPECT_EQ(glm::vec3(0, 0, 10), camera.location);
    EXPECT_EQ(glm::vec3(0, 0, -1), camera.direction);
    EXPECT_EQ(45.0f, camera.fovY);
    EXPECT_EQ(1.0f, camera.frustumNear);
    EXPECT_EQ(1000.0f, camera.frustumFar);
    const float top = camera.frustumTop;
    // The top edge is near * tan(fovY / 2) = 1 * tan(22.5 degrees) = 0.41421356. The right edge is
    // that times 800 / 600, about 0.552.
    EXPECT_NEAR(0.41421356f, top, 1e-6f);
    EXPECT_NEAR(top * 1.3333f, camera.frustumRight, 1e-4f);
    EXPECT_EQ(-camera.frustumRight, camera.frustumLeft);

    const Handle<eng::RenderContext> context = canvas.context;
    const Handle<eng::Renderer> renderer = canvas.renderer;
    canvas.setCanvas(eng::Canvas{1280, 720, false});
    EXPECT_EQ(context.get(), canvas.context.get());
    EXPECT_EQ(renderer.get(), canvas.renderer.get());
    EXPECT_EQ(45.0f, camera.fovY);
    EXPECT_EQ(1.0f, camera.frustumNear);
    EXPECT_EQ(1000.0f, camera.frustumFar);
    // A resize leaves the vertical extent exactly as it was and changes only the horizontal one:
    // 0.4142 * 1280 / 720 is about 0.736.
    EXPECT_EQ(top, camera.frustumTop);
    EXPECT_NEAR(top * 1.7778f, camera.frustumRight, 1e-4f);
    EXPECT_EQ(1280, camera.getWidth());
    EXPECT_EQ(1280, canvas.width);

    // No height: the frustum stays, the size follows.
    canvas.setCanvas(eng::Canvas{1280, 0, false});
    // 1280 / 0 gives no usable aspect ratio, so the right edge is still the 0.736 of the previous
    // size.
    EXPECT_NEAR(top * 1.7778f, camera.frustumRight, 1e-4f);
    EXPECT_EQ(0, camera.getHeight());

    // A new GL context: new records and renderer, the same camera.
    canvas.setCanvas(eng::Canvas{1280, 720, true});
    EXPECT_NE(context.get(), canvas.context.get());
    EXPECT_NE(renderer.get(), canvas.renderer.get());
    EXPECT_EQ(canvas.context.get(), eng::RenderContext::current().get());
    EXPECT_EQ(&camera, canvas.camera.get());
    EXPECT_TRUE(canvas.displayFlag);

    // A canvas that starts without height gets its frustum at the first real size.
    eng::CanvasRenderer minimised;
    minimised.setCanvas(eng::Canvas{640, 0, false});
    minimised.setCanvas(eng::Canvas{640, 480, false});
    EXPECT_EQ(45.0f, minimised.camera->fovY);
    EXPECT_NEAR(0.41421356f * 4 / 3, minimised.camera->frustumRight, 1e-5f);
}

TEST_F(CanvasRendererTest, AFrameClearsDrawsTheSceneAndThenItsQueue) {
    eng::CanvasRenderer unready;
    // The two failures come in order: the renderer is missing until setCanvas has run, and after
    // that the scene is.
    EXPECT_THROW(unready.render(), eng::NullHandleException) << "no renderer yet";
    unready.setCanvas(eng::Canvas{64, 48, false});
    EXPECT_THROW(unready.render(), eng::NullHandleException) << "no scene yet";

    eng::CanvasRenderer canvas;
    Handle<ListScene> scene(new ListScene);
    // This makes the second canvas's context current in place of unready's, which is why the
    // current context is later expected to hold this canvas's camera.
    canvas.setCanvas(eng::Canvas{64, 48, false});
    canvas.scene = scene;
    canvas.clearFlags = 11;
    scene->spatials = {namedMesh(scene->log, "glass", eng::RenderBucketType::Transparent),
                       namedMesh(scene->log, "rock", eng::RenderBucketType::Opaque)};
    // The scene's answer becomes the return value of canvas.render(). Even when it is false, the
    // queue is still drawn.
    scene->answer = false;
    gl.clearCalls();
    EXPECT_FALSE(canvas.render());
    EXPECT_EQ((std::vector<std::string>{"scene", "draw rock from the queue", "draw glass from the queue"}), scene->log);
    EXPECT_EQ(canvas.camera.get(), eng::RenderContext::current()->currentCamera.get());
    EXPECT_EQ((Calls{glCall("viewport", 0, 0, 64, 48)}), gl.callsOf("viewport"));
    // The flags value 11 reaches GL as one clear call with the colour, depth and stencil bits
    // combined.
    EXPECT_EQ((Calls{glCall("clear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)}),
              gl.callsOf("clear"));

    // The next frame sends only what changed.
    gl.clearCalls();
    scene->answer = true;
    EXPECT_TRUE(canvas.render());
    // The context remembers the viewport it sent last, so an unchanged size of 64 by 48 causes no
    // second call.
    EXPECT_TRUE(gl.callsOf("viewport").empty());
}

} // namespace canvasrenderertest
