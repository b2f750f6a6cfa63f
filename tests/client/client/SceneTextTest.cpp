// Floating texts: the sizes of damage numbers, the flight, fade and end of each kind of text, and
// the controller that keeps the living ones in order.
#include "ui/FloatingMessageText.h"
#include "ui/FlyingDamageText.h"
#include "ui/SceneTextController.h"

#include <eng/Exception>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace SceneTextTest {

using namespace GameClient;
using eng::Handle;

// How many frames of `dt` until the text reports itself finished (at most `limit`).
int framesUntilFinished(SceneText& text, float dt, int limit = 1000) {
    for (int frame = 1; frame <= limit; ++frame)
        if (text.update(dt)) return frame;
    return -1;
}

TEST(SceneText, DamageNumbersAreSizedByQuartersOfTheDamage) {
    struct Case {
        int damage;
        float size;
    };
    const Case cases[] = {{49, 0.6f}, {50, 0.7f}, {74, 0.7f}, {75, 0.8f}, {-25, 0.8f}, {-1, 0.6f}, {-24, 0.6f}, {0, 0.6f}};
    for (const Case& c : cases) {
        FlyingDamageText text(c.damage, glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), eng::ColorRGBA());
        EXPECT_FLOAT_EQ(c.size, text.scale) << c.damage;
    }
}

TEST(SceneText, EachKindFlightFadesAndEndsOnTime) {
    // Frames of 1/100 s: the flying number rises for 0.25 s, fades from 0.5 s and is gone at 0.75.
    FlyingDamageText flying(10, glm::vec3(0.0f), glm::vec3(3.0f, 4.0f, 4.0f), eng::ColorRGBA());
    EXPECT_NEAR(2.0f * 0.6f, flying.velocity.x, 1e-6f);
    EXPECT_NEAR(2.0f * 0.8f, flying.velocity.z, 1e-6f);
    EXPECT_FLOAT_EQ(5.0f, flying.velocity.y);
    for (int i = 0; i < 25; ++i) flying.update(0.01f);
    EXPECT_NEAR(0.0f, flying.velocity.y, 1e-4f);
    EXPECT_NEAR(0.65f, flying.position.y, 1e-3f);
    for (int i = 0; i < 26; ++i) flying.update(0.01f);
    EXPECT_LT(flying.opacity, 1.0f);
    EXPECT_GT(flying.opacity, 0.9f);
    EXPECT_NEAR(75, 51 + framesUntilFinished(flying, 0.01f), 1);

    // A zero or upright direction flies straight up and down.
    FlyingDamageText upright(10, glm::vec3(1.0f, 0.0f, 1.0f), glm::vec3(0.0f, 1.0f, 0.0f), eng::ColorRGBA());
    EXPECT_EQ(glm::vec3(0.0f, 5.0f, 0.0f), upright.velocity);

    FloatingMessageText floating("RESISTED", glm::vec3(0.0f), eng::ColorRGBA(), 1.5f);
    EXPECT_FLOAT_EQ(1.0f, floating.scale);
    EXPECT_FLOAT_EQ(0.4f, FloatingMessageText("x", glm::vec3(0.0f), eng::ColorRGBA(), 0.4f).scale);
    EXPECT_NEAR(75, framesUntilFinished(floating, 0.01f), 1);
    EXPECT_NEAR(0.75f, floating.position.y, 0.02f);

    BasicMessageText message("Hello", glm::vec3(0.0f), eng::ColorRGBA(), 1.0f);
    EXPECT_EQ(10, framesUntilFinished(message, 0.25f));
    BasicDamageText basic(3, glm::vec3(0.0f), eng::ColorRGBA());
    EXPECT_EQ(4, framesUntilFinished(basic, 0.25f));

    // A frame that drives the opacity below 0 ends the text in that frame.
    FloatingMessageText abrupt("x", glm::vec3(0.0f), eng::ColorRGBA(), 1.0f);
    EXPECT_EQ(1, framesUntilFinished(abrupt, 1.0f));
    EXPECT_EQ(0.0f, abrupt.opacity);
}

TEST(SceneText, TheControllerKeepsTheLivingTextsInOrder) {
    SceneTextController controller;
    controller.addText(new BasicDamageText(5, glm::vec3(0.0f), eng::ColorRGBA()));
    controller.addText(new BasicMessageText("long", glm::vec3(0.0f), eng::ColorRGBA(), 1.0f));
    controller.addText(new BasicDamageText(6, glm::vec3(0.0f), eng::ColorRGBA()));
    controller.updateTime(0.5f);
    ASSERT_EQ(3u, controller.getTexts().size());
    controller.updateTime(0.5f);
    ASSERT_EQ(1u, controller.getTexts().size());
    EXPECT_EQ("long", controller.getTexts().front()->text);
    EXPECT_THROW(controller.addText(SceneTextPtr()), eng::NullHandleException);
}

} // namespace SceneTextTest
