/*
 * Checks where a backdrop image lands in a component, how a quad updates its vertex data and what
 * engine shutdown clears. The placement tests set stretchAxis and alignment as plain ints and read
 * the rectangle back through four out parameters. The shutdown test works on static state, so it
 * fills that state itself first.
 */
#include <eng/EngineInit>
#include <eng/Exception>
#include <eng/MeshData>
#include <eng/RenderedText>
#include <eng/SubTex>
#include <eng/UIBackdrop>

#include "TextFixtures.h"

#include <gtest/gtest.h>

namespace uibackdroptest {

using eng::Handle;
using eng::ImageBackdrop;

// A component 100 x 40 with 5 pixels of padding on every side: a padding box
// of 110 x 50.
Handle<eng::UIComponent> padded() {
    Handle<eng::UIComponent> c(new eng::UIComponent());
    c->setSize(100, 40);
    c->padding.set(5, 5, 5, 5);
    return c;
}

// One placement case: two settings, then the expected rectangle, with x and y counted from the
// lower left corner of the padding box.
struct Place {
    int stretch, alignment;
    float x, y, w, h;
};

TEST(ImageBackdrop, PlacesTheImageInThePaddingBox) {
    Handle<eng::UIComponent> c = padded();
    Handle<ImageBackdrop> backdrop(
        new ImageBackdrop("b", Handle<eng::SubTex>(new eng::SubTex(Handle<eng::TextureKey>(), 0, 0, 20, 10)),
                          eng::ColorRGBA(0, 0, 0, 0)));
    // The unstretched image leaves 110 - 20 = 90 across and 50 - 10 = 40 up. Alignment 5 takes
    // half of each, 45 and 20; alignment 1 takes 0 and 40, the top left, as y points up. Stretch 2
    // fills only the width, stretch 3 only the height.
    const Place places[] = {{4, 5, 45, 20, 20, 10}, {4, 1, 0, 40, 20, 10},  {4, 9, 90, 0, 20, 10},
                            {1, 0, 0, 0, 110, 50},  {2, 8, 0, 0, 110, 10},  {3, 6, 90, 0, 20, 50},
                            {4, 4, 0, 20, 20, 10},  {4, 2, 45, 40, 20, 10}, {4, 7, 0, 0, 20, 10}};
    for (const Place& p : places) {
        backdrop->stretchAxis = p.stretch;
        backdrop->alignment = p.alignment;
        float x, y, w, h;
        backdrop->computeImageRect(*c, x, y, w, h);
        EXPECT_EQ(p.x, x) << p.stretch << " " << p.alignment;
        EXPECT_EQ(p.y, y) << p.stretch << " " << p.alignment;
        EXPECT_EQ(p.w, w) << p.stretch << " " << p.alignment;
        EXPECT_EQ(p.h, h) << p.stretch << " " << p.alignment;
    }
}

TEST(ImageBackdrop, BadSettings) {
    Handle<eng::UIComponent> c = padded();
    Handle<ImageBackdrop> backdrop(new ImageBackdrop(
        "b", Handle<eng::SubTex>(new eng::SubTex(Handle<eng::TextureKey>(), 0, 0, 20, 10)), eng::ColorRGBA()));
    float x, y, w, h;
    // Each row has one bad value: where the stretch is wrong the alignment is a valid 5, so the
    // message shows which check failed.
    const struct {
        int stretch, alignment;
        const char* message;
    } cases[] = {{2, 0, "Unsupported value for Alignment"},
                 {3, 0, "Unsupported value for Alignment"},
                 {0, 5, "Unsupported value for StretchAxis"},
                 {5, 5, "Unsupported value for StretchAxis"}};
    for (const auto& k : cases) {
        backdrop->stretchAxis = k.stretch;
        backdrop->alignment = k.alignment;
        try {
            backdrop->computeImageRect(*c, x, y, w, h);
            ADD_FAILURE() << k.stretch << " " << k.alignment;
        } catch (const eng::Exception& e) {
            EXPECT_EQ(k.message, e.message());
        }
    }
    // Stretching both ways never looks at the alignment.
    backdrop->stretchAxis = 1;
    backdrop->alignment = 0;
    EXPECT_NO_THROW(backdrop->computeImageRect(*c, x, y, w, h));
    // Without an image the placement fails with the null-handle error.
    Handle<ImageBackdrop> empty(new ImageBackdrop("e", Handle<eng::SubTex>(), eng::ColorRGBA()));
    // With neither axis stretched, both sizes have to come from the image.
    empty->stretchAxis = 4;
    EXPECT_THROW(empty->computeImageRect(*c, x, y, w, h), eng::NullHandleException);
}

TEST(UIQuad, RewritesItsVerticesInPlace) {
    Handle<eng::UIQuad> quad(new eng::UIQuad(4, 2, "q", 0.25f, 0.5f, 0.75f, 1.0f));
    const eng::MeshData& data = *quad->getMeshData();
    EXPECT_EQ(static_cast<int>(eng::IndexMode::TriangleFan), data.indexMode);
    EXPECT_EQ(eng::DataMode::VBO, data.dataMode);
    eng::FloatBufferData& packed = *data.interleavedBuffer;
    ASSERT_EQ(4, packed.getValuesPerTuple());
    // Top left, bottom left, bottom right, top right: (x, y, u, v).
    const float expected[16] = {0, 2, 0.25f, 0.5f, 0, 0, 0.25f, 1, 4, 0, 0.75f, 1, 4, 2, 0.75f, 0.5f};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(expected[i], (*packed.buffer)[i]) << i;
    // Cleared by hand, so that the flag afterwards shows only what the next setSize did.
    packed.dirty = false;
    quad->setSize(4, 2);
    EXPECT_FALSE(packed.dirty); // unchanged: nothing to upload
    quad->setSize(8, 2);
    EXPECT_TRUE(packed.dirty);
    // Index 8 is the x of the third vertex, bottom right (2 * 4 + 0). It is read through the
    // reference taken before the resize, so the same buffer must have been rewritten.
    EXPECT_EQ(8.0f, (*packed.buffer)[8]);
}

TEST(EngineShutdown, ReleasesTheTextFactoryAndTheDefaultVisitor) {
    // Both statics are set before the shutdown; otherwise the null checks below could pass without
    // anything having been released.
    eng::TextFactory::sharedInstance = new eng::TextFactory(Handle<eng::FontProvider>(new textfixtures::FixedProvider()));
    struct Visitor : eng::UIVisitor {
        void visitLabel(eng::AbstractLabelUIComponent&) override {}
        void visitPanel(eng::UIPanel&) override {}
    };
    eng::UIVisitor::defaultVisitor = new Visitor();
    eng::shutdownEngine();
    EXPECT_EQ(nullptr, eng::TextFactory::sharedInstance);
    EXPECT_FALSE(eng::UIVisitor::defaultVisitor);
}

} // namespace uibackdroptest
