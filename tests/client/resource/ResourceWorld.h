// A resource manager as the client makes one, over fakes: a stepped clock for the buckets'
// slices, a main queue the test runs by hand, an audio manager that makes small data objects, a
// maker of test definitions, and a configuration with the "preload" setting of the test's choice.
#ifndef THQ_TESTS_CLIENT_RESOURCE_RESOURCEWORLD_H
#define THQ_TESTS_CLIENT_RESOURCE_RESOURCEWORLD_H

#include "audio/AudioData.h"
#include "audio/AudioManager.h"
#include "audio/AudioStream.h"
#include "audio/AudioStreamFactory.h"
#include "cgo/CGO.h"
#include "cgo/CharacterCGO.h"
#include "resource/DefinitionReader.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "util/Configuration.h"
#include "util/GameTask.h"

#include <eng/Clock>
#include <eng/Exception>
#include <eng/ResourceSource>

#include <Ice/Initialize.h>

#include "support/TempDir.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

namespace resourcetest {

class FakeAudioData : public GameClient::AudioData {
public:
    std::string getName() const override { return std::string(); }
    void release() override { ++releases; }
    using GameClient::AudioData::release;
    eng::ByteBufferHandle getData() const override { return eng::ByteBufferHandle(); }
    float getDuration() const override { return 0.0f; }
    int getSampleRate() const override { return 0; }
    int getFormat() const override { return 0; }
    std::atomic<int> releases{0};
};

class FakeStreamFactory : public GameClient::AudioStreamFactory {
public:
    int getSampleRate() const override { return 0; }
    int getChannels() const override { return 0; }
    float getDuration() const override { return 0.0f; }
    eng::Handle<GameClient::AudioStream> create(bool, float) override { throw std::logic_error("not faked"); }
};

// Reads every source except those whose name holds "corrupt", which fail as the Ogg reader does.
class FakeAudioManager : public GameClient::AudioManager {
public:
    // The caches use only the two factory calls; the sound classes are not declared here, so the
    // rest say so if they are ever called.
    eng::Handle<GameClient::AudioMetaDB> getAudioMetaDB() override { throw std::logic_error("not faked"); }
    void restart() override {}
    void shutdown() override {}
    void releaseBuffers() override {}
    eng::Handle<GameClient::AudioStreamFactory> createAudioStreamFactory(const eng::Handle<eng::ResourceSource>& source) override {
        check(source);
        return new FakeStreamFactory;
    }
    eng::Handle<GameClient::AudioData> loadAudioData(const eng::Handle<eng::ResourceSource>& source) override {
        check(source);
        return new FakeAudioData;
    }
    eng::Handle<GameClient::Sound> load(const eng::Handle<GameClient::SoundConfig>&) override { throw std::logic_error("not faked"); }
    eng::Handle<GameClient::Foley> load(const eng::Handle<GameClient::FoleyConfig>&) override { throw std::logic_error("not faked"); }
    std::vector<eng::Handle<GameClient::Channel> > getChannels() override { throw std::logic_error("not faked"); }
    void setGain(float) override {}
    void setSoundGain(float) override {}
    void setMusicGain(float) override {}
    void setMute(bool) override {}
    void setListenerPosition(const glm::vec3&) override {}
    void setListenerOrientation(const glm::vec3&, const glm::vec3&) override {}
    void setListenerVelocity(const glm::vec3&) override {}
    void update(float) override {}
    void duck() override {}
    void unduck() override {}

private:
    static void check(const eng::Handle<eng::ResourceSource>& source) {
        if (source->getName().find("corrupt") != std::string::npos)
            throw eng::ReadException(__FILE__, __LINE__, "Input does not appear to be an Ogg bitstream.");
    }
};

// A definition that counts its loading steps.
class TestCGO : public GameClient::CGO {
public:
    void loadDependencies(GameClient::ResourceLoaderBucket* bucket) override {
        ++dependencies;
        if (onDependencies) onDependencies(bucket);
    }
    void finishLoading(GameClient::GameWindow*) override { ++finished; }
    std::atomic<int> dependencies{0};
    std::atomic<int> finished{0};
    std::function<void(GameClient::ResourceLoaderBucket*)> onDependencies;
};
class TestCharacter : public GameClient::CharacterCGO {};

// Makes a definition of any name it is asked for (a character for "character." names), adding
// it to the bucket as definition factories do; names in `failing`, and inline texts that begin
// with "{ broken", give nothing.
class TestDefinitions : public GameClient::DefinitionReader {
public:
    eng::Handle<GameClient::CGO> createCGO(GameClient::ResourceLoaderBucket* bucket, const std::string& name,
                                           const eng::Handle<eng::ResourceSource>& source) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            made.push_back(name);
        }
        if (onCreate) onCreate(bucket, name);
        const eng::StringResourceSource* text = dynamic_cast<const eng::StringResourceSource*>(source.get());
        if (failing.count(name) || (text && std::string(text->getText()).compare(0, 8, "{ broken") == 0))
            return nullptr;
        eng::Handle<GameClient::CGO> cgo;
        if (name.compare(0, 10, "character.") == 0)
            cgo = new TestCharacter;
        else
            cgo = new TestCGO;
        cgo->name = name;
        if (bucket) bucket->addCGOInitializer(cgo);
        return cgo;
    }
    void loadSecondaryUpgrades(std::set<std::string>& names) override {
        for (const std::string& v : variants)
            if (v.compare(0, 9, "character") == 0) names.insert(v);
    }
    bool wasMade(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& m : made)
            if (m == name) return true;
        return false;
    }

    std::set<std::string> failing;
    std::set<std::string> variants;
    std::function<void(GameClient::ResourceLoaderBucket*, const std::string&)> onCreate;
    std::mutex mutex;
    std::vector<std::string> made;
};

