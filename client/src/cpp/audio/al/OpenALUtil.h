// The OpenAL lock and error check of ALSupport, with a macro that passes the caller's place.
//
// Lock order: an object's own lock first (a stream player's, a channel's), alMutex inside it,
// never the reverse.
#ifndef GAMECLIENT_AUDIO_AL_OPENALUTIL_H
#define GAMECLIENT_AUDIO_AL_OPENALUTIL_H

#include "audio/al/ALSupport.h"

#define GAMECLIENT_CHECK_AL(logger) ::GameClient::OpenAL::checkALError(__FILE__, __LINE__, (logger))

#endif
