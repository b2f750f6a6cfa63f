// Material types, material uniforms and materials, drawn against the
// recording GL stand-in.
#include <eng/BufferData>
#include <eng/GL>
#include <eng/Logger>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Renderer>
#include <eng/ShaderUniform>

#include "eng/render/RenderFixtures.h"
#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"

#include <gtest/gtest.h>

namespace {

using eng::Handle;
using eng::Material;
using eng::MaterialType;
using eng::MaterialUniform;
namespace UniformType = eng::UniformType;

Handle<eng::MaterialUniformName> uniformName(const std::string& name) {
    return Handle<eng::MaterialUniformName>(new eng::MaterialUniformName(name));
}

TEST(MaterialUniform, TypeCodes) {
    const std::vector<std::pair<int, int> > elements = {{0, 0}, {1, 0}, {2, 0}, {3, 1},  {4, 2},   {5, 3},  {6, 4},
                                                        {7, 1}, {8, 2}, {9, 3}, {10, 4}, {11, 4}, {12, 9}, {13, 16}};
    for (const auto& e : elements) EXPECT_EQ(e.second, MaterialUniform::elementCount(e.first)) << e.first;

    MaterialUniform u;
    EXPECT_EQ(UniformType::None, u.type);
    u.setVec4(glm::vec4(1, 2, 3, 4));
    u.setFloat(0.5f);
    EXPECT_EQ(UniformType::Float, u.type);
    EXPECT_EQ(0.5f, u.getFloat());
    u.setVec4(glm::vec4(0, 0, 7, 0));
    float out[16] = {};
    u.getFloats(out);
    EXPECT_EQ((std::vector<float>{0, 0, 7, 0}), std::vector<float>(out, out + 4)) << "a fresh array";
    u.setType(UniformType::Float4);
    u.getFloats(out);
    EXPECT_EQ(0.0f, out[2]) << "setType to the same code resets the values";

    MaterialUniform m;
    m.setMatrix4(glm::mat4(3.0f));
    MaterialUniform copy(m);
    m.floats()[0] = 9.0f;
    EXPECT_EQ(3.0f, copy.floats()[0]);
    EXPECT_EQ(UniformType::Matrix4, copy.type);
    // From a matrix to a short value and back: the value starts at zeros each time.
    copy.setFloat(2.0f);
    EXPECT_EQ(2.0f, copy.getFloat());
    MaterialUniform shortCopy(copy);
    EXPECT_EQ(2.0f, shortCopy.getFloat());
    copy.setType(UniformType::Matrix3);
    copy.getFloats(out);
    EXPECT_EQ(std::vector<float>(9, 0.0f), std::vector<float>(out, out + 9));

    MaterialUniform ints;
    ints.setType(UniformType::Int2);
    ints.ints()[1] = 5;
    float untouched[4] = {-1, -1, -1, -1};
    ints.getFloats(untouched);
    EXPECT_EQ(-1.0f, untouched[0]);

    // Matrices only into a uniform of the same code; scalars are converted by the program's uniform.
    eng::ShaderUniform mat3("m", UniformType::Matrix3, 0);
    m.applyTo(&mat3);
    EXPECT_FALSE(mat3.dirty);
    eng::ShaderUniform asInt("i", UniformType::Int, 0);
    MaterialUniform f;
    f.setFloat(3.9f);
    f.applyTo(&asInt);
    EXPECT_EQ(3, asInt.getInt(0));
    f.applyTo(nullptr);
}

TEST(MaterialTypeTest, UniformsAndDefineNames) {
    Handle<MaterialType> type(new MaterialType);
    Handle<eng::MaterialUniformName> tint = uniformName("tint");
    type->addUniform(tint)->setFloat(1.0f);
    type->addUniform(uniformName("tint"))->setFloat(2.0f);
    EXPECT_EQ(2u, type->uniformTemplates.size());
    Handle<Material> material(new Material(type));
    EXPECT_EQ(1.0f, material->getUniform(uniformName("tint"))->getFloat()) << "the first declaration";
    EXPECT_EQ(nullptr, material->getUniform(uniformName("other")));

    // Two techniques over sources sharing names: each name once, in byte order.
    Handle<eng::TechniqueType> one(new eng::TechniqueType("default"));
    Handle<eng::TechniqueType> two(new eng::TechniqueType("depth"));
    one->vertexSource = eng::ShaderManager::sourceFromString("#ifdef b\n#ifdef A\n", eng::ShaderType::Vertex);
    one->fragmentSource = eng::ShaderManager::sourceFromString("#ifdef C\n", eng::ShaderType::Fragment);
    two->vertexSource = eng::ShaderManager::sourceFromString("#if defined(C) || defined(A)\n", eng::ShaderType::Vertex);
    type->techniques = {one, two};
    type->updateDefines();
    EXPECT_EQ((std::vector<std::string>{"A", "C", "b"}), type->defineNames);
    EXPECT_EQ((std::vector<int32_t>{0, 2}), one->vertexDefineMap);
    EXPECT_EQ((std::vector<int32_t>{1}), one->fragmentDefineMap);
    EXPECT_TRUE(two->fragmentDefineMap.empty());
    EXPECT_EQ(-1, type->indexOfDefineName("B"));
    EXPECT_EQ(2, type->indexOfDefineName("b"));
    EXPECT_EQ(two.get(), type->findTechniqueType("depth"));
    EXPECT_EQ(nullptr, type->findTechniqueType("Depth"));

    Handle<MaterialType> clone = type->clone();
    EXPECT_EQ(type->defineType.get(), clone->defineType.get());
    EXPECT_EQ(one.get(), clone->techniques[0].get());
    clone->uniformTemplates[0]->setFloat(5.0f);
    EXPECT_EQ(1.0f, type->uniformTemplates[0]->getFloat());
    eng::ShaderManager::clearCaches();
}

// Counts the updaters it makes and the updates they run.
class CountingFactory : public eng::MaterialUpdaterFactory {
public:
    class Updater : public eng::MaterialUpdater {
    public:
        explicit Updater(int* updates) : updates(updates) {}
        void update(eng::Spatial&, float) override { ++*updates; }
        int* updates;
    };
    Handle<eng::MaterialUpdater> createUpdater(Material&) override {
        ++made;
        return Handle<eng::MaterialUpdater>(new Updater(&updates));
    }
    int made = 0;
    int updates = 0;
};

// Makes updaters that hold their material's "color" uniform and make their own kind for a copy,
// finding the copy's uniform at the same index.
class IndexedFactory : public eng::MaterialUpdaterFactory {
public:
    class Updater : public eng::MaterialUpdater {
    public:
        Updater(Material& material, eng::MaterialUniform* uniform) : material(material), uniform(uniform) {}
        void update(eng::Spatial&, float) override {}
        Handle<eng::MaterialUpdater> makeForCopy(Material& copy) const override {
            const int32_t index = material.indexOf(uniform);
            return Handle<eng::MaterialUpdater>(
                new Updater(copy, index < 0 ? nullptr : &copy.uniforms[static_cast<size_t>(index)]));
        }
        Material& material;
        eng::MaterialUniform* uniform;
    };
    Handle<eng::MaterialUpdater> createUpdater(Material& material) override {
        ++made;
        return Handle<eng::MaterialUpdater>(new Updater(material, material.getUniform(uniformName("color"))));
    }
    int made = 0;
};

class MaterialTest : public ::testing::Test {
protected:
    MaterialTest() : scoped(&gl), mesh(new eng::Mesh("triangle")) {
        Handle<eng::Buffer<float> > positions(new eng::Buffer<float>(9));
        mesh->getMeshData()->setVertexBuffer(positions);
        scope.camera->apply(renderer);
        type = rendertest::materialType(rendertest::VARIANT_VERTEX, rendertest::COLOR_FRAGMENT);
        for (const char* name : {"A", "B", "UNUSED"}) type->defineType->addDefine(defineName(name), false);
        type->addUniform(uniformName("color"))->setVec4(glm::vec4(1, 0, 0, 1));
    }

