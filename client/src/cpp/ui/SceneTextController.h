// The texts that float in the level's scene (damage numbers, short messages): each is a bitmap-font
// text node at a world position with its own motion and fading, drawn over the finished scene
// (depth test and depth write off). The controller is the scene node under which every live text
// hangs; it advances them once a frame and drops those that report themselves finished. Texts
// never stop early. Main thread only.
#ifndef GAMECLIENT_UI_SCENETEXTCONTROLLER_H
#define GAMECLIENT_UI_SCENETEXTCONTROLLER_H

#include "client/ClientConstants.h"
#include "ui/FontLibrary.h"

#include <eng/BMFont>
#include <eng/BMText>
#include <eng/ColorRGBA>
#include <eng/Handle>
#include <eng/Material>
#include <eng/MaterialType>
#include <eng/Node>
#include <eng/RenderSettings>
#include <eng/Technique>
#include <eng/TextTypes>

#include <glm/vec3.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace GameClient {

// One floating text. Its node is built when the controller takes it, with the controller's font
// for its kind (a text added where no font is loaded, in tools and tests, is timed all the same).
class SceneText : public virtual EngObject {
public:
    SceneText(const std::string& nodeName, const std::string& text, const glm::vec3& position,
              const eng::ColorRGBA& colour, float scale, float timer)
        : text(text), position(position), colour(colour), scale(scale), timer(timer), nodeName(nodeName) {}

    // The node the controller attaches and detaches; empty without a font.
    virtual eng::Handle<eng::BMText> getNode() { return node; }
    // Advances motion and fading; true when the text is finished.
    virtual bool update(float dt) = 0;
    // Damage numbers take the controller's damage font, the rest its message font.
    virtual bool isDamageText() const { return false; }

    // Makes the text node with the font: placed at the position, drawn over the scene in the
    // text's colour, at its size unless the text keeps the font's own.
    void build(const eng::Handle<eng::BMFont>& font) {
        if (node || !font) return;
        node = new eng::BMText(nodeName, text, font, eng::BMText::BottomLeft, eng::BMText::Left, true);
        node->setText(text);
        if (sized) node->setTextSize(scale);
        placeNode();
        const eng::Handle<eng::Material>& material = node->getMaterial();
        if (material && material->currentTechnique && material->currentTechnique->renderSettings) {
            material->currentTechnique->renderSettings->depthTest = false;
            material->currentTechnique->renderSettings->depthWrite = false;
        }
        node->colour = colour;
    }

    std::string text;
    glm::vec3 position;
    eng::ColorRGBA colour;
    // The text size; kept as the font's own where `sized` is false (the basic damage number).
    float scale;
    float timer;
    float opacity = 1.0f;
    glm::vec3 velocity{0.0f, 0.0f, 0.0f};
    bool sized = true;

protected:
    // The node follows the position.
    void placeNode() {
        if (!node) return;
        node->editLocalTransform().translation = position;
        node->markDirty(eng::DirtyEvent::TransformChanged);
    }
    // Fades by 4 a second, clamped to [0, 1], into the material's "opacity".
    void fade(float dt) {
        opacity = std::max(0.0f, std::min(1.0f, opacity - 4.0f * dt));
        const eng::Handle<eng::Material> material = node ? node->getMaterial() : eng::Handle<eng::Material>();
        static const eng::Handle<eng::MaterialUniformName> opacityName(new eng::MaterialUniformName("opacity"));
        if (eng::MaterialUniform* uniform = material ? material->getUniform(opacityName) : nullptr)
            uniform->setFloat(opacity);
    }

    std::string nodeName;
    eng::Handle<eng::BMText> node;
};
typedef eng::Handle<SceneText> SceneTextPtr;

class Level;

class SceneTextController : public virtual EngObject {
public:
    SceneTextController() : node(new eng::Node("")) {}
    // The level is not owned; it may be null where no level exists (tests). The fonts are the
    // font library's "opensans-semibold-dropshadow" at 48, when a library is given.
    explicit SceneTextController(Level* level, const eng::Handle<FontLibrary>& fonts = eng::Handle<FontLibrary>())
        : SceneTextController() {
        this->level = level;
        if (fonts) {
            const eng::FontStyle style(SCENE_TEXT_FONT.name, SCENE_TEXT_FONT.size, SCENE_TEXT_FONT.style != 0, false);
            messageFont = fonts->getFont(style);
            damageFont = fonts->getFont(style);
        }
    }

    // Builds the text's node, hangs it under the controller and keeps the text until it finishes.
    // An empty handle is a null-handle failure.
    void addText(const SceneTextPtr& text) {
        text->build(text->isDamageText() ? damageFont : messageFont);
        if (const eng::Handle<eng::BMText> textNode = text->getNode()) node->attachChild(textNode);
        texts.push_back(text);
    }
    // Once a frame: every text in order; a finished one is detached and dropped. The texts'
    // world transforms follow their moves here: the node hangs outside the scene's graph, whose
    // update would otherwise be the only one.
    void updateTime(float dt) {
        std::vector<SceneTextPtr> live;
        live.reserve(texts.size());
        for (const SceneTextPtr& text : texts) {
            if (!text->update(dt)) {
                live.push_back(text);
                continue;
            }
            if (const eng::Handle<eng::BMText> textNode = text->getNode()) node->detachChild(textNode);
        }
        texts.swap(live);
        node->updateGeometricState(dt, true);
    }
    const std::vector<SceneTextPtr>& getTexts() const { return texts; }
    // The node that the level scene's text pass draws, under which the texts hang.
    const eng::Handle<eng::Node>& getNode() const { return node; }

    eng::Handle<eng::BMFont> messageFont;
    eng::Handle<eng::BMFont> damageFont;

private:
    // In the order added.
    std::vector<SceneTextPtr> texts;
    eng::Handle<eng::Node> node;
    Level* level = nullptr;
};
typedef eng::Handle<SceneTextController> SceneTextControllerPtr;

} // namespace GameClient

#endif
