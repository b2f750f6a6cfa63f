/*
 * Holds the lock that OpenAL callers share, and turns pending OpenAL errors into log lines.
 */
#include "audio/al/ALSupport.h"

#include <AL/al.h>

namespace GameClient {
namespace OpenAL {

IceUtil::Mutex alMutex;

std::string getALErrorName(int error) {
    switch (error) {
    case AL_NO_ERROR: return "AL_NO_ERROR";
    case AL_INVALID_NAME: return "AL10_INVALID_NAME";
    case AL_INVALID_ENUM: return "AL10_INVALID_ENUM";
    case AL_INVALID_VALUE: return "AL10_INVALID_VALUE";
    case AL_INVALID_OPERATION: return "AL10_INVALID_OPERATION";
    case AL_OUT_OF_MEMORY: return "AL10_OUT_OF_MEMORY";
    default: return "no such error code";
    }
}

void checkALError(const char* sourcePath, int line, const eng::Logger& logger) {
    // alGetError also clears the error, so one left by an earlier unchecked call is reported here,
    // under this caller's file and line.
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) ENG_LOG_WARN(logger, "%s:%d error=`%s'", sourcePath, line, getALErrorName(error));
}

} // namespace OpenAL
} // namespace GameClient
