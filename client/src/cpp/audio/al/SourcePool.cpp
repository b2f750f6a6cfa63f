/*
 * Divides the sources anew each frame and keeps streams fed from the timer thread. Advancing the
 * foley fills two per-frame lists, those holding a source and those wanting one; pending sounds
 * are then served first, and waiting foley after them from the nearest outwards. Whatever starts
 * as a stream goes to the timer thread by a one-shot task. The first item to arrive there starts
 * the repeating refill, and the run that finds both lists empty cancels it.
 */
#include "audio/al/SourcePool.h"

#include "audio/al/AudioStreamPlayer.h"
#include "util/TimerTaskImpl.h"

#include <eng/Logger>

#include <algorithm>
#include <exception>

namespace GameClient {
namespace OpenAL {

namespace {
eng::Logger sourcePoolLogger("com.corvane.client.audio.al.SourcePool", __FILE__);

// Refills each streamed thing (voice channel, stream player) once; one that is done, or whose
// refill throws, leaves the list.
template <class T>
void updateStreaming(std::list<eng::Handle<T> >& streaming) {
    for (typename std::list<eng::Handle<T> >::iterator it = streaming.begin(); it != streaming.end();) {
        // Stays false when update throws, so the item is erased and the loop goes on with the
        // others.
        bool keep = false;
        try {
            keep = (*it)->update();
        } catch (const std::exception& e) {
            ENG_LOG_WARN(sourcePoolLogger, "exception in streaming %s: %s", *it, e.what());
        }
        if (keep)
            ++it;
        else
            it = streaming.erase(it);
    }
}

// A stream has to keep more than 100 ms of audio queued, or its source runs dry between two
// refills.
const IceUtil::Time STREAM_INTERVAL = IceUtil::Time::milliSeconds(100);

typedef TimerTaskImpl<SourcePool> StreamTask;
typedef TimerTaskImplWithParam1<SourcePool, eng::Handle<AudioStreamPlayer>, eng::Handle<AudioStreamPlayer>&>
    AddPlayerTask;
typedef TimerTaskImplWithParam1<SourcePool, eng::Handle<PooledChannel>, eng::Handle<PooledChannel>&> AddChannelTask;

// Comparing squared distances gives the same order as comparing distances, without the square
// roots.
bool nearerFirst(PooledFoley* a, PooledFoley* b) { return a->getDistance2() < b->getDistance2(); }
bool fartherFirst(PooledFoley* a, PooledFoley* b) { return a->getDistance2() > b->getDistance2(); }
} // namespace

SourcePool::SourcePool(const std::vector<unsigned>& sourceNames, const StreamTimerPtr& timer)
    : shutDown(false),
      timer(timer),
      duckActive(false),
      duckRemaining(0.0f),
      duckDuration(0.0f),
      duckFactor(1.0f),
      duckFrom(1.0f),
      duckTo(1.0f),
      sorted(false),
      stealCursor(0),
      lastStreamLine(IceUtil::Time::seconds(0)) {
    // Later calls use the timer without a check, so an empty one is refused at once.
    if (!timer) eng::throwNullHandleException(__LINE__);
    for (size_t i = 0; i < sourceNames.size(); ++i) freeSources.push_back(new Source(sourceNames[i]));
}

SourcePool::~SourcePool() {}

void SourcePool::update(float seconds, const glm::vec3& listener) {
    if (duckActive) {
        duckRemaining -= seconds;
        if (duckRemaining > 0.0f) {
            // Fading from 1.0 to 0.4 over 2 s, after 0.5 s left is 1.5 / 2 = 0.75 and the factor
            // 0.25 * 0.4 + 0.75 * 1.0 = 0.85. A fade of zero seconds goes straight to the else
            // branch, so there is no division by zero.
            const float left = duckRemaining / duckDuration;
            duckFactor = duckTo == duckFrom ? duckTo : (1.0f - left) * duckTo + left * duckFrom;
        } else {
            duckFactor = duckTo;
            duckActive = false;
        }
        // Runs also in the frame that ends the fade, so the final factor reaches everything
        // playing. What starts later gets the factor through start.
        for (std::set<eng::Handle<PooledFoley> >::iterator it = foleys.begin(); it != foleys.end(); ++it)
            (*it)->applyGain(duckFactor);
        for (std::set<eng::Handle<PooledSound> >::iterator it = sounds.begin(); it != sounds.end(); ++it)
            (*it)->duck(duckFactor);
    }

    // Both lists hold raw pointers, kept alive by the foleys set, so they are rebuilt every frame.
    heldSources.clear();
    waitingFoley.clear();
    sorted = false;

    for (std::set<eng::Handle<PooledFoley> >::iterator it = foleys.begin(); it != foleys.end();) {
        if ((*it)->update(seconds, listener, heldSources, waitingFoley))
            ++it;
        else
            it = foleys.erase(it);
    }
    // Nearest first, so that when sources run short the farthest foley go without.
    std::stable_sort(waitingFoley.begin(), waitingFoley.end(), nearerFirst);

    for (std::set<eng::Handle<PooledSound> >::iterator it = sounds.begin(); it != sounds.end();) {
        // A handle of its own keeps the sound alive after its set entry is erased.
        const eng::Handle<PooledSound> sound = *it;
        if (!sound->isPending()) {
            if (sound->update(seconds))
                ++it;
            else
                it = sounds.erase(it);
            continue;
        }
        SourcePtr source = acquireSource();
        // An empty requester skips the distance test: a sound may take the source of any playing
        // foley.
        if (!source) source = stealSource(nullptr);
        if (!source) {
            sound->abandon();
            it = sounds.erase(it);
            continue;
        }
        if (sound->start(duckFactor, source)) {
            const eng::Handle<AudioStreamPlayer> player = sound->getStreamPlayer();
            if (player) scheduleStreamPlayer(player);
            ++it;
        } else {
            // The source is in no list at this point; without this it would be lost to the pool.
            releaseSource(source);
            it = sounds.erase(it);
        }
    }

    for (size_t i = 0; i < waitingFoley.size(); ++i) {
        PooledFoley* foley = waitingFoley[i];
        SourcePtr source = acquireSource();
        // If this fails, it fails for the rest too, as they are at least as far away; hence the
        // loop ends below.
        if (!source) source = stealSource(foley);
        if (!source) {
            // Sources stay short this frame: a one-shot sound would be late, a loop asks again.
            for (size_t j = i; j < waitingFoley.size(); ++j)
                if (!waitingFoley[j]->isLooping()) waitingFoley[j]->stop();
            break;
        }
        if (foley->start(duckFactor, source)) {
            const eng::Handle<AudioStreamPlayer> player = foley->getStreamPlayer();
            if (player) scheduleStreamPlayer(player);
        } else {
            // Unlike a sound, the foley stays registered, and its next update decides whether it
            // leaves.
            releaseSource(source);
        }
    }

    heldSources.clear();
    waitingFoley.clear();
}

void SourcePool::addSound(const eng::Handle<PooledSound>& sound) { sounds.insert(sound); }

void SourcePool::addFoley(const eng::Handle<PooledFoley>& foley) { foleys.insert(foley); }

void SourcePool::addChannel(const eng::Handle<PooledChannel>& channel) {
    // The zero delay only changes threads: the channel list is touched on the timer thread alone,
    // so it needs no lock.
    timer->schedule(new AddChannelTask(this, &SourcePool::addChannelNow, channel), IceUtil::Time());
}

SourcePtr SourcePool::acquireSource() {
    IceUtil::Mutex::Lock guard(freeMutex);
    if (freeSources.empty()) return SourcePtr();
    const SourcePtr source = freeSources.front();
    freeSources.pop_front();
    return source;
}

void SourcePool::releaseSource(const SourcePtr& source) {
    if (!source) return;
    // Reset before it enters the list, so nobody can acquire it with old buffers attached, and
    // outside freeMutex, so the OpenAL lock is not taken under it.
    source->reset();
    IceUtil::Mutex::Lock guard(freeMutex);
    freeSources.push_back(source);
}

SourcePtr SourcePool::stealSource(PooledFoley* requester) {
    // Sorted at the first theft of a frame only, as many frames need none.
    if (!sorted) {
        std::stable_sort(heldSources.begin(), heldSources.end(), fartherFirst);
        sorted = true;
        stealCursor = 0;
    }
    while (stealCursor < heldSources.size()) {
        PooledFoley* candidate = heldSources[stealCursor];
        // With squared distances 100 and 64 held, a requester at 81 takes the first; one at 90
        // then stops at 64, since it is farther away itself. The cursor does not move on a
        // refusal.
        if (requester && requester->getDistance2() > candidate->getDistance2()) break;
        const SourcePtr source = candidate->grab();
        // Advanced even when grab gave nothing, so no candidate is asked twice.
        ++stealCursor;
        if (source) return source;
    }
    return SourcePtr();
}

void SourcePool::refreshGains() {
    for (std::set<eng::Handle<PooledFoley> >::iterator it = foleys.begin(); it != foleys.end(); ++it)
        (*it)->applyGain(duckFactor);
    for (std::set<eng::Handle<PooledSound> >::iterator it = sounds.begin(); it != sounds.end(); ++it)
        (*it)->refreshGain();
}

void SourcePool::fadeDuck(float target, float seconds) {
    // Starting from the current factor avoids a jump when a fade is replaced midway. Gains change
    // only at the next update.
    duckFrom = duckFactor;
    duckTo = target;
    duckDuration = duckRemaining = seconds;
    duckActive = true;
}

void SourcePool::shutdown() {
    {
        // The lock ends before the timer is destroyed: a refill waiting for this mutex would
        // otherwise block the join forever. The flag keeps a task still running from starting a
        // new refill task.
        IceUtil::Mutex::Lock guard(streamTaskMutex);
        shutDown = true;
    }
    // Joined before the players stop, so no refill runs during or after their stop.
    timer->destroy();
    // With the timer thread gone, the main thread may touch the stream lists.
    for (std::list<eng::Handle<AudioStreamPlayer> >::iterator it = streamPlayers.begin(); it != streamPlayers.end();
         ++it)
        (*it)->stop();
    streamPlayers.clear();
    channels.clear();
    IceUtil::Mutex::Lock guard(streamTaskMutex);
    // The task holds the pool; dropping it ends that cycle.
    streamTask = 0;
}

void SourcePool::scheduleStreamPlayer(const eng::Handle<AudioStreamPlayer>& player) {
    timer->schedule(new AddPlayerTask(this, &SourcePool::addStreamPlayer, player), IceUtil::Time());
}

void SourcePool::addChannelNow(eng::Handle<PooledChannel>& channel) {
    // Taken before the push, after which the lists are no longer empty.
    const bool wasIdle = channels.empty() && streamPlayers.empty();
    channels.push_back(channel);
    try {
        // Filled at once instead of up to 100 ms later. The result is ignored; a finished channel
        // leaves at the next run.
        channel->update();
    } catch (const std::exception&) {
        // Its next refill reports it.
    }
    startStreamTaskIfIdle(wasIdle);
}

void SourcePool::addStreamPlayer(eng::Handle<AudioStreamPlayer>& player) {
    const bool wasIdle = channels.empty() && streamPlayers.empty();
    streamPlayers.push_back(player);
    try {
        player->update();
    } catch (const std::exception&) {
        // Its next refill reports it.
    }
    startStreamTaskIfIdle(wasIdle);
}

void SourcePool::startStreamTaskIfIdle(bool wasIdle) {
    // If something was already streaming, the repeating task exists, because only a run that
    // empties both lists cancels it.
    if (!wasIdle) return;
    IceUtil::Mutex::Lock guard(streamTaskMutex);
    if (shutDown) return;
    streamTask = new StreamTask(this, &SourcePool::runStreams);
    timer->scheduleRepeated(streamTask, STREAM_INTERVAL);
}

void SourcePool::runStreams() {
    const IceUtil::Time now = IceUtil::Time::now(IceUtil::Time::Monotonic);
    if (now - lastStreamLine >= IceUtil::Time::seconds(1)) {
        lastStreamLine = now;
        ENG_LOG_DEBUG(sourcePoolLogger, "stream: %llu sources", static_cast<unsigned long long>(streamPlayers.size()));
    }
    updateStreaming(channels);
    updateStreaming(streamPlayers);
    // Items are added on this same thread, so none can arrive between this test and the cancel.
    if (channels.empty() && streamPlayers.empty()) {
        IceUtil::Mutex::Lock guard(streamTaskMutex);
        if (streamTask) timer->cancel(streamTask);
        streamTask = 0;
    }
}

size_t SourcePool::getFreeSourceCount() {
    IceUtil::Mutex::Lock guard(freeMutex);
    return freeSources.size();
}

bool SourcePool::isStreaming() {
    IceUtil::Mutex::Lock guard(streamTaskMutex);
    // Can still be false just after addChannel, until the timer thread has run the add task.
    return static_cast<bool>(streamTask);
}

} // namespace OpenAL
} // namespace GameClient
