// The drawing interface of the toolkit. The base keeps the render offset (added to every
// position drawn; the controls add their own positions while they descend), the clip region
// and the render scale, and supplies simple default drawing on top of DrawFilledRect.
#ifndef GWEN_RENDERER_H
#define GWEN_RENDERER_H

#include <Gwen/Structures.h>

#include <string>

namespace Gwen {
namespace Renderer {

// Drawing a control through a texture of its own, for renderers that offer it (GetCTT).
class ICacheToTexture {
public:
    virtual ~ICacheToTexture() {}
    virtual void CreateControlCacheTexture(Controls::Base* control) = 0;
    virtual void SetupCacheTexture(Controls::Base* control) = 0;
    virtual void FinishCacheTexture(Controls::Base* control) = 0;
    virtual void DrawCachedControlTexture(Controls::Base* control) = 0;
};

class Base {
public:
    Base();
    virtual ~Base();

    virtual void Init() {}
    virtual void Begin() {}
    virtual void End() {}

    virtual void SetDrawColor(Color color) {}
    virtual void DrawFilledRect(Rect rect) {}

    virtual void StartClip() {}
    virtual void EndClip() {}

    virtual void LoadTexture(Texture* texture) {}
    virtual void FreeTexture(Texture* texture) {}
    virtual void DrawTexturedRect(Texture* texture, Rect rect, float u1 = 0.0f, float v1 = 0.0f, float u2 = 1.0f,
                                  float v2 = 1.0f) {}
    // Opaque red over the rectangle.
    virtual void DrawMissingImage(Rect rect);
    virtual Color PixelColour(Texture* texture, unsigned int x, unsigned int y, const Color& defaultColor) {
        return defaultColor;
    }

    // No cache-to-texture support unless a renderer offers it.
    virtual ICacheToTexture* GetCTT() { return nullptr; }

    virtual void LoadFont(Font* font) {}
    virtual void FreeFont(Font* font) {}

    // Four filled bars one pixel thick.
    virtual void DrawLinedRect(Rect rect);
    virtual void DrawPixel(int x, int y);
    virtual void DrawShavedCornerRect(Rect rect, bool slight = false);

    // Width length × size × scale × 0.4 and height size × scale, each truncated; the markup flag
    // (text carrying the engine's markup) is ignored here.
    virtual Point MeasureText(Font* font, const std::string& text, bool markup = false);
    virtual Point MeasureRenderedText(Font* font, const std::string& text, bool markup = false);
    // Boxes in place of letters.
    virtual void RenderText(Font* font, Point pos, const std::string& text, bool markup = false);

    const Rect& ClipRegion() const { return m_clipRegion; }
    void SetClipRegion(const Rect& rect) { m_clipRegion = rect; }
    // Intersects the clip region with a rectangle of the given size at the current render offset.
    void AddClipRegion(Rect rect);
    bool ClipRegionVisible() const { return m_clipRegion.w > 0 && m_clipRegion.h > 0; }

    // Adds the render offset, then scales each value to its ceiling.
    void Translate(int& x, int& y) const;
    void Translate(Rect& rect) const;

    const Point& GetRenderOffset() const { return m_renderOffset; }
    void SetRenderOffset(const Point& offset) { m_renderOffset = offset; }
    void AddRenderOffset(const Rect& rect) {
        m_renderOffset.x += rect.x;
        m_renderOffset.y += rect.y;
    }

    float Scale() const { return m_scale; }
    void SetScale(float scale) { m_scale = scale; }

private:
    Point m_renderOffset;
    Rect m_clipRegion;
    float m_scale;
};

} // namespace Renderer
} // namespace Gwen

#endif
