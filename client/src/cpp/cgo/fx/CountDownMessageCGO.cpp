/*
 * Shows a text with a number that counts down the seconds on the screen. The definition reads the
 * text, duration, font and offset, and loadDependencies must have fetched the font before
 * buildImpl runs, which otherwise throws. The controller makes the text mesh under a node of its
 * own in its constructor, adds that node to the scene on deploy and starts a time to live. Each
 * update derives the number from the time left and writes it into the text with replaceFirstCount;
 * withdraw takes the node out again.
 */
#include "cgo/fx/CountDownMessageCGO.h"

#include "client/LevelInstance.h"
#include "fx/FXController.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/BMText>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Node>
#include <eng/RenderSettings>
#include <eng/Technique>
#include <eng/TextTypes>

#include <IceUtil/Time.h>

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace GameClient {

namespace {

eng::Logger countDownMessageCGOLogger("com.corvane.client.cgo.fx.CountDownMessageCGO", __FILE__);

CGOFactory<CountDownMessageCGO> countDownFactory("cgo/fx/countDownMessage");

class CountDownFXController : public FXController {
public:
    // The duration is cut to whole seconds, both for the withdraw time and for the first number:
    // 3.7 counts from 3.
    CountDownFXController(const eng::Handle<SceneSpatial>& node, const eng::Handle<CountDownMessageCGO>& definition)
        : FXController(node->getLevelScene(), definition->name,
                       WithdrawType::createTime(static_cast<float>(static_cast<int32_t>(definition->duration)))),
          node(node), definition(definition), text(definition->text), count(static_cast<int32_t>(definition->duration)) {
        // Fixed-size text in front of the scene, in the HUD's orthographic space.
        message = new eng::BMText("CDM", std::string(), definition->font, eng::BMText::BottomLeft, eng::BMText::Left,
                                  true);
        message->align = eng::BMText::Center;
        message->setText(std::string());
        message->getSceneHints()->renderBucketType = eng::RenderBucketType::Ortho;
        message->autoScale = eng::BMText::Fixed;
        message->autoFade = eng::BMText::NoFade;
        message->autoRotate = false;
        message->setTextSize(message->getTextSize());
        // The quarter turn about x carries the z axis onto y, so that the text stands upright in
        // the screen's plane.
        message->setRotation(glm::quat(glm::vec3(-glm::half_pi<float>(), 0.0f, 0.0f)));
        const eng::Handle<eng::Material>& material = message->getMaterial();
        // The material or its technique may be absent, and the text then keeps the depth settings
        // it has. With the depth test off, the text is not hidden by what was drawn before it.
        if (material && material->currentTechnique) {
            material->currentTechnique->renderSettings->depthTest = false;
            material->currentTechnique->renderSettings->depthWrite = true;
        }
        message->getSceneHints()->orthoOrder = 5;
        node->getNode()->attachChild(message);
        const Level* level = node->getLevelScene()->getLevel();
        // Without a level there is no screen rectangle to ask for, so a 1280 by 720 screen at the
        // origin is assumed.
        const Level::ScreenRect screen = level ? level->screenRect : Level::ScreenRect{0, 0, 1280, 720};
        message->setTextSize(static_cast<float>(definition->fontSize));
        // The offset is a fraction of the screen, and half the font size is added to the height.
        // On a 1280 by 720 screen at the origin, offset (0.5, 0.25) with font size 40 gives x =
        // 640 and y = 180 + 20 = 200.
        message->setTranslation(glm::vec3(
            static_cast<float>(screen.left) + static_cast<float>(screen.width) * definition->offset.x,
            static_cast<float>(screen.top) + static_cast<float>(screen.height) * definition->offset.y +
                static_cast<float>(definition->fontSize) * 0.5f,
            0.0f));
        // The starting number is written here, so the text is complete before the first update.
        message->setText(replaceFirstCount(text, count));
    }

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void withdrawCallback() override {
        // During the manager's shutdown the node is left where it is; at any other time it is
        // removed and told that it has left the scene.
        if (getManager() && getManager()->isShuttingDown()) return;
        node->getSpatial()->removeFromParent();
        node->detachedFromScene();
    }

    void deployCallback() override {
        node->getLevelScene()->addFX(node);
        setTimeToLive(static_cast<float>(count));
    }

    FXUpdateResult updateTime(float dt) override {
        // Rounded up, so a started second still counts in full: 2.1 left shows 3, and the last
        // second shows 1. The time is read before this update's dt is taken off, so the number
        // belongs to the start of the step.
        const int32_t n = static_cast<int32_t>(std::ceil(getTimeToLive()));
        if (n != count) message->setText(replaceFirstCount(text, n));
        FXUpdateResult result = FXUpdateResult::Keep;
        // This overwrites the result when the time has run out; until then Keep stands.
        countDownTimeToLive(dt, result);
        return result;
    }

    const eng::Handle<eng::BMText>& getMessage() const { return message; }

private:
    eng::Handle<SceneSpatial> node;
    eng::Handle<CountDownMessageCGO> definition;
    std::string text;
    int32_t count;
    eng::Handle<eng::BMText> message;
};

} // namespace

// This is plain replacement, not formatting: "Start in %d" with 3 becomes "Start in 3", a second
// "%d" or any other percent sign stays as written, and a text without the mark comes back
// unchanged.
std::string replaceFirstCount(const std::string& text, int32_t n) {
    const std::string::size_type at = text.find("%d");
    if (at == std::string::npos) return text;
    return text.substr(0, at) + std::to_string(n) + text.substr(at + 2);
}

void CountDownMessageCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    capsule.readString("text", text);
    IceUtil::Time time;
    // Assigned only when a duration could be read, so the default survives otherwise; the fraction
    // of a second is kept here and dropped by the controller.
    if (capsule.getState().getDuration(time)) duration = static_cast<float>(time.toSecondsDouble());
    capsule.readString("fontName", fontName);
    capsule.readInt("fontSize", fontSize, fontSize);
    capsule.getState().getVec2("offset", offset);
}

void CountDownMessageCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXNodeCGO::loadDependencies(bucket);
    // The font is looked up by name and size, so read must come first; a font that is missing
    // afterwards is reported by buildImpl, not here.
    font = bucket->getFont(eng::FontStyle(fontName, fontSize, false, false));
}

eng::Handle<FXController> CountDownMessageCGO::buildImpl(const eng::Handle<LevelScene>&,
                                                         const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                         const eng::Handle<FXContext>& context) {
    // These checks come before the node and the controller are made, because the controller's
    // constructor uses the font and its size without testing them.
    if (fontSize <= 0) throw BuilderFailure(__FILE__, __LINE__, eng::formatString("invalid font size `%d'", fontSize));
    if (!font) throw BuilderFailure(__FILE__, __LINE__, "cannot load font `" + fontName + "'");
    if (!context) throw BuilderFailure(__FILE__, __LINE__, "missing context, cannot build screen message");
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    // The message gets a node of its own, and the node that was passed in supplies only the scene,
    // so the text does not follow that node's movement.
    eng::Handle<SceneSpatial> messageNode(new SceneSpatial(node->getLevelScene(), new eng::Node("CountdownCGO")));
    return eng::Handle<FXController>(new CountDownFXController(messageNode, eng::Handle<CountDownMessageCGO>(this)));
}

} // namespace GameClient
