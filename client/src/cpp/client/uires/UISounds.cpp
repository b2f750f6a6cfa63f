/*
 * Loads the interface's sounds and its two pieces of menu music, and keeps track of which piece
 * plays. load stores the context, fills the style table, then loads the sounds through loadSound
 * and loadStream; both answer a null handle on a read failure, so one bad file costs one sound.
 * playMenuMusic and stopMenuMusic work by name through the music manager in the stored context,
 * and share the current name and index with the animation that ends a piece after its time. load
 * has to run before menu music can play, and unload returns the shared state to empty.
 */
#include "client/uires/UIResources.h"

#include "audio/AudioData.h"
#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "audio/AudioStreamFactory.h"
#include "audio/Sound.h"
#include "audio/SoundConfig.h"
#include "client/ClientConstants.h"
#include "fx/MusicManager.h"
#include "fx/MusicTrack.h"
#include "resource/ResourceLocation.h"
#include "util/Configuration.h"

#include <Gwen/Anim.h>
#include <Gwen/Clock.h>

#include <eng/Exception>
#include <eng/Logger>

#include <sstream>

namespace GameClient {
namespace UIResources {

eng::Handle<Sound> relicOffSound;
eng::Handle<Sound> relicReadySound;
eng::Handle<Sound> confirmSound;
eng::Handle<Sound> navigationSound;
eng::Handle<Sound> relicSelectSound;
eng::Handle<Sound> levelCompleteSound;
eng::Handle<Sound> rewardPresentSound;
eng::Handle<Sound> rewardDisplaySound;
eng::Handle<Sound> coinPickUpSound;
eng::Handle<Sound> levelStartSound;
eng::Handle<Sound> challengeSound;
eng::Handle<Sound> goalProgressSound;
eng::Handle<Sound> achievementSound;
eng::Handle<Sound> goalFailSound;
eng::Handle<Sound> menuMusic1;
eng::Handle<Sound> menuMusic2;

// What the music manager is given to play. Null when the matching sound did not load, which
// playMenuMusic takes as a reason to leave the music alone.
std::unique_ptr<MusicTrack> menuMusicTrack1;
std::unique_ptr<MusicTrack> menuMusicTrack2;

// Name of the menu music playing, empty for none. It changes together with currentMenuMusicIndex,
// which is -1 whenever this is empty.
std::string currentMenuMusic;
int currentMenuMusicIndex = -1;

namespace {

eng::Logger uiSoundsLogger(std::string(LoggerNames::UIResources) + ".sounds", __FILE__);

const char* const MENU_MUSIC_1_NAME = "ui.audio.menuMusic.01.ogg";
const char* const MENU_MUSIC_2_NAME = "ui.audio.menuMusic.02.ogg";
// A menu music started for a control stops itself this long after it started.
const float MENU_MUSIC_SECONDS = 60.0f;

// What load was given: the managers the sounds and music use later.
Context uiContext;

std::string readExceptionText(const eng::ReadException& e) {
    std::ostringstream text;
    text << e;
    return text.str();
}

// Watches the menu music it was started with: stops it once the delay has passed, and ends as
// soon as another piece (or none) plays.
class StopMusicThink : public Gwen::Anim::Animation {
public:
    // The start is a reading of Gwen's clock, so it must come from Gwen::GetClockSeconds, the
    // clock that Think compares it with.
    StopMusicThink(float start, float delay, const std::string& name) : m_start(start), m_delay(delay), m_name(name) {}

