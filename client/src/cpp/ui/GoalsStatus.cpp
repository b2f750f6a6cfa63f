#include "ui/GoalsStatus.h"

#include "client/LevelInstance.h"
#include "client/uires/UIResources.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Renderer.h>
#include <Gwen/Skin.h>

#include <eng/Exception>
#include <eng/SubTex>

#include <algorithm>

namespace GameClient {

namespace {

const char* const SUCCESS_MARK = "icon.goal.success";
const char* const FAIL_MARK = "icon.goal.fail";
// Between rows, in pixels at every scale.
const int ROW_GAP = 10;

// Tells its list of every goal-state update; the list removes it from the goals before it goes.
class MyGoalListener : public GoalListener {
public:
    explicit MyGoalListener(GoalsStatus* status) : status(status) {}
    void goalChanged(const GoalPtr& goal) override { status->updateGoal(goal); }

private:
    GoalsStatus* status;
};

// The global scale on every child (and all below it), then on the control itself.
void scaleChildren(Gwen::Controls::Base* control, float scale) {
    const Gwen::Controls::Base::List children = control->GetChildren();
    for (Gwen::Controls::Base* child : children) {
        UIResources::applyScaleRecursive(child, true, scale);
        child->SetScale(scale);
    }
    control->SetScale(scale);
}

} // namespace

// --- a row ---

GoalPanel::GoalPanel(Gwen::Controls::Base* parent) : Gwen::Controls::Base(parent, "Goal") {
    SetMouseInputEnabled(false);
    descriptionLabel = new Gwen::Controls::Label(this, "DescriptionLabel");
    UIResources::applyStyle(descriptionLabel);
    scoreLabel = new Gwen::Controls::Label(this, "ScoreLabel");
    UIResources::applyStyle(scoreLabel);
    iconPanel = new Gwen::Controls::ImagePanel(this);
    scaleChildren(this, UIResources::uiScale);
}

void GoalPanel::setGoal(const GoalPtr& goal) {
    if (!goal) throw eng::NullHandleException(__FILE__, __LINE__);
    descriptionLabel->SetText(goal->getDescription());
    scoreLabel->SetText(goal->text);
    // The mark follows the server's last goal state, not the pop-ups' flags.
    markName = goal->lastInfo && goal->lastInfo->completed ? SUCCESS_MARK : FAIL_MARK;
    const eng::Handle<eng::SubTex> image = TextureAtlas::getTexture(markName, std::string());
    UIResources::setImageFromSubTex(iconPanel, image, false, false);
    iconPanel->SetSize(image->width / 3, image->height / 3);
    Invalidate();
}

void GoalPanel::Layout(Gwen::Skin::Base* skin) {
    const float s = GetScale();
    const Gwen::Padding padding = UIResources::getScaledPadding(this);
    const Gwen::Rect& r = GetRenderBounds();
    const int x0 = r.x + padding.left;
    const int y0 = r.y + padding.top;
    const int w = r.w - (padding.right + padding.left);

    // The mark in the top right corner of the padded area; the texts take the width left of it.
    iconPanel->SetBounds(x0 + w - iconPanel->Width(), y0, iconPanel->Width(), iconPanel->Height());
    const int available = iconPanel->X() - static_cast<int>(5.0f * s);
    if (descriptionLabel->Width() != available) {
        Gwen::Renderer::Base* render = skin ? skin->GetRender() : nullptr;
        const int measured =
            render ? render->MeasureText(descriptionLabel->GetFont(), descriptionLabel->GetText()).x : 0;
        descriptionLabel->SetWrap(measured >= available);
    }
    descriptionLabel->SetWidth(available);
    descriptionLabel->SizeToContents();
    descriptionLabel->SetBounds(x0, y0, available, descriptionLabel->Height());
    scoreLabel->SizeToContents();
    scoreLabel->SetBounds(x0, descriptionLabel->Bottom(), available, scoreLabel->Height());

    const int h = std::max(descriptionLabel->Height() + scoreLabel->Height(), iconPanel->Height()) + padding.bottom +
                  padding.top;
    if (SetSize(Width(), h)) InvalidateParent();
}

// --- the list ---

GoalsStatus::GoalsStatus(Gwen::Controls::Base* parent, const eng::Handle<Level>& level)
    : Gwen::Controls::Base(parent, "GoalsStatus"), level(level) {
    listener = new MyGoalListener(this);
    Gwen::Controls::Label* none = new Gwen::Controls::Label(this, "NoGoalsLabel");
    UIResources::applyStyle(none);
    none->SetText("No Goals");
}

GoalsStatus::~GoalsStatus() {
    // The death menu's list is never deactivated: its listener must not outlive it in the goals.
    if (active && level) deactivate();
    listener = nullptr;
    panels.clear();
    level = nullptr;
}

void GoalsStatus::activate() {
    active = true;
    if (!level) return;
    if (!level->goals.empty()) {
        // The "No Goals" label leaves the list; the toolkit only unlinks removed children.
        const List removed = GetChildren();
        RemoveAllChildren();
        for (Gwen::Controls::Base* child : removed) delete child;
    }
    for (const auto& entry : level->goals) {
        const GoalPtr& goal = entry.second;
        if (!goal) continue;
        if (!goal->hidden) updateGoal(goal);
        goal->addListener(listener);
    }
    scaleChildren(this, UIResources::uiScale);
    Invalidate();
}

void GoalsStatus::deactivate() {
    if (listener && active && level) {
        for (const auto& entry : level->goals)
            if (entry.second) entry.second->removeListener(listener);
    }
    level = nullptr;
}

void GoalsStatus::updateGoal(const GoalPtr& goal) {
    if (!goal) return;
    const std::string key = goal->getDescription();
    const auto found = panels.find(key);
    if (found != panels.end()) {
        found->second->setGoal(goal);
    } else if (!goal->hidden || goal->presented) {
        GoalPanel* row = new GoalPanel(this);
        row->setGoal(goal);
        panels[key] = row;
    }
    Invalidate();
}

void GoalsStatus::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect& r = GetRenderBounds();
    int y = 0;
    bool first = true;
    const List children = GetChildren();
    for (Gwen::Controls::Base* child : children) {
        if (Gwen::Controls::Label* label = Gwen::gwen_cast<Gwen::Controls::Label>(child)) label->SizeToContents();
        if (!first) y += ROW_GAP;
        first = false;
        child->SetBounds(r.x, y, r.w, child->Height());
        y += child->Height();
    }
    if (SetSize(r.w, y)) InvalidateParent();
}

} // namespace GameClient
