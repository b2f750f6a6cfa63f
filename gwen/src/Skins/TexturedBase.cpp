/*
 * Draws controls from one skin image. Init loads it, reads the palette colours from fixed pixels
 * and calls PrepareLayout, which records where in the image the panels and symbols lie. A
 * SkinRegion is cut into nine pieces, so its corners keep their size while edges and middle
 * stretch; a SkinImage is drawn whole. The drawing methods then take the control's bounds and
 * choose an entry by its state, or fill plain rectangles for lines and dividers. Entries that were
 * never set up have no texture and draw nothing.
 */
#include <Gwen/Skins/TexturedBase.h>

#include <Gwen/Controls/Base.h>
#include <Gwen/Renderer.h>
#include <Gwen/Utility.h>

namespace Gwen {
namespace Skin {

namespace {

// The palette pixel of every colour index: two rows (508 and 500) of the strip near the image's
// bottom, eight pixels apart.
const Point skinColourPixels[Colour::Count] = {
    {4, 508},   {12, 508},  {68, 508},  {76, 508},  {68, 500},  {76, 500},  {84, 508},  {92, 508},  {84, 500},
    {92, 500},  {100, 508}, {108, 508}, {100, 500}, {116, 508}, {124, 508}, {116, 500}, {132, 508}, {140, 508},
    {132, 500}, {124, 500}, {108, 500}, {20, 508},  {28, 508},  {20, 500},  {28, 500},  {36, 508},  {44, 508},
    {36, 500},  {44, 500},  {52, 508},  {60, 508},  {52, 500},  {60, 500},  {148, 500}, {156, 500}, {164, 508},
    {172, 508}, {164, 500}, {172, 500}, {180, 508}, {188, 508}, {180, 500}, {188, 500}, {196, 508}, {204, 508},
    {196, 500}, {204, 500}, {148, 508}, {156, 508}};

// The state images of a four-state control: normal, hovered, pressed (or held), disabled.
const SkinImage& pickStateImage(const SkinImage (&images)[4], bool disabled, bool pressed, bool hovered) {
    // Disabled wins over pressed and pressed over hovered; the order matters because a control can
    // be several at once. The indexes match the state loop in PrepareLayout.
    if (disabled) return images[3];
    if (pressed) return images[2];
    if (hovered) return images[1];
    return images[0];
}

} // namespace

// Without a texture Draw returns at once, so a region that was never set up paints nothing.
SkinRegion::SkinRegion()
    : texture(nullptr), marginTop(0), marginBottom(0), marginLeft(0), marginRight(0), fitWidth(0), fitHeight(0) {}

// Cuts the source into a 3 by 3 grid and stores it as fractions of the image size. For x 480, w 31
// and margins of 8 the column borders are 480, 488, 503 and 511. The scale changes only the
// margins on screen, not where the image is cut. The texture must be loaded, as its width and
// height are divided by.
void SkinRegion::Init(Texture* tex, float x, float y, float w, float h, int top, int bottom, int left, int right,
                      float scale) {
    texture = tex;
    const float W = static_cast<float>(tex->width);
    const float H = static_cast<float>(tex->height);
    const float cols[4] = {x, x + left, x + w - right, x + w};
    const float rows[4] = {y, y + top, y + h - bottom, y + h};
    // Row by row from the top left: piece 0 is the top left corner, 4 the middle, 8 the bottom
    // right corner. Draw's rectangles and the mask bits use the same order.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            TexCoords& c = pieces[row * 3 + col];
            c.left = cols[col] / W;
            c.right = cols[col + 1] / W;
            c.top = rows[row] / H;
            c.bottom = rows[row + 1] / H;
        }
    }
    marginTop = static_cast<int>(top * scale);
    marginBottom = static_cast<int>(bottom * scale);
    marginLeft = static_cast<int>(left * scale);
    marginRight = static_cast<int>(right * scale);
    // Source size minus source position, as the skin format has always measured it: only a region
    // whose position lies below its size can ever take the single-rectangle path.
    fitWidth = w - x;
    fitHeight = h - y;
}

