#include "ui/NotificationArea.h"

#include "client/GameWindow.h"
#include "client/LevelInstance.h"
#include "ui/RemovableUpdater.h"
#include "ui/UIManager.h"

#include <eng/Exception>
#include <eng/SceneHints>
#include <eng/SubTex>
#include <eng/UILabel>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

// Opacity per second of both fades: 0.5 s each.
const float NOTIFICATION_FADE_RATE = 2.0f;
// Between the target health panel's lower edge and the area.
const int32_t NOTIFICATION_PANEL_GAP = 20;
// Centred both ways in the engine's 3-by-3 alignment grid.
const int32_t NOTIFICATION_ALIGN_CENTRE = 5;

class NotificationFadeIn : public RemovableUpdater {
public:
    NotificationFadeIn(NotificationArea* area, const eng::Handle<eng::UILabel>& label, uint32_t id)
        : area(area), label(label), id(id) {}
    void reset() override {}
    bool update(float dt) override {
        // Removed while fading in: the fade-out takes over from the opacity reached.
        if (!area->notifications.count(id)) return true;
        label->setOpacity(std::min(label->opacity + NOTIFICATION_FADE_RATE * dt, 1.0f));
        return label->opacity >= 1.0f;
    }

private:
    // The area outlives its updaters: the UI manager's destroy drops them.
    NotificationArea* area;
    eng::Handle<eng::UILabel> label;
    uint32_t id;
};

class NotificationFadeOut : public RemovableUpdater {
public:
    NotificationFadeOut(NotificationArea* area, const eng::Handle<eng::UILabel>& label) : area(area), label(label) {}
    void reset() override {}
    bool update(float dt) override {
        const float v = label->opacity - NOTIFICATION_FADE_RATE * dt;
        if (v > 0.0f) {
            label->setOpacity(v);
            return false;
        }
        area->labelFadedOut(label);
        return true;
    }

private:
    NotificationArea* area;
    eng::Handle<eng::UILabel> label;
};

} // namespace

NotificationArea::NotificationArea() : lastId(0), uiManager(nullptr) {
    m_sceneHints.pickType = eng::PickType::NotPickable;
    setVisible(false);
}

NotificationArea::NotificationArea(UIManager* manager) : lastId(0), uiManager(manager) {
    if (!uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
    // The labels one above the other, no spacing.
    layout = new eng::RowLayout(false, false);
    m_sceneHints.pickType = eng::PickType::NotPickable;
    setVisible(false);
}

NotificationArea::~NotificationArea() {}

uint32_t NotificationArea::addNotificationInternal(const std::string& text, const eng::FontStyle& style) {
    const uint32_t id = ++lastId;
    Notification& notification = notifications[id];
    notification.text = text;
    notification.style = style;
    if (!uiManager) return id;

    eng::Handle<eng::UILabel> label(new eng::UILabel(text));
    label->fontStyle = style;
    label->updateStyle();
    label->alignment = NOTIFICATION_ALIGN_CENTRE;
    label->setOpacity(0.0f);
    notification.label = label;
    add(label);
    doLayout();
    setVisible(true);
    uiManager->addUpdater(new NotificationFadeIn(this, label, id));
    return id;
}

bool NotificationArea::removeNotification(uint32_t id) {
    const auto found = notifications.find(id);
    if (found == notifications.end()) return false;
    const eng::Handle<eng::UILabel> label = found->second.label;
    notifications.erase(found);
    // The label stays a child until its fade-out ends.
    if (uiManager && label) uiManager->addUpdater(new NotificationFadeOut(this, label));
    return true;
}

void NotificationArea::labelFadedOut(const eng::Handle<eng::UILabel>& label) {
    remove(label, true);
    doLayout();
    setVisible(!notifications.empty());
}

void NotificationArea::doLayout() {
    if (!uiManager) return;
    const Level* level = uiManager->getLevel();
    const GameWindow* window = level ? level->getWindow() : nullptr;
    const int32_t w = window ? window->getWidth() : 1;
    const int32_t h = window ? window->getHeight() : 1;

    updateMinimumSize();
    minimumWidth = maximumWidth = (w / 3) * 2;
    maximumHeight = h / 2;
    // More lines than half the window: the area stops there.
    width = minimumWidth;
    height = std::min(minimumHeight, maximumHeight);
    UIPanel::doLayout();

    // The target health panel sits at the top of the inset rectangle; without an engine UI panel
    // of its own the area goes below that edge.
    const UIManager::ScreenFrame::Rect& inset = uiManager->getScreenFrame().inset;
    double panelY = inset.y + inset.height;
    if (const eng::UIComponent* panel = dynamic_cast<const eng::UIComponent*>(uiManager->getTargetHealth().get()))
        panelY = panel->getY();
    const int32_t ty = static_cast<int32_t>(std::floor(panelY + 0.5));
    setLocation((w - getOuterWidth()) / 2, ty - getOuterHeight() - NOTIFICATION_PANEL_GAP);
}

} // namespace GameClient
