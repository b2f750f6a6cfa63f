// The texts that float in the level's scene (messages, damage numbers): each lives for its time
// and moves by itself; the controller keeps the living ones and drops those whose time is up. So
// far the texts are kept and timed; their drawing joins with the scene's text pass. Main thread.
#ifndef GAMECLIENT_UI_SCENETEXTCONTROLLER_H
#define GAMECLIENT_UI_SCENETEXTCONTROLLER_H

#include <eng/ColorRGBA>
#include <eng/Handle>
#include <eng/Node>

#include <glm/vec3.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace GameClient {

class SceneText : public virtual EngObject {
public:
    SceneText(const std::string& text, const glm::vec3& position, const eng::ColorRGBA& colour, float scale,
              float duration)
        : text(text), position(position), colour(colour), scale(scale), duration(duration) {}

    // Moves the text on; false once its time is up.
    virtual bool update(float dt) {
        age += dt;
        position += velocity * dt;
        return age < duration;
    }

    std::string text;
    glm::vec3 position;
    glm::vec3 velocity{0.0f, 0.0f, 0.0f};
    eng::ColorRGBA colour;
    float scale;
    float duration;
    float age = 0.0f;
};
typedef eng::Handle<SceneText> SceneTextPtr;

class Level;

class SceneTextController : public virtual EngObject {
public:
    SceneTextController() : node(new eng::Node("SceneTextNode")) {}
    // The level is not owned; it may be null where no level exists (tests).
    explicit SceneTextController(Level* level) : node(new eng::Node("SceneTextNode")), level(level) {}

    void addText(const SceneTextPtr& text) {
        if (text) texts.push_back(text);
    }
    void updateTime(float dt) {
        texts.erase(std::remove_if(texts.begin(), texts.end(), [dt](const SceneTextPtr& t) { return !t->update(dt); }),
                    texts.end());
    }
    const std::vector<SceneTextPtr>& getTexts() const { return texts; }
    // The node that the level scene's text pass draws, under which the texts hang.
    const eng::Handle<eng::Node>& getNode() const { return node; }

private:
    std::vector<SceneTextPtr> texts;
    eng::Handle<eng::Node> node;
    Level* level = nullptr;
};
typedef eng::Handle<SceneTextController> SceneTextControllerPtr;

} // namespace GameClient

#endif