    void Think() override {
        // With a start of 12.0 and a delay of 60, the music stops at the first call where the
        // clock reads above 72.0. The name is compared as well, so that an old watcher cannot stop
        // a piece started after its own.
        if (Gwen::GetClockSeconds() - m_start > m_delay && currentMenuMusic == m_name)
            stopMenuMusic();
    }
    // stopMenuMusic empties the current name, so this also turns true after the watcher's own
    // stop.
    bool Finished() override { return currentMenuMusic != m_name; }
    // Only the music changes.
    bool Moving() const override { return false; }

private:
    float m_start;
    float m_delay;
    std::string m_name;
};

// Answers null for a sound that did not load, so a track that exists has a sound. The source name
// is the same constant that playMenuMusic passes to the music manager.
std::unique_ptr<MusicTrack> makeMenuMusicTrack(const char* name, const eng::Handle<Sound>& sound) {
    if (!sound)
        return std::unique_ptr<MusicTrack>();
    std::unique_ptr<MusicTrack> track(new MusicTrack());
    track->source.name = name;
    track->source.type = GameContract::MUSIC;
    track->gain = 1.0f;
    // The piece repeats until something stops it; the time limit comes from StopMusicThink, not
    // from the track.
    track->looping = true;
    track->sound = sound;
    return track;
}

void loadInterfaceSounds(const eng::Handle<AudioManager>& audio) {
    relicOffSound = loadStream(audio, "ui.audio.relic.off.01.ogg", false, false);
    relicReadySound = loadStream(audio, "ui.audio.relic.ready.01.ogg", false, false);
    confirmSound = loadSound(audio, "ui.audio.mouseConfirm.01.ogg");
    navigationSound = loadSound(audio, "ui.audio.mouseNavigation.01.ogg");
    // Shares the handle just loaded instead of reading the file again, so this must follow the
    // navigation sound. The achievement sound below relies on the level-complete sound in the same
    // way.
    relicSelectSound = navigationSound;
    levelCompleteSound = loadStream(audio, "ui.audio.levelComplete.01.ogg", false, false);
    rewardPresentSound = loadStream(audio, "ui.audio.menu.reward.present.01.ogg", false, false);
    rewardDisplaySound = loadStream(audio, "ui.audio.menu.reward.display.01.ogg", false, false);
    coinPickUpSound = loadStream(audio, "fx.audio.foley.powerUp.currency.pickUp.01.ogg", false, false);
    levelStartSound = loadStream(audio, "ui.audio.levelStart.01.ogg", false, false);
    challengeSound = loadStream(audio, "ui.audio.challenge.01.ogg", false, false);
    goalProgressSound = loadStream(audio, "ui.audio.goalProgress.01.ogg", false, false);
    achievementSound = levelCompleteSound;
    goalFailSound = loadStream(audio, "ui.audio.goalFail.01.ogg", false, false);
    menuMusic1 = loadStream(audio, MENU_MUSIC_1_NAME, true, true);
    // Built from the handle assigned just above; before that assignment the sound would be null
    // and no track would be made.
    menuMusicTrack1 = makeMenuMusicTrack(MENU_MUSIC_1_NAME, menuMusic1);
    menuMusic2 = loadStream(audio, MENU_MUSIC_2_NAME, true, true);
    menuMusicTrack2 = makeMenuMusicTrack(MENU_MUSIC_2_NAME, menuMusic2);
}

} // namespace

// Styles come first and do not depend on audio: without an audio manager the style table is still
// filled and the sounds are left as they were. Gain and mute are set only when there is a
// configuration too.
void load(const Context& context) {
    uiContext = context;
    // Like a read error, a failure to find the file leaves the table empty and start-up goes on.
    eng::Handle<eng::ResourceSource> styleSource;
    try {
        styleSource = ResourceLocation::Resources.open("style.txt");
    } catch (const eng::Exception& e) {
        std::ostringstream text;
        text << e;
        ENG_LOG_WARN(uiSoundsLogger, "error reading\n%s", text.str());
    }
    loadStyleTable(styleSource);
    if (!context.audioManager)
        return;
    loadInterfaceSounds(context.audioManager);
    if (context.configuration) {
        // Without a setting the gain is 1.0 and the sound is not muted; any number other than 0
        // for the mute setting mutes it.
        context.audioManager->setGain(context.configuration->getFloat("audio.gain", 1.0f));
        context.audioManager->setMute(
            context.configuration->getProperties()->getPropertyAsIntWithDefault("audio.mute", 0) != 0);
    }
}

void unload() {
    // The window's audio is closed by now: nothing is stopped, only let go.
    currentMenuMusic.clear();
    currentMenuMusicIndex = -1;
    menuMusicTrack1.reset();
    menuMusicTrack2.reset();
    // The list holds pointers to the handles, so the assignment clears the globals themselves and
    // not copies. A new sound global has to be added here as well, or it keeps its sound after
    // unload.
    for (eng::Handle<Sound>* sound :
         {&relicOffSound, &relicReadySound, &confirmSound, &navigationSound, &relicSelectSound, &levelCompleteSound,
          &rewardPresentSound, &rewardDisplaySound, &coinPickUpSound, &levelStartSound, &challengeSound,
          &goalProgressSound, &achievementSound, &goalFailSound, &menuMusic1, &menuMusic2})
        *sound = nullptr;
    uiContext = Context();
    // From here on the style functions that look up a property throw, until load creates a table
    // again.
    styles = nullptr;
}

// For short effects held as audio data rather than streamed. A null source is answered quietly
// with a null handle, while missing audio data and read errors are logged first; exceptions of
// other kinds pass to the caller.
eng::Handle<Sound> loadSound(const eng::Handle<AudioManager>& audioManager, const std::string& name) {
    const eng::Handle<eng::ResourceSource> source = ResourceLocation::Sound.open(name);
    if (!source)
        return eng::Handle<Sound>();
    try {
        const eng::Handle<AudioData> data = audioManager->loadAudioData(source);
        if (!data) {
            ENG_LOG_WARN(uiSoundsLogger, "no audio data for `%s'", name);
            return eng::Handle<Sound>();
        }
        return audioManager->load(createSoundConfig(data)->setLooping(false));
    } catch (const eng::ReadException& e) {
        ENG_LOG_WARN(uiSoundsLogger, "%s", readExceptionText(e));
        return eng::Handle<Sound>();
    }
}

// Looks for the name among the sounds first and then among the music, so a name present in both is
// taken from the sounds. Failures are handled as in loadSound.
eng::Handle<Sound> loadStream(const eng::Handle<AudioManager>& audioManager, const std::string& name, bool looping,
                              bool music) {
    eng::Handle<eng::ResourceSource> source = ResourceLocation::Sound.open(name);
    if (!source)
        source = ResourceLocation::Music.open(name);
    if (!source)
        return eng::Handle<Sound>();
    try {
        const eng::Handle<AudioStreamFactory> factory = audioManager->createAudioStreamFactory(source);
        if (!factory) {
            ENG_LOG_WARN(uiSoundsLogger, "no audio stream for `%s'", name);
            return eng::Handle<Sound>();
        }
        return audioManager->load(createSoundConfig(factory)->setMusic(music)->setLooping(looping));
    } catch (const eng::ReadException& e) {
        ENG_LOG_WARN(uiSoundsLogger, "%s", readExceptionText(e));
        return eng::Handle<Sound>();
    }
}

// Starts piece 0 or 1 and ignores any other index. Asking for the piece already playing changes
// nothing, so its time limit is not extended. With a control the piece gets a time limit; without
// one it plays until it is stopped or replaced.
void playMenuMusic(Gwen::Controls::Base* control, int index) {
    if (index != 0 && index != 1)
        return;
    const char* name = index == 0 ? MENU_MUSIC_1_NAME : MENU_MUSIC_2_NAME;
    const MusicTrack* track = (index == 0 ? menuMusicTrack1 : menuMusicTrack2).get();
    // A piece that did not load has no record to hand the music manager: whatever plays goes on.
    if (!track || !uiContext.musicManager)
        return;
    if (currentMenuMusic == name)
        return;
    // Only one menu piece plays at a time. Going from piece 0 to piece 1 stops the first by its
    // stored name, which must happen before that name is overwritten below.
    if (!currentMenuMusic.empty())
        uiContext.musicManager->stopMusic(currentMenuMusic);
    if (control)
        Gwen::Anim::Add(control, new StopMusicThink(Gwen::GetClockSeconds(), MENU_MUSIC_SECONDS, name));
    // The new watcher counts as finished while this name differs from its own, and a watcher of
    // the previous piece ends because of this change.
    currentMenuMusic = name;
    currentMenuMusicIndex = index;
    uiContext.musicManager->playMusic(name, *track);
}

// Answers the index of the piece it stopped, or -1 when none was playing. The answer can be handed
// to playMenuMusic later to start that piece again, since -1 is ignored there. The state is
// cleared even when there is no music manager.
int stopMenuMusic() {
    if (currentMenuMusic.empty())
        return -1;
    if (uiContext.musicManager)
        uiContext.musicManager->stopMusic(currentMenuMusic);
    currentMenuMusic.clear();
    // Kept before the reset below, which would otherwise lose the answer.
    const int index = currentMenuMusicIndex;
    currentMenuMusicIndex = -1;
    return index;
}

} // namespace UIResources
} // namespace GameClient