// The mask chooses the pieces, bit i for piece i, but only in the nine-piece path.
void SkinRegion::Draw(Renderer::Base* render, const Rect& r, unsigned mask) const {
    if (!texture) return;
    render->SetDrawColor(Color(255, 255, 255, 255));
    // The target is smaller than both limits: the source is squeezed into it whole, from the top
    // left of piece 0 to the bottom right of piece 8, and the mask plays no part. In the layout
    // below windowInFocus alone has both limits above zero, 127 each.
    if (fitWidth > r.w && fitHeight > r.h) {
        render->DrawTexturedRect(texture, r, pieces[0].left, pieces[0].top, pieces[8].right, pieces[8].bottom);
        return;
    }
    // Corners take the margins as their size, edges stretch one way and the middle both ways. With
    // margins of 8, a 100 by 30 target leaves a middle of 84 by 14.
    const int l = marginLeft, t = marginTop, rt = marginRight, b = marginBottom;
    const Rect rects[9] = {Rect(r.x, r.y, l, t),
                           Rect(r.x + l, r.y, r.w - l - rt, t),
                           Rect(r.x + r.w - rt, r.y, rt, t),
                           Rect(r.x, r.y + t, l, r.h - t - b),
                           Rect(r.x + l, r.y + t, r.w - l - rt, r.h - t - b),
                           Rect(r.x + r.w - rt, r.y + t, rt, r.h - t - b),
                           Rect(r.x, r.y + r.h - b, l, b),
                           Rect(r.x + l, r.y + r.h - b, r.w - l - rt, b),
                           Rect(r.x + r.w - rt, r.y + r.h - b, rt, b)};
    for (int i = 0; i < 9; ++i) {
        if (!(mask & (1u << i))) continue;
        const TexCoords& c = pieces[i];
        render->DrawTexturedRect(texture, rects[i], c.left, c.top, c.right, c.bottom);
    }
}

SkinImage::SkinImage() : texture(nullptr), width(0), height(0) {}

void SkinImage::Init(Texture* tex, float x, float y, float w, float h) {
    texture = tex;
    const float W = static_cast<float>(tex->width);
    const float H = static_cast<float>(tex->height);
    coords.left = x / W;
    coords.top = y / H;
    coords.right = (x + w) / W;
    coords.bottom = (y + h) / H;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
}

void SkinImage::Draw(Renderer::Base* render, const Rect& r, const Color& color) const {
    if (!texture) return;
    render->SetDrawColor(color);
    render->DrawTexturedRect(texture, r, coords.left, coords.top, coords.right, coords.bottom);
}

// Keeps the source's own size instead of stretching it. A 15 pixel image in a 20 pixel wide rect
// at x 0 starts at 2, as 2.5 is cut down; in a smaller rect it sticks out on both sides.
void SkinImage::DrawCenter(Renderer::Base* render, const Rect& r, const Color& color) const {
    if (!texture) return;
    Draw(render,
         Rect(static_cast<int>(r.x + (r.w - width) * 0.5f), static_cast<int>(r.y + (r.h - height) * 0.5f), width,
              height),
         color);
}

TexturedBase::TexturedBase(Renderer::Base* renderer) : Base(renderer) {}

// The texture goes first; the base destructor then frees the font through the same renderer, which
// must still exist.
TexturedBase::~TexturedBase() {
    if (m_render) m_render->FreeTexture(&m_texture);
}

Point TexturedBase::ColourPixel(int index) {
    if (index < 0 || index >= Colour::Count) return Point();
    return skinColourPixels[index];
}

// Order matters: the texture has to be loaded before its pixels can be read and before
// PrepareLayout divides by its size. The font is set before the renderer check, so it is in place
// even when the method gives up.
void TexturedBase::Init(const std::string& textureName) {
    m_defaultFont.facename = "Microsoft Sans Serif";
    m_defaultFont.size = 11;
    if (!m_render) {
        AssertCheck(false, "No renderer!");
        return;
    }
    m_texture.name = textureName;
    m_render->LoadTexture(&m_texture);
    m_texture.smooth = true;
    // Fills Colors by index, so skinColourPixels must follow the order of the Colour values.
    for (int i = 0; i < Colour::Count; ++i) {
        const Point p = skinColourPixels[i];
        Colors[i] = m_render->PixelColour(&m_texture, static_cast<unsigned>(p.x), static_cast<unsigned>(p.y),
                                          Color(255, 0, 0, 255));
    }
    PrepareLayout();
}

