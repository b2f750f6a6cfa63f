// One frame of 1,000 meshes (cubes with buffers of their own, each placed by
// its transform) over 20 materials (4 programs, 5 colours each),
// drawn into a 256 x 256 off-screen target through the canvas renderer
// (queue, sort, materials, techniques, state records) against a bare GL loop
// that draws the same buffers with the same programs, grouped by program, with
// nothing in between. Both frames end with glFinish, so the time includes the
// driver's work (Mesa's llvmpipe under Xvfb here).
//
// A second benchmark counts the GL calls of one engine frame through a
// counting layer: as it runs, and with the render context's records made
// fresh (nothing known, as in a new context) before every mesh, which is what
// the state cache saves.
//
// Needs a display: run it under `xvfb-run -a` where none exists.
#include <eng/CanvasRenderer>
#include <eng/GL>
#include <eng/IndexBufferData>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/RenderContext>
#include <eng/Renderer>
#include <eng/RendererUtil>
#include <eng/Scene>
#include <eng/ShaderProgram>
#include <eng/Technique>

#include "eng/render/RenderFixtures.h"
#include "support/EngSupport.h"
#include "support/GLContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>

namespace {

using eng::Handle;

const int MESHES = 1000;
const int PROGRAMS = 4;
const int COLORS_PER_PROGRAM = 5;
const int SIZE = 256;

// Set while the call count of a frame without the state cache is taken.
bool g_forgetBeforeEachMesh = false;

// Makes the context's records those of a new context: nothing known.
void forgetRecords(eng::RenderContext& context) {
    eng::RenderContext fresh(nullptr, context.capabilities);
    context.lineRecord = fresh.lineRecord;
    context.rendererRecord = fresh.rendererRecord;
    context.currentSettings = fresh.currentSettings;
    context.currentProgram = -1;
    context.activeTextureUnit = -1;
    std::fill(context.boundTextures, context.boundTextures + 3, 0u);
}

struct BenchMaterial : eng::Material {
    explicit BenchMaterial(const Handle<eng::MaterialType>& type) : eng::Material(type) {}
    void apply(eng::Renderer& renderer, eng::Mesh& mesh, eng::MeshData& data) override {
        if (g_forgetBeforeEachMesh) forgetRecords(*eng::RenderContext::current());
        eng::Material::apply(renderer, mesh, data);
    }
};

struct MeshScene : eng::Scene {
    bool render(eng::Renderer& renderer) override {
        for (const Handle<eng::Mesh>& mesh : meshes) mesh->onDraw(renderer);
        return true;
    }
    void update(float, float) override {}
    std::vector<Handle<eng::Mesh> > meshes;
};

// A cube of side 0.2 about the origin: 8 corners, 36 indices.
void fillCube(eng::MeshData& data) {
    std::vector<float> corners;
    for (int i = 0; i < 8; ++i) {
        corners.push_back(i & 1 ? 0.1f : -0.1f);
        corners.push_back(i & 2 ? 0.1f : -0.1f);
        corners.push_back(i & 4 ? 0.1f : -0.1f);
    }
    data.setVertexBuffer(testsupport::floats(corners));
    const unsigned short faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                      2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    data.setIndexBuffer(testsupport::shorts(std::vector<unsigned short>(faces, faces + 36)));
    data.dataMode = eng::DataMode::VBO;
}

// What the bare loop draws one mesh with.
struct BareDraw {
    GLuint program;
    GLint wvpLocation;
    GLint colorLocation;
    glm::vec4 color;
    glm::mat4 world;
    GLuint vertices;
    GLuint indices;
    GLenum indexType;
};

class World {
public:
    World() : m_ok(false) {
        testsupport::GLContext& context = testsupport::GLContext::shared();
        if (!context.ok()) {
            m_error = "no GL context: " + context.error();
            return;
        }
        context.makeCurrent();
        m_api.reset(new eng::ScopedGLApi(&eng::glewGLApi()));
        m_target.reset(new testsupport::OffscreenTarget(SIZE, SIZE));
        m_canvas = new eng::CanvasRenderer;
        m_canvas->setCanvas(eng::Canvas{SIZE, SIZE, false});
        m_scene = new MeshScene;
        m_canvas->scene = m_scene;

        Handle<eng::MaterialUniformName> color(new eng::MaterialUniformName("color"));
        std::vector<Handle<eng::Material> > materials;
        for (int p = 0; p < PROGRAMS; ++p) {
            // Each program its own text, so that each is its own GL program.
            m_fragments.push_back("uniform vec4 color;\nvoid main() { gl_FragColor = color * " +
                                  std::to_string(0.25 * (p + 1)) + "; }\n");
            Handle<eng::MaterialType> type = rendertest::materialType(rendertest::VARIANT_VERTEX, m_fragments.back().c_str());
            type->addUniform(color)->setVec4(glm::vec4(1.0f));
            for (int c = 0; c < COLORS_PER_PROGRAM; ++c) {
                Handle<eng::Material> material(new BenchMaterial(type));
                material->setTechnique("default");
                material->getUniform(color)->setVec4(glm::vec4(0.2f * c, 0.5f, 1.0f - 0.2f * c, 1.0f));
                materials.push_back(material);
            }
        }
        std::mt19937 random(11);
        std::uniform_real_distribution<float> across(-3.0f, 3.0f), deep(-2.0f, 2.0f);
        for (int i = 0; i < MESHES; ++i) {
            Handle<eng::Mesh> mesh(new eng::Mesh);
            fillCube(*mesh->getMeshData());
            mesh->updateModelBound();
            mesh->setTranslation(glm::vec3(across(random), across(random), deep(random)));
            mesh->setMaterial(materials[i % materials.size()], true);
            mesh->updateGeometricState(0, true);
            m_scene->meshes.push_back(mesh);
        }
        // The first frame compiles the programs and uploads the buffers.
        engineFrame();

        eng::Camera& camera = *m_canvas->camera;
        m_viewProjection = camera.getViewProjectionMatrix();
        for (const Handle<eng::Mesh>& mesh : m_scene->meshes) {
            eng::Material& material = *mesh->getMaterial();
            const GLuint program = material.currentTechnique->shaderBundle->program->programId;
            eng::MeshData& data = *mesh->getMeshData();
            BareDraw draw;
            draw.program = program;
            draw.wvpLocation = eng::gl().getUniformLocation(program, "eng_WorldViewProjectionMatrix");
            draw.colorLocation = eng::gl().getUniformLocation(program, "color");
            material.getUniform(color)->getFloats(&draw.color[0]);
            draw.world = mesh->getWorldMatrix();
            draw.vertices = data.vertexBuffer->getVBOId();
            draw.indices = data.indexBuffer->getVBOId();
            draw.indexType = data.indexBuffer->getBytesPerIndex() == 1   ? GL_UNSIGNED_BYTE
                             : data.indexBuffer->getBytesPerIndex() == 2 ? GL_UNSIGNED_SHORT
                                                                         : GL_UNSIGNED_INT;
            m_bare.push_back(draw);
        }
        std::stable_sort(m_bare.begin(), m_bare.end(),
                         [](const BareDraw& a, const BareDraw& b) { return a.program < b.program; });
        m_ok = true;
    }

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }

    void engineFrame() {
        m_canvas->render();
        eng::gl().finish();
    }

    // The limit: the same draws with nothing but the GL calls they need.
    void bareFrame() {
        eng::GLApi& g = eng::gl();
        g.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g.enableVertexAttribArray(0);
        GLuint program = 0;
        for (const BareDraw& d : m_bare) {
            if (d.program != program) {
                program = d.program;
                g.useProgram(program);
            }
            const glm::mat4 wvp = m_viewProjection * d.world;
            g.uniformMatrix4fv(d.wvpLocation, 1, GL_FALSE, &wvp[0][0]);
            g.uniform4f(d.colorLocation, d.color.r, d.color.g, d.color.b, d.color.a);
            g.bindBuffer(GL_ARRAY_BUFFER, d.vertices);
            g.vertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
            g.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indices);
            g.drawElements(GL_TRIANGLES, 36, d.indexType, nullptr);
        }
        g.finish();
        // The engine's records no longer match what GL has.
        forgetRecords(*eng::RenderContext::current());
    }

private:
    bool m_ok;
    std::string m_error;
    std::unique_ptr<eng::ScopedGLApi> m_api;
    std::unique_ptr<testsupport::OffscreenTarget> m_target;
    Handle<eng::CanvasRenderer> m_canvas;
    Handle<MeshScene> m_scene;
    std::vector<std::string> m_fragments;
    std::vector<BareDraw> m_bare;
    glm::mat4 m_viewProjection;
};

World& world() {
    static World w;
    return w;
}

typedef std::chrono::steady_clock Clock;

void BM_EngineFrame(benchmark::State& state) {
    World& w = world();
    if (!w.ok()) {
        state.SkipWithError(w.error().c_str());
        return;
    }
    for (auto _ : state) w.engineFrame();
}
BENCHMARK(BM_EngineFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareGLFrame(benchmark::State& state) {
    World& w = world();
    if (!w.ok()) {
        state.SkipWithError(w.error().c_str());
        return;
    }
    for (auto _ : state) w.bareFrame();
}
BENCHMARK(BM_BareGLFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

// Both frames in turn within one iteration, so that load on the machine
// falls on both alike; the counters give each frame's time and their ratio.
void BM_EngineAgainstBareGL(benchmark::State& state) {
    World& w = world();
    if (!w.ok()) {
        state.SkipWithError(w.error().c_str());
        return;
    }
    std::chrono::duration<double> engine(0), bare(0);
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        w.engineFrame();
        const Clock::time_point t1 = Clock::now();
        w.bareFrame();
        const Clock::time_point t2 = Clock::now();
        engine += t1 - t0;
        bare += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = engine.count() * 1e3 / n;
    state.counters["bare_ms"] = bare.count() * 1e3 / n;
    state.counters["ratio"] = engine.count() / bare.count();
}
BENCHMARK(BM_EngineAgainstBareGL)->UseRealTime()->Unit(benchmark::kMillisecond);

// GL calls of one frame with the state cache, and with the records made fresh
// before every mesh.
void BM_GLCallsPerFrame(benchmark::State& state) {
    World& w = world();
    if (!w.ok()) {
        state.SkipWithError(w.error().c_str());
        return;
    }
    rendertest::CountingGL cached, fresh;
    for (auto _ : state) {
        cached.counts.clear();
        fresh.counts.clear();
        w.engineFrame(); // a frame as it runs after another
        {
            eng::ScopedGLApi counting(&cached);
            w.engineFrame();
        }
        {
            eng::ScopedGLApi counting(&fresh);
            g_forgetBeforeEachMesh = true;
            w.engineFrame();
            g_forgetBeforeEachMesh = false;
        }
    }
    state.counters["calls_cached"] = cached.total();
    state.counters["calls_uncached"] = fresh.total();
    state.counters["draws"] = cached.counts["drawElements"];
}
BENCHMARK(BM_GLCallsPerFrame)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
