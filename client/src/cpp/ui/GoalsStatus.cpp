/*
 * Shows a "No Goals" label and fits the control's height to it at each layout; the first
 * activation sets a flag and asks for a new layout, and deactivation drops the handle to the
 * level.
 */
#include "ui/GoalsStatus.h"

#include "client/LevelInstance.h"
#include "client/uires/UIResources.h"

namespace GameClient {

GoalsStatus::GoalsStatus(Gwen::Controls::Base* parent, const eng::Handle<Level>& owner)
    : Gwen::Controls::Base(parent, "GoalsStatus"), level(owner), active(false) {
    noGoalsLabel = new Gwen::Controls::Label(this, "NoGoalsLabel");
    noGoalsLabel->SetText("No Goals");
    UIResources::applyStyle(noGoalsLabel);
    noGoalsLabel->SizeToContents();
}

void GoalsStatus::activate() {
    // A repeated call returns before it asks for another layout.
    if (active) return;
    active = true;
    Invalidate();
}

void GoalsStatus::deactivate() { level = nullptr; }

void GoalsStatus::Layout(Gwen::Skin::Base*) {
    noGoalsLabel->SizeToContents();
    noGoalsLabel->SetPos(0, 0);
    if (Height() != noGoalsLabel->Height()) SetHeight(noGoalsLabel->Height());
}

} // namespace GameClient
