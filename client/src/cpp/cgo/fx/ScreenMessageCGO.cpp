/*
 * Turns a text definition into a label in screen space that stands at the projected point of a
 * world anchor or at fixed screen coordinates. Reading fills the fields, loading fetches the font
 * they name, and building formats the text, makes the label and wraps it in a scene node for a
 * controller; a missing font makes building throw, so this order matters. The controller adds the
 * node to the scene, measures the anchor's height once and advances the label's clock. The label
 * places itself in faceCamera from the definition, the target and that clock.
 */
#include "cgo/fx/ScreenMessageCGO.h"

#include "cgo/FXNodeController.h"
#include "cgo/fx/FXKindSupport.h"
#include "fx/FXContext.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/DynamicEntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/SceneSpatial.h"
#include "ui/UIManager.h"

#include <eng/BMText>
#include <eng/Camera>
#include <eng/EngTransform>
#include <eng/Logger>
#include <eng/Material>
#include <eng/RenderSettings>
#include <eng/Technique>
#include <eng/TextTypes>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

namespace GameClient {

namespace {

eng::Logger screenMessageCGOLogger("com.corvane.client.cgo.fx.ScreenMessageCGO", __FILE__);

CGOFactory<ScreenMessageCGO> screenMessageFactory("cgo/fx/screenMessage");

// Keeps a clamped text this many pixels inside the left and right edges.
const float EDGE_MARGIN = 10.0f;

// The label itself. Its constructor settles what stays the same for its whole life (direction,
// fixed anchor, fixed screen position), and faceCamera works out the rest for each draw.
// headHeight and elapsed are filled in from outside by ScreenMessageController.
class MyBasicText : public eng::BMText {
public:
    MyBasicText(const std::string& name, const std::string& text, const eng::Handle<eng::BMFont>& font,
                const eng::Handle<SceneSpatial>& target, const ScreenMessageCGOPtr& definition,
                const AttachmentType& attachment)
        : eng::BMText(name, text, font, BottomLeft, Left, false), anchor(0.0f), headHeight(0.0f),
          followsTarget(false), target(target), fixedAnchor(0.0f), definition(definition), attachment(attachment),
          elapsed(0.0f) {
        autoScale = Fixed;
        autoFade = NoFade;
        // Placed by faceCamera, never turned to the camera.
        autoRotate = false;
        m_sceneHints.renderBucketType = eng::RenderBucketType::Ortho;
        // A starting value: buildImpl replaces it with the material's sortHint when the material
        // has a current technique.
        m_sceneHints.orthoOrder = 5;
        setTextSize(static_cast<float>(definition->fontSize));
        setRotation(glm::quat(glm::vec3(-glm::half_pi<float>(), 0.0f, 0.0f)));
        // With a view distance, faceCamera can pull a text whose anchor projects outside the
        // screen back to the edge, so it must not be culled.
        if (definition->viewDistance > 0.0f) m_sceneHints.cullHint = eng::CullHint::Never;
        // Theta is in degrees and the second sine, a quarter turn ahead, serves as the cosine.
        // Theta 0 gives (0, 1), 90 gives (1, 0), and 45 gives about 0.707 on both axes, so the
        // drift speed does not depend on the direction.
        const float radians = definition->theta * glm::two_pi<float>() / 360.0f;
        directionX = fastSin(radians);
        directionY = fastSin(radians + glm::half_pi<float>());
        // Only a dynamic entity is followed from draw to draw. For other targets the attachment
        // point is read once here, and if it cannot be resolved the anchor stays at the world
        // origin.
        followsTarget = dynamic_cast<const DynamicEntityNode*>(target.get()) != nullptr;
        if (!followsTarget) {
            eng::EngTransform point;
            if (target->getAttachmentTransform(attachment, point)) fixedAnchor = point.translation;
        }
        if (definition->screenPositions) {
            glm::vec2 at = definition->offset;
            // Despite the name, the offset is a fraction of the HUD viewport and not a number out
            // of 100: with a viewport of 1280 by 720 at (0, 0), an offset of (0.5, 0.25) gives
            // (640, 180). The viewport is read once, so a later change of its size does not move
            // the text.
            if (definition->offsetIsPercentage) {
                const eng::Handle<UIManager>& ui = target->getLevelScene()->uiManager;
                const UIManager::Rect viewport = ui ? ui->hudViewport : UIManager::Rect{0, 0, 1280, 720};
                at = glm::vec2(static_cast<float>(viewport.left) + static_cast<float>(viewport.width) * at.x,
                               static_cast<float>(viewport.top) + static_cast<float>(viewport.height) * at.y);
            }
            setTranslation(glm::vec3(at.x, at.y, 0.1f));
        }
    }

