// A sound that plays nothing and counts what it was asked, for the widgets and menu music tests.
#ifndef THQ_TESTS_CLIENT_UIRES_FAKESOUND_H
#define THQ_TESTS_CLIENT_UIRES_FAKESOUND_H

#include "audio/Sound.h"
#include "audio/SoundConfig.h"

namespace uirestest {

class FakeSound : public GameClient::Sound {
public:
    float getGain() override { return gain; }
    void play() override {
        ++plays;
        playing = true;
    }
    void setPlayhead(float) override {}
    void setGain(float value) override { gain = value; }
    void stop() override {
        ++stops;
        playing = false;
    }
    bool isPlaying() override { return playing; }
    void setDuckable(bool) override {}
    float getDuration() override { return 1.0f; }
    eng::Handle<GameClient::SoundConfig> getConfig() override { return eng::Handle<GameClient::SoundConfig>(); }

    int plays = 0;
    int stops = 0;
    bool playing = false;
    float gain = 1.0f;
};

} // namespace uirestest

#endif
