// Shares OpenAL's fixed number of sources among sounds and foley, and owns the audio timer thread
// that refills every stream (stream players and voice channels) every 100 ms.
//
// Once a frame (update, main thread) it advances the duck fade, the foley and the sounds, hands
// free sources to the sounds and waiting foley, takes sources from the farthest playing foley
// when none is free, and drops what has finished. The refill task runs only while something
// streams.
//
// Threads: update, the add operations, refreshGains, fadeDuck and shutdown run on the main
// thread and are the only ones to touch the sets, vectors and duck fields. The stream lists are
// touched only on the timer thread: the main thread hands items over by scheduling one-shot
// tasks. The free-source list has its own lock.
#ifndef GAMECLIENT_AUDIO_AL_SOURCEPOOL_H
#define GAMECLIENT_AUDIO_AL_SOURCEPOOL_H

#include "audio/al/Source.h"
#include "audio/al/StreamTimer.h"

#include <eng/Handle>

#include <IceUtil/Mutex.h>
#include <IceUtil/Time.h>
#include <IceUtil/Timer.h>

#include <glm/vec3.hpp>

#include <list>
#include <set>
#include <vector>

namespace GameClient {
namespace OpenAL {

class AudioStreamPlayer;

// What the pool asks of a sound (SoundI).
class PooledSound : public virtual EngObject {
public:
    // Waiting for its first source since play.
    virtual bool isPending() = 0;
    // Starts on the source with the pool's duck factor; false when it could not (the pool takes
    // the source back).
    virtual bool start(float duckFactor, const SourcePtr& source) = 0;
    // A started sound, once a frame; false when it has finished (reaped) or was stopped.
    virtual bool update(float seconds) = 0;
    // A pending sound that found no source: Stopped, playhead 0.
    virtual void abandon() = 0;
    // The player of a streamed sound, once started.
    virtual eng::Handle<AudioStreamPlayer> getStreamPlayer() = 0;
    // The duck fade moved: a playing, duckable sound takes the factor and applies its gain.
    virtual void duck(float factor) = 0;
    // Gains changed: a sound holding a source applies its gain with its stored duck factor.
    virtual void refreshGain() = 0;
};

// What the pool asks of a foley (FoleyI).
class PooledFoley : public virtual EngObject {
public:
    // Measures the squared distance to the listener, advances, and appends itself to `held` when
    // it plays on with its source or to `waiting` when it wants one; false once it is stopped.
    virtual bool update(float seconds, const glm::vec3& listener, std::vector<PooledFoley*>& held,
                        std::vector<PooledFoley*>& waiting) = 0;
    // The squared distance to the listener at the last update.
    virtual float getDistance2() = 0;
    virtual bool isLooping() = 0;
    // Starts on the source; true when the source was used.
    virtual bool start(float duckFactor, const SourcePtr& source) = 0;
    // Gives up the source of a playing foley (empty otherwise): a looping one waits, another stops.
    virtual SourcePtr grab() = 0;
    virtual void stop() = 0;
    virtual eng::Handle<AudioStreamPlayer> getStreamPlayer() = 0;
    // A playing foley sets its source gain to manager sound gain × factor × config gain.
    virtual void applyGain(float duckFactor) = 0;
};

// What the timer thread refills besides stream players (ChannelI).
class PooledChannel : public virtual EngObject {
public:
    // False when the channel is done and leaves the list.
    virtual bool update() = 0;
};

class SourcePool : public virtual EngObject {
public:
    // A free source per name, in order; the timer's thread serves the refills.
    SourcePool(const std::vector<unsigned>& sourceNames, const StreamTimerPtr& timer);
    ~SourcePool() override;

    void update(float seconds, const glm::vec3& listener);
    // A second addition of the same object has no effect.
    void addSound(const eng::Handle<PooledSound>& sound);
    void addFoley(const eng::Handle<PooledFoley>& foley);
    // Hands the channel to the timer thread.
    void addChannel(const eng::Handle<PooledChannel>& channel);

    // The first free source, or empty.
    SourcePtr acquireSource();
    // Resets the source and puts it at the end of the free list.
    void releaseSource(const SourcePtr& source);
    // A playing foley's source, farthest first; a requesting foley only takes from one at least as
    // far away as itself. Each candidate is asked once per update.
    SourcePtr stealSource(PooledFoley* requester);

    void refreshGains();
    // Fades the duck factor from where it is to `target` over `seconds`.
    void fadeDuck(float target, float seconds);
    float getDuckFactor() const { return duckFactor; }

    // Ends the timer thread (joined; tasks not run yet are dropped), then stops every stream
    // player. Nothing is refilled afterwards.
    void shutdown();

    // Timer thread only.
    void addChannelNow(eng::Handle<PooledChannel>& channel);
    void addStreamPlayer(eng::Handle<AudioStreamPlayer>& player);
    void runStreams();

    size_t getFreeSourceCount();
    size_t getSoundCount() const { return sounds.size(); }
    size_t getFoleyCount() const { return foleys.size(); }
    // True while the refill task is scheduled.
    bool isStreaming();

private:
    void scheduleStreamPlayer(const eng::Handle<AudioStreamPlayer>& player);
    void startStreamTaskIfIdle(bool wasIdle);

    // Timer thread.
    std::list<eng::Handle<AudioStreamPlayer> > streamPlayers;
    std::list<eng::Handle<PooledChannel> > channels;
    IceUtil::Mutex streamTaskMutex; // guards streamTask and shutDown, read by isStreaming
    IceUtil::TimerTaskPtr streamTask;
    bool shutDown;

    // Main thread.
    std::set<eng::Handle<PooledFoley> > foleys;
    std::set<eng::Handle<PooledSound> > sounds;
    StreamTimerPtr timer;

    IceUtil::Mutex freeMutex;
    std::list<SourcePtr> freeSources;

    bool duckActive;
    float duckRemaining;
    float duckDuration;
    float duckFactor;
    float duckFrom;
    float duckTo;

    std::vector<PooledFoley*> heldSources;
    bool sorted;
    size_t stealCursor;
    std::vector<PooledFoley*> waitingFoley;

    // Timer thread: when the refill last logged its count.
    IceUtil::Time lastStreamLine;
};
typedef eng::Handle<SourcePool> SourcePoolPtr;

} // namespace OpenAL
} // namespace GameClient

#endif