    Handle<eng::MaterialDefineName> defineName(const std::string& name) {
        Handle<eng::MaterialDefineName>& n = names[name];
        if (!n) n = new eng::MaterialDefineName(name);
        return n;
    }

    void draw(const Handle<Material>& material) {
        mesh->setMaterial(material, true);
        mesh->render(renderer);
    }

    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    rendertest::RenderScope scope;
    eng::Renderer renderer;
    Handle<eng::Mesh> mesh;
    Handle<MaterialType> type;
    std::map<std::string, Handle<eng::MaterialDefineName> > names;
};

TEST_F(MaterialTest, DefinesChooseTheProgramAndComeBackToIt) {
    Handle<Material> material(new Material(type));
    material->setTechnique("default");
    draw(material);
    ASSERT_EQ(1u, material->programUniforms.size());
    std::vector<eng::ShaderUniform*>* first = material->currentProgramUniforms;
    EXPECT_EQ(1u, gl.callsOf("drawArrays").size());

    material->setDefine(defineName("A"), true);
    EXPECT_TRUE(material->defines.changed);
    draw(material);
    EXPECT_EQ(2u, material->programUniforms.size());
    EXPECT_NE(first, material->currentProgramUniforms);

    const size_t links = gl.callsOf("linkProgram").size();
    material->setDefine(defineName("A"), false);
    draw(material);
    EXPECT_EQ(first, material->currentProgramUniforms) << "the program drawn with before";
    EXPECT_EQ(2u, material->programUniforms.size()) << "no new matching";
    EXPECT_EQ(links, gl.callsOf("linkProgram").size());

    // A define no shader tests changes nothing of the program.
    material->setDefine(defineName("UNUSED"), true);
    draw(material);
    EXPECT_EQ(first, material->currentProgramUniforms);
    EXPECT_EQ(eng::MaterialDefineList::SWITCH | eng::MaterialDefineList::NOT_IN_SOURCES, material->defines.bytes[2]);

    // Switching to the value held already marks nothing.
    material->setDefine(defineName("B"), false);
    EXPECT_FALSE(material->defines.changed);
    material->setDefine(defineName("NOT_DECLARED"), true);
    EXPECT_FALSE(material->defines.changed);
    EXPECT_TRUE(material->hasDefine(defineName("B")));
    EXPECT_FALSE(material->hasDefine(defineName("NOT_DECLARED")));
}

TEST_F(MaterialTest, WithoutATechniqueNothingIsDrawn) {
    Handle<Material> material(new Material(type));
    material->setTechnique("default");
    material->setTechnique("shadow");
    EXPECT_EQ(nullptr, material->currentTechnique);
    gl.clearCalls();
    draw(material);
    EXPECT_TRUE(gl.calls().empty());
    material->setTexture(0, eng::TextureKey::newUniqueKey()); // no technique: nothing to set

    // Selecting a name again reuses its technique.
    material->setTechnique("default");
    eng::Technique* technique = material->currentTechnique;
    material->setTechnique("default");
    EXPECT_EQ(technique, material->currentTechnique);
    EXPECT_EQ(1u, material->techniques.size());
}

// A technique's settings live inside it; a handle to them held elsewhere keeps the technique,
// and so the settings, alive.
TEST_F(MaterialTest, TechniqueSettingsHeldElsewhereOutliveTheirMaterial) {
    Handle<eng::RenderSettings> settings;
    Handle<eng::TextureSettings> textures;
    Handle<eng::Technique> technique;
    {
        Handle<Material> material(new Material(type));
        material->setTechnique("default");
        technique = material->currentTechnique;
        EXPECT_EQ(2, technique->getRefCount());
        material->currentTechnique->renderSettings->blend = true;
        settings = material->currentTechnique->renderSettings;
        textures = material->currentTechnique->textureSettings;
        EXPECT_EQ(4, technique->getRefCount()) << "each outside handle counts the technique";

        Material copy(*material);
        EXPECT_NE(settings.get(), copy.currentTechnique->renderSettings.get());
        // Settings put in place of a technique's own count as settings of their own.
        Handle<eng::RenderSettings> replacement(new eng::RenderSettings);
        copy.currentTechnique->renderSettings = replacement;
        EXPECT_EQ(2, replacement->getRefCount());
        EXPECT_FALSE(copy.currentTechnique->renderSettings->blend);
    }
    EXPECT_EQ(3, technique->getRefCount());
    EXPECT_TRUE(settings->blend) << "still there after the material went";
    settings = nullptr;
    textures = nullptr;
    EXPECT_EQ(1, technique->getRefCount());
}

TEST_F(MaterialTest, ACopyHasItsOwnTechniqueAndFreshUpdaters) {
    Handle<CountingFactory> factory(new CountingFactory);
    type->updaterFactories.push_back(factory);
    Handle<Material> material(new Material(type));
    material->setTechnique("default");
    material->setDefine(defineName("A"), true);
    material->getUniform(uniformName("color"))->setVec4(glm::vec4(0, 1, 0, 1));
    material->currentTechnique->renderSettings->blend = true;

    Material copy(*material);
    ASSERT_NE(nullptr, copy.currentTechnique);
    EXPECT_NE(material->currentTechnique, copy.currentTechnique);
    EXPECT_EQ(material->currentTechnique->techniqueType.get(), copy.currentTechnique->techniqueType.get());
    EXPECT_TRUE(copy.currentTechnique->renderSettings->blend);
    EXPECT_NE(material->currentTechnique->renderSettings.get(), copy.currentTechnique->renderSettings.get());
    EXPECT_EQ(material->defines.bytes, copy.defines.bytes);
    EXPECT_EQ(2, factory->made);
    EXPECT_NE(material->updaters[0].get(), copy.updaters[0].get());
    copy.getUniform(uniformName("color"))->setVec4(glm::vec4(0, 0, 1, 1));
    float color[4];
    material->getUniform(uniformName("color"))->getFloats(color);
    EXPECT_EQ(1.0f, color[1]);

    // An updater that can make its own kind for the copy does, bound to the copy's uniform.
    Handle<IndexedFactory> indexed(new IndexedFactory);
    type->updaterFactories.push_back(indexed);
    Handle<Material> second(new Material(type));
    Material secondCopy(*second);
    EXPECT_EQ(1, indexed->made);
    ASSERT_EQ(2u, secondCopy.updaters.size());
    const auto* rebound = dynamic_cast<const IndexedFactory::Updater*>(secondCopy.updaters[1].get());
    ASSERT_NE(nullptr, rebound);
    EXPECT_EQ(&secondCopy, &rebound->material);
    EXPECT_EQ(secondCopy.getUniform(uniformName("color")), rebound->uniform);
    EXPECT_EQ(-1, second->indexOf(rebound->uniform)) << "not a uniform of the original";
    EXPECT_EQ(4, factory->made) << "the counting factory's kind cannot: asked for both";
    type->updaterFactories.pop_back();

    // A mesh runs its material's updaters with its geometric state.
    mesh->setMaterial(material, true);
    mesh->updateGeometricState(0.1f, true);
    EXPECT_EQ(1, factory->updates);
}

// A prepared material that shares its values hands them to its copies without copying them; the
// first write of any of them (a copy, or the prepared one itself) gives that one values of its own.
TEST_F(MaterialTest, CopiesShareAPreparedMaterialsValuesUntilOneWrites) {
    type->addUniform(uniformName("palette"))->setMatrix4(glm::mat4(2.0f));
    const size_t colorIndex = static_cast<size_t>(type->indexOfUniform(uniformName("color")));
    const size_t paletteIndex = static_cast<size_t>(type->indexOfUniform(uniformName("palette")));
    const auto colorOf = [colorIndex](const Material& m) {
        float values[4] = {};
        m.uniforms[colorIndex].getFloats(values);
        return glm::vec4(values[0], values[1], values[2], values[3]);
    };
    const auto paletteCorner = [paletteIndex](const Material& m) {
        float values[16] = {};
        m.uniforms[paletteIndex].getFloats(values);
        return values[0];
    };
    Handle<Material> prepared(new Material(type));
    prepared->setTechnique("default");
    prepared->getUniform(uniformName("color"))->setVec4(glm::vec4(0, 1, 0, 1));
    prepared->shareWithCopies();
    Handle<Material> first(new Material(*prepared)), second(new Material(*prepared)), third(new Material(*prepared));
    // Reads go through the const accessors: a non-const one parts the values.
    const auto valuesOf = [](const Material& m) { return m.uniforms.data(); };
    for (const Handle<Material>& copy : {first, second, third}) {
        EXPECT_TRUE(copy->uniforms.isShared());
        EXPECT_EQ(valuesOf(*prepared), valuesOf(*copy));
    }
    // Drawing reads the values: still shared.
    draw(first);
    EXPECT_EQ(1u, gl.callsOf("drawArrays").size());
    EXPECT_TRUE(first->uniforms.isShared());

    eng::MaterialUniform* color = first->getUniform(uniformName("color"));
    color->setVec4(glm::vec4(0, 0, 1, 1));
    eng::MaterialUniform* palette = second->getUniform(uniformName("palette"));
    palette->floats()[0] = 5.0f;
    EXPECT_EQ(glm::vec4(0, 0, 1, 1), colorOf(*first));
    EXPECT_EQ(glm::vec4(0, 1, 0, 1), colorOf(*second)) << "a sibling's write";
    EXPECT_EQ(glm::vec4(0, 1, 0, 1), colorOf(*third));
    EXPECT_EQ(glm::vec4(0, 1, 0, 1), colorOf(*prepared)) << "the prepared material";
    EXPECT_EQ(2.0f, paletteCorner(*prepared)) << "a matrix is copied, not shared";
    EXPECT_EQ(5.0f, paletteCorner(*second));
    EXPECT_FALSE(first->uniforms.isShared());
    EXPECT_TRUE(third->uniforms.isShared()) << "the untouched copy still reads the prepared values";

    // A pointer from a write stays the writer's: later writes go to its own values.
    color->setFloat(0.25f);
    EXPECT_EQ(0.25f, first->getUniform(uniformName("color"))->getFloat());
    EXPECT_EQ(color, first->getUniform(uniformName("color")));

    // The prepared material writing after its copies were made reaches none of them.
    prepared->getUniform(uniformName("color"))->setVec4(glm::vec4(1, 1, 1, 1));
    EXPECT_EQ(glm::vec4(0, 1, 0, 1), colorOf(*third));
    EXPECT_EQ(glm::vec4(1, 1, 1, 1), colorOf(*prepared));

    // Copies of a material that does not share its values get their own at once.
    Material ownCopy(*first);
    EXPECT_FALSE(ownCopy.uniforms.isShared());
    EXPECT_EQ(0.25f, static_cast<const Material&>(ownCopy).uniforms[colorIndex].getFloat());
    draw(third);
    draw(second);
    EXPECT_EQ(3u, gl.callsOf("drawArrays").size());
}

// Copies of a prepared material read its techniques until one of them (or the prepared material)
// uses its technique from outside: that one gets techniques of its own, and its writes reach no
// other. Drawing reads the shared technique, each copy with the program of its own defines.
TEST_F(MaterialTest, CopiesShareAPreparedMaterialsTechniquesUntilOneUsesThem) {
    Handle<Material> prepared(new Material(type));
    prepared->setTechnique("default");
    prepared->currentTechnique->renderSettings->blend = true;
    prepared->shareWithCopies();
    Handle<Material> first(new Material(*prepared)), second(new Material(*prepared)), third(new Material(*prepared));
    const eng::Technique* shared = prepared->peekCurrentTechnique();
    const auto readBlend = [](const Material& m) { return m.peekCurrentTechnique()->renderSettings->blend; };
    const auto readTexture = [](const Material& m) {
        return m.peekCurrentTechnique()->textureSettings->units[0].texture;
    };
    for (const Handle<Material>& m : {prepared, first, second, third}) {
        EXPECT_TRUE(m->sharesTechniques());
        EXPECT_EQ(shared, m->peekCurrentTechnique());
    }

    // Drawing and selecting a technique it has read only; each copy keeps the program of its defines.
    second->setDefine(defineName("A"), true);
    first->setTechnique("default");
    draw(first);
    draw(second);
    draw(first);
    const std::vector<std::string> programs = gl.callsOf("useProgram");
    ASSERT_EQ(3u, programs.size());
    EXPECT_NE(programs[0], programs[1]) << "the second draws with the variant of its define";
    EXPECT_EQ(programs[0], programs[2]) << "and leaves the first its own";
    EXPECT_NE(first->drawnShaderBundle(), second->drawnShaderBundle());
    EXPECT_TRUE(first->sharesTechniques());
    EXPECT_TRUE(second->sharesTechniques());
    EXPECT_EQ(nullptr, shared->shaderBundle) << "the shared technique is not written by a draw";

    // A write through the current technique, and a texture set (one of no image: never drawn), stay the writer's.
    first->currentTechnique->renderSettings->blend = false;
    third->setTexture(0, eng::TextureKey::newUniqueKey());
    EXPECT_FALSE(first->sharesTechniques());
    EXPECT_FALSE(third->sharesTechniques());
    EXPECT_NE(shared, first->peekCurrentTechnique());
    EXPECT_FALSE(readBlend(*first));
    EXPECT_TRUE(readTexture(*third));
    for (const Handle<Material>& m : {prepared, second}) {
        EXPECT_TRUE(readBlend(*m)) << "a sibling's write";
        EXPECT_FALSE(readTexture(*m));
        EXPECT_EQ(shared, m->peekCurrentTechnique());
    }
    EXPECT_TRUE(readBlend(*third));

    // The prepared material writing after its copies were made reaches none of them.
    prepared->currentTechnique->renderSettings->wireframe = true;
    EXPECT_NE(shared, prepared->peekCurrentTechnique());
    EXPECT_TRUE(prepared->peekCurrentTechnique()->renderSettings->blend);
    EXPECT_FALSE(second->peekCurrentTechnique()->renderSettings->wireframe);
    EXPECT_TRUE(second->sharesTechniques());

    // The last one holding the shared techniques takes them as they are.
    EXPECT_EQ(shared, second->currentTechnique.get());
    EXPECT_FALSE(second->sharesTechniques());
    ASSERT_EQ(1u, second->techniques.size());

    // Each draws with a technique of its own now.
    draw(first);
    draw(second);
    EXPECT_EQ(5u, gl.callsOf("drawArrays").size());
    EXPECT_NE(nullptr, second->currentTechnique->shaderBundle);
}

TEST_F(MaterialTest, ARebuildWithoutProgramSkipsTheDraw) {
    // A variant whose program is missing: nothing to match the uniforms against.
    eng::TechniqueType& technique = *type->findTechniqueType("default");
    technique.bundles[eng::TechniqueType::MaskPair(0, 0)] = new eng::ShaderBundle(Handle<eng::ShaderProgram>());
    Handle<Material> material(new Material(type));
    material->setTechnique("default");
    testsupport::CaptureAppender capture;
    gl.clearCalls();
    draw(material);
    draw(material);
    EXPECT_TRUE(gl.calls().empty());
    EXPECT_EQ(1u, capture.count("no shader program for technique default"));
    EXPECT_EQ(nullptr, material->currentProgramUniforms);
}

} // namespace
