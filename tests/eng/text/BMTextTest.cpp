#include <eng/BMText>
#include <eng/Camera>
#include <eng/Exception>
#include <eng/MeshData>

#include "TextFixtures.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace bmtexttest {

using eng::BMText;
using eng::Handle;

// 'a' is 50 x 20 advancing 50, 'b' 10 x 20 advancing 10, 'c' 30 wide, line
// height 20, size -32; 'a' then 'b' kerns by -5.
class BMTextTest : public ::testing::Test {
protected:
    BMTextTest() {
        (*folder.files)["t.fnt"] = textfixtures::fntXml(
            {{'a', 0, 0, 50, 20, 0, 0, 50}, {'b', 50, 0, 10, 20, 0, 0, 10}, {'c', 0, 20, 30, 20, 2, 3, 30}},
            {"t_0.png"}, {{'a', 'b', -5}}, "face=\"T\" size=\"-32\" outline=\"3\"",
            "lineHeight=\"20\" base=\"16\" scaleW=\"100\" scaleH=\"40\"");
        font = new eng::BMFont(folder.source("t.fnt"));
    }

    Handle<BMText> make(const std::string& text, int align = BMText::TopLeft, int justify = BMText::Left) {
        return Handle<BMText>(new BMText("t", text, font, align, justify, true));
    }
    static const eng::Buffer<float>& positions(BMText& t) { return *t.getMeshData()->vertexBuffer->buffer; }

    textfixtures::ScopedFontFolder folder;
    Handle<eng::BMFont> font;
};

TEST_F(BMTextTest, BuffersGrowInBlocksOfTwentyVertices) {
    Handle<BMText> text = make("abc");
    EXPECT_EQ(60u, positions(*text).capacity()); // 20 vertices
    EXPECT_EQ(54u, positions(*text).limit());
    EXPECT_EQ(18, text->getMeshData()->getVertexCount());
    EXPECT_EQ(40u, text->getMeshData()->textureCoords[0]->buffer->capacity());
    text->setText("abca");
    EXPECT_EQ(120u, positions(*text).capacity()); // 40 vertices
    EXPECT_EQ(72u, positions(*text).limit());
    const eng::Buffer<float>* grown = &positions(*text);
    text->setText("a");
    EXPECT_EQ(grown, &positions(*text));
    EXPECT_EQ(120u, positions(*text).capacity());
    EXPECT_EQ(18u, positions(*text).limit());
    EXPECT_EQ(6, text->getMeshData()->getVertexCount());
    // The text is drawn blended and never culled or picked.
    EXPECT_EQ(eng::RenderBucketType::Transparent, text->getSceneHints()->renderBucketType);
    EXPECT_EQ(eng::CullHint::Never, text->getSceneHints()->cullHint);
    EXPECT_EQ(eng::PickType::NotPickable, text->getSceneHints()->pickType);
    EXPECT_FALSE(text->getModelBound());
}

TEST_F(BMTextTest, QuadsAndAlignment) {
    // Outline 3 gives 2 pixels of spacing after each glyph: "aa" is 104 wide.
    EXPECT_EQ(2, make("a")->getSpacing());
    Handle<BMText> text = make("ca", BMText::Center);
    // c: 30 + 2; a: 50 + 2 -> width 84; height 20; offsets (-42, -10).
    EXPECT_EQ(84.0f, text->getWidth());
    EXPECT_EQ(-42.0f, text->getAlignOffsetX());
    EXPECT_EQ(-10.0f, text->getAlignOffsetY());
    const eng::Buffer<float>& p = positions(*text);
    // 'c' (offset 2, 3): (L, 0, T), (L, 0, B), (R, 0, T), (R, 0, T), (L, 0, B), (R, 0, B).
    const float expected[18] = {-40, 0, -7, -40, 0, 13, -10, 0, -7, -10, 0, -7, -40, 0, 13, -10, 0, 13};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(expected[i], p[i]) << i;
    EXPECT_EQ(-10.0f, p[18]); // 'a' starts at the pen: -42 + 32
    const eng::Buffer<float>& t = *text->getMeshData()->textureCoords[0]->buffer;
    const float uv[12] = {0, 0.5f, 0, 1, 0.3f, 0.5f, 0.3f, 0.5f, 0, 1, 0.3f, 1};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(uv[i], t[i]) << i;
}

