// The root class of every control: the control tree (parent, children, an optional inner panel
// that receives the children of composite controls), geometry with a per-control scale, docking
// layout, invalidation, recursive drawing with clipping, and the hooks through which input
// reaches a control.
//
// A control owns its children. Geometry and state changes only mark controls dirty; the canvas
// lays out and draws once a frame. Controls are deleted through the canvas's deferred deletion
// (DelayedDelete) whenever an event handler might still be running on them.
#ifndef GWEN_CONTROLS_BASE_H
#define GWEN_CONTROLS_BASE_H

#include <Gwen/Events.h>
#include <Gwen/Structures.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Gwen {

namespace Skin {
class Base;
}

namespace Controls {

class Canvas;

// The identity used by DynamicCast: the address of a class's identifier string.
typedef const char* Identifier;

class Base : public Event::Handler {
public:
    typedef std::list<Base*> List;

    // A value of the named-value map, deleted with the control.
    class NamedValue {
    public:
        virtual ~NamedValue() {}
    };

    // A navigation candidate: the control with its canvas position and squared distance.
    struct NavigationCandidate {
        Base* control;
        int x;
        int y;
        int distance;
    };
    typedef std::vector<NavigationCandidate> NavigationCandidates;

    Base(Base* parent, const std::string& name = "");
    virtual ~Base();

    // Identity and deletion.
    virtual const char* GetTypeName() { return "Base"; }
    // The type name of the direct base class; every derived class answers it.
    virtual const char* GetBaseTypeName() { return ""; }
    virtual void DelayedDelete();
    virtual void PrepareDelete(Skin::Base* skin) {}

    // Tree.
    virtual void SetParent(Base* parent);
    virtual Base* GetParent() const { return m_parent; }
    virtual Canvas* GetCanvas();
    virtual List& GetChildren();
    virtual bool IsChild(Base* child);
    virtual unsigned int NumChildren();
    virtual Base* GetChild(unsigned int index);

    // Children sizes and names.
    virtual bool SizeToChildren(bool width = true, bool height = true);
    virtual Point ChildrenSize();
    virtual Base* FindChildByName(const std::string& name, bool recursive = false);
    virtual void SetName(const std::string& name) { m_name = name; }
    virtual const std::string& GetName() { return m_name; }
    virtual void Think() {}

    // Children list.
    virtual void AddChild(Base* child);
    virtual void RemoveChild(Base* child);
    virtual void OnChildAdded(Base* child) { Invalidate(); }
    virtual void OnChildRemoved(Base* child) { Invalidate(); }
    virtual void RemoveAllChildren();
    virtual void SendToBack();
    // To the front of the siblings, yet beneath those that keep in front (unless this one does).
    virtual void BringToFront();
    virtual void BringNextToControl(Base* control, bool behind);
    // A control that keeps in front stays over its siblings: one added, moved here or brought to
    // the front after it goes beneath it, so that nothing built later covers it or takes the
    // pointer from it (a modal cover whose box must be answered). Among such controls the last
    // brought to the front is on top. Setting it brings the control to the front; clearing it
    // leaves the control over the siblings that do not keep in front.
    void SetKeepInFront(bool keep);
    bool GetKeepInFront() const { return m_keepInFront; }

    // Coordinates and docking.
    virtual Point LocalPosToCanvas(const Point& point = Point(0, 0));
    virtual Point CanvasPosToLocal(const Point& point);
    virtual void SetDock(int dock);
    virtual int GetDock() { return m_dock; }
    virtual void SetRestrictToParent(bool restrict) { m_restrictToParent = restrict; }
    virtual bool ShouldRestrictToParent() { return m_restrictToParent; }

    // Geometry reading.
    virtual int X() const { return m_bounds.x; }
    virtual int Y() const { return m_bounds.y; }
    virtual int Width() const { return m_bounds.w; }
    virtual int Height() const { return m_bounds.h; }
    virtual int Bottom() const { return m_bounds.y + m_bounds.h + m_margin.bottom; }
    virtual int Right() const { return m_bounds.x + m_bounds.w + m_margin.right; }
    virtual const Margin& GetMargin() const { return m_margin; }
    virtual const Padding& GetPadding() const { return m_padding; }

