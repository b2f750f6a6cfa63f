#include "ui/MouseCursorManager.h"

#include <eng/Exception>
#include <eng/Image>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>
#include <eng/TextureManager>

namespace GameClient {

namespace {

// The client's Texture resource location: images are located under kind 0, the name as it stands.
const int CURSOR_IMAGE_RESOURCE_KIND = 0;
// The only size the platform's cursors take; the hot spot is its centre.
const int32_t CURSOR_IMAGE_SIDE = 32;

} // namespace

const char* const MouseCursorManager::DEFAULT_IMAGE = "ui.cursor.mouse.default.png";
const char* const MouseCursorManager::DEFAULT_TRANS_IMAGE = "ui.cursor.mouse.default.trans.png";
const char* const MouseCursorManager::DIALOG_IMAGE = "ui.cursor.mouse.dialog.png";
const char* const MouseCursorManager::ACTION_UNAVAILABLE_IMAGE = "ui.cursor.mouse.action.unavailable.png";
const char* const MouseCursorManager::OBJECT_INTERACT_IMAGE = "ui.cursor.mouse.object.interact.png";
const char* const MouseCursorManager::FRIENDLY_TARGET_IMAGE = "ui.cursor.mouse.friendly.target.png";

MouseCursorObject::MouseCursorObject(MouseCursorManager* manager, const std::string& imageName)
    : manager(manager), imageName(imageName) {}

eng::Handle<eng::MouseCursor> MouseCursorObject::getCursor() {
    if (cursor) return cursor;
    if (imageName.empty()) return cursor;
    const eng::Handle<eng::ResourceSource> source =
        eng::ResourceLocatorTool::locate(CURSOR_IMAGE_RESOURCE_KIND, imageName);
    if (!source) return cursor;
    eng::Handle<eng::Image> image;
    try {
        image = eng::TextureManager::loadImage(imageName, source, true, false);
    } catch (const eng::Exception&) {
        // A broken image is no cursor: the window shows its default pointer.
        return cursor;
    }
    if (!image) return cursor;
    if (image->getWidth() == CURSOR_IMAGE_SIDE && image->getHeight() == CURSOR_IMAGE_SIDE)
        cursor = new eng::MouseCursor("cursor", image, image->getWidth() / 2, image->getHeight() / 2);
    else
        cursor = eng::MouseCursor::systemDefault();
    return cursor;
}

void MouseCursorObject::notifyListeners(const eng::Handle<eng::MouseCursor>& changed) {
    // A copy: a listener may deselect this object while it is told.
    const std::set<MouseCursorListenerPtr> told(listeners);
    for (const MouseCursorListenerPtr& listener : told) listener->cursorChanged(changed);
}

MouseCursorBasic::MouseCursorBasic(MouseCursorManager* manager) : MouseCursorObject(manager, std::string()) {}

eng::Handle<eng::MouseCursor> MouseCursorBasic::getCursor() {
    if (!current) current = manager->defaultCursor;
    if (!current) return eng::Handle<eng::MouseCursor>();
    return current->getCursor();
}

void MouseCursorBasic::abilityState(bool ready, float) {
    const MouseCursorObjectPtr candidate = ready ? manager->defaultCursor : manager->actionUnavailable;
    if (current == candidate) return;
    current = candidate;
    notifyListeners(current ? current->getCursor() : eng::Handle<eng::MouseCursor>());
}

void MouseCursorBasic::setReady(bool) {
    // Either way the ability just changed: the translucent cursor, told even when it already shows.
    current = manager->defaultTrans;
    notifyListeners(current ? current->getCursor() : eng::Handle<eng::MouseCursor>());
}

MouseCursorManager::MouseCursorManager(const eng::Handle<eng::MouseManager>& mouseManager)
    : defaultCursor(new MouseCursorObject(this, DEFAULT_IMAGE)),
      defaultTrans(new MouseCursorObject(this, DEFAULT_TRANS_IMAGE)),
      dialog(new MouseCursorObject(this, DIALOG_IMAGE)),
      actionUnavailable(new MouseCursorObject(this, ACTION_UNAVAILABLE_IMAGE)),
      objectInteract(new MouseCursorObject(this, OBJECT_INTERACT_IMAGE)),
      friendlyTarget(new MouseCursorObject(this, FRIENDLY_TARGET_IMAGE)),
      basic(new MouseCursorBasic(this)),
      none(new MouseCursorObject(this, std::string())),
      mouseManager(mouseManager) {}

MouseCursorManager::~MouseCursorManager() {
    // A selected object holds the manager as its listener, so the manager only goes once the
    // selection was cleared; the objects go in the reverse order of their making.
    selected = nullptr;
    none = nullptr;
    basic = nullptr;
    friendlyTarget = nullptr;
    objectInteract = nullptr;
    actionUnavailable = nullptr;
    dialog = nullptr;
    defaultTrans = nullptr;
    defaultCursor = nullptr;
}

void MouseCursorManager::setCursor(const MouseCursorObjectPtr& object) {
    if (selected.get() == object.get()) return;
    const MouseCursorListenerPtr self(this);
    if (selected) selected->removeListener(self);
    selected = object;
    eng::Handle<eng::MouseCursor> shown = eng::MouseCursor::systemDefault();
    if (selected) {
        selected->addListener(self);
        shown = selected->getCursor();
    }
    if (mouseManager) mouseManager->setCursor(shown);
}

void MouseCursorManager::cursorChanged(const eng::Handle<eng::MouseCursor>& changed) {
    if (!changed) return;
    if (mouseManager) mouseManager->setCursor(changed);
}

} // namespace GameClient
