// A team mate's health in the status panel: the "empty" atlas image with the "full" one (on the
// same page) filled from the bottom up to current / maximum by the vertical health shader, no
// animation; its number is hidden unless its owner shows the label.
#ifndef GAMECLIENT_UI_TEAMPLAYERHEALTHBAR_H
#define GAMECLIENT_UI_TEAMPLAYERHEALTHBAR_H

#include <eng/Handle>
#include <eng/UIContainer>

#include <string>

namespace eng {
class MaterialUniform;
class UILabel;
class UIQuad;
} // namespace eng

namespace GameClient {

class TeamPlayerHealthBar : public eng::UIContainer {
public:
    // The two images by name (looked up without fallback); sizes are the empty image's times
    // `scale`, truncated. Needs PlayerHUD's material types.
    TeamPlayerHealthBar(const std::string& fullImage, const std::string& emptyImage, float scale);
    ~TeamPlayerHealthBar() override;

    // As the player's bars: "current/maximum", centred 2 pixels low.
    void updateLabel();

    void setOpacity(float opacity) override;
    void drawContent(eng::Renderer& renderer) override;

    const eng::Handle<eng::UILabel>& getLabel() const { return label; }
    const eng::Handle<eng::UIQuad>& getQuad() const { return quad; }

    // Written by the owner, which keeps maximum above 0.
    float current;
    float maximum;

private:
    eng::Handle<eng::UIQuad> quad;
    eng::MaterialUniform* opacityUniform;
    eng::MaterialUniform* percentUniform;
    eng::Handle<eng::UILabel> label;
};
typedef eng::Handle<TeamPlayerHealthBar> TeamPlayerHealthBarPtr;

} // namespace GameClient

#endif