    // Geometry setting.
    virtual void SetPos(const Point& p) { SetPos(p.x, p.y); }
    virtual void SetPos(int x, int y) { SetBounds(x, y, Width(), Height()); }
    virtual Point GetPos() const { return Point(X(), Y()); }
    virtual void SetWidth(int w) { SetSize(w, Height()); }
    virtual void SetHeight(int h) { SetSize(Width(), h); }
    virtual bool SetSize(const Point& p) { return SetSize(p.x, p.y); }
    virtual bool SetSize(int w, int h) { return SetBounds(X(), Y(), w, h); }
    virtual Point GetSize() const { return Point(Width(), Height()); }
    virtual bool SetBounds(const Rect& bounds) { return SetBounds(bounds.x, bounds.y, bounds.w, bounds.h); }
    virtual bool SetBounds(int x, int y, int w, int h);

    // Padding, margin, movement and scale.
    virtual void SetPadding(const Padding& padding);
    virtual void SetMargin(const Margin& margin);
    virtual void MoveTo(int x, int y);
    virtual void MoveBy(int dx, int dy) { MoveTo(X() + dx, Y() + dy); }
    virtual const Rect& GetBounds() const { return m_bounds; }
    virtual Base* GetControlAt(int x, int y, bool onlyIfMouseEnabled = true);
    virtual void SetScale(float scale);
    virtual float GetScale() const { return m_scale; }

    // Bounds notifications.
    virtual void OnBoundsChanged(Rect oldBounds);
    virtual void OnChildBoundsChanged(Rect oldChildBounds, Base* child) {}
    virtual void OnScaleChanged();
    virtual const Rect& GetInnerBounds() const { return m_innerBounds; }
    virtual const Rect& GetRenderBounds() const { return m_renderBounds; }
    virtual void UpdateRenderBounds();

    // Drawing.
    virtual void DoRender(Skin::Base* skin);
    virtual void DoCacheRender(Skin::Base* skin, Base* master);
    virtual void RenderRecursive(Skin::Base* skin, const Rect& bounds, const Rect& inner);
    virtual bool ShouldClip() { return true; }
    virtual bool HasInnerClip() { return false; }
    virtual void SetUpdatesCursor(bool) {}
    virtual bool UpdatesCursor() { return false; }
    virtual void Render(Skin::Base* skin) {}
    virtual void RenderUnder(Skin::Base* skin) {}
    virtual void RenderOver(Skin::Base* skin) {}
    virtual void RenderFocus(Skin::Base* skin);

    // Visibility and skin.
    virtual void SetHidden(bool hidden);
    virtual bool IsHidden() const { return m_hidden; }
    virtual bool IsVisible() const;
    virtual void Hide() { SetHidden(true); }
    virtual void Show() { SetHidden(false); }
    virtual void SetSkin(Skin::Base* skin, bool doChildren = false);
    virtual Skin::Base* GetSkin();
    virtual bool ShouldDrawBackground() { return m_drawBackground; }
    virtual void SetShouldDrawBackground(bool draw) { m_drawBackground = draw; }
    virtual void OnSkinChanged(Skin::Base* newSkin) {}

    // Mouse and focus hooks.
    virtual void OnMouseMoved(int x, int y, int deltaX, int deltaY) {}
    virtual bool OnMouseWheeled(int delta);
    virtual void OnMouseClickLeft(int x, int y, bool down) {}
    virtual void OnMouseClickRight(int x, int y, bool down) {}
    virtual void OnMouseDoubleClickLeft(int x, int y) { OnMouseClickLeft(x, y, true); }
    virtual void OnMouseDoubleClickRight(int x, int y) { OnMouseClickRight(x, y, true); }
    virtual void OnLostKeyboardFocus() {}
    virtual void OnKeyboardFocus() {}

    // Input switches and key hooks.
    virtual void SetMouseInputEnabled(bool enabled) { m_mouseInputEnabled = enabled; }
    virtual bool GetMouseInputEnabled() { return m_mouseInputEnabled; }
    virtual void SetKeyboardInputEnabled(bool enabled) { m_keyboardInputEnabled = enabled; }
    virtual bool GetKeyboardInputEnabled() const { return m_keyboardInputEnabled; }
    virtual bool NeedsInputChars() { return false; }
    virtual bool OnChar(char character) { return false; }
    virtual bool OnKeyPress(int key, bool down = true);
    virtual bool OnKeyRelease(int key) { return OnKeyPress(key, false); }

    // Editing hooks.
    virtual void OnPaste(Base* from) {}
    virtual void OnCopy(Base* from) {}
    virtual void OnCut(Base* from) {}
    virtual void OnSelectAll(Base* from) {}
    virtual void OnUndo(Base* from) {}

