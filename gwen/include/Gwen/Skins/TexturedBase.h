// The client's one skin: every control is drawn from regions of one skin image ("DefaultSkin.png")
// and the colour table is sampled from a palette strip near the image's bottom (rows 500 and 508).
//
//     Gwen::Skin::TexturedBase skin(&renderer);
//     skin.Init("DefaultSkin.png");           // loads the image, samples colours, prepares regions
//     skin.SetDefaultFont("opensans-semibold", 12);
//
// A skin image that does not load leaves every colour opaque red and the regions prepared against
// a 4 × 4 texture, so the controls still draw (with a texture that has no data). Main thread only.
#ifndef GWEN_SKINS_TEXTUREDBASE_H
#define GWEN_SKINS_TEXTUREDBASE_H

#include <Gwen/Skin.h>
#include <Gwen/Structures.h>

namespace Gwen {
namespace Skin {

// A texture-coordinate rectangle.
struct TexCoords {
    TexCoords() : left(0), top(0), right(0), bottom(0) {}
    float left;
    float top;
    float right;
    float bottom;
};

// A nine-slice region of the skin image: corners keep their size, edges and centre stretch.
class SkinRegion {
public:
    // The nine pieces, in drawing order; one bit each in a piece mask.
    enum Piece {
        TopLeft = 1 << 0,
        Top = 1 << 1,
        TopRight = 1 << 2,
        Left = 1 << 3,
        Centre = 1 << 4,
        Right = 1 << 5,
        BottomLeft = 1 << 6,
        Bottom = 1 << 7,
        BottomRight = 1 << 8,
        AllPieces = (1 << 9) - 1
    };

    SkinRegion();

    // Prepares the region (x, y, w, h) of the texture, whose width and height must be known,
    // with margins in the order top, bottom, left, right.
    void Init(Texture* texture, float x, float y, float w, float h, int top, int bottom, int left, int right,
              float scale = 1.0f);
    // Draws the flagged pieces into the rectangle in opaque white; nothing when never prepared.
    void Draw(Renderer::Base* render, const Rect& rect, unsigned pieces = AllPieces) const;

    bool IsPrepared() const { return texture != nullptr; }

    Texture* texture;
    TexCoords pieces[9];
    int marginTop;
    int marginBottom;
    int marginLeft;
    int marginRight;
    // Source width minus source x and source height minus source y: a region takes the
    // single-rectangle path only when drawn smaller than these.
    float fitWidth;
    float fitHeight;
};

// A single image of the skin, drawn stretched or centred at its own size.
class SkinImage {
public:
    SkinImage();

    void Init(Texture* texture, float x, float y, float w, float h);
    // Nothing when never prepared.
    void Draw(Renderer::Base* render, const Rect& rect, const Color& color = Color(255, 255, 255, 255)) const;
    void DrawCenter(Renderer::Base* render, const Rect& rect, const Color& color = Color(255, 255, 255, 255)) const;

    bool IsPrepared() const { return texture != nullptr; }

    Texture* texture;
    TexCoords coords;
    int width;
    int height;
};

class TexturedBase : public Base {
public:
    explicit TexturedBase(Renderer::Base* renderer);
    // Frees the skin texture, then (through the base) the default font.
    ~TexturedBase() override;

    // Loads the skin image through the renderer (sampled smoothly), samples the 49 colours from
    // its palette pixels (opaque red where it has none) and prepares every region and image.
    // Without a renderer the toolkit assertion fires with "No renderer!".
    virtual void Init(const std::string& textureName);

