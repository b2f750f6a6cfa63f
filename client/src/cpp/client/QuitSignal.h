// SIGINT and SIGTERM ask the client to quit the way closing its window does: the handler only
// raises a flag, and the frame loop sets the window's quit flag when it sees it, so shutdown runs
// in order on the main thread. main installs the handlers first thing, so a signal that arrives
// during start-up ends the client as soon as its loop begins.
#ifndef GAMECLIENT_CLIENT_QUITSIGNAL_H
#define GAMECLIENT_CLIENT_QUITSIGNAL_H

namespace GameClient {

// Installs the handlers of SIGINT and SIGTERM. Idempotent.
void installQuitSignalHandlers();
// Whether a quit signal arrived since the start, or since the last clearQuitSignal.
bool quitSignalled();
// Raises the flag as a signal does (async-signal-safe).
void requestQuit();
void clearQuitSignal();

} // namespace GameClient

#endif
