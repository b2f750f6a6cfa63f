// Scaffolding shared by the rendering tests, and the shader texts of
// ShaderFixtures.h.
#ifndef THQ_TESTS_ENG_RENDER_RENDERFIXTURES_H
#define THQ_TESTS_ENG_RENDER_RENDERFIXTURES_H

#include <eng/Camera>
#include <eng/GL>
#include <eng/LightManager>
#include <eng/MaterialType>
#include <eng/RenderContext>
#include <eng/RendererUtil>
#include <eng/ShaderManager>
#include <eng/Technique>

#include "eng/render/ShaderFixtures.h"
#include "support/GLContext.h"

#include <map>
#include <memory>
#include <string>

namespace rendertest {

// A fresh render context with a camera applied, empty shader caches and an
// empty light list for the life of a test; all three are emptied again at
// its end.
class RenderScope {
public:
    explicit RenderScope(int width = 32, int height = 32)
        : camera(new eng::Camera(width, height)) {
        eng::ShaderManager::clearCaches();
        eng::LightManager::reset();
        eng::RenderContext::setCurrent(new eng::RenderContext(eng::Handle<eng::ContextCapabilities>()));
    }
    ~RenderScope() {
        eng::RenderContext::setCurrent(eng::Handle<eng::RenderContext>());
        eng::ShaderManager::clearCaches();
        eng::LightManager::reset();
    }
    RenderScope(const RenderScope&) = delete;
    RenderScope& operator=(const RenderScope&) = delete;

    eng::RenderContext& context() { return *eng::RenderContext::current(); }

    eng::Handle<eng::Camera> camera;
};

// Puts the GL state the drawing tests may have changed back to OpenGL's
// defaults through eng::gl(), bypassing the engine's state cache: the tests
// share one context, and the next test's fresh RenderContext assumes them.
inline void restoreDefaultGLState() {
    eng::GLApi& g = eng::gl();
    g.useProgram(0);
    for (GLuint i = 0; i < 16; ++i) g.disableVertexAttribArray(i);
    g.activeTexture(GL_TEXTURE0);
    g.bindTexture(GL_TEXTURE_2D, 0);
    g.bindBuffer(GL_ARRAY_BUFFER, 0);
    g.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_STENCIL_TEST, GL_SCISSOR_TEST}) g.disable(cap);
    g.depthMask(GL_TRUE);
    g.blendFunc(GL_ONE, GL_ZERO);
    g.polygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// A GL test drawing into an off-screen target of side x side pixels under a
// fresh render scope. A derived fixture's SetUp calls this one first and
// returns when the test was skipped or the target failed; its TearDown lets go
// of what it made and then calls this one, which puts the GL state back and
// frees the buffer objects the engine released before the target and the
// scope go.
class OffscreenGLTest : public testsupport::GLContextTest {
protected:
    explicit OffscreenGLTest(int side = 32) : m_side(side) {}

    void SetUp() override {
        testsupport::GLContextTest::SetUp();
        if (IsSkipped()) return;
        scope.reset(new RenderScope(m_side, m_side));
        target.reset(new testsupport::OffscreenTarget(m_side, m_side));
        ASSERT_TRUE(target->complete());
    }

    void TearDown() override {
        if (scope) {
            restoreDefaultGLState();
            eng::RendererUtil::flushExpired();
            target.reset();
            scope.reset();
        }
        testsupport::GLContextTest::TearDown();
    }

    std::unique_ptr<RenderScope> scope;
    std::unique_ptr<testsupport::OffscreenTarget> target;

private:
    int m_side;
};

// A material type with one technique "default" over the two texts.
inline eng::Handle<eng::MaterialType> materialType(const char* vertex, const char* fragment) {
    eng::Handle<eng::MaterialType> type(new eng::MaterialType);
    eng::Handle<eng::TechniqueType> technique(new eng::TechniqueType("default"));
    technique->vertexSource = eng::ShaderManager::sourceFromString(vertex, eng::ShaderType::Vertex);
    technique->fragmentSource = eng::ShaderManager::sourceFromString(fragment, eng::ShaderType::Fragment);
    type->techniques.push_back(technique);
    type->updateDefines();
    return type;
}

// Forwards every call to the GLEW backend and counts them by name.
class CountingGL : public eng::GLApi {
public:
#define THQ_COUNTING_GL_METHOD(ret, method, entry, params, args) \
    ret method params override {                                 \
        ++counts[#method];                                       \
        return eng::glewGLApi().method args;                     \
    }
    ENG_GL_FUNCTIONS(THQ_COUNTING_GL_METHOD)
#undef THQ_COUNTING_GL_METHOD

    int total() const {
        int n = 0;
        for (const auto& c : counts) n += c.second;
        return n;
    }

    std::map<std::string, int> counts;
};

} // namespace rendertest

#endif
