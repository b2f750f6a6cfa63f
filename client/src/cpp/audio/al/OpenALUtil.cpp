#include "audio/al/OpenALUtil.h"

#include <eng/Logger>

#include <AL/al.h>

namespace GameClient {
namespace OpenAL {

// Built before main, so that every OpenAL call of any thread can take it.
IceUtil::Mutex alMutex;

const char* getALErrorName(int code) {
    switch (code) {
    case AL_NO_ERROR: return "AL_NO_ERROR";
    case AL_INVALID_NAME: return "AL10_INVALID_NAME";
    case AL_INVALID_ENUM: return "AL10_INVALID_ENUM";
    case AL_INVALID_VALUE: return "AL10_INVALID_VALUE";
    case AL_INVALID_OPERATION: return "AL10_INVALID_OPERATION";
    case AL_OUT_OF_MEMORY: return "AL10_OUT_OF_MEMORY";
    default: return "no such error code";
    }
}

void checkALError(const char* sourceFile, int line, const eng::Logger& log) {
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) ENG_LOG_WARN(log, "%s:%d error=`%s'", sourceFile, line, getALErrorName(error));
}

} // namespace OpenAL
} // namespace GameClient