    // Key handlers.
    virtual bool OnKeyTab(bool down);
    virtual bool OnKeySpace(bool down) { return false; }
    virtual bool OnKeyReturn(bool down) { return false; }
    virtual bool OnKeyBackspace(bool down) { return false; }
    virtual bool OnKeyDelete(bool down) { return false; }
    virtual bool OnKeyRight(bool down) { return false; }
    virtual bool OnKeyLeft(bool down) { return false; }
    virtual bool OnKeyHome(bool down) { return false; }
    virtual bool OnKeyEnd(bool down) { return false; }
    virtual bool OnKeyUp(bool down) { return false; }
    virtual bool OnKeyDown(bool down) { return false; }
    virtual bool OnKeyEscape(bool down) { return false; }

    // Navigation.
    virtual void NavigateFocus(int direction);
    virtual Base* FindNavigationTarget(int direction, Base* root = nullptr);
    virtual void CollectNavigationCandidates(int direction, const Rect& from, NavigationCandidates& candidates);
    virtual void SetNavigable(bool navigable) { m_navigable = navigable; }
    virtual bool IsNavigable() const { return m_navigable; }
    virtual bool CanNavigateTo();

    // Gamepad and touch.
    virtual bool OnGamepadAxis(int axis, float x, float y) { return false; }
    virtual bool OnGamepadButton(int button, bool down) { return false; }
    virtual bool OnGamepadDPad(int direction, bool down);
    virtual void OnTouch(unsigned int touchId, int x, int y, bool down) {}
    virtual bool OnTouchMoved(unsigned int touchId, int x, int y, int dx, int dy, int startX, int startY) {
        return false;
    }
    virtual bool IsTouchHovered(unsigned int touchId);

    // Hover, touch and navigation root.
    virtual void OnMouseEnter();
    virtual void OnMouseLeave();
    virtual bool IsHovered();
    virtual bool ShouldDrawHover();
    virtual void Touch();
    virtual void OnChildTouched(Base* child) { Touch(); }
    virtual bool IsFirstChild();
    virtual Base* GetNavigationRoot();
    virtual void SetNavigationRoot(bool root) { m_navigationRoot = root; }
    virtual bool IsNavigationRoot() const { return m_navigationRoot; }

    // Focus and state.
    virtual bool HasFocus();
    virtual void Focus();
    virtual void Blur();
    virtual void SetDisabled(bool disabled);
    virtual bool IsDisabled() const { return m_disabled; }
    virtual void Redraw();
    virtual void UpdateColours() {}
    virtual void EnableCacheToTexture() { m_cacheToTexture = true; }
    virtual bool ShouldCacheToTexture() { return m_cacheToTexture; }

    // Cursor, sizes, tooltip, menus and tabbing.
    virtual void SetCursor(unsigned char cursor) { m_cursor = cursor; }
    virtual void UpdateCursor();
    virtual Point GetMinimumSize() { return Point(1, 1); }
    virtual Point GetMaximumSize() { return Point(4096, 4096); }
    virtual void SetToolTip(Base* tooltip);
    virtual void SetToolTip(const std::string& text);
    virtual Base* GetToolTip() { return m_toolTip; }
    virtual bool IsMenuComponent();
    virtual void CloseMenus();
    virtual bool IsTabable() const { return m_tabable; }
    virtual void SetTabable(bool tabable) { m_tabable = tabable; }

    // Accelerators and layout.
    virtual void OnAccelerator() {}
    virtual bool AccelOnlyFocus() { return false; }
    virtual bool HandleAccelerator(const std::string& accelerator);
    virtual Base* GetInnerPanel() { return m_innerPanel; }
    virtual void LayoutNow(Skin::Base* skin = nullptr);
    virtual void Position(int flags, int xPadding = 0, int yPadding = 0);
    virtual void RecurseLayout(Skin::Base* skin);
    virtual void Layout(Skin::Base* skin);
    virtual void PostLayout(Skin::Base* skin) {}

    // Drag and drop.
    virtual void SetDragAndDropPackage(bool draggable, const std::string& name = "", int32_t userData = 0);
    virtual bool IsDraggable();
    virtual bool ShouldStartDrag() { return true; }
    virtual void StartDragging(DragAndDrop::Package* package, int x, int y);
    virtual DragAndDrop::Package* GetDragAndDropPackage(int x, int y) { return m_dragAndDropPackage.get(); }
    virtual void EndDragging(bool success, int x, int y) {}
    virtual void DragHoverEnter(DragAndDrop::Package* package, int x, int y) {}
    virtual void DragHoverLeave(DragAndDrop::Package* package) {}
    virtual void DragHover(DragAndDrop::Package* package, int x, int y) {}
    virtual bool HandleDrop(DragAndDrop::Package* package, int x, int y);
    virtual bool CanAcceptPackage(DragAndDrop::Package* package) { return false; }