// Positions and sizes are pixels of the skin image, followed for regions by the margins in the
// order top, bottom, left, right. The Init methods divide by the real image size, so a skin drawn
// at another size would be cut in the wrong places.
void TexturedBase::PrepareLayout() {
    Texture* t = &m_texture;
    Regions& g = m_regions;
    g.shadow.Init(t, 448, 0, 31, 31, 8, 8, 8, 8);
    g.tooltip.Init(t, 128, 320, 127, 31, 8, 8, 8, 8);
    g.statusBar.Init(t, 128, 288, 127, 31, 8, 8, 8, 8);
    g.treeNodeSelection.Init(t, 384, 32, 31, 31, 4, 4, 4, 4);
    g.genericPanel.Init(t, 256, 0, 63, 63, 16, 16, 16, 16);
    // The top margin of 32 keeps the upper part from stretching when the window grows taller.
    g.windowInFocus.Init(t, 0, 0, 127, 127, 32, 8, 8, 8);
    g.windowNotInFocus.Init(t, 128, 0, 127, 127, 32, 8, 8, 8);
    g.textBoxNormal.Init(t, 0, 150, 127, 21, 4, 4, 4, 4);
    g.textBoxFocus.Init(t, 0, 172, 127, 21, 4, 4, 4, 4);
    g.textBoxDisabled.Init(t, 0, 193, 127, 21, 4, 4, 4, 4);
    g.menuStrip.Init(t, 0, 128, 127, 21, 1, 1, 1, 1);
    // The left margin of 24 holds the strip at the left at a fixed width.
    g.menuWithMargin.Init(t, 128, 128, 127, 63, 8, 8, 24, 8);
    g.menuWithoutMargin.Init(t, 128, 192, 127, 63, 8, 8, 8, 8);
    g.menuItemHover.Init(t, 128, 256, 127, 31, 8, 8, 8, 8);
    g.tabControl.Init(t, 0, 256, 127, 127, 8, 8, 8, 8);
    g.activeTabBottom.Init(t, 0, 416, 63, 31, 8, 8, 8, 8);
    g.inactiveTabBottom.Init(t, 128, 416, 63, 31, 8, 8, 8, 8);
    g.activeTabTop.Init(t, 0, 384, 63, 31, 8, 8, 8, 8);
    g.inactiveTabTop.Init(t, 128, 384, 63, 31, 8, 8, 8, 8);
    g.activeTabLeft.Init(t, 64, 384, 31, 63, 8, 8, 8, 8);
    g.activeTabRight.Init(t, 96, 384, 31, 63, 8, 8, 8, 8);
    g.inactiveTabLeft.Init(t, 192, 384, 31, 63, 8, 8, 8, 8);
    g.inactiveTabRight.Init(t, 224, 384, 31, 63, 8, 8, 8, 8);
    g.tabTitleBar.Init(t, 128, 352, 127, 31, 4, 4, 4, 4);
    g.treeControl.Init(t, 256, 128, 127, 127, 16, 16, 16, 16);
    g.buttonNormal.Init(t, 480, 0, 31, 31, 8, 8, 8, 8);
    g.buttonHovered.Init(t, 480, 32, 31, 31, 8, 8, 8, 8);
    g.buttonDisabled.Init(t, 480, 64, 31, 31, 8, 8, 8, 8);
    g.buttonPressed.Init(t, 480, 96, 31, 31, 8, 8, 8, 8);
    // Here i is the direction: 0 left, 1 top, 2 right, 3 bottom, 16 pixels apart. DrawScrollButton
    // relies on this order.
    for (int i = 0; i < 4; ++i) {
        g.scrollButtonNormal[i].Init(t, 464, 208 + 16 * i, 15, 15, 2, 2, 2, 2);
        g.scrollButtonHovered[i].Init(t, 480, 208 + 16 * i, 15, 15, 2, 2, 2, 2);
        g.scrollButtonPressed[i].Init(t, 464, 272 + 16 * i, 15, 15, 2, 2, 2, 2);
        // Beyond the right edge of a 512-pixel image: the renderer clamps the skin's coordinates
        // to the edge, so these show the image's last column.
        g.scrollButtonDisabled[i].Init(t, 528, 272 + 16 * i, 15, 15, 2, 2, 2, 2);
    }
    g.verticalTrack.Init(t, 384, 208, 15, 127, 4, 4, 4, 4);
    g.verticalBarNormal.Init(t, 400, 208, 15, 127, 4, 4, 4, 4);
    g.verticalBarHovered.Init(t, 416, 208, 15, 127, 4, 4, 4, 4);
    g.verticalBarPressed.Init(t, 432, 208, 15, 127, 4, 4, 4, 4);
    g.verticalBarDisabled.Init(t, 448, 208, 15, 127, 4, 4, 4, 4);
    g.horizontalTrack.Init(t, 384, 128, 127, 15, 4, 4, 4, 4);
    g.horizontalBarNormal.Init(t, 384, 144, 127, 15, 4, 4, 4, 4);
    g.horizontalBarHovered.Init(t, 384, 160, 127, 15, 4, 4, 4, 4);
    g.horizontalBarPressed.Init(t, 384, 176, 127, 15, 4, 4, 4, 4);
    g.horizontalBarDisabled.Init(t, 384, 192, 127, 15, 4, 4, 4, 4);
    g.listBox.Init(t, 256, 256, 63, 127, 8, 8, 8, 8);
    g.lineHovered.Init(t, 320, 320, 31, 31, 8, 8, 8, 8);
    g.lineEven.Init(t, 352, 256, 31, 31, 8, 8, 8, 8);
    g.lineOdd.Init(t, 352, 288, 31, 31, 8, 8, 8, 8);
    g.lineSelectedEven.Init(t, 320, 256, 31, 31, 8, 8, 8, 8);
    g.lineSelectedOdd.Init(t, 320, 288, 31, 31, 8, 8, 8, 8);
    // The right margin of 32 holds the right end of the box at a fixed width.
    g.comboNormal.Init(t, 384, 336, 127, 31, 8, 8, 8, 32);
    g.comboHovered.Init(t, 384, 368, 127, 31, 8, 8, 8, 32);
    g.comboPressed.Init(t, 384, 400, 127, 31, 8, 8, 8, 32);
    g.comboDisabled.Init(t, 384, 432, 127, 31, 8, 8, 8, 32);
    g.progressBack.Init(t, 384, 0, 31, 31, 8, 8, 8, 8);
    g.progressFill.Init(t, 416, 0, 31, 31, 8, 8, 8, 8);
    g.categoryHolder.Init(t, 256, 384, 63, 63, 8, 8, 8, 8);
    // The top 21 pixels keep their height however tall the category is.
    g.categoryInner.Init(t, 320, 384, 63, 63, 21, 8, 8, 8);
    g.categoryInnerCollapsed.Init(t, 320, 352, 63, 31, 8, 8, 8, 8);
    g.groupBox.Init(t, 0, 448, 31, 31, 8, 8, 8, 8);

    Images& m = m_images;
    m.checkUnchecked.Init(t, 464, 32, 15, 15);
    m.checkUncheckedDisabled.Init(t, 464, 48, 15, 15);
    m.checkChecked.Init(t, 448, 32, 15, 15);
    m.checkCheckedDisabled.Init(t, 448, 48, 15, 15);
    m.radioUnchecked.Init(t, 464, 64, 15, 15);
    m.radioUncheckedDisabled.Init(t, 464, 80, 15, 15);
    m.radioChecked.Init(t, 448, 64, 15, 15);
    m.radioCheckedDisabled.Init(t, 448, 80, 15, 15);
    m.treeButtonClosed.Init(t, 448, 96, 15, 15);
    m.treeButtonOpen.Init(t, 464, 96, 15, 15);
    m.menuCheck.Init(t, 448, 112, 15, 15);
    m.menuRightArrow.Init(t, 464, 112, 15, 15);
    // Here i is the state, in the order pickStateImage expects: normal, hovered, pressed,
    // disabled. numericUp thus reads x 384, 392, 400 and 408.
    for (int i = 0; i < 4; ++i) {
        m.numericUp[i].Init(t, 384 + 8 * i, 112, 7, 7);
        m.numericDown[i].Init(t, 384 + 8 * i, 120, 7, 7);
        m.slideHorizontal[i].Init(t, 416, 32 + 16 * i, 15, 15);
        m.slideVertical[i].Init(t, 432, 32 + 16 * i, 15, 15);
        m.comboArrow[i].Init(t, 496, 272 + 16 * i, 15, 15);
    }
    // Only normal, hovered and pressed: a disabled window button has no image of its own. close
    // reads x 32, 64 and 96.
    for (int i = 0; i < 3; ++i) {
        m.close[i].Init(t, 32 + 32 * i, 448, 31, 31);
        m.minimize[i].Init(t, 128 + 32 * i, 448, 31, 31);
        m.maximize[i].Init(t, 224 + 32 * i, 448, 31, 31);
        m.restore[i].Init(t, 224 + 32 * i, 480, 31, 31);
    }
}

