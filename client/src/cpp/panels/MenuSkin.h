// The look of every menu: nine-piece frames, button backgrounds, tabs and slider parts cut once,
// at start-up, out of the UI texture atlases, and drawn on request through the renderer of the
// toolkit skin the menu skin was given. It is not a toolkit skin itself: the window builds one
// over its textured skin, and the menu controls keep a plain pointer to it and call it from their
// drawing hooks.
//
//     GameClient::MenuSkin menuSkin(window->getSkin());       // after the atlases are loaded
//     menuSkin.drawFrame(bounds, GameClient::FrameMain, GameClient::MenuSkin::white());
//
// Drawing a frame is nine textured rectangles on atlas textures and allocates nothing. Main
// thread only.
#ifndef GAMECLIENT_PANELS_MENUSKIN_H
#define GAMECLIENT_PANELS_MENUSKIN_H

#include "client/uires/MenuSkinDrawing.h"

#include <Gwen/Renderer.h>
#include <Gwen/Structures.h>

#include <eng/Handle>

#include <string>

namespace Gwen {
namespace Skin {
class Base;
} // namespace Skin
} // namespace Gwen

namespace eng {
class MaterialType;
class MaterialUniformName;
class SubTex;
} // namespace eng

namespace GameClient {

// The frame table's indices. A button set is four consecutive frames, normal, hover, down and
// disable (pick one with MenuSkin::stateIndex).
enum MenuFrameIndex {
    ButtonBlack = 0,          // "button.black.*", drawButton when not selected
    ButtonBlackSelected = 4,  // "button.black.*.selected"; the disabled one is "button.black.disable"
    ButtonRed = 8,
    ButtonGreen = 12,
    ButtonMinimal = 16,
    FrameMain = 20,           // the DefaultFrame's outline
    FrameInner = 21,          // the DefaultFrame's content background
    FrameInnerHighlight = 22,
    FramePopupGreen = 23,     // the PopupFrame
    FramePopupYellow = 24,
    FrameSelectionWhite = 25,
    FramePopupWhiteAlpha32 = 26,
    FrameCollectionGreen = 27,
    FrameCollectionYellow = 28,
    FrameOptions = 29,
    FrameGoalDescription = 30,
    FrameGoalDescriptionSuccess = 31,
    FrameGoalDescriptionHighlight = 32,
    FrameGoalDescriptionFail = 33,
    FrameTitledGroupUpper = 34, // the GroupFrame's title area
    FrameTitledGroupLower = 35, // the GroupFrame's body
    Tab = 36,
    TabSelected = 40,
    SliderBar = 44,
    MENU_FRAME_COUNT = 45
};

// One drawable piece: its own texture record on the atlas page the sprite lies in, its pixel
// size and its rectangle on that page in texture coordinates. Frame pieces sample nearest, so a
// stretched edge never blends in the neighbouring sprite; whole sprites sample linearly.
struct MenuSkinPiece {
    MenuSkinPiece() : skin(nullptr), width(0), height(0), uLeft(0.0f), vTop(0.0f), uRight(0.0f), vBottom(0.0f) {}
    // Frees the texture through the skin's renderer, unless it failed or was never loaded.
    ~MenuSkinPiece();
    MenuSkinPiece(const MenuSkinPiece&) = delete;
    MenuSkinPiece& operator=(const MenuSkinPiece&) = delete;

    Gwen::Texture texture;
    Gwen::Skin::Base* skin; // whose renderer loaded the texture; null until loaded
    int width;
    int height;
    float uLeft;
    float vTop;
    float uRight;
    float vBottom;
};

// Nine pieces: top-left, top, top-right, left, centre, right, bottom-left, bottom, bottom-right.
struct MenuFrame {
    MenuSkinPiece pieces[9];
};

class MenuSkin : public virtual EngObject, public MenuSkinDrawing {
public:
    // Keeps the toolkit skin (not owned) and cuts every frame and slider handle out of the loaded
    // atlases. A sprite that is missing is cut from whatever the atlas look-up falls back to; a
    // look-up that yields nothing throws eng::NullHandleException. A skin without a renderer fails
    // the toolkit assertion "No renderer!".
    explicit MenuSkin(Gwen::Skin::Base* guiSkin);
    ~MenuSkin() override;

