// What every OpenAL class of the client shares: the process-wide lock around OpenAL calls and the
// error check that logs what OpenAL reports.
//
// Lock order: an object's own lock first (a stream player's, a channel's), alMutex inside it,
// never the reverse. Every OpenAL call that can run while the audio timer thread refills streams
// holds alMutex, so OpenAL is never entered from two threads at once.
#ifndef GAMECLIENT_AUDIO_AL_OPENALUTIL_H
#define GAMECLIENT_AUDIO_AL_OPENALUTIL_H

#include <IceUtil/Mutex.h>

namespace eng {
class Logger;
}

namespace GameClient {
namespace OpenAL {

extern IceUtil::Mutex alMutex;

// "AL_NO_ERROR", "AL10_INVALID_NAME" ... "AL10_OUT_OF_MEMORY", else "no such error code".
const char* getALErrorName(int code);

// Takes OpenAL's pending error and, when there is one, logs "<file>:<line> error=`<name>'" at
// Warn through `logger`. Never throws. Call it holding alMutex.
void checkALError(const char* sourceFile, int line, const eng::Logger& logger);

} // namespace OpenAL
} // namespace GameClient

#define GAMECLIENT_CHECK_AL(logger) ::GameClient::OpenAL::checkALError(__FILE__, __LINE__, (logger))

#endif
