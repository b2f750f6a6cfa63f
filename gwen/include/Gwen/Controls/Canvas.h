// The root of a control tree: holds the skin, the scale and an optional background, runs the
// per-frame work of the tree (deferred deletions, animations, layout, tab order, hover and key
// repeat), draws the tree through the skin's renderer, and is the one door through which input
// enters the toolkit. Its input entry points answer whether a control used the event, so that
// an event no control wanted can go to the game.
#ifndef GWEN_CONTROLS_CANVAS_H
#define GWEN_CONTROLS_CANVAS_H

#include <Gwen/Controls/Base.h>

#include <list>
#include <set>

namespace Gwen {
namespace Controls {

class Canvas : public Base {
public:
    explicit Canvas(Skin::Base* skin);
    virtual ~Canvas();

    const char* GetTypeName() override { return "Canvas"; }
    const char* GetBaseTypeName() override { return "Base"; }

    // Thinks (DoThink), lays out and draws the tree, then the drag overlay and the tooltip.
    virtual void RenderCanvas();
    // The per-frame work without drawing.
    virtual void DoThink();
    virtual bool NeedsRedraw() { return m_needsRedraw; }
    virtual void SetRenderScale(float scale);
    virtual float GetRenderScale() { return m_scale; }
    // Unlinks and deletes every child.
    virtual void ReleaseChildren();
    virtual void AddDelayedDelete(Base* control);
    virtual void ProcessDelayedDeletes();

    virtual bool InputMouseMoved(int x, int y, int deltaX, int deltaY);
    virtual bool InputMouseButton(int button, bool down);
    virtual bool InputKey(int key, bool down);
    virtual bool InputCharacter(char character);
    virtual bool InputMouseWheel(int delta);
    virtual bool InputGamepadButton(int button, bool down);
    virtual bool InputGamepadDPad(int direction, bool down);
    virtual bool InputGamepadAxis(int axis, float x, float y);
    // Touch positions arrive with y growing upwards from the bottom of the canvas.
    virtual bool InputTouchDown(unsigned int touchId, int x, int y);
    virtual bool InputTouchMove(unsigned int touchId, int x, int y, int previousX, int previousY);
    virtual bool InputTouchUp(unsigned int touchId, int x, int y);

    // r in the lowest byte.
    virtual void SetBackgroundColor(uint32_t packedColor);
    virtual void SetDrawBackground(bool draw) { m_drawBackgroundColour = draw; }

    // Takes a control off the deferred deletions, so that one destroyed by other means is never
    // deleted twice; called by the destruction of a control.
    void CancelDelayedDelete(Base* control);
    bool DeletionsPending() const { return !m_deleteList.empty(); }

    Canvas* GetCanvas() override { return this; }
    void OnBoundsChanged(Rect oldBounds) override;
    void Render(Skin::Base* skin) override;
    void Redraw() override { m_needsRedraw = true; }
    void SetUpdatesCursor(bool updates) override { m_cursorUpdates = updates; }
    bool UpdatesCursor() override { return m_cursorUpdates; }

    // The tab order of the frame, rebuilt by every DoThink through the layout pass.
    Base* FirstTab;
    Base* NextTab;
    Base* PrevTab;

private:
    bool m_needsRedraw;
    float m_scale;
    std::list<Base*> m_deleteList;
    std::set<Base*> m_deleteSet;
    bool m_drawBackgroundColour;
    Color m_backgroundColor;
    bool m_cursorUpdates;
};

} // namespace Controls
} // namespace Gwen

#endif
