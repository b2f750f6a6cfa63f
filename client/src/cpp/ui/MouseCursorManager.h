// The in-level cursors: cursor objects that turn a cursor image into an engine cursor on first use,
// a composite cursor that follows an ability's readiness, and the manager that owns them all,
// shows the selected one through the window's mouse manager and follows its later changes.
//
// A cursor image must be exactly 32 x 32 pixels (hot spot at its centre); any other size shows the
// system default cursor. An image that is not found gives no cursor (the window then shows its
// default pointer) and is looked for again next time. Main thread only; nothing is polled.
#ifndef GAMECLIENT_UI_MOUSECURSORMANAGER_H
#define GAMECLIENT_UI_MOUSECURSORMANAGER_H

#include "client/AbilityObjectListener.h"

#include <eng/Handle>
#include <eng/MouseCursor>

#include <set>
#include <string>

namespace GameClient {

class MouseCursorManager;

class MouseCursorListener : public virtual EngObject {
public:
    virtual void cursorChanged(const eng::Handle<eng::MouseCursor>& cursor) = 0;
};
typedef eng::Handle<MouseCursorListener> MouseCursorListenerPtr;

class MouseCursorObject : public virtual EngObject {
public:
    // An empty image name makes an object without a cursor of its own.
    MouseCursorObject(MouseCursorManager* manager, const std::string& imageName);

    // The engine cursor, built on first use and kept; empty without an image or when the image is
    // not found or does not decode (nothing cached then).
    virtual eng::Handle<eng::MouseCursor> getCursor();

    void addListener(const MouseCursorListenerPtr& listener) { listeners.insert(listener); }
    void removeListener(const MouseCursorListenerPtr& listener) { listeners.erase(listener); }
    const std::string& getImageName() const { return imageName; }

protected:
    void notifyListeners(const eng::Handle<eng::MouseCursor>& cursor);

    MouseCursorManager* manager;
    std::string imageName;
    std::set<MouseCursorListenerPtr> listeners;
    eng::Handle<eng::MouseCursor> cursor;
};
typedef eng::Handle<MouseCursorObject> MouseCursorObjectPtr;

// Shows the default cursor while its ability is ready when attached, the unavailable one while it
// is not, and the translucent default after any change of readiness.
class MouseCursorBasic : public MouseCursorObject, public AbilityObjectListener {
public:
    explicit MouseCursorBasic(MouseCursorManager* manager);

    eng::Handle<eng::MouseCursor> getCursor() override;
    void abilityState(bool ready, float timeSinceUse) override;
    void setReady(bool ready) override;

    const MouseCursorObjectPtr& getCurrent() const { return current; }

private:
    MouseCursorObjectPtr current;
};
typedef eng::Handle<MouseCursorBasic> MouseCursorBasicPtr;

class MouseCursorManager : public MouseCursorListener {
public:
    static const char* const DEFAULT_IMAGE;
    static const char* const DEFAULT_TRANS_IMAGE;
    static const char* const DIALOG_IMAGE;
    static const char* const ACTION_UNAVAILABLE_IMAGE;
    static const char* const OBJECT_INTERACT_IMAGE;
    static const char* const FRIENDLY_TARGET_IMAGE;

    // The window's mouse manager shows what is selected.
    explicit MouseCursorManager(const eng::Handle<eng::MouseManager>& mouseManager);
    ~MouseCursorManager() override;

    // Selects a cursor object (empty: none, and the system default shows); selecting the one
    // already selected does nothing.
    void setCursor(const MouseCursorObjectPtr& object);
    // A change of the selected object's cursor; an empty cursor is ignored.
    void cursorChanged(const eng::Handle<eng::MouseCursor>& cursor) override;

    // Asks the level's loader bucket for the six images, so they are at hand when a cursor is
    // built. Any class with requestTexture(name) serves (the client's ResourceLoaderBucket).
    template <class Bucket>
    static void requestCursorTextures(Bucket& bucket) {
        const char* const images[] = {DEFAULT_IMAGE,          DEFAULT_TRANS_IMAGE,   DIALOG_IMAGE,
                                      ACTION_UNAVAILABLE_IMAGE, OBJECT_INTERACT_IMAGE, FRIENDLY_TARGET_IMAGE};
        for (const char* image : images) bucket.requestTexture(image);
    }

    const MouseCursorObjectPtr& getSelected() const { return selected; }

    MouseCursorObjectPtr defaultCursor;
    MouseCursorObjectPtr defaultTrans;
    MouseCursorObjectPtr dialog;
    MouseCursorObjectPtr actionUnavailable;
    MouseCursorObjectPtr objectInteract;
    MouseCursorObjectPtr friendlyTarget;
    MouseCursorBasicPtr basic;
    MouseCursorObjectPtr none;

private:
    eng::Handle<eng::MouseManager> mouseManager;
    MouseCursorObjectPtr selected;
};
typedef eng::Handle<MouseCursorManager> MouseCursorManagerPtr;

} // namespace GameClient

#endif