TEST_F(BMTextTest, CentresAHundredByTwentyText) {
    (*folder.files)["plain.fnt"] = textfixtures::fntXml({{'a', 0, 0, 50, 20, 0, 0, 50}}, {}, {}, "face=\"P\" size=\"20\"",
                                                         "lineHeight=\"20\" base=\"16\" scaleW=\"100\" scaleH=\"40\"");
    Handle<BMText> text(new BMText("t", "aa", new eng::BMFont(folder.source("plain.fnt")), BMText::Center,
                                   BMText::Left, false));
    EXPECT_EQ(100.0f, text->getWidth());
    EXPECT_EQ(20.0f, text->getHeight());
    EXPECT_EQ(-50.0f, text->getAlignOffsetX());
    EXPECT_EQ(-10.0f, text->getAlignOffsetY());
    const eng::Buffer<float>& p = positions(*text);
    EXPECT_EQ(-50.0f, p[0]);  // left of the first quad
    EXPECT_EQ(-10.0f, p[2]);  // its top
    EXPECT_EQ(50.0f, p[18 + 6]); // right of the second
    EXPECT_EQ(10.0f, p[18 + 5]); // its bottom
    EXPECT_EQ(eng::RenderBucketType::Opaque, text->getSceneHints()->renderBucketType);
}

TEST_F(BMTextTest, LinesTabsAndKerning) {
    // Kerning a-b: -5.
    EXPECT_EQ(50.0f - 5 + 2 + 10 + 2, make("ab")->getWidth());
    // Right justified: the second line starts at width minus its own width.
    Handle<BMText> right = make("aa\nb", BMText::TopLeft, BMText::Right);
    EXPECT_EQ(104.0f, right->getWidth());
    EXPECT_EQ(40.0f, right->getHeight());
    EXPECT_EQ(12.0f, right->getLineWidths()[1]);
    const eng::Buffer<float>& p = positions(*right);
    // Vertices 12 to 17 are the newline's, all zero; 'b' follows.
    for (int i = 36; i < 54; ++i) EXPECT_EQ(0.0f, p[i]) << i;
    EXPECT_EQ(92.0f, p[54]);
    EXPECT_EQ(20.0f, p[56]);
    // Tabs stop at multiples of max advance x tab size: 50 x 4 = 200.
    Handle<BMText> tab = make("a\tb");
    EXPECT_EQ(200.0f + 12.0f, tab->getWidth());
    tab->tabSize = 1;
    tab->setText("aaaa\tb"); // pen 208 -> 250
    EXPECT_EQ(262.0f, tab->getWidth());
}

TEST_F(BMTextTest, BadEnumerations) {
    try {
        make("a", 0);
        ADD_FAILURE();
    } catch (const eng::IllegalArgumentException& e) {
        EXPECT_EQ("unknown enumeration value: 0", e.message());
    }
    try {
        make("a", BMText::TopLeft, 7);
        ADD_FAILURE();
    } catch (const eng::Exception& e) {
        EXPECT_EQ("Unsupported value for Justify", e.message());
    }
    EXPECT_THROW(BMText("t", "a", Handle<eng::BMFont>(), 1, 1, false), eng::NullHandleException);
}

// A parallel camera looking down -z from the origin whose world size of a
// pixel at any distance is p.
void setPixelSize(eng::Camera& camera, float p) {
    camera.projectionMode = eng::Camera::Parallel;
    camera.frustumBottom = p * camera.getHeight() / 2.0f;
}