    // Places the text at its anchor's screen point for this draw.
    void faceCamera(eng::Camera& camera) override {
        // The position was set in the constructor, so neither the anchor nor the drift plays a
        // part in this mode.
        if (definition->screenPositions) {
            updateWorldTransform(false);
            return;
        }
        // Starting again from the local transform keeps the label's own rotation and scale and
        // drops the previous draw's position; only the translation is replaced below.
        m_worldTransform = getLocalTransform();
        const glm::vec3 ground = followsTarget ? target->getSpatial()->getWorldTranslation() : fixedAnchor;
        const glm::vec3 raised(ground.x, ground.y + headHeight, ground.z);
        anchor = raised;
        // The projected coordinates run from -1 to 1 and are brought to 0 to 1 before being scaled
        // to pixels. With a full viewport 1280 wide, n.x = 0 gives sx = 640 and n.x = 0.5 gives
        // 960.
        const glm::vec3 n = camera.project(raised);
        const float z = (n.z + 1.0f) * 0.5f;
        const float screenWidth = static_cast<float>(camera.getWidth());
        const float screenHeight = static_cast<float>(camera.getHeight());
        float sx = (camera.viewportRight - camera.viewportLeft) * (n.x + 1.0f) * 0.5f * screenWidth;
        float sy = (camera.viewportTop - camera.viewportBottom) * (n.y + 1.0f) * 0.5f * screenHeight;
        const glm::vec2& offset = definition->offset;
        glm::vec3 position;
        // A view distance switches the drift off altogether, even when the hero is too far away
        // for the clamping; the text then simply stands at its projected point. Without a hero
        // there is no clamping either.
        if (definition->viewDistance > 0.0f) {
            const eng::Handle<MainCharacterNode>& hero = target->getLevelScene()->getMainCharacter();
            if (hero && glm::distance(hero->getSpatial()->getWorldTranslation(), ground) < definition->viewDistance) {
                // The text is centred on sx and rises from sy, so half the width counts to each
                // side but the whole height counts upwards. The local scale is included because
                // the clamp works in screen pixels.
                const float halfWidth = getWidth() * m_worldTransform.scale.x * 0.5f;
                const float height = getHeight() * m_worldTransform.scale.y;
                // With a screen 1280 wide and a half width of 100, sx = 50 becomes 110 and sx =
                // 1250 becomes 1170. The left edge is tested first, so a text too wide for the
                // screen keeps its beginning visible if it overflows on the left.
                if (sx - halfWidth < EDGE_MARGIN)
                    sx = halfWidth + EDGE_MARGIN;
                else if (sx + halfWidth > screenWidth - EDGE_MARGIN)
                    sx = screenWidth - EDGE_MARGIN - halfWidth;
                // No margin is kept here: with a height of 30 on a screen 720 high, sy = 700
                // becomes 690.
                if (sy < 0.0f)
                    sy = 0.0f;
                else if (sy + height > screenHeight)
                    sy = screenHeight - height;
            }
            // The offset is added after the clamping, so a large one can still carry the text over
            // the edge.
            position = glm::vec3(offset.x + sx, offset.y + sy, z);
        } else {
            // The drift is measured from the moving anchor, not from the last position. With the
            // default accel of 10 and speed of 0, two seconds give 40 pixels, which theta 90 puts
            // wholly on x.
            const float s = definition->driftAt(elapsed);
            position = glm::vec3(directionX * s + offset.x + sx, directionY * s + offset.y + sy, z);
        }
        m_worldTransform.translation = position;
        // The bound has to follow the translation just written, or it would still describe the old
        // place.
        updateWorldBound(false);
    }

    virtual void advance(float dt) { elapsed += dt; }

    glm::vec3 anchor;
    // Height of the attachment point above the parent, measured once when the text is shown. If an
    // entity at y = 10 has its point at y = 180, this is 170, and the text stays 170 above the
    // entity as it moves.
    float headHeight;
    float directionX;
    float directionY;
    bool followsTarget;
    eng::Handle<SceneSpatial> target;
    // World position used when followsTarget is false.
    glm::vec3 fixedAnchor;
    ScreenMessageCGOPtr definition;
    AttachmentType attachment;
    // Seconds counted by advance, which the controller calls only while deployed, so the drift
    // starts from zero at deployment.
    float elapsed;
};

// Puts the label on the screen, feeds its clock and takes it off again. It shares the text with
// the scene node: the node is what gets drawn, while the text handle is there to set the height
// and the time.
class ScreenMessageController : public FXNodeController {
public:
    ScreenMessageController(LevelScene* levelScene, const eng::Handle<SceneSpatial>& node,
                            const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                            const ScreenMessageCGOPtr& definition, const eng::Handle<FXContext>& context,
                            const eng::Handle<MyBasicText>& text)
        : FXNodeController(definition->name, node, parent, attachment, definition, context), levelScene(levelScene),
          definition(definition), text(text) {}

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        // Only a time to live that was set runs out: these controllers are on the timed list for
        // their own per-frame work, with none when they end from outside.
        if (countDownTimeToLive(dt, result)) return result;
        // The text handle is empty after detachImpl, so a late update must not reach through it.
        if (isDeployed() && text) text->advance(dt);
        return FXUpdateResult::Keep;
    }

protected:
    // On the screen, not below the parent: the text only reads where its anchor is.
    bool attachAndShowImpl() override {
        eng::EngTransform point;
        const eng::Handle<SceneSpatial> anchorNode = m_attachment.resolveNode(m_anchor, m_context);
        if (anchorNode) anchorNode->getAttachmentTransform(m_attachment, point);
        // Needs the attachment point just resolved and has to be set before the label is drawn,
        // since faceCamera adds it to the anchor's height.
        if (text && m_anchor) text->headHeight = point.translation.y - m_anchor->getSpatial()->getWorldTranslation().y;
        levelScene->addFX(m_node);
        if (definition) {
            m_node->setAlpha(definition->fadeInTime, 0.01f, 1.0f);
            m_node->fireKeyframe(SceneSpatial::KEYFRAME_SHOW);
            // Without a positive speed or accel the controller is not put on the timed list here,
            // which spares the per-frame call for a text that does not drift.
            if ((definition->speed > 0.0f || definition->accel > 0.0f) && getManager()) getManager()->addTimed(this);
        }
        return true;
    }