    // Animations.
    virtual void AnimateWidthIn(float length, float delay = 0.0f, float ease = 1.0f);
    virtual void AnimateHeightIn(float length, float delay = 0.0f, float ease = 1.0f);
    virtual void AnimateWidthOut(float length, bool hide = true, float delay = 0.0f, float ease = 1.0f);
    virtual void AnimateHeightOut(float length, bool hide = true, float delay = 0.0f, float ease = 1.0f);

    // Casting, values, actions and named children.
    virtual Base* DynamicCast(Identifier identifier) { return nullptr; }
    virtual std::string GetChildValue(const std::string& name);
    virtual std::string GetValue() { return std::string(); }
    virtual void SetValue(const std::string& value) {}
    virtual void PerformAction() {}
    virtual void SetAction(Event::Handler* handler, Event::InfoCallback callback, const Event::Packet& packet) {}
    virtual List GetNamedChildren(const std::string& name, bool recursive = true);
    virtual int GetNamedChildren(List& list, const std::string& name, bool recursive = true);

    // Non-virtual operations.
    void Invalidate();
    void InvalidateParent();
    void InvalidateChildren(bool recursive = false);
    // Registers an accelerator ("Ctrl + C" is stored as CTRL+C): the callback of the handler, or
    // of this control when no handler is given, runs when the accelerator text arrives.
    template <class H, class T>
    void AddAccelerator(const std::string& accelerator, void (T::*callback)(Base*), H* handler) {
        static_assert(std::is_base_of<T, H>::value, "the callback must be a member of the handler's class");
        AddAcceleratorEntry(accelerator, static_cast<Event::ControlCallback>(callback), handler);
    }
    template <class T>
    void AddAccelerator(const std::string& accelerator, void (T::*callback)(Base*)) {
        AddAccelerator(accelerator, callback, static_cast<T*>(this));
    }
    void AddAcceleratorEntry(const std::string& accelerator, Event::ControlCallback callback,
                             Event::Handler* handler);

    bool NeedsLayout() const { return m_needsLayout; }
    bool CacheTextureDirty() const { return m_cacheTextureDirty; }
    Base* GetActualParent() const { return m_actualParent; }
    unsigned char GetCursor() const { return m_cursor; }
    bool GetIncludeInSize() const { return m_includeInSize; }
    void SetIncludeInSize(bool include) { m_includeInSize = include; }
    // x, y, w, h as kept by SetBounds, divided by the scale.
    const float* GetUnscaledBounds() const { return m_unscaledBounds; }
    std::map<std::string, std::unique_ptr<NamedValue>>& NamedValues() { return m_namedValues; }

    Event::HandlerList hoverEnterEvent;
    Event::HandlerList hoverLeaveEvent;
    Event::HandlerList boundsChangedEvent;
    Event::HandlerList destroyedEvent;

protected:
    // The skin of this control without the assertion of GetSkin: for destructors and other places
    // where a missing skin must not stop the program.
    Skin::Base* FindSkin();
    // The own children list, whatever the inner panel holds.
    List& OwnChildren() { return m_children; }
    void SetInnerPanel(Base* panel) { m_innerPanel = panel; }

    Rect m_innerBounds;
    std::map<std::string, std::unique_ptr<Event::HandlerList>> m_accelerators;
    List m_children;
    Base* m_parent;
    Base* m_innerPanel;
    Base* m_actualParent;
    Base* m_toolTip;
    Skin::Base* m_skin;
    Rect m_bounds;
    Rect m_renderBounds;
    Padding m_padding;
    Margin m_margin;
    std::string m_name;
    bool m_navigationRoot;
    bool m_restrictToParent;
    bool m_disabled;
    bool m_hidden;
    bool m_mouseInputEnabled;
    bool m_keyboardInputEnabled;
    bool m_navigable;
    bool m_drawBackground;
    int m_dock;
    unsigned char m_cursor;
    bool m_tabable;
    float m_scale;
    float m_unscaledBounds[4]; // x, y, w, h divided by the scale, kept by SetBounds
    bool m_needsLayout;
    bool m_cacheTextureDirty;
    bool m_cacheToTexture;
    std::unique_ptr<DragAndDrop::Package> m_dragAndDropPackage;
    bool m_includeInSize;
    bool m_keepInFront;
    std::map<std::string, std::unique_ptr<NamedValue>> m_namedValues;
};

} // namespace Controls

// The control as T when it is one (by the class identifiers), else null.
template <class T>
T* gwen_cast(Controls::Base* control) {
    if (!control)
        return nullptr;
    return static_cast<T*>(control->DynamicCast(T::ClassIdentifier));
}

} // namespace Gwen

#endif
