// What every OpenAL class of the client shares: the one process-wide lock around OpenAL calls and
// the error check after each group of them. OpenAL errors are logged, never thrown.
#ifndef GAMECLIENT_AUDIO_AL_ALSUPPORT_H
#define GAMECLIENT_AUDIO_AL_ALSUPPORT_H

#include <eng/Logger>

#include <IceUtil/Mutex.h>

#include <string>

namespace GameClient {
namespace OpenAL {

// Held around every OpenAL call that can run while the source pool's timer thread is active: the
// manager's set-up and listener calls, source operations and buffer uploads. Taken after an
// object's own lock, never before it.
extern IceUtil::Mutex alMutex;

// "AL_NO_ERROR", "AL10_INVALID_NAME" ... for the OpenAL error codes; "no such error code" else.
std::string getALErrorName(int error);

// Reads alGetError; a pending error is logged at Warn through `logger` as "<file>:<line>
// error=`<name>'".
void checkALError(const char* sourcePath, int line, const eng::Logger& logger);

} // namespace OpenAL
} // namespace GameClient

#endif
