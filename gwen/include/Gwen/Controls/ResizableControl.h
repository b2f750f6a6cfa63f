// A container whose edges and corners can be pulled to resize it, through eight resizers laid
// over it like a numeric keypad (2 bottom, 1 and 3 the bottom corners, 8 top, 7 and 9 the top
// corners, 4 left, 6 right).
#ifndef GWEN_CONTROLS_RESIZABLECONTROL_H
#define GWEN_CONTROLS_RESIZABLECONTROL_H

#include <Gwen/Controls/Dragger.h>

namespace Gwen {

namespace ControlsInternal {

class Resizer : public Dragger {
public:
    static const Controls::Identifier ClassIdentifier;

    explicit Resizer(Controls::Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "Resizer"; }
    const char* GetBaseTypeName() override { return "Dragger"; }
    Controls::Base* DynamicCast(Controls::Identifier identifier) override;

    // Pos::Left, Right, Top, Bottom; also picks the cursor.
    virtual void SetResizeDir(int direction);
    int GetResizeDir() const { return m_resizeDir; }

    void OnMouseMoved(int x, int y, int deltaX, int deltaY) override;

    Event::HandlerList resizeEvent;

private:
    int m_resizeDir;
};

} // namespace ControlsInternal

namespace Controls {

class ResizableControl : public Base {
public:
    static const Identifier ClassIdentifier;

    explicit ResizableControl(Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "ResizableControl"; }
    const char* GetBaseTypeName() override { return "Base"; }
    Base* DynamicCast(Identifier identifier) override;

    virtual void SetClampMovement(bool clamp) { m_clampMovement = clamp; }
    virtual bool GetClampMovement() { return m_clampMovement; }
    virtual void SetMinimumSize(const Point& size) { m_minimumSize = size; }
    // The resizers stay in the layout but take no input; the padding keeps their room.
    virtual void DisableResizing();
    virtual void OnResized() {}
    virtual ControlsInternal::Resizer* GetResizer(int position);

    using Base::SetBounds;
    // Never smaller than the minimum size; with clamped movement, kept inside the parent.
    bool SetBounds(int x, int y, int w, int h) override;
    Point GetMinimumSize() override { return m_minimumSize; }

    Event::HandlerList resizeEvent;

protected:
    void OnResizerResized();

    Point m_minimumSize;
    bool m_clampMovement;
    ControlsInternal::Resizer* m_resizers[10];
};

} // namespace Controls
} // namespace Gwen

#endif