    void DrawGenericPanel(Controls::Base* control) override;
    void DrawButton(Controls::Base* control, bool depressed, bool hovered, bool disabled) override;
    void DrawTabButton(Controls::Base* control, bool active, int dockSide) override;
    void DrawTabControl(Controls::Base* control) override;
    void DrawTabTitleBar(Controls::Base* control) override;
    void DrawMenuItem(Controls::Base* control, bool submenuOpen, bool checked) override;
    void DrawMenuStrip(Controls::Base* control) override;
    void DrawMenu(Controls::Base* control, bool paddingDisabled) override;
    void DrawMenuRightArrow(Controls::Base* control) override;
    void DrawRadioButton(Controls::Base* control, bool checked, bool depressed) override;
    void DrawCheckBox(Controls::Base* control, bool checked, bool depressed) override;
    void DrawGroupBox(Controls::Base* control, int textStart, int textHeight, int textWidth) override;
    void DrawTextBox(Controls::Base* control) override;
    void DrawWindow(Controls::Base* control, int topHeight, bool inFocus) override;
    void DrawWindowCloseButton(Controls::Base* control, bool depressed, bool hovered, bool disabled) override;
    void DrawWindowMaximizeButton(Controls::Base* control, bool depressed, bool hovered, bool disabled,
                                  bool maximized) override;
    void DrawWindowMinimizeButton(Controls::Base* control, bool depressed, bool hovered, bool disabled) override;
    void DrawHighlight(Controls::Base* control) override;
    void DrawStatusBar(Controls::Base* control) override;
    void DrawShadow(Controls::Base* control) override;
    void DrawScrollBarBar(Controls::Base* control, bool depressed, bool hovered, bool horizontal) override;
    void DrawScrollBar(Controls::Base* control, bool horizontal, bool depressed) override;
    void DrawScrollButton(Controls::Base* control, int direction, bool depressed, bool hovered,
                          bool disabled) override;
    void DrawProgressBar(Controls::Base* control, bool horizontal, float progress) override;
    void DrawListBox(Controls::Base* control) override;
    void DrawListBoxLine(Controls::Base* control, bool selected, bool even) override;
    void DrawSlider(Controls::Base* control, bool horizontal, int numNotches, int barSize) override;
    void DrawSlideButton(Controls::Base* control, bool depressed, bool horizontal) override;
    void DrawComboBox(Controls::Base* control, bool depressed, bool menuOpen) override;
    void DrawComboDownArrow(Controls::Base* control, bool hovered, bool depressed, bool menuOpen,
                            bool disabled) override;
    void DrawKeyboardHighlight(Controls::Base* control, const Rect& rect, int offset) override;
    void DrawToolTip(Controls::Base* control) override;
    void DrawNumericUpDownButton(Controls::Base* control, bool depressed, bool up) override;
    void DrawTreeButton(Controls::Base* control, bool open) override;
    void DrawTreeControl(Controls::Base* control) override;
    void DrawTreeNode(Controls::Base* control, bool open, bool selected, int labelHeight, int labelWidth,
                      int halfWay, int lastBranch, bool isRoot) override;
    void DrawColorDisplay(Controls::Base* control, Color color) override;
    void DrawModalControl(Controls::Base* control) override;
    void DrawMenuDivider(Controls::Base* control) override;
    void DrawCategoryHolder(Controls::Base* control) override;
    void DrawCategoryInner(Controls::Base* control, bool collapsed) override;

    virtual void DrawActiveTabButton(Controls::Base* control, int dockSide);

    Texture& GetSkinTexture() { return m_texture; }

    // The regions and images of the skin image's layout.
    struct Regions {
        SkinRegion shadow, tooltip, statusBar, treeNodeSelection, genericPanel;
        SkinRegion windowInFocus, windowNotInFocus;
        SkinRegion textBoxNormal, textBoxFocus, textBoxDisabled;
        SkinRegion menuStrip, menuWithMargin, menuWithoutMargin, menuItemHover;
        SkinRegion tabControl, tabTitleBar;
        SkinRegion activeTabBottom, activeTabTop, activeTabLeft, activeTabRight;
        SkinRegion inactiveTabBottom, inactiveTabTop, inactiveTabLeft, inactiveTabRight;
        SkinRegion treeControl;
        SkinRegion buttonNormal, buttonHovered, buttonDisabled, buttonPressed;
        // Rows: 0 left, 1 up, 2 right, 3 down.
        SkinRegion scrollButtonNormal[4], scrollButtonHovered[4], scrollButtonPressed[4], scrollButtonDisabled[4];
        SkinRegion verticalTrack, verticalBarNormal, verticalBarHovered, verticalBarPressed, verticalBarDisabled;
        SkinRegion horizontalTrack, horizontalBarNormal, horizontalBarHovered, horizontalBarPressed,
            horizontalBarDisabled;
        SkinRegion listBox, lineHovered, lineEven, lineOdd, lineSelectedEven, lineSelectedOdd;
        SkinRegion comboNormal, comboHovered, comboPressed, comboDisabled;
        SkinRegion progressBack, progressFill;
        SkinRegion categoryHolder, categoryInner, categoryInnerCollapsed;
        SkinRegion groupBox;
    };
    struct Images {
        // Index: 0 normal, 1 disabled; then the same for checked.
        SkinImage checkUnchecked, checkUncheckedDisabled, checkChecked, checkCheckedDisabled;
        SkinImage radioUnchecked, radioUncheckedDisabled, radioChecked, radioCheckedDisabled;
        SkinImage treeButtonClosed, treeButtonOpen;
        SkinImage menuCheck, menuRightArrow;
        // 0 normal, 1 hovered, 2 pressed, 3 disabled.
        SkinImage numericUp[4], numericDown[4];
        SkinImage slideHorizontal[4], slideVertical[4]; // normal, hovered, held, disabled
        SkinImage comboArrow[4];                         // normal, hovered, pressed, disabled
        SkinImage close[3], minimize[3], maximize[3], restore[3]; // normal, hovered, pressed
    };

    const Regions& GetRegions() const { return m_regions; }
    const Images& GetImages() const { return m_images; }

    // The palette pixel (x, y) of each colour index.
    static Point ColourPixel(int index);

protected:
    void PrepareLayout();

    Texture m_texture;
    Regions m_regions;
    Images m_images;
};

} // namespace Skin
} // namespace Gwen

#endif
