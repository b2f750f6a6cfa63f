// Follows the pointer while the left button (or a touch) is held and moves a target control,
// telling its listeners how far the pointer moved.
#ifndef GWEN_CONTROLS_DRAGGER_H
#define GWEN_CONTROLS_DRAGGER_H

#include <Gwen/Controls/Base.h>

namespace Gwen {
namespace ControlsInternal {

class Dragger : public Controls::Base {
public:
    static const Controls::Identifier ClassIdentifier;

    explicit Dragger(Controls::Base* parent, const std::string& name = "");

    const char* GetTypeName() override { return "Dragger"; }
    const char* GetBaseTypeName() override { return "Base"; }
    Controls::Base* DynamicCast(Controls::Identifier identifier) override;

    virtual void SetTarget(Controls::Base* target) { m_target = target; }
    virtual bool IsDepressed() { return m_held; }
    virtual void SetDoMove(bool move) { m_doMove = move; }

    Controls::Base* GetTarget() const { return m_target; }
    const Point& GetHoldPosition() const { return m_holdPos; }

    void OnMouseMoved(int x, int y, int deltaX, int deltaY) override;
    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnMouseDoubleClickLeft(int x, int y) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    bool OnTouchMoved(unsigned int touchId, int x, int y, int dx, int dy, int startX, int startY) override;

    // Every pointer movement while held; the information's Point holds the movement (dx, dy).
    Event::HandlerList draggedEvent;
    Event::HandlerList dragStartEvent;
    Event::HandlerList doubleClickLeftEvent;

protected:
    bool m_held;
    Point m_holdPos; // where the pointer grabbed the target, in the target's coordinates
    Controls::Base* m_target;
    bool m_doMove;
};

} // namespace ControlsInternal
} // namespace Gwen

#endif
