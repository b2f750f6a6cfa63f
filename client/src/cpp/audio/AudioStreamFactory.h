// Opens a streamed sound each time it is played; the audio-stream-factory cache shares one per
// resource.
#ifndef GAMECLIENT_AUDIO_AUDIOSTREAMFACTORY_H
#define GAMECLIENT_AUDIO_AUDIOSTREAMFACTORY_H

#include <eng/Handle>

namespace GameClient {

class AudioStreamFactory : public virtual EngObject {};
typedef eng::Handle<AudioStreamFactory> AudioStreamFactoryPtr;

} // namespace GameClient

#endif
