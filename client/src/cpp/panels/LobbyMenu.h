// The lobby's hero widgets shared with the hero menus: the row of five level marks of one
// upgradable stat ("health" or "attack"), which also knows the price of the next level, and the
// small tool tip that shows a hero at a glance (optionally its name, its primary ability's icon
// and both upgrade rows). Main thread only.
#ifndef GAMECLIENT_PANELS_LOBBYMENU_H
#define GAMECLIENT_PANELS_LOBBYMENU_H

#include <Gwen/Controls/Base.h>
#include <Gwen/Events.h>

#include <eng/Handle>

#include <string>

namespace Gwen {
namespace Controls {
class ImagePanel;
class Label;
} // namespace Controls
} // namespace Gwen

namespace eng {
class SubTex;
}

namespace GameClient {

class CharacterCGO;
class CharacterConfigModel;
class MenuSkin;

// Five marks, mark 0 first: full below the level, highlighted from the level up to the highlight
// level, empty otherwise.
class UpgradeGroup : public Gwen::Controls::Base {
public:
    // The model (may be empty) prices the next level; the stat names the mark images
    // "icon.<stat>.full", ".empty" and ".highlight".
    UpgradeGroup(const eng::Handle<CharacterConfigModel>& model, const std::string& stat, Gwen::Controls::Base* parent);

    // Clamped to 0..5; set highlightLevel first.
    void setLevel(int level);
    int getLevel() const { return level; }
    // The price of the next level from the model's cost table; the largest int without a model
    // or past the table.
    int getNextCost() const;
    void Layout(Gwen::Skin::Base* skin) override;
    // A released touch raises onPressed.
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;

    Gwen::Controls::ImagePanel* getMark(int i) const { return marks[i]; }
    // Which image mark i shows.
    const eng::Handle<eng::SubTex>& getMarkImage(int i) const { return shown[i]; }
    const eng::Handle<eng::SubTex>& getFullImage() const { return fullImage; }
    const eng::Handle<eng::SubTex>& getEmptyImage() const { return emptyImage; }
    const eng::Handle<eng::SubTex>& getHighlightImage() const { return highlightImage; }

    Gwen::Event::HandlerList onPressed;
    // The level about to be bought up to (at most 5); marks from the level below it highlight.
    int highlightLevel;
    // Left, right or horizontal centre (the label position flags); used only when packed.
    int alignment;
    // Marks side by side, placed by the alignment; otherwise spread over the width.
    bool packed;

private:
    void show(int i, const eng::Handle<eng::SubTex>& image);

    eng::Handle<CharacterConfigModel> model;
    Gwen::Controls::ImagePanel* marks[5];
    eng::Handle<eng::SubTex> shown[5];
    eng::Handle<eng::SubTex> fullImage;
    eng::Handle<eng::SubTex> emptyImage;
    eng::Handle<eng::SubTex> highlightImage;
    int level;
};

// A hero's name (when asked for), its primary ability's icon and its health and attack rows on
// the green popup frame. Rows follow the name's height of the previous layout, so a new tip
// settles at its second layout.
class CharacterUpgradeTip : public Gwen::Controls::Base {
public:
    // The background: the green popup frame behind the tip's rows, unless switched off.
    class Content : public Gwen::Controls::Base {
    public:
        Content(MenuSkin* skin, Gwen::Controls::Base* parent);
        void RenderUnder(Gwen::Skin::Base* skin) override;

        bool drawBackground;

    private:
        MenuSkin* skin;
    };

    CharacterUpgradeTip(MenuSkin* skin, Gwen::Controls::Base* parent, bool withName);

    // Without a hero the icon and the name hide; both rows are set either way.
    void setCharacter(const eng::Handle<CharacterCGO>& hero, int attackLevel, int healthLevel);
    void Layout(Gwen::Skin::Base* skin) override;
    void layoutContent(Gwen::Controls::Base* content);

    Content* getContent() const { return content; }
    UpgradeGroup* getAttackGroup() const { return attackGroup; }
    UpgradeGroup* getHealthGroup() const { return healthGroup; }
    Gwen::Controls::ImagePanel* getAbilityIcon() const { return abilityIcon; }
    Gwen::Controls::Label* getNameLabel() const { return nameLabel; }
    int getLabelHeight() const { return labelHeight; }

    // The icon size an owner asks for (a tenth of a hero tile's width); 10 when created.
    int iconSize;

private:
    Content* content;
    UpgradeGroup* attackGroup;
    UpgradeGroup* healthGroup;
    Gwen::Controls::ImagePanel* abilityIcon;
    Gwen::Controls::Label* nameLabel;
    int labelHeight;
};

} // namespace GameClient

#endif