class ResourceWorld {
public:
    explicit ResourceWorld(bool preload = true)
        : localAppData("LOCALAPPDATA", dir.path()),
          clock(new eng::ManualClock),
          mainQueue(new GameClient::GameTaskQueue),
          audio(new FakeAudioManager),
          definitions(new TestDefinitions) {
        // The per-user file holds the setting, as it does for a player.
        dir.write("Brindlemoor/Thornquill/tqv.properties", preload ? "preload=1\n" : "preload=0\n");
        Ice::PropertiesPtr properties = Ice::createProperties();
        configuration = new GameClient::Configuration(properties);
        GameClient::ResourceServices services;
        services.mainQueue = mainQueue;
        services.clock = clock;
        services.audioManager = audio;
        services.definitions = definitions;
        services.configuration = configuration;
        manager = new GameClient::ResourceManager(services);
    }
    ~ResourceWorld() { mainQueue->destroy(); }

    testsupport::TempDir dir;
    testsupport::ScopedEnv localAppData;
    eng::Handle<eng::ManualClock> clock;
    GameClient::GameTaskQueuePtr mainQueue;
    eng::Handle<FakeAudioManager> audio;
    eng::Handle<TestDefinitions> definitions;
    eng::Handle<GameClient::Configuration> configuration;
    GameClient::ResourceManagerPtr manager;
};

// An initializer that runs a function (by default it only counts) and moves the stepped clock.
class StepInitializer : public GameClient::AbstractResourceInitializer {
public:
    StepInitializer(std::atomic<int>& runs, const eng::Handle<eng::ManualClock>& clock, int milliseconds,
                    std::function<void()> body = nullptr)
        : m_runs(runs), m_clock(clock), m_milliseconds(milliseconds), m_body(body) {}
    void initialize() override {
        ++m_runs;
        if (m_clock) m_clock->advance(IceUtil::Time::milliSeconds(m_milliseconds));
        if (m_body) m_body();
    }

private:
    std::atomic<int>& m_runs;
    eng::Handle<eng::ManualClock> m_clock;
    int m_milliseconds;
    std::function<void()> m_body;
};

} // namespace resourcetest

#endif