void TexturedBase::DrawGenericPanel(Controls::Base* control) {
    m_regions.genericPanel.Draw(m_render, control->GetRenderBounds());
}

// The checks run from strongest to weakest: a disabled button shows no press or hover, and a
// pressed one no hover.
void TexturedBase::DrawButton(Controls::Base* control, bool depressed, bool hovered, bool disabled) {
    const Rect r = control->GetRenderBounds();
    if (disabled)
        m_regions.buttonDisabled.Draw(m_render, r);
    else if (depressed)
        m_regions.buttonPressed.Draw(m_render, r);
    else if (hovered)
        m_regions.buttonHovered.Draw(m_render, r);
    else
        m_regions.buttonNormal.Draw(m_render, r);
}

// A dockSide that is none of the four sides draws nothing, active or not.
void TexturedBase::DrawTabButton(Controls::Base* control, bool active, int dockSide) {
    if (active) {
        DrawActiveTabButton(control, dockSide);
        return;
    }
    const Rect r = control->GetRenderBounds();
    switch (dockSide) {
    case Pos::Left: m_regions.inactiveTabLeft.Draw(m_render, r); break;
    case Pos::Right: m_regions.inactiveTabRight.Draw(m_render, r); break;
    case Pos::Top: m_regions.inactiveTabTop.Draw(m_render, r); break;
    case Pos::Bottom: m_regions.inactiveTabBottom.Draw(m_render, r); break;
    default: break;
    }
}

