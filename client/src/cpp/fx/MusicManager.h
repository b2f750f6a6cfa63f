// The client's background sound: a stack of music sets (an id with a music track and an ambient
// track) that levels and regions push while they are active and pop when they end, the top set
// playing; and single pieces of music played under an id over the set's music, which fades to
// silence meanwhile and back afterwards. Every change of loudness is a linear ramp of 2 s. The
// game window makes one, updates it every frame and stops it when it closes; a level's teardown
// stops it. Main thread only.
#ifndef GAMECLIENT_FX_MUSICMANAGER_H
#define GAMECLIENT_FX_MUSICMANAGER_H

#include "fx/MusicTrack.h"

#include <eng/Handle>

#include <memory>
#include <string>

namespace GameClient {

class MusicSet;
class Sound;

class MusicManager : public virtual EngObject {
public:
    // Ramps up and down take this long.
    static constexpr float RAMP_SECONDS = 2.0f;
    // Ramps and the ends of sounds are looked at no more often than this.
    static constexpr float UPDATE_PERIOD = 0.05f;

    MusicManager();
    ~MusicManager() override;

    // Fades out the top set's sounds and starts the new set's. An id already on the stack is
    // stacked again.
    void pushMusicSet(const std::string& id, const MusicTrack& music, const MusicTrack& ambient);
    // Removes the set of that id (brought to the top first when it is below it) and starts the
    // sounds of the new top; an id not on the stack changes nothing.
    void popMusicSet(const std::string& id);
    // Plays a single piece over the set's music, which fades to silence but keeps running.
    void playMusic(const std::string& id, const MusicTrack& track);
    // Ends the single piece when `id` is the current one, and fades the set's music back in.
    void stopMusic(const std::string& id);
    const std::string& getCurrentMusicId() const;

    // Once a frame with the frame time; works every UPDATE_PERIOD with the time gathered.
    void update(float dt);
    // The level is torn down: the stack is emptied and every sound stops at once; running ramps
    // go on.
    void stop();
    // The window closes: as stop, and the ramps' sounds stop too.
    void stopAll();

private:
    struct State;

    MusicManager(const MusicManager&) = delete;
    MusicManager& operator=(const MusicManager&) = delete;

    void ramp(const eng::Handle<Sound>& sound, bool stopAtEnd, float to);
    void rampDown(const eng::Handle<Sound>& sound, bool stopAtEnd);
    void rampUp(const eng::Handle<Sound>& sound, float to);
    eng::Handle<Sound> playTrack(const MusicTrack& track);
    void fadeOutTop();
    void startTop();
    // The set's music fades back in to the top set's music gain, after a single piece.
    void bringMusicBack();
    // Plays the top set's track again when `sound` has ended; with no set left, drops it.
    void replayIfEnded(eng::Handle<Sound>& sound, const MusicTrack& (*trackOf)(const MusicSet&));

    std::unique_ptr<State> m;
};
typedef eng::Handle<MusicManager> MusicManagerPtr;

} // namespace GameClient

#endif
