/*
 * Cuts the menu art out of texture atlas pages once, at construction, and draws it through the
 * renderer of the GUI skin it was given. Most art is a frame of nine pieces whose corners keep
 * their pixel size while edges and centre stretch, so one small sprite serves a box of many sizes;
 * slider handles are single sprites scaled whole. The constructor names each sprite, buildFrame
 * works out the cuts, and loadPiece turns them into texture coordinates. The draw methods then
 * only pick a frame or handle by state and place it. The GUI skin must outlive this object,
 * because both drawing and the freeing of textures go through it.
 */
#include "panels/MenuSkin.h"

#include "ui/TextureAtlas.h"

#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>
#include <Gwen/Utility.h>

#include <eng/Exception>
#include <eng/Logger>
#include <eng/MaterialType>
#include <eng/MaterialUniformName>
#include <eng/SubTex>
#include <eng/Texture>

namespace {

eng::Logger menuSkinLogger("com.corvane.client.panels.MenuSkin", __FILE__);

} // namespace

namespace GameClient {

namespace MenuMaterialNames {
const eng::Handle<eng::MaterialUniformName> cornerSize(new eng::MaterialUniformName("cornerSize"));
const eng::Handle<eng::MaterialUniformName> sideSize(new eng::MaterialUniformName("sideSize"));
const eng::Handle<eng::MaterialUniformName> frameSize(new eng::MaterialUniformName("frameSize"));
const eng::Handle<eng::MaterialUniformName> frameUV(new eng::MaterialUniformName("frameUV"));
const eng::Handle<eng::MaterialUniformName> backgroundUV(new eng::MaterialUniformName("backgroundUV"));
const eng::Handle<eng::MaterialUniformName> maskUV(new eng::MaterialUniformName("maskUV"));
const eng::Handle<eng::MaterialUniformName> baseColor(new eng::MaterialUniformName("baseColor"));
const eng::Handle<eng::MaterialUniformName> backgroundSize(new eng::MaterialUniformName("backgroundSize"));
const eng::Handle<eng::MaterialUniformName> toTexel(new eng::MaterialUniformName("toTexel"));
const eng::Handle<eng::MaterialUniformName> backgroundAtlas(new eng::MaterialUniformName("backgroundAtlas"));
const eng::Handle<eng::MaterialUniformName> maskAtlas(new eng::MaterialUniformName("maskAtlas"));
} // namespace MenuMaterialNames
eng::Handle<eng::MaterialType> menuMaterialType;

// Frees only what loadPiece really loaded: skin stays unset on a piece that was never filled, a
// failed texture has nothing to give back, and without a renderer there is nobody to give it to.
// Each piece holds its own texture record, even where many share a page.
MenuSkinPiece::~MenuSkinPiece() {
    if (skin && !texture.failed && skin->GetRender()) skin->GetRender()->FreeTexture(&texture);
}

MenuSkin::MenuSkin(Gwen::Skin::Base* guiSkin)
    : buttonMinHeight(0),
      specialButtonMinHeight(0),
      headerMargin(),
      contentMargin(),
      popupMargin(),
      guiSkin(guiSkin) {
    // This order must agree with the index stateIndex returns, since the draw methods add that
    // index to the first frame of a run. The frame constants therefore need four consecutive
    // values per run.
    static const char* const states[4] = {"normal", "hover", "down", "disable"};
    for (int i = 0; i < 4; ++i) buildFrame(frames[ButtonBlack + i], std::string("button.black.") + states[i], 6, 6);
    for (int i = 0; i < 3; ++i)
        buildFrame(frames[ButtonBlackSelected + i], std::string("button.black.") + states[i] + ".selected", 6, 6);
    // A selected button that is disabled looks like any disabled one.
    buildFrame(frames[ButtonBlackSelected + 3], "button.black.disable", 6, 6);
    // Two 6-pixel borders take 12 pixels, so a height of 14 still leaves 2 for the middle row.
    buttonMinHeight = 14;

    for (int i = 0; i < 4; ++i) buildFrame(frames[ButtonGreen + i], std::string("button.green.") + states[i], 6, 6);
    for (int i = 0; i < 4; ++i) buildFrame(frames[ButtonRed + i], std::string("button.red.") + states[i], 6, 6);
    specialButtonMinHeight = 14;

    for (int i = 0; i < 4; ++i) buildFrame(frames[ButtonMinimal + i], std::string("button.minimal.") + states[i], 5, 5);

    // Hand cuts: offset and size of each column, then of each row.
    static const int mainCut[6] = {0, 14, 14, 4, 18, 14};
    // The same cut serves both axes: borders of 14 around a middle of 4, which covers a 32 × 32
    // area.
    buildFrame(frames[FrameMain], "frame.main", mainCut, mainCut);
    headerMargin = Gwen::Margin(5, 5, 10, 10);
    contentMargin = Gwen::Margin(0, 12, 10, 10);

    // Borders of 8 around a middle of 6, covering 22 pixels each way.
    static const int innerCut[6] = {0, 8, 8, 6, 14, 8};
    buildFrame(frames[FrameInner], "frame.inner", innerCut, innerCut);
    buildFrame(frames[FrameInnerHighlight], "frame.inner.highlight", innerCut, innerCut);

    buildFrame(frames[FramePopupGreen], "frame.popup.green", 8, 8);
    buildFrame(frames[FramePopupYellow], "frame.popup.yellow", 8, 8);
    buildFrame(frames[FrameSelectionWhite], "frame.selection.white", 8, 8);
    buildFrame(frames[FramePopupWhiteAlpha32], "frame.popup.white.alpha32", 8, 8);
    buildFrame(frames[FrameCollectionGreen], "frame.collection.green", 6, 6);
    buildFrame(frames[FrameCollectionYellow], "frame.collection.yellow", 6, 6);
    // Equal to the 8-pixel borders of the popup frames, so content inset by it starts where their
    // centre piece starts.
    popupMargin = Gwen::Margin(8, 8, 8, 8);

    // One 30 × 24 sprite: its upper twelve rows frame the title, its lower twelve the body.
    static const int groupColumns[6] = {0, 8, 8, 14, 22, 8};
    static const int groupUpperRows[6] = {0, 8, 8, 2, 10, 2};
    // Row offsets count from the top of the whole sprite, hence the start at 12. The halves mirror
    // each other: the upper has an 8-pixel top edge and a 2-pixel bottom one, the lower the
    // reverse.
    static const int groupLowerRows[6] = {12, 2, 14, 2, 16, 8};
    buildFrame(frames[FrameTitledGroupUpper], "frame.titledGroup", groupColumns, groupUpperRows);
    buildFrame(frames[FrameTitledGroupLower], "frame.titledGroup", groupColumns, groupLowerRows);

    buildFrame(frames[FrameOptions], "frame.options", 6, 6);

    buildFrame(frames[SliderBar], "slider.bar", 5, 5);
    for (int i = 0; i < 4; ++i) loadSprite(sliderHandles[i], std::string("slider.handle.") + states[i]);

    buildFrame(frames[FrameGoalDescription], "frame.goal.description", 6, 6);
    buildFrame(frames[FrameGoalDescriptionSuccess], "frame.goal.description.success", 6, 6);
    buildFrame(frames[FrameGoalDescriptionHighlight], "frame.goal.description.highlight", 6, 6);
    buildFrame(frames[FrameGoalDescriptionFail], "frame.goal.description.fail", 6, 6);

    for (int i = 0; i < 4; ++i) buildFrame(frames[Tab + i], std::string("tab.") + states[i], 6, 6);
    for (int i = 0; i < 4; ++i) buildFrame(frames[TabSelected + i], std::string("tab.") + states[i] + ".selected", 6, 6);
}

// The pieces free their own textures.
MenuSkin::~MenuSkin() {}

// x, y, w and h are pixels within the sprite; image.x and image.y move them to its place on the
// page. With a sprite at x 64 on a page 512 wide, a cut at 14 of width 4 runs from 78/512 to
// 82/512. Name and smoothing are set before LoadTexture, which reads them from the record.
void MenuSkin::loadPiece(MenuSkinPiece& piece, const eng::SubTex& image, int x, int y, int w, int h, bool smooth) {
    Gwen::AssertCheck(guiSkin && guiSkin->GetRender(), "No renderer!");
    const eng::TextureKey& page = *image.texture;
    piece.texture.name = page.name;
    piece.texture.smooth = smooth;
    guiSkin->GetRender()->LoadTexture(&piece.texture);
    piece.skin = guiSkin;
    piece.width = w;
    piece.height = h;
    const float toU = 1.0f / static_cast<float>(page.width);
    const float toV = 1.0f / static_cast<float>(page.height);
    piece.uLeft = static_cast<float>(image.x + x) * toU;
    piece.vTop = static_cast<float>(image.y + y) * toV;
    piece.uRight = piece.uLeft + static_cast<float>(w) * toU;
    piece.vBottom = piece.vTop + static_cast<float>(h) * toV;
}

// A missing sprite is cut from the atlas look-up's fallback; a look-up that yields nothing at all
// throws eng::NullHandleException here.
void MenuSkin::loadSprite(MenuSkinPiece& piece, const std::string& sprite) {
    eng::Handle<eng::SubTex> image = TextureAtlas::getTexture(sprite, std::string());
    loadPiece(piece, *image, 0, 0, image->width, image->height, true);
}

// Even borders: c pixels left and right, r above and below, and the middle gets the rest. A sprite
// 20 wide with c = 6 gives columns 0–6, 6–14 and 14–20. The sprite must be larger than twice the
// border, or the middle size is zero or negative.
void MenuSkin::buildFrame(MenuFrame& frame, const std::string& sprite, int c, int r) {
    eng::Handle<eng::SubTex> image = TextureAtlas::getTexture(sprite, std::string());
    const int sw = image->width;
    const int sh = image->height;
    const int columns[6] = {0, c, c, sw - 2 * c, sw - c, c};
    const int rows[6] = {0, r, r, sh - 2 * r, sh - r, r};
    cutFrame(frame, *image, columns, rows);
}

void MenuSkin::buildFrame(MenuFrame& frame, const std::string& sprite, const int columns[6], const int rows[6]) {
    // The temporary handle lives until the end of this statement, so the image stays valid
    // throughout the cutting.
    cutFrame(frame, *TextureAtlas::getTexture(sprite, std::string()), columns, rows);
}

// Pieces are stored row by row: 0, 2, 6 and 8 are the corners, 4 the centre. drawFrame relies on
// this numbering.
void MenuSkin::cutFrame(MenuFrame& frame, const eng::SubTex& image, const int columns[6], const int rows[6]) {
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            loadPiece(frame.pieces[row * 3 + column], image, columns[2 * column], rows[2 * row], columns[2 * column + 1],
                      rows[2 * row + 1], false);
}

// For a 100 × 40 rectangle with 6-pixel borders the centre becomes 88 × 28, set 6 pixels in from
// the top left. The rectangle should be at least as large as its borders together, since the
// stretched sizes are plain subtractions without a clamp.
void MenuSkin::drawFrame(const Gwen::Rect& rect, int frame, const Gwen::Color& colour) {
    MenuSkinPiece* p = frames[frame].pieces;
    const int x = rect.x, y = rect.y, W = rect.w, H = rect.h;
    Gwen::Renderer::Base* render = guiSkin->GetRender();
    render->SetDrawColor(colour);
    drawPiece(render, p[0], x, y, p[0].width, p[0].height);
    drawPiece(render, p[1], x + p[0].width, y, W - p[0].width - p[2].width, p[1].height);
    drawPiece(render, p[2], x + W - p[2].width, y, p[2].width, p[2].height);
    drawPiece(render, p[3], x, y + p[0].height, p[3].width, H - p[0].height - p[6].height);
    drawPiece(render, p[4], x + p[3].width, y + p[1].height, W - p[3].width - p[5].width, H - p[1].height - p[7].height);
    drawPiece(render, p[5], x + W - p[5].width, y + p[2].height, p[5].width, H - p[2].height - p[8].height);
    drawPiece(render, p[6], x, y + H - p[6].height, p[6].width, p[6].height);
    drawPiece(render, p[7], x + p[6].width, y + H - p[7].height, W - p[6].width - p[8].width, p[7].height);
    drawPiece(render, p[8], x + W - p[8].width, y + H - p[8].height, p[8].width, p[8].height);
}

// Alpha belongs in 0 to 1: it is scaled to a byte and truncated, so 0.5 gives 127, and a larger
// value would wrap round.
void MenuSkin::drawButton(const Gwen::Rect& rect, bool disabled, bool depressed, bool hovered, bool selected,
                          float alpha) {
    const int index = stateIndex(disabled, depressed, hovered);
    const Gwen::Color colour =
        alpha == 1.0f ? white() : Gwen::Color(255, 255, 255, static_cast<unsigned char>(static_cast<int>(alpha * 255.0f)));
    drawFrame(rect, selected ? ButtonBlackSelected + index : ButtonBlack + index, colour);
}

void MenuSkin::drawSliderHandle(const Gwen::Rect& rect, bool disabled, bool depressed, bool hovered) {
    drawPiece(guiSkin->GetRender(), sliderHandles[stateIndex(disabled, depressed, hovered)], rect.x, rect.y, rect.w,
              rect.h);
}

void MenuSkin::drawSliderTrack(const Gwen::Rect& rect, const Gwen::Color& tint) { drawFrame(rect, SliderBar, tint); }

} // namespace GameClient