// The image reaches 8 pixels past the button on the side opposite to dockSide. Left only gets
// wider, while Right starts 8 earlier and is 8 wider, so its outer edge stays put; Top and Bottom
// do the same in height.
void TexturedBase::DrawActiveTabButton(Controls::Base* control, int dockSide) {
    const Rect r = control->GetRenderBounds();
    switch (dockSide) {
    case Pos::Left: m_regions.activeTabLeft.Draw(m_render, Rect(r.x, r.y, r.w + 8, r.h)); break;
    case Pos::Right: m_regions.activeTabRight.Draw(m_render, Rect(r.x - 8, r.y, r.w + 8, r.h)); break;
    case Pos::Top: m_regions.activeTabTop.Draw(m_render, Rect(r.x, r.y, r.w, r.h + 8)); break;
    case Pos::Bottom: m_regions.activeTabBottom.Draw(m_render, Rect(r.x, r.y - 8, r.w, r.h + 8)); break;
    default: break;
    }
}

void TexturedBase::DrawTabControl(Controls::Base* control) {
    m_regions.tabControl.Draw(m_render, control->GetRenderBounds());
}

void TexturedBase::DrawTabTitleBar(Controls::Base* control) {
    m_regions.tabTitleBar.Draw(m_render, control->GetRenderBounds());
}

void TexturedBase::DrawMenuItem(Controls::Base* control, bool submenuOpen, bool checked) {
    const Rect r = control->GetRenderBounds();
    // An open submenu keeps the item lit after the pointer has moved off it.
    if (submenuOpen || control->IsHovered()) m_regions.menuItemHover.Draw(m_render, r);
    // Fixed at the image's own 15 by 15, so the mark does not stretch with the item.
    if (checked) m_images.menuCheck.Draw(m_render, Rect(r.x + 4, r.y + 3, 15, 15));
}

void TexturedBase::DrawMenuStrip(Controls::Base* control) {
    m_regions.menuStrip.Draw(m_render, control->GetRenderBounds());
}

void TexturedBase::DrawMenu(Controls::Base* control, bool paddingDisabled) {
    if (paddingDisabled)
        m_regions.menuWithoutMargin.Draw(m_render, control->GetRenderBounds());
    else
        m_regions.menuWithMargin.Draw(m_render, control->GetRenderBounds());
}

void TexturedBase::DrawMenuRightArrow(Controls::Base* control) {
    m_images.menuRightArrow.Draw(m_render, control->GetRenderBounds());
}

// The unnamed last flag has no effect; the look depends on checked and on the control's own
// disabled state.
void TexturedBase::DrawRadioButton(Controls::Base* control, bool checked, bool) {
    const Rect r = control->GetRenderBounds();
    const bool disabled = control->IsDisabled();
    if (checked)
        (disabled ? m_images.radioCheckedDisabled : m_images.radioChecked).Draw(m_render, r);
    else
        (disabled ? m_images.radioUncheckedDisabled : m_images.radioUnchecked).Draw(m_render, r);
}

void TexturedBase::DrawCheckBox(Controls::Base* control, bool checked, bool) {
    const Rect r = control->GetRenderBounds();
    const bool disabled = control->IsDisabled();
    if (checked)
        (disabled ? m_images.checkCheckedDisabled : m_images.checkChecked).Draw(m_render, r);
    else
        (disabled ? m_images.checkUncheckedDisabled : m_images.checkUnchecked).Draw(m_render, r);
}

// The frame starts at half the title's height, so the title sits across the top edge. With bounds
// of 200 by 100 at the origin and textHeight 16 it starts at 8 and is 92 high.
void TexturedBase::DrawGroupBox(Controls::Base* control, int textStart, int textHeight, int textWidth) {
    const Rect b = control->GetRenderBounds();
    const Rect frame(b.x, static_cast<int>(b.y + textHeight * 0.5f), b.w, static_cast<int>(b.h - textHeight * 0.5f));
    const SkinRegion& region = m_regions.groupBox;
    // Everything but the top edge comes first, over the full frame; the edge follows on its own
    // because it needs another rectangle.
    region.Draw(m_render, frame, SkinRegion::AllPieces & ~SkinRegion::Top);
    // The top edge runs only to the right of the title.
    int x = frame.x;
    int w = frame.w;
    // With textStart 10 and textWidth 50 in a 200 wide frame at x 0, x becomes 56 and w 144, so
    // the right end stays at 200. Without a title the full width is kept.
    if (textWidth >= 1) {
        x = frame.x + textStart + textWidth - 4;
        w = frame.w - textStart - textWidth + 4;
    }
    region.Draw(m_render, Rect(x, frame.y, w, frame.h), SkinRegion::Top);
}