    MenuSkin(const MenuSkin&) = delete;
    MenuSkin& operator=(const MenuSkin&) = delete;

    // 3 when disabled, else 2 when depressed, else 1 when hovered, else 0.
    static int stateIndex(bool disabled, bool depressed, bool hovered) {
        return disabled ? 3 : depressed ? 2 : hovered ? 1 : 0;
    }
    static Gwen::Color white() { return Gwen::Color(255, 255, 255, 255); }

    // The frame stretched over the rectangle (coordinates of the control being drawn), tinted.
    // Corners keep their pixel size; a rectangle smaller than its corners gives middle pieces of
    // zero or negative size, handed to the renderer as they are.
    void drawFrame(const Gwen::Rect& rect, int frame, const Gwen::Color& colour);
    // The black button set's frame of the state, the selected one when `selected`; alpha 1.0 is
    // opaque white, any other alpha (255, 255, 255, alpha × 255 truncated).
    void drawButton(const Gwen::Rect& rect, bool disabled, bool depressed, bool hovered, bool selected, float alpha);
    // The slider-handle sprite of the state over the rectangle, in the renderer's current colour.
    void drawSliderHandle(const Gwen::Rect& rect, bool disabled, bool depressed, bool hovered) override;
    // The "slider.bar" frame, tinted.
    void drawSliderTrack(const Gwen::Rect& rect, const Gwen::Color& tint) override;

    Gwen::Skin::Base* getGuiSkin() const { return guiSkin; }

    int buttonMinHeight;        // standard and minimal buttons, before scaling
    int specialButtonMinHeight; // special buttons, before scaling
    Gwen::Margin headerMargin;  // a DefaultFrame's header
    Gwen::Margin contentMargin; // a DefaultFrame's content panel
    Gwen::Margin popupMargin;   // a PopupFrame's content panel
    MenuFrame frames[MENU_FRAME_COUNT];
    MenuSkinPiece sliderHandles[4]; // normal, hover, down, disable

private:
    // The pixel rectangle (x, y, w, h) of the sprite, sampled linearly or nearest.
    void loadPiece(MenuSkinPiece& piece, const eng::SubTex& image, int x, int y, int w, int h, bool smooth);
    // The whole sprite, sampled linearly.
    void loadSprite(MenuSkinPiece& piece, const std::string& sprite);
    // Nine pieces with corners c × r, sampled nearest.
    void buildFrame(MenuFrame& frame, const std::string& sprite, int c, int r);
    // Nine pieces from hand cuts: offset and size of each column, then of each row.
    void buildFrame(MenuFrame& frame, const std::string& sprite, const int columns[6], const int rows[6]);
    void cutFrame(MenuFrame& frame, const eng::SubTex& image, const int columns[6], const int rows[6]);
    static void drawPiece(Gwen::Renderer::Base* render, MenuSkinPiece& piece, int x, int y, int w, int h) {
        render->DrawTexturedRect(&piece.texture, Gwen::Rect(x, y, w, h), piece.uLeft, piece.vTop, piece.uRight,
                                 piece.vBottom);
    }

    Gwen::Skin::Base* guiSkin;
};

// The menu material's uniform names, made before main in this order, and its material type,
// empty until the first menu material is built (the textured rectangles fill and read them).
namespace MenuMaterialNames {
extern const eng::Handle<eng::MaterialUniformName> cornerSize;
extern const eng::Handle<eng::MaterialUniformName> sideSize;
extern const eng::Handle<eng::MaterialUniformName> frameSize;
extern const eng::Handle<eng::MaterialUniformName> frameUV;
extern const eng::Handle<eng::MaterialUniformName> backgroundUV;
extern const eng::Handle<eng::MaterialUniformName> maskUV;
extern const eng::Handle<eng::MaterialUniformName> baseColor;
extern const eng::Handle<eng::MaterialUniformName> backgroundSize;
extern const eng::Handle<eng::MaterialUniformName> toTexel;
extern const eng::Handle<eng::MaterialUniformName> backgroundAtlas;
extern const eng::Handle<eng::MaterialUniformName> maskAtlas;
} // namespace MenuMaterialNames
extern eng::Handle<eng::MaterialType> menuMaterialType;

} // namespace GameClient

#endif
