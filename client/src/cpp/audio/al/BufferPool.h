// The OpenAL buffers of sounds and foley, shared out of the fixed set the manager generated once.
//
// Decoded data gets one static buffer holding its whole PCM, shared by everything that plays the
// same data and uploaded once; it stays 5 s after its last user left, so that a sound played
// again soon finds it still uploaded. A stream gets a pair of buffers per user plus one memory
// block that the stream decodes into before each upload; a pair given up stays 5 s, then its
// names go back to the free list and its block to the data pool, where blocks are reused by
// exact size.
//
// Main thread only. Uploads hold alMutex, because stream players upload on the timer thread.
#ifndef GAMECLIENT_AUDIO_AL_BUFFERPOOL_H
#define GAMECLIENT_AUDIO_AL_BUFFERPOOL_H

#include <eng/Handle>

#include <list>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace GameClient {

class AudioData;
class AudioStreamFactory;

namespace OpenAL {

class Stoppable;

struct BufferEntry {
    unsigned name = 0;
    unsigned char* block = nullptr;
    int size = 0;
};

// Both entries of a pair the pool made share one size and one block.
struct BufferPair {
    BufferEntry first;
    BufferEntry second;
};

class AudioBuffer : public virtual EngObject {
public:
    // The user no longer plays from this buffer.
    virtual void stop(Stoppable* user) = 0;
    // `to` takes the place of `from` (a foley adopting a nearby copy's source).
    virtual void transfer(Stoppable* from, Stoppable* to) = 0;

    const std::set<Stoppable*>& getUsers() const { return users; }

protected:
    std::set<Stoppable*> users;
};

// The buffer holding the whole PCM of one AudioData.
class NSAudioBuffer : public AudioBuffer {
public:
    explicit NSAudioBuffer(unsigned name);
    void stop(Stoppable* user) override;
    void transfer(Stoppable* from, Stoppable* to) override;

    unsigned getName() const { return name; }
    float getIdleTime() const { return idleTime; }

private:
    friend class BufferPool;
    unsigned name;
    // 0 while used; 5 when the last user left, counted down by the pool's update.
    float idleTime;
};

// The pairs of one stream factory, one per user, and the pairs users gave up.
class StreamAudioBuffer : public AudioBuffer {
public:
    void stop(Stoppable* user) override;
    void transfer(Stoppable* from, Stoppable* to) override;

    // The user's pair, when it has one.
    bool getBuffers(Stoppable* user, BufferPair& pair);
    void setBuffers(Stoppable* user, const BufferPair& pair);
    // Counts the given-up pairs down by `seconds` and moves those whose time went below 0 into
    // `expired`. True when the buffer has neither users nor given-up pairs left.
    bool release(float seconds, std::vector<BufferPair>& expired);
    // Every pair in use, in user order.
    void getAllBuffers(std::vector<BufferPair>& out);

private:
    std::map<Stoppable*, BufferPair> pairs;
    std::list<std::pair<float, BufferPair> > released;
};

class BufferPool : public virtual EngObject {
public:
    // The free list holds the names in their order.
    explicit BufferPool(const std::vector<unsigned>& names);
    ~BufferPool() override;

    // The data's static buffer with `user` added, uploaded at its first use; empty when no name
    // is free.
    eng::Handle<NSAudioBuffer> get(const eng::Handle<AudioData>& data, Stoppable* user);
    // The factory's stream buffer, holding a pair for `user` when it was made now; empty when
    // fewer than two names are free.
    eng::Handle<StreamAudioBuffer> get(const eng::Handle<AudioStreamFactory>& factory, Stoppable* user);
    // The user's pair of the stream buffer, made when it has none; false when fewer than two names
    // are free.
    bool getStreamPair(const eng::Handle<AudioStreamFactory>& factory, const eng::Handle<StreamAudioBuffer>& buffer,
                       Stoppable* user, BufferPair& pair);

    // Once a frame: counts idle buffers and given-up pairs down and frees what expired.
    void update(float seconds);
    // The level was unloaded: every static buffer is forgotten. Names of unused ones go back at
    // once; a buffer still played from keeps its name until its last user leaves, because OpenAL
    // cannot refill a buffer that a source holds.
    void releaseAll();
    // Audio closes: every name goes back and every block is freed.
    void shutdown();

    size_t getFreeCount() const { return freeNames.size(); }
    const std::list<unsigned>& getFreeNames() const { return freeNames; }

private:
    void getBlock(BufferEntry& entry);
    void putBlock(const BufferEntry& entry);
    void putName(unsigned name);
    void emptyBuffer(unsigned name);

    std::list<std::pair<unsigned char*, int> > dataPool;
    std::list<unsigned> freeNames;
    std::map<eng::Handle<AudioData>, eng::Handle<NSAudioBuffer> > staticBuffers;
    // Static buffers forgotten by releaseAll while still played from.
    std::vector<eng::Handle<NSAudioBuffer> > orphans;
    std::map<eng::Handle<AudioStreamFactory>, eng::Handle<StreamAudioBuffer> > streamBuffers;
    std::vector<BufferPair> expiredPairs;
};

} // namespace OpenAL
} // namespace GameClient

#endif