void TexturedBase::DrawTextBox(Controls::Base* control) {
    const Rect r = control->GetRenderBounds();
    if (control->IsDisabled())
        m_regions.textBoxDisabled.Draw(m_render, r);
    else if (control->HasFocus())
        m_regions.textBoxFocus.Draw(m_render, r);
    else
        m_regions.textBoxNormal.Draw(m_render, r);
}

void TexturedBase::DrawWindow(Controls::Base* control, int, bool inFocus) {
    if (inFocus)
        m_regions.windowInFocus.Draw(m_render, control->GetRenderBounds());
    else
        m_regions.windowNotInFocus.Draw(m_render, control->GetRenderBounds());
}

namespace {

// The window buttons: 31 × 31 at the control's corner; a disabled button is the normal image
// faded by `disabledAlpha`.
void drawWindowButtonImage(Renderer::Base* render, Controls::Base* control, const SkinImage (&images)[3],
                           bool depressed, bool hovered, bool disabled, unsigned char disabledAlpha) {
    const Rect b = control->GetRenderBounds();
    // The size is fixed, so the bounds give only the position.
    const Rect r(b.x, b.y, 31, 31);
    if (disabled)
        images[0].Draw(render, r, Color(255, 255, 255, disabledAlpha));
    else if (depressed)
        images[2].Draw(render, r);
    else if (hovered)
        images[1].Draw(render, r);
    else
        images[0].Draw(render, r);
}

} // namespace

void TexturedBase::DrawWindowCloseButton(Controls::Base* control, bool depressed, bool hovered, bool disabled) {
    drawWindowButtonImage(m_render, control, m_images.close, depressed, hovered, disabled, 50);
}

void TexturedBase::DrawWindowMaximizeButton(Controls::Base* control, bool depressed, bool hovered, bool disabled,
                                            bool maximized) {
    // The same button shows the restore images while the window is maximized.
    drawWindowButtonImage(m_render, control, maximized ? m_images.restore : m_images.maximize, depressed, hovered,
                          disabled, 50);
}

void TexturedBase::DrawWindowMinimizeButton(Controls::Base* control, bool depressed, bool hovered, bool disabled) {
    // A disabled minimize button keeps alpha 100 and is less faint than the other two with 50.
    drawWindowButtonImage(m_render, control, m_images.minimize, depressed, hovered, disabled, 100);
}

void TexturedBase::DrawHighlight(Controls::Base* control) {
    m_render->SetDrawColor(Color(255, 100, 255, 255));
    m_render->DrawFilledRect(control->GetRenderBounds());
}

void TexturedBase::DrawStatusBar(Controls::Base* control) {
    m_regions.statusBar.Draw(m_render, control->GetRenderBounds());
}

// Reaches 4 pixels out at the left and top and 6 at the right and bottom, so the shadow seems to
// fall down and to the right. It lies partly outside the control's bounds, so clipping to them
// would cut it off.
void TexturedBase::DrawShadow(Controls::Base* control) {
    const Rect r = control->GetRenderBounds();
    m_regions.shadow.Draw(m_render, Rect(r.x - 4, r.y - 4, r.w + 10, r.h + 10));
}

void TexturedBase::DrawScrollBarBar(Controls::Base* control, bool depressed, bool hovered, bool horizontal) {
    const Rect r = control->GetRenderBounds();
    const bool disabled = control->IsDisabled();
    const Regions& g = m_regions;
    if (horizontal) {
        if (disabled)
            g.horizontalBarDisabled.Draw(m_render, r);
        else if (depressed)
            g.horizontalBarPressed.Draw(m_render, r);
        else if (hovered)
            g.horizontalBarHovered.Draw(m_render, r);
        else
            g.horizontalBarNormal.Draw(m_render, r);
    } else {
        if (disabled)
            g.verticalBarDisabled.Draw(m_render, r);
        else if (depressed)
            g.verticalBarPressed.Draw(m_render, r);
        else if (hovered)
            g.verticalBarHovered.Draw(m_render, r);
        else
            g.verticalBarNormal.Draw(m_render, r);
    }
}

void TexturedBase::DrawScrollBar(Controls::Base* control, bool horizontal, bool) {
    if (horizontal)
        m_regions.horizontalTrack.Draw(m_render, control->GetRenderBounds());
    else
        m_regions.verticalTrack.Draw(m_render, control->GetRenderBounds());
}

// The row must match the order in which PrepareLayout filled the four arrays.
void TexturedBase::DrawScrollButton(Controls::Base* control, int direction, bool depressed, bool hovered,
                                    bool disabled) {
    int row = 0; // left, also for any direction that is none of the four
    if (direction == Pos::Top)
        row = 1;
    else if (direction == Pos::Right)
        row = 2;
    else if (direction == Pos::Bottom)
        row = 3;
    const Rect r = control->GetRenderBounds();
    if (disabled)
        m_regions.scrollButtonDisabled[row].Draw(m_render, r);
    else if (depressed)
        m_regions.scrollButtonPressed[row].Draw(m_render, r);
    else if (hovered)
        m_regions.scrollButtonHovered[row].Draw(m_render, r);
    else
        m_regions.scrollButtonNormal[row].Draw(m_render, r);
}

