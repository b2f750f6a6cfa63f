// The friend chat window lives with the other chat controls in the play menu's header.
#ifndef GAMECLIENT_PANELS_SIMPLECHATWINDOW_H
#define GAMECLIENT_PANELS_SIMPLECHATWINDOW_H

#include "panels/PlayMenu.h"

#endif