class BMTextCameraTest : public BMTextTest {
protected:
    BMTextCameraTest() : camera(new eng::Camera(100, 100)) {
        camera->location = glm::vec3(0.0f);
        camera->direction = glm::vec3(0, 0, -1);
        camera->left = glm::vec3(-1, 0, 0);
        camera->up = glm::vec3(0, 1, 0);
        camera->frustumNear = 1.0f;
        camera->frustumFar = 100.0f;
        text = make("a");
        text->setTranslation(glm::vec3(0, 0, -10));
        text->updateWorldTransform(false);
    }
    Handle<eng::Camera> camera;
    Handle<BMText> text;
};

TEST_F(BMTextCameraTest, FadesByPixelThreshold) {
    const struct {
        float p, alpha;
    } cases[] = {{1.0f / 14, 1.0f}, {1.35f / 14, 0.5f}, {1.7f / 14, 0.0f}, {3.0f / 14, 0.0f}};
    text->colour = eng::ColorRGBA(1, 0, 0, 0.8f);
    for (const auto& c : cases) {
        setPixelSize(*camera, c.p);
        text->updateScaleAndFade(*camera);
        EXPECT_NEAR(0.8f * c.alpha, text->defaultColor.a, 1e-5f) << c.p;
        EXPECT_EQ(1.0f, text->defaultColor.r);
    }
}

TEST_F(BMTextCameraTest, CappedScreenSize) {
    // The cap is 1 / (32 x text size).
    setPixelSize(*camera, 1.0f / 64);
    text->updateScaleAndFade(*camera);
    EXPECT_FLOAT_EQ(1.0f / 64, text->getScale().x);
    EXPECT_FLOAT_EQ(-1.0f / 64, text->getScale().z);
    setPixelSize(*camera, 1.0f / 8);
    text->updateScaleAndFade(*camera);
    EXPECT_FLOAT_EQ(1.0f / 32, text->getScale().x);
    // Beyond the far plane nothing changes.
    setPixelSize(*camera, 1.0f / 100);
    camera->frustumFar = 5.0f;
    text->defaultColor = eng::ColorRGBA(0, 1, 0, 1);
    text->updateScaleAndFade(*camera);
    EXPECT_FLOAT_EQ(1.0f / 32, text->getScale().x);
    EXPECT_EQ(eng::ColorRGBA(0, 1, 0, 1), text->defaultColor);
    // Fixed follows the text size at once.
    text->autoScale = BMText::Fixed;
    text->setTextSize(64.0f);
    EXPECT_FLOAT_EQ(2.0f, text->getScale().x);
    text->autoFade = 9;
    camera->frustumFar = 100.0f;
    EXPECT_THROW(text->updateScaleAndFade(*camera), eng::Exception);
}

TEST_F(BMTextCameraTest, StaysUprightAsTheCameraOrbits) {
    for (int step = 0; step < 8; ++step) {
        const float angle = step * 0.785398f;
        camera->location = glm::vec3(20 * std::sin(angle), 5, -10 + 20 * std::cos(angle));
        camera->lookAt(glm::vec3(0, 0, -10), glm::vec3(0, 1, 0));
        text->faceCamera(*camera);
        const glm::quat q = text->getWorldRotation();
        // Local z (up the glyphs, before the negative z scale) follows the
        // camera's up, local x its right, local y its direction.
        const glm::vec3 up = q * glm::vec3(0, 0, 1), right = q * glm::vec3(1, 0, 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(camera->up[k], up[k], 1e-4f) << step;
            EXPECT_NEAR(-camera->left[k], right[k], 1e-4f) << step;
        }
        EXPECT_GT(up.y, 0.9f);
        // The parents' scales do not apply: the world scale is the local one.
        EXPECT_EQ(text->getScale(), text->getWorldScale());
    }
}

} // namespace bmtexttest