void TexturedBase::DrawProgressBar(Controls::Base* control, bool horizontal, float progress) {
    const Rect r = control->GetRenderBounds();
    m_regions.progressBack.Draw(m_render, r);
    const SkinRegion& fill = m_regions.progressFill;
    if (horizontal) {
        const int margins = fill.marginLeft + fill.marginRight;
        // Only the part between the margins grows, so the two end pieces keep their size. With r.w
        // 100, margins of 16 together and progress 0.5 the width is 84 * 0.5 + 16 = 58; at 0 it is
        // still 16.
        const int width = static_cast<int>((r.w - margins) * progress + margins);
        if (width < 1) return;
        fill.Draw(m_render, Rect(r.x, r.y, width, r.h));
    } else {
        // Vertical bars fill from the bottom: r.h 100 at progress 0.25 leaves 75 empty above and
        // fills the lowest 25. Margins aren't counted here, so at 0 the height is 0.
        const int f = static_cast<int>((1.0f - progress) * r.h);
        fill.Draw(m_render, Rect(r.x, r.y + f, r.w, r.h - f));
    }
}

void TexturedBase::DrawListBox(Controls::Base* control) {
    m_regions.listBox.Draw(m_render, control->GetRenderBounds());
}

// Selection hides the hover, and the hovered line has one image for even and odd rows alike.
void TexturedBase::DrawListBoxLine(Controls::Base* control, bool selected, bool even) {
    const Rect r = control->GetRenderBounds();
    if (selected)
        (even ? m_regions.lineSelectedEven : m_regions.lineSelectedOdd).Draw(m_render, r);
    else if (control->IsHovered())
        m_regions.lineHovered.Draw(m_render, r);
    else
        (even ? m_regions.lineEven : m_regions.lineOdd).Draw(m_render, r);
}

void TexturedBase::DrawSlider(Controls::Base* control, bool horizontal, int numNotches, int barSize) {
    const Rect b = control->GetRenderBounds();
    m_render->SetDrawColor(Color(0, 0, 0, 100));
    if (horizontal) {
        // The line covers the path of the bar's centre: it starts half a bar in and is one bar
        // shorter than the control. With b.x 0, b.w 115 and barSize 15 it starts at 7 and is 100
        // long.
        const Rect line(static_cast<int>(b.x + barSize * 0.5f), static_cast<int>(b.y + b.h * 0.5f - 1), b.w - barSize,
                        1);
        // The count is that of the gaps, so one more mark is drawn; a 100 long line with 4 has
        // marks at 0, 25, 50, 75 and 100 from its start. The test also avoids a division by zero.
        if (numNotches > 0) {
            const float spacing = static_cast<float>(line.w) / numNotches;
            const int a = static_cast<int>(barSize * 0.5f);
            for (int i = 0; i <= numNotches; ++i)
                m_render->DrawFilledRect(Rect(static_cast<int>(line.x + i * spacing), line.y + a - 2, 1, 5));
        }
        m_render->DrawFilledRect(line);
    } else {
        const Rect line(static_cast<int>(b.x + b.w * 0.5f - 1), static_cast<int>(b.y + barSize * 0.5f), 1,
                        b.h - barSize);
        if (numNotches > 0) {
            const float spacing = static_cast<float>(line.h) / numNotches;
            const int a = static_cast<int>(barSize * 0.4f);
            for (int i = 0; i <= numNotches; ++i)
                m_render->DrawFilledRect(Rect(line.x + a - 1, static_cast<int>(line.y + i * spacing), 5, 1));
        }
        m_render->DrawFilledRect(line);
    }
}

void TexturedBase::DrawSlideButton(Controls::Base* control, bool depressed, bool horizontal) {
    const SkinImage& image = pickStateImage(horizontal ? m_images.slideHorizontal : m_images.slideVertical,
                                            control->IsDisabled(), depressed, control->IsHovered());
    image.DrawCenter(m_render, control->GetRenderBounds());
}

// An open menu looks the same as a press, so the box stays down as long as the list is shown.
void TexturedBase::DrawComboBox(Controls::Base* control, bool depressed, bool menuOpen) {
    const Rect r = control->GetRenderBounds();
    if (control->IsDisabled())
        m_regions.comboDisabled.Draw(m_render, r);
    else if (depressed || menuOpen)
        m_regions.comboPressed.Draw(m_render, r);
    else if (control->IsHovered())
        m_regions.comboHovered.Draw(m_render, r);
    else
        m_regions.comboNormal.Draw(m_render, r);
}

