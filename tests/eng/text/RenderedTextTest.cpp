/*
 * Exercises the scene node that holds the meshes of a laid-out text. The tests cover which
 * children it accepts, how opacity reaches their materials, when drawing queues the node instead
 * of rendering it, and how the text factory refills an existing node. Meshes are attached by hand
 * in the first tests, while the last one goes through the factory with a fixed font provider.
 */
#include <eng/AbstractRenderBucket>
#include <eng/BuiltInMaterials>
#include <eng/Exception>
#include <eng/Material>
#include <eng/RenderQueue>
#include <eng/RenderedText>
#include <eng/Renderer>

#include "TextFixtures.h"

#include <gtest/gtest.h>

namespace renderedtexttest {

using eng::Handle;
using eng::RenderedText;

TEST(RenderedText, HoldsOnlyTextMeshes) {
    Handle<RenderedText> text(new RenderedText());
    // With no mesh attached there is none to return.
    EXPECT_EQ(nullptr, text->asMesh());
    Handle<eng::Mesh> plain(new eng::Mesh("plain"));
    try {
        text->attachChild(plain);
        ADD_FAILURE();
    } catch (const eng::IllegalArgumentException& e) {
        EXPECT_EQ("Must be a TextMesh!", e.message());
    }
    EXPECT_THROW(text->detachChild(plain), eng::IllegalArgumentException);
    // The rejected mesh was not left attached.
    EXPECT_EQ(0u, text->getNumberOfChildren());

    Handle<eng::TextMesh> first(new eng::TextMesh()), second(new eng::TextMesh());
    text->attachChild(first);
    text->attachChild(second);
    EXPECT_EQ(first.get(), text->asMesh());
    EXPECT_EQ("text", second->getName());
    EXPECT_EQ(eng::CullHint::Never, first->getSceneHints()->cullHint);
    text->setName("label.text"); // names the first mesh only
    EXPECT_EQ("label.text", first->getName());
    EXPECT_EQ("text", second->getName());
    text->detachChild(first);
    EXPECT_EQ(1u, text->getTextMeshes().size());
    // asMesh follows the current order, so the second mesh takes over once the first is gone.
    EXPECT_EQ(second.get(), text->asMesh());
    text->detachAllChildren();
    EXPECT_TRUE(text->getTextMeshes().empty());
    EXPECT_EQ(0u, text->getNumberOfChildren());
}

TEST(RenderedText, OpacityReachesEveryMeshWithTheUniform) {
    Handle<RenderedText> text(new RenderedText());
    Handle<eng::TextMesh> textured(new eng::TextMesh()), bare(new eng::TextMesh());
    Handle<eng::Material> material(new eng::Material(eng::defaultTextureMaterialType()));
    material->setTechnique("default");
    textured->setMaterial(material, true);
    // Assigning the material gave the mesh its opacity uniform. The bare mesh has none, so
    // setOpacity must pass over it.
    ASSERT_TRUE(textured->opacity);
    EXPECT_FALSE(bare->opacity);
    text->attachChild(textured);
    text->attachChild(bare);
    text->setOpacity(0.25f);
    // Read back through the material, which shows that the mesh and the material share one
    // uniform.
    EXPECT_EQ(0.25f, material->getUniform(eng::opacityUniformName())->getFloat());
}

TEST(RenderedText, QueuesInItsBucketUnlessTheQueueDraws) {
    Handle<eng::Renderer> renderer(new eng::Renderer());
    Handle<RenderedText> text(new RenderedText());
    // A live reference into the queue's bucket, so the later size checks see each draw. The cast
    // to a reference throws std::bad_cast if the bucket is of another type.
    const std::vector<eng::Spatial*>& transparent =
        dynamic_cast<eng::AbstractRenderBucket&>(
            *renderer->renderQueue->buckets[static_cast<int>(eng::RenderBucketType::Transparent)])
            .spatials;
    text->getSceneHints()->renderBucketType = eng::RenderBucketType::Transparent;
    text->draw(*renderer);
    // Must be fatal, since the next line reads element 0.
    ASSERT_EQ(1u, transparent.size());
    EXPECT_EQ(text.get(), transparent[0]);
    // While the queue draws, and in the Skip bucket, it renders at once.
    renderer->drawingQueue = true;
    // The flag is set by hand here, standing for a draw issued from within the queue.
    text->draw(*renderer);
    renderer->drawingQueue = false;
    text->getSceneHints()->renderBucketType = eng::RenderBucketType::Skip;
    text->draw(*renderer);
    // Neither of the last two draws added an entry.
    EXPECT_EQ(1u, transparent.size());
}

// A rendered text is rebuilt into the same handle: old meshes go.
TEST(RenderedText, RebuildsInPlace) {
    Handle<textfixtures::FixedProvider> provider(new textfixtures::FixedProvider());
    // The provider matches name and size exactly, so the default FontStyle used below has to be
    // arial at 16.
    provider->add("arial", 16, textfixtures::uiFont(12, {{'a', 10, 10}}));
    eng::TextFactory factory(provider);
    Handle<RenderedText> text;
    factory.renderText("aa", false, eng::FontStyle(), text, 0, false);
    RenderedText* same = text.get();
    ASSERT_EQ(1u, text->getTextMeshes().size());
    // Holding the old mesh keeps its address from being reused, so the pointer comparison below is
    // meaningful, and its parent can still be queried.
    Handle<eng::TextMesh> old = text->getTextMeshes()[0];
    factory.renderText("a", false, eng::FontStyle(), text, 0, false);
    // The caller's handle is refilled, not replaced, so other holders of the node see the new
    // text.
    EXPECT_EQ(same, text.get());
    ASSERT_EQ(1u, text->getTextMeshes().size());
    EXPECT_NE(old.get(), text->getTextMeshes()[0].get());
    EXPECT_EQ(nullptr, old->getParent());
    EXPECT_EQ(1u, text->glyphs.size());
    // One 'a' with an advance of 10.
    EXPECT_EQ(10.0f, text->width);
    factory.renderText("", false, eng::FontStyle(), text, 0, false);
    EXPECT_TRUE(text->getTextMeshes().empty());
    // Without a provider: measuring answers 0 by 0, building fails.
    eng::TextFactory none{Handle<eng::FontProvider>()};
    // Non-zero start values show that measuring writes its outputs even without a provider.
    int32_t w = 5, h = 5;
    none.measureText("a", false, eng::FontStyle(), w, h);
    EXPECT_EQ(0, w + h);
    EXPECT_THROW(none.renderText("a", false, eng::FontStyle(), text, 0, false), eng::NullHandleException);
}

} // namespace renderedtexttest
