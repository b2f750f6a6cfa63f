// The player HUD's square that shows the player's other hero (the swap partner): its portrait in
// full colour while that hero is alive and in grey while it is dead, inside the relic frame, with
// the caption of the key bound to "SWAP" below it. Main thread only.
#ifndef GAMECLIENT_UI_SWAPCHARACTERPANEL_H
#define GAMECLIENT_UI_SWAPCHARACTERPANEL_H

#include <eng/Handle>
#include <eng/UIContainer>

#include <functional>
#include <string>

namespace eng {
class UILabel;
} // namespace eng

namespace GameClient {

class Configuration;

class SwapCharacterPanel : public eng::UIPanel {
public:
    // `configuration` is where the key bindings are read (not owned; null: every caption is
    // "UNSET").
    explicit SwapCharacterPanel(const eng::Handle<Configuration>* configuration);
    ~SwapCharacterPanel() override;

    // The portrait of the hero whose id without its tier is `baseName` ("<baseName>.crop.02"), grey
    // unless `alive`; none for an empty name.
    virtual void setCharacter(const std::string& baseName, bool alive);
    // Reads the "SWAP" key again and centres its short name below the square.
    virtual void updateKeyLabel();

    // A left click on the square (the HUD takes clicks on it) runs onClicked, the player's swap.
    bool mouseClicked(int32_t button, const eng::Handle<eng::InputState>& state) override;
    std::function<void()> onClicked;

    const eng::Handle<eng::UIComponent>& getPortrait() const { return portrait; }
    const eng::Handle<eng::UIComponent>& getFrame() const { return frame; }
    const eng::Handle<eng::UILabel>& getKeyLabel() const { return keyLabel; }

private:
    SwapCharacterPanel(const SwapCharacterPanel&) = delete;
    SwapCharacterPanel& operator=(const SwapCharacterPanel&) = delete;

    const eng::Handle<Configuration>* configuration;
    eng::Handle<eng::UIComponent> portrait;
    eng::Handle<eng::UIComponent> frame;
    eng::Handle<eng::UIComponent> background;
    eng::Handle<eng::UILabel> keyLabel;
};
typedef eng::Handle<SwapCharacterPanel> SwapCharacterPanelPtr;

} // namespace GameClient

#endif
