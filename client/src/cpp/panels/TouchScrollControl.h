// The common base of the menus' scrolling lists (the avatar list, the hero and relic lists, the
// options list). Drag and kinetic scrolling, the scroll bars, hiding bars that are not needed and
// gamepad scrolling are all the toolkit scroll control's; the class gives the lists one base type.
#ifndef GAMECLIENT_PANELS_TOUCHSCROLLCONTROL_H
#define GAMECLIENT_PANELS_TOUCHSCROLLCONTROL_H

#include <Gwen/Controls/ScrollControl.h>

#include <string>

namespace GameClient {

class TouchScrollControl : public Gwen::Controls::ScrollControl {
public:
    explicit TouchScrollControl(Gwen::Controls::Base* parent, const std::string& name = "")
        : Gwen::Controls::ScrollControl(parent, name) {}
};

} // namespace GameClient

#endif
