/*
 * Turns the name of an animation asset into a table of clip lengths. getDurations answers from
 * m_cache or, on a miss, fetches the bytes through m_source, decodes them and builds the table
 * with clipKey and clipDuration. The cache is written only once a table is complete, so an
 * exception on the way leaves it untouched and the next request loads again. No lock guards the
 * cache.
 */
#include "util/AnimationDurations.h"

#include "util/Utils.h"

#include <GameContract/Asset.h>

#include <eng/Buffer>
#include <eng/IO>
#include <eng/IOModel.h>
#include <eng/IOWrapper>
#include <eng/Logger>

#include <cctype>
#include <vector>

namespace LevelServer {

namespace {

eng::Logger animationDurationsLogger("com.corvane.server.util.AnimationDurations", __FILE__);

// The time of the clip's last key: its channels' keys end at different times, the clip runs
// until the last of them.
float clipDuration(const eng::IO::AnimationClipPtr& clip) {
    float duration = 0.0f;
    bool any = false;
    if (!clip)
        return duration;
    for (const eng::IO::AnimationChannelPtr& channel : clip->channels) {
        if (!channel || channel->times.empty())
            continue;
        const float last = channel->times.back();
        // `any` lets the first usable channel replace the starting 0 even with a negative time:
        // last keys at -2 and -1 give -1, not 0.
        if (!any || last > duration)
            duration = last;
        any = true;
    }
    return duration;
}

} // namespace

AnimationDurations::~AnimationDurations() {}

std::string AnimationDurations::clipKey(const std::string& name) {
    std::string key = name;
    const std::string::size_type dot = key.find('.');
    if (dot != std::string::npos) {
        bool digits = true;
        // Only the first dot counts: in "a.1.2" the second dot is no digit, so the name stays
        // whole.
        for (std::string::size_type i = dot + 1; i < key.size() && digits; ++i)
            digits = std::isdigit(static_cast<unsigned char>(key[i])) != 0;
        if (digits)
            key.erase(dot);
    }
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

AnimationDurations::DurationTable AnimationDurations::getDurations(const std::string& name) {
    const std::map<std::string, DurationTable>::const_iterator cached = m_cache.find(name);
    if (cached != m_cache.end())
        return cached->second;

    const std::vector<unsigned char> bytes = m_source(makeAssetId(name, GameContract::ANIMATION));
    const eng::Handle<EngObject> object = eng::readAsset(eng::decompressAsset(bytes.data(), bytes.size()));
    const eng::IOWrapper* wrapper = dynamic_cast<const eng::IOWrapper*>(object.get());
    GameContract::IO::AnimationPtr animation;
    if (wrapper)
        animation = GameContract::IO::AnimationPtr::dynamicCast(wrapper->object());
    // An object of another class, a null object and a wrapper around something else all end here.
    if (!animation) {
        ENG_LOG_ERROR(animationDurationsLogger, "error while reading `%s'", name);
        return DurationTable();
    }

    DurationTable table;
    for (const eng::IO::AnimationStatePtr& state : animation->states) {
        if (!state)
            continue;
        // insert keeps the first clip of a key.
        table.insert(std::make_pair(clipKey(state->name), clipDuration(state->clip)));
    }
    // The return by value copies the stored entry, so a caller cannot alter the cache.
    return m_cache.insert(std::make_pair(name, table)).first->second;
}

} // namespace LevelServer