// The states come from the caller and are not asked of this control, so the arrow can follow the
// box it belongs to.
void TexturedBase::DrawComboDownArrow(Controls::Base* control, bool hovered, bool depressed, bool menuOpen,
                                      bool disabled) {
    pickStateImage(m_images.comboArrow, disabled, depressed || menuOpen, hovered)
        .Draw(m_render, control->GetRenderBounds());
}

// Draws a dotted frame of every second pixel, moved inwards from rect by offset.
void TexturedBase::DrawKeyboardHighlight(Controls::Base*, const Rect& rect, int offset) {
    const int x = rect.x + offset, y = rect.y + offset;
    const int w = rect.w - offset * 2, h = rect.h - offset * 2;
    m_render->SetDrawColor(Color(0, 0, 0, 255));
    // Starts at 1 because the side loop below already sets the corner at x. With w 10 the dots are
    // 2, 4, 6 and 8 pixels from x.
    for (int i = 1; i < w / 2; ++i) {
        m_render->DrawPixel(x + i * 2, y);
        m_render->DrawPixel(x + i * 2, y + h - 1);
    }
    for (int j = 0; j < h / 2; ++j) {
        m_render->DrawPixel(x, y + j * 2);
        m_render->DrawPixel(x + w - 1, y + j * 2);
    }
}

void TexturedBase::DrawToolTip(Controls::Base* control) {
    m_regions.tooltip.Draw(m_render, control->GetRenderBounds());
}

void TexturedBase::DrawNumericUpDownButton(Controls::Base* control, bool depressed, bool up) {
    pickStateImage(up ? m_images.numericUp : m_images.numericDown, control->IsDisabled(), depressed,
                   control->IsHovered())
        .DrawCenter(m_render, control->GetRenderBounds());
}

void TexturedBase::DrawTreeButton(Controls::Base* control, bool open) {
    (open ? m_images.treeButtonOpen : m_images.treeButtonClosed).Draw(m_render, control->GetRenderBounds());
}

void TexturedBase::DrawTreeControl(Controls::Base* control) {
    m_regions.treeControl.Draw(m_render, control->GetRenderBounds());
}

// The selection is painted first, so the lines of the base class lie on top of it.
void TexturedBase::DrawTreeNode(Controls::Base* control, bool open, bool selected, int labelHeight, int labelWidth,
                                int halfWay, int lastBranch, bool isRoot) {
    if (selected) m_regions.treeNodeSelection.Draw(m_render, Rect(17, 0, labelWidth + 2, labelHeight - 1));
    Base::DrawTreeNode(control, open, selected, labelHeight, labelWidth, halfWay, lastBranch, isRoot);
}

// Painted from bottom to top: the checker, the colour, then a black frame. An opaque colour would
// hide the checker, so it is skipped at alpha 255.
void TexturedBase::DrawColorDisplay(Controls::Base* control, Color color) {
    const Rect r = control->GetRenderBounds();
    if (color.a != 255) {
        // A checker behind a translucent colour.
        m_render->SetDrawColor(Color(255, 255, 255, 255));
        m_render->DrawFilledRect(r);
        m_render->SetDrawColor(Color(128, 128, 128, 128));
        // The grey squares are two opposite quarters; the white fill shows in the other two.
        m_render->DrawFilledRect(Rect(0, 0, r.w / 2, r.h / 2));
        m_render->DrawFilledRect(Rect(r.w / 2, r.h / 2, r.w / 2, r.h / 2));
    }
    m_render->SetDrawColor(color);
    m_render->DrawFilledRect(r);
    m_render->SetDrawColor(Color(0, 0, 0, 255));
    m_render->DrawLinedRect(r);
}

void TexturedBase::DrawModalControl(Controls::Base* control) {
    if (!control->ShouldDrawBackground()) return;
    m_render->SetDrawColor(Colors[Colour::ModalBackground]);
    m_render->DrawFilledRect(control->GetRenderBounds());
}

void TexturedBase::DrawMenuDivider(Controls::Base* control) {
    // Black at alpha 100, so the line darkens the menu under it instead of covering it.
    m_render->SetDrawColor(Color(0, 0, 0, 100));
    m_render->DrawFilledRect(control->GetRenderBounds());
}

void TexturedBase::DrawCategoryHolder(Controls::Base* control) {
    m_regions.categoryHolder.Draw(m_render, control->GetRenderBounds());
}

void TexturedBase::DrawCategoryInner(Controls::Base* control, bool collapsed) {
    if (collapsed)
        m_regions.categoryInnerCollapsed.Draw(m_render, control->GetRenderBounds());
    else
        m_regions.categoryInner.Draw(m_render, control->GetRenderBounds());
}

} // namespace Skin
} // namespace Gwen
