/*
 * Lends out a fixed set of OpenAL buffer names: one per loaded sound, shared by its users, and a
 * pair with a common decode block for each user of a stream. Users are registered as plain
 * pointers, and a registered user keeps the names from being recycled until shutdown. After a stop
 * the names wait five seconds, counted down by update, before they rejoin the free list. alMutex
 * is held just around the OpenAL uploads; the maps and lists have no lock of their own, so calls
 * to the pool must not overlap.
 */
#include "audio/al/BufferPool.h"

#include "audio/AudioData.h"
#include "audio/AudioStreamFactory.h"
#include "audio/al/OpenALUtil.h"
#include "audio/al/Stoppable.h"

#include <eng/Logger>

#include <AL/al.h>

#include <numeric>

namespace GameClient {
namespace OpenAL {

namespace {
eng::Logger bufferPoolLogger("com.corvane.client.audio.al.BufferPool", __FILE__);

// Buffers nobody plays from any more stay uploaded this long, for sounds that repeat.
const float IDLE_SECONDS = 5.0f;

// Half a second of 16-bit PCM, in whole frames: at odd rates (11025 Hz) rate × channels bytes
// would end inside a frame, and a decoder asked for the rest could never fill it.
int blockSize(const eng::Handle<AudioStreamFactory>& factory) {
    const int channels = factory->getChannels() > 1 ? 2 : 1;
    const int frameBytes = 2 * channels;
    // At 11025 Hz a mono stream gives 11025 bytes, cut to 11024, which is 5512 frames of 2 bytes;
    // stereo gives 22050, cut to 22048, which is 5512 frames of 4.
    const long long bytes = static_cast<long long>(factory->getSampleRate()) * factory->getChannels();
    return static_cast<int>(bytes / frameBytes * frameBytes);
}
} // namespace

NSAudioBuffer::NSAudioBuffer(unsigned name) : name(name), idleTime(0.0f) {}

// The wait starts when the last user leaves; while others still play the sound, idleTime is left
// alone.
void NSAudioBuffer::stop(Stoppable* user) {
    users.erase(user);
    if (users.empty()) idleTime = IDLE_SECONDS;
}

// Moves the registration without touching idleTime, so the buffer counts as used throughout and
// its name cannot be recycled during the handover.
void NSAudioBuffer::transfer(Stoppable* from, Stoppable* to) {
    users.erase(from);
    users.insert(to);
}

// Unlike a static buffer, a stream pair belongs to one user, so its wait starts at once even if
// others still stream from the same factory. Until the wait is over, neither the names nor the
// block can go to someone else. A user without a pair is merely unregistered.
void StreamAudioBuffer::stop(Stoppable* user) {
    std::map<Stoppable*, BufferPair>::iterator it = pairs.find(user);
    if (it != pairs.end()) {
        const BufferPair& pair = it->second;
        ENG_LOG_TRACE(bufferPoolLogger, "stop: [%d,%p],[%d,%p] for %p", pair.first.name, pair.first.block, pair.second.name,
                      pair.second.block, static_cast<const void*>(user));
        released.push_back(std::make_pair(IDLE_SECONDS, pair));
        pairs.erase(it);
    }
    users.erase(user);
}

// The new user takes over the same names and block, so a player already running on them can carry
// on. Adding to a map leaves its iterators valid, so the old entry can still be read while the new
// one is made.
void StreamAudioBuffer::transfer(Stoppable* from, Stoppable* to) {
    std::map<Stoppable*, BufferPair>::iterator it = pairs.find(from);
    if (it != pairs.end()) {
        pairs[to] = it->second;
        pairs.erase(from);
    }
    users.erase(from);
    users.insert(to);
}

bool StreamAudioBuffer::getBuffers(Stoppable* user, BufferPair& pair) {
    std::map<Stoppable*, BufferPair>::const_iterator it = pairs.find(user);
    if (it == pairs.end()) return false;
    pair = it->second;
    ENG_LOG_TRACE(bufferPoolLogger, "getBuffers: [%d,%p],[%d,%p] for %p", pair.first.name, pair.first.block, pair.second.name,
                  pair.second.block, static_cast<const void*>(user));
    return true;
}

void StreamAudioBuffer::setBuffers(Stoppable* user, const BufferPair& pair) {
    users.insert(user);
    pairs[user] = pair;
}

// Ages the pairs given up and appends those below zero to expired without clearing it, which lets
// shutdown add them to pairs it has already collected. The caller must return their names and
// block, since this list then forgets them. The result is true when no user and no waiting pair is
// left, so the whole buffer can be dropped.
bool StreamAudioBuffer::release(float seconds, std::vector<BufferPair>& expired) {
    for (std::list<std::pair<float, BufferPair> >::iterator it = released.begin(); it != released.end();) {
        it->first -= seconds;
        if (it->first < 0.0f) {
            ENG_LOG_TRACE(bufferPoolLogger, "release: [%d,%p],[%d,%p]", it->second.first.name, it->second.first.block,
                          it->second.second.name, it->second.second.block);
            expired.push_back(it->second);
            it = released.erase(it);
        } else {
            ++it;
        }
    }
    return users.empty() && released.empty();
}

void StreamAudioBuffer::getAllBuffers(std::vector<BufferPair>& out) {
    for (std::map<Stoppable*, BufferPair>::const_iterator it = pairs.begin(); it != pairs.end(); ++it)
        out.push_back(it->second);
}

// The names are generated elsewhere; the pool hands them out and takes them back but neither
// creates nor deletes them in OpenAL.
BufferPool::BufferPool(const std::vector<unsigned>& names) : freeNames(names.begin(), names.end()) {}

// Frees just the blocks lying in the pool. Blocks still held by pairs get there through expiry or
// shutdown, so shutdown has to run first if streams were used.
BufferPool::~BufferPool() {
    for (std::list<std::pair<unsigned char*, int> >::iterator it = dataPool.begin(); it != dataPool.end(); ++it)
        delete[] it->first;
}

eng::Handle<NSAudioBuffer> BufferPool::get(const eng::Handle<AudioData>& data, Stoppable* user) {
    std::map<eng::Handle<AudioData>, eng::Handle<NSAudioBuffer> >::iterator found = staticBuffers.find(data);
    if (found != staticBuffers.end()) {
        // A sound already uploaded is shared: two users of the same data use one name, and a
        // return within the idle time saves a new upload.
        found->second->users.insert(user);
        found->second->idleTime = 0.0f;
        return found->second;
    }
    if (freeNames.empty()) {
        ENG_LOG_DEBUG(bufferPoolLogger, "no more buffers available");
        return eng::Handle<NSAudioBuffer>();
    }
    const unsigned name = freeNames.front();
    freeNames.pop_front();
    ENG_LOG_DEBUG(bufferPoolLogger, "get: %u, available=%d", name, static_cast<int>(freeNames.size()));
    eng::Handle<NSAudioBuffer> buffer(new NSAudioBuffer(name));
    buffer->users.insert(user);
    staticBuffers[data] = buffer;

    // The timer thread makes OpenAL calls too, so the upload and its error check stay under one
    // lock; otherwise the check could pick up the other thread's error. Data without PCM is
    // uploaded as zero bytes, which leaves a valid but silent buffer.
    IceUtil::Mutex::Lock guard(alMutex);
    const eng::Handle<eng::Buffer<unsigned char> > pcm = data->getData();
    const int bytes = pcm ? static_cast<int>(pcm->size()) : 0;
    ENG_LOG_TRACE(bufferPoolLogger, "%s: putting %d bytes in buffer %d", data->getName(), bytes, name);
    alBufferData(name, data->getFormat(), pcm ? pcm->data() : nullptr, bytes, data->getSampleRate());
    GAMECLIENT_CHECK_AL(bufferPoolLogger);
    return buffer;
}

eng::Handle<StreamAudioBuffer> BufferPool::get(const eng::Handle<AudioStreamFactory>& factory, Stoppable* user) {
    std::map<eng::Handle<AudioStreamFactory>, eng::Handle<StreamAudioBuffer> >::iterator found =
        streamBuffers.find(factory);
    // An existing buffer comes back without the user being registered; a further user gets its own
    // pair, and its registration, from getStreamPair.
    if (found != streamBuffers.end()) return found->second;
    // Checked before anything is stored, so the getStreamPair call below has its two names and the
    // map gains no buffer without a pair.
    if (freeNames.size() < 2) return eng::Handle<StreamAudioBuffer>();
    ENG_LOG_TRACE(bufferPoolLogger, "get: created StreamAudioBuffer for %p", static_cast<const void*>(user));
    eng::Handle<StreamAudioBuffer> buffer(new StreamAudioBuffer);
    streamBuffers[factory] = buffer;
    BufferPair pair;
    getStreamPair(factory, buffer, user, pair);
    return buffer;
}

bool BufferPool::getStreamPair(const eng::Handle<AudioStreamFactory>& factory,
                               const eng::Handle<StreamAudioBuffer>& buffer, Stoppable* user, BufferPair& pair) {
    if (freeNames.size() < 2) return false;
    // Asking again returns the pair the user already holds, so one user never takes up two pairs
    // of the same buffer.
    if (buffer->getBuffers(user, pair)) return true;
    pair.first.name = freeNames.front();
    freeNames.pop_front();
    pair.second.name = freeNames.front();
    freeNames.pop_front();
    pair.first.size = pair.second.size = blockSize(factory);
    getBlock(pair.first);
    // One block serves both names because they are filled in turn, and OpenAL copies the samples
    // when they are uploaded. Both entries must therefore never be decoded at the same time.
    pair.second.block = pair.first.block;
    ENG_LOG_DEBUG(bufferPoolLogger, "get: [%d,%p],[%d,%p] available=%d for %p", pair.first.name, pair.first.block,
                  pair.second.name, pair.second.block, static_cast<int>(freeNames.size()),
                  static_cast<const void*>(user));
    buffer->setBuffers(user, pair);
    return true;
}

void BufferPool::update(float seconds) {
    for (std::map<eng::Handle<AudioData>, eng::Handle<NSAudioBuffer> >::iterator it = staticBuffers.begin();
         it != staticBuffers.end();) {
        NSAudioBuffer& buffer = *it->second;
        if (!buffer.users.empty()) {
            ++it;
            continue;
        }
        buffer.idleTime -= seconds;
        // Starting from 5 seconds, steps of 0.1 keep the sound uploaded for about fifty updates
        // after its last user has left.
        if (buffer.idleTime <= 0.0f) {
            putName(buffer.name);
            ENG_LOG_DEBUG(bufferPoolLogger, "put: buf=%u available=%d", buffer.name, static_cast<int>(freeNames.size()));
            it = staticBuffers.erase(it);
        } else {
            ++it;
        }
    }
    // Buffers forgotten while played from go back as soon as the last user has left.
    for (std::vector<eng::Handle<NSAudioBuffer> >::iterator it = orphans.begin(); it != orphans.end();) {
        if ((*it)->users.empty()) {
            putName((*it)->name);
            ENG_LOG_DEBUG(bufferPoolLogger, "put: buf=%u available=%d", (*it)->name, static_cast<int>(freeNames.size()));
            it = orphans.erase(it);
        } else {
            ++it;
        }
    }
    for (std::map<eng::Handle<AudioStreamFactory>, eng::Handle<StreamAudioBuffer> >::iterator it =
             streamBuffers.begin();
         it != streamBuffers.end();) {
        expiredPairs.clear();
        const bool unused = it->second->release(seconds, expiredPairs);
        for (size_t i = 0; i < expiredPairs.size(); ++i) {
            const BufferPair& pair = expiredPairs[i];
            freeNames.push_back(pair.first.name);
            freeNames.push_back(pair.second.name);
            ENG_LOG_DEBUG(bufferPoolLogger, "put: buf=%d,%d available=%d", pair.first.name, pair.second.name,
                          static_cast<int>(freeNames.size()));
            // Drops the last streamed samples, which would otherwise take up memory in OpenAL
            // while the name sits in the free list.
            emptyBuffer(pair.first.name);
            emptyBuffer(pair.second.name);
            // Both entries point at the same block, so it goes back once; adding it twice would
            // give it to two streams and delete it twice.
            putBlock(pair.first);
        }
        // Dropped only after its expired pairs have been returned above, as the buffer itself no
        // longer knows them.
        if (unused)
            it = streamBuffers.erase(it);
        else
            ++it;
    }
}

void BufferPool::releaseAll() {
    for (std::map<eng::Handle<AudioData>, eng::Handle<NSAudioBuffer> >::iterator it = staticBuffers.begin();
         it != staticBuffers.end(); ++it) {
        if (!it->second->users.empty()) {
            // A source still plays it: OpenAL keeps the name bound, so it cannot be handed out.
            orphans.push_back(it->second);
            continue;
        }
        putName(it->second->name);
        ENG_LOG_TRACE(bufferPoolLogger, "put: buf=%u available=%d", it->second->name, static_cast<int>(freeNames.size()));
    }
    // Forgets the orphans' data as well, so the next get for the same sound uploads it afresh
    // under another name. The handle in orphans keeps the old buffer object alive until its users
    // have stopped.
    staticBuffers.clear();
}

// Takes every name back whether or not someone is still registered, and deletes the blocks.
// Sources must have let go of their buffers and no stream may still be decoding by then.
void BufferPool::shutdown() {
    releaseAll();
    for (size_t i = 0; i < orphans.size(); ++i) putName(orphans[i]->name);
    orphans.clear();
    for (std::map<eng::Handle<AudioStreamFactory>, eng::Handle<StreamAudioBuffer> >::iterator it =
             streamBuffers.begin();
         it != streamBuffers.end(); ++it) {
        std::vector<BufferPair> pairs;
        // Pairs still in use are collected first. The release that follows subtracts 6 seconds
        // from waits of at most 5, so each falls below zero and is appended to the same list.
        it->second->getAllBuffers(pairs);
        // Pairs given up and not yet expired hold names and blocks too.
        it->second->release(IDLE_SECONDS + 1.0f, pairs);
        for (size_t i = 0; i < pairs.size(); ++i) {
            freeNames.push_back(pairs[i].first.name);
            freeNames.push_back(pairs[i].second.name);
            ENG_LOG_TRACE(bufferPoolLogger, "put: buf=%d,%d available=%d", pairs[i].first.name, pairs[i].second.name,
                          static_cast<int>(freeNames.size()));
            putBlock(pairs[i].first);
        }
    }
    streamBuffers.clear();
    for (std::list<std::pair<unsigned char*, int> >::iterator it = dataPool.begin(); it != dataPool.end(); ++it)
        delete[] it->first;
    // Leaves nothing for the destructor to delete a second time.
    dataPool.clear();
}

// Reuses a block only when its size matches exactly, so streams of the same rate and channel count
// share blocks while others allocate their own. The pair owns the block until putBlock; a size of
// zero still gets one byte, so the pointer is a real allocation.
void BufferPool::getBlock(BufferEntry& entry) {
    for (std::list<std::pair<unsigned char*, int> >::iterator it = dataPool.begin(); it != dataPool.end(); ++it) {
        if (it->second == entry.size) {
            ENG_LOG_TRACE(bufferPoolLogger, "filling buffer from pool: %d bytes", entry.size);
            entry.block = it->first;
            dataPool.erase(it);
            return;
        }
    }
    ENG_LOG_TRACE(bufferPoolLogger, "allocating buffer: %d bytes", entry.size);
    entry.block = new unsigned char[entry.size > 0 ? entry.size : 1];
}

void BufferPool::putBlock(const BufferEntry& entry) {
    dataPool.push_back(std::make_pair(entry.block, entry.size));
    // The sum is needed for the trace line alone, so the list is not walked unless that level is
    // on.
    if (bufferPoolLogger.isEnabled(eng::LEVEL_TRACE)) {
        long long total = 0;
        for (std::list<std::pair<unsigned char*, int> >::const_iterator it = dataPool.begin(); it != dataPool.end();
             ++it)
            total += it->second;
        ENG_LOG_TRACE(bufferPoolLogger, "add data pool %d bytes. %d items in pool for %d bytes", entry.size,
                      static_cast<int>(dataPool.size()), total);
    }
}

// Names go to the back and are taken from the front, so the one returned last is reused last.
void BufferPool::putName(unsigned name) { freeNames.push_back(name); }

void BufferPool::emptyBuffer(unsigned name) {
    // Frees the storage OpenAL kept for the buffer; it holds nothing until its next upload.
    IceUtil::Mutex::Lock guard(alMutex);
    alBufferData(name, AL_FORMAT_MONO16, nullptr, 0, 44100);
    GAMECLIENT_CHECK_AL(bufferPoolLogger);
}

} // namespace OpenAL
} // namespace GameClient