    void detachImpl(bool) override {
        // A node without a parent was not added or is already removed, so a repeated detach leaves
        // the scene alone.
        if (m_anchor && m_anchor->getSpatial() && m_node->getSpatial()->getParent()) {
            m_node->getSpatial()->removeFromParent();
            m_node->detachedFromScene();
        }
        text = nullptr;
    }

private:
    // A plain pointer that keeps nothing alive: the scene must still exist when attachAndShowImpl
    // runs.
    LevelScene* levelScene;
    ScreenMessageCGOPtr definition;
    eng::Handle<MyBasicText> text;
};

} // namespace

// These values are set before read runs, so a definition can still replace them.
ScreenMessageCGO::ScreenMessageCGO() {
    withdrawType = WithdrawType::createTime(5.0f);
    depthCode = static_cast<int32_t>(eng::RenderBucketType::Ortho);
}

void ScreenMessageCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    capsule.readString("text", text);
    capsule.readString("fontName", fontName);
    capsule.readInt("fontSize", fontSize, fontSize);
    capsule.readBool("bold", bold);
    capsule.readFloat("speed", speed, speed);
    capsule.readFloat("accel", accel, accel);
    capsule.readFloat("theta", theta, theta);
    capsule.getState().getVec2("offset", offset);
    capsule.readBool("offsetIsPercentage", offsetIsPercentage);
    capsule.readBool("screenPositions", screenPositions);
    capsule.readFloat("viewDistance", viewDistance, viewDistance);
}

void ScreenMessageCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXNodeCGO::loadDependencies(bucket);
    // The font is looked up by the fields that read filled in, so this must come after it. The
    // result may be empty; buildImpl is where that is reported.
    font = bucket->getFont(eng::FontStyle(fontName, fontSize, bold, false));
}

eng::Handle<FXController> ScreenMessageCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                      const eng::Handle<SceneSpatial>& node,
                                                      const AttachmentType& attachment,
                                                      const eng::Handle<FXContext>& context) {
    if (!font) throw BuilderFailure(__FILE__, __LINE__, "cannot load font `" + fontName + "'");
    if (!context) throw BuilderFailure(__FILE__, __LINE__, "missing context, cannot build screen message");
    // Only a text with "%d" goes through the context; others are shown as written. A "%d" that
    // formats to 0 yields "0" and so ends in the empty handle below, which callers must accept as
    // "nothing to show".
    const std::string shown = text.find("%d") != std::string::npos ? context->format(text) : text;
    // A zero damage number shows nothing.
    if (shown.empty() || shown == "0") return eng::Handle<FXController>();
    const eng::Handle<SceneSpatial> target = attachment.resolveNode(node, context);
    if (!target) return eng::Handle<FXController>();
    eng::Handle<MyBasicText> message(
        new MyBasicText("FXScreenMessage", shown, font, target, ScreenMessageCGOPtr(this), attachment));
    // The clamping in faceCamera takes sx as the middle of the text and so depends on this
    // alignment.
    message->align = eng::BMText::BottomCenter;
    message->setText(shown);
    initializeSpatial2(message);
    const eng::Handle<eng::Material>& material = message->getMaterial();
    if (material && material->currentTechnique) {
        eng::RenderSettings& settings = *material->currentTechnique->renderSettings;
        message->getSceneHints()->orthoOrder = settings.sortHint;
        // As part of the screen the text must not be hidden by depth, nor leave depth behind that
        // would hide what is drawn after it; the order comes from orthoOrder instead.
        settings.depthTest = false;
        settings.depthWrite = false;
    }
    eng::Handle<SceneSpatial> messageNode(new SceneSpatial(levelScene, message));
    // Hands the label's own rotation and scale to the attachment, so they must be read after
    // initializeSpatial2 has run.
    const AttachmentType placed = attachment.withRotation(message->getRotation()).withScale(message->getScale());
    return eng::Handle<FXController>(new ScreenMessageController(levelScene.get(), messageNode, node, placed,
                                                                 ScreenMessageCGOPtr(this), context, message));
}

} // namespace GameClient
