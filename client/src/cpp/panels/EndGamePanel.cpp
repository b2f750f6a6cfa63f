#include <eng/Logger>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger endGamePanelLogger("com.corvane.client.panels.EndGamePanel", "..\\src\\cpp\\panels\\EndGamePanel.cpp");

} // namespace

#include "panels/EndGamePanel.h"

#include "cgo/LevelCGO.h"
#include "client/Goal.h"

#include <Gwen/Controls/Canvas.h>

namespace GameClient {

void EndGamePopup::setLevel(const eng::Handle<LevelCGO>& definition) { level = definition; }

EndGamePanel::EndGamePanel(Gwen::Controls::Canvas* canvas, Client* owner) : Base(canvas, "EndGamePanel"), client(owner) {
    SetDock(Gwen::Pos::Fill);
    Hide();
}

EndGamePanel::~EndGamePanel() {}

} // namespace GameClient
