#include "ui/TaskTracker.h"

#include "client/uires/UIResources.h"
#include "panels/SubTexPanel.h"
#include "ui/GWENHud.h"
#include "ui/TextureAtlas.h"
#include "ui/UIManager.h"

#include <Gwen/Controls/Label.h>
#include <Gwen/Structures.h>

#include <eng/Exception>
#include <eng/SubTex>

namespace GameClient {

namespace {

// More than this long after an auto-hide request the banner hides.
const float TRACKER_AUTO_HIDE_SECONDS = 1.0f;

Gwen::Controls::Base* trackerCanvas(UIManager* uiManager) {
    if (!uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
    return uiManager->getGwenHud() ? uiManager->getGwenHud()->getCanvas() : nullptr;
}

TexturedRect* makeTrackerBox(Gwen::Controls::Base* parent, const char* image) {
    TexturedRect* box = new TexturedRect(parent, "");
    box->setTexture(TextureAtlas::getTexture(image, ""));
    return box;
}

} // namespace

TaskTracker::TaskTracker(UIManager* manager)
    : Gwen::Controls::Base(trackerCanvas(manager), "TaskTracker"), uiManager(manager), frontCap(nullptr),
      backCap(nullptr), categoryBox(nullptr), valueBox(nullptr), categoryLabel(nullptr), valueLabel(nullptr),
      registered(false), elapsed(0.0f) {
    if (GetParent()) {
        SetDock(Gwen::Pos::Fill);
        frontCap = makeTrackerBox(this, "playerHud.objective.front");
        backCap = makeTrackerBox(this, "playerHud.objective.back");
        categoryBox = makeTrackerBox(this, "playerHud.objective.category");
        valueBox = makeTrackerBox(this, "playerHud.objective.value");
        // Styled by their name paths, "TaskTracker.Category" and "TaskTracker.Value".
        categoryLabel = new Gwen::Controls::Label(categoryBox, "Category");
        UIResources::applyStyle(categoryLabel);
        valueLabel = new Gwen::Controls::Label(valueBox, "Value");
        UIResources::applyStyle(valueLabel);
        // The banner only shows: a click on any of its pieces goes on to the level.
        for (Gwen::Controls::Base* box : {frontCap, backCap, categoryBox, valueBox}) box->SetMouseInputEnabled(false);
    }
    SetMouseInputEnabled(false);
    SetHidden(true);
}

TaskTracker::~TaskTracker() {}

void TaskTracker::setTask(const std::string& newCategory, const std::string& newValue, bool relayout, bool autoHide) {
    if (newCategory.empty() && newValue.empty()) {
        SetHidden(true);
        return;
    }
    category = newCategory;
    value = newValue;
    if (categoryLabel) {
        categoryLabel->SetText(category);
        categoryLabel->SizeToContents();
        valueLabel->SetText(value);
        valueLabel->SizeToContents();
    }
    if (relayout) Invalidate();
    if (autoHide) {
        elapsed = 0.0f;
        if (uiManager) uiManager->addUpdater(this);
        registered = true;
    }
    SetHidden(false);
}

bool TaskTracker::update(float dt) {
    elapsed += dt;
    if (elapsed <= TRACKER_AUTO_HIDE_SECONDS) return false;
    registered = false;
    SetHidden(true);
    return true;
}

void TaskTracker::teardown() {
    if (registered && uiManager) uiManager->removeUpdater(this);
    registered = false;
    uiManager = nullptr;
    // From now on the manager's handle alone owns the tracker: the canvas must not delete it too.
    // It keeps the canvas's skin (the window's, which outlives the level), through which its
    // pictures and fonts are given back to the renderer when it goes.
    if (Gwen::Controls::Base* canvas = GetParent()) {
        SetSkin(canvas->GetSkin());
        SetParent(nullptr);
    }
}

void TaskTracker::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    if (!uiManager || !categoryLabel) return;
    const UIManager::ScreenFrame::Rect& inset = uiManager->getScreenFrame().inset;
    const Gwen::Padding& vp = valueLabel->GetPadding();
    valueBox->SetSize(valueLabel->Width() + vp.left + vp.right, valueLabel->Height());
    const Gwen::Padding& cp = categoryLabel->GetPadding();
    categoryBox->SetSize(categoryLabel->Width() + cp.left + cp.right, categoryLabel->Height());
    frontCap->fitHeight(categoryBox->Height());
    backCap->fitHeight(categoryBox->Height());

    const int y = static_cast<int>(inset.y + inset.height * 0.1);
    int x = GetRenderBounds().w - inset.x - backCap->Width();
    backCap->SetPos(x, y);
    x -= valueBox->Width();
    valueBox->SetPos(x, y);
    x -= categoryBox->Width();
    categoryBox->SetPos(x, y);
    x -= frontCap->Width();
    frontCap->SetPos(x, y);
}

} // namespace GameClient
