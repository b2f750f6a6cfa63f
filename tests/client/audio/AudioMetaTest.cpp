// The audio meta data: "audio.xml" read into a table of rate, channels and duration by resource
// name, and looked up by the names that the resource locators give.
#include "audio/AudioUtil.h"
#include "audio/al/OggAudioData.h"

#include <eng/Logger>
#include <eng/ResourceSource>

#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace audiometatest {

using GameClient::AudioMetaDB;
using GameClient::AudioMetaData;

// Gives the table a name to look up. The lookup tests name files that need not exist.
eng::Handle<eng::ResourceSource> named(const std::string& name) { return new eng::FileResourceSource(name); }

class AudioMetaTest : public ::testing::Test {
protected:
    // Texts given to load must outlive the table's loading only; they are kept here.
    void load(const std::string& xml) {
        text = xml;
        db->load(new eng::StringResourceSource(text.c_str()));
    }
    bool find(const std::string& name, AudioMetaData& meta) const { return db->find(named(name), meta); }

    // "resources" is the root folder that a lookup takes off the front of a resource name.
    eng::Handle<AudioMetaDB> db{new AudioMetaDB("resources")};
    std::string text;
    // Lets warnings through to `capture`, so a test can also show that nothing was logged.
    testsupport::ScopedLogLevel level{"com.corvane.client.audio", eng::LEVEL_WARN};
    testsupport::CaptureAppender capture;
};

TEST_F(AudioMetaTest, FindsANameWithOrWithoutTheResourcesFolder) {
    load("<audio><ogg name=\"sound/hit.ogg\" sampleRate=\"44100\" channels=\"1\" duration=\"0.35\"/></audio>");
    struct Case {
        const char* name;
        bool found;
    } const cases[] = {
        {"resources/sound/hit.ogg", true}, {"sound/hit.ogg", true},       {"resources\\sound/hit.ogg", true},
        {"resources2/sound/hit.ogg", false}, {"Sound/hit.ogg", false},    {"resources", false},
        {"other/sound/hit.ogg", false},
    };
    // The root is removed only as a whole folder name followed by a slash or backslash. Thus
    // "resources\\sound/hit.ogg" is looked up as "sound/hit.ogg", while "resources2/sound/hit.ogg"
    // stays as it is and is not found. Case counts, and a name under another folder does not match
    // by its ending.
    for (const Case& c : cases) {
        AudioMetaData meta;
        EXPECT_EQ(c.found, find(c.name, meta)) << c.name;
        // For a name that is not found the contents of `meta` are left unchecked.
        if (!c.found) continue;
        EXPECT_EQ(44100, meta.sampleRate);
        EXPECT_EQ(1, meta.channels);
        EXPECT_FLOAT_EQ(0.35f, meta.duration);
    }
}

TEST_F(AudioMetaTest, ReadsNumbersAsTheirLeadingDigitsAndKeepsTheFirstOfAName) {
    load("<audio>\n"
         "  <wav name=\"before.ogg\" sampleRate=\"8000\" channels=\"1\" duration=\"1\"/>\n"
         "  <ogg name=\"a.ogg\" sampleRate=\"44100.5\" channels=\"2\" duration=\"2.5s\"/>\n"
         "  <ogg name=\"a.ogg\" sampleRate=\"8000\" channels=\"1\" duration=\"9\"/>\n"
         "  <wav name=\"after.ogg\" sampleRate=\"11025\" channels=\"1\" duration=\"0.5\"/>\n"
         "</audio>");
    AudioMetaData meta;
    ASSERT_TRUE(find("a.ogg", meta));
    // Reading stops at the first character that does not fit: "44100.5" gives 44100 as a whole
    // number and "2.5s" gives 2.5. The second "a.ogg" with its rate of 8000 does not replace the
    // first.
    EXPECT_EQ(44100, meta.sampleRate);
    EXPECT_EQ(2, meta.channels);
    EXPECT_FLOAT_EQ(2.5f, meta.duration);
    // Elements after the first "ogg" count whatever their name; those before it do not.
    EXPECT_TRUE(find("after.ogg", meta));
    EXPECT_FALSE(find("before.ogg", meta));
    // The two are "a.ogg" and "after.ogg". The repeated name and the element before the first
    // "ogg" are passed over without a warning, as the empty capture shows.
    EXPECT_EQ(2u, db->size());
    EXPECT_EQ(0u, capture.size());
}

TEST_F(AudioMetaTest, SkipsEntriesThatLackAnAttributeOrAPositiveRateAndChannelCount) {
    // Every entry but the first has a single defect, so a check that stopped working would show as
    // one entry more in the table and one warning fewer. The rate of "huge.ogg" is beyond a 32-bit
    // int and must be refused, not wrapped or cut. "nan" is refused as a duration although number
    // parsers commonly accept it.
    load("<audio>\n"
         "  <ogg name=\"good.ogg\" sampleRate=\"22050\" channels=\"2\" duration=\"0.3\"/>\n"
         "  <ogg name=\"no-duration.ogg\" sampleRate=\"44100\" channels=\"1\"/>\n"
         "  <ogg name=\"no-rate.ogg\" channels=\"1\" duration=\"1\"/>\n"
         "  <ogg name=\"no-channels.ogg\" sampleRate=\"44100\" duration=\"1\"/>\n"
         "  <ogg sampleRate=\"44100\" channels=\"1\" duration=\"1\"/>\n"
         "  <ogg name=\"zero-rate.ogg\" sampleRate=\"0\" channels=\"1\" duration=\"1\"/>\n"
         "  <ogg name=\"zero-channels.ogg\" sampleRate=\"44100\" channels=\"0\" duration=\"1\"/>\n"
         "  <ogg name=\"negative.ogg\" sampleRate=\"-44100\" channels=\"1\" duration=\"1\"/>\n"
         "  <ogg name=\"huge.ogg\" sampleRate=\"99999999999\" channels=\"1\" duration=\"1\"/>\n"
         "  <ogg name=\"words.ogg\" sampleRate=\"fast\" channels=\"1\" duration=\"1\"/>\n"
         "  <ogg name=\"nan.ogg\" sampleRate=\"44100\" channels=\"1\" duration=\"nan\"/>\n"
         "</audio>");
    AudioMetaData meta;
    EXPECT_TRUE(find("good.ogg", meta));
    EXPECT_EQ(1u, db->size());
    // Ten entries are defective, counting the one without a name, and each gives one warning.
    EXPECT_EQ(10u, capture.count("skipping the entry")) << ::testing::PrintToString(capture.messages());
    EXPECT_TRUE(capture.contains("`zero-rate.ogg'"));
}

TEST_F(AudioMetaTest, AFileThatIsNotMetaDataLeavesTheTableEmpty) {
    struct Case {
        const char* xml;
        // Only text that is not well-formed XML is warned about. A different root element, or a
        // root without elements, is read quietly and yields no entries.
        bool warned;
    } const cases[] = {
        {"<audio><ogg name=", true},
        {"<sounds><ogg name=\"a.ogg\" sampleRate=\"44100\" channels=\"1\" duration=\"1\"/></sounds>", false},
        {"<audio>ogg</audio>", false},
    };
    for (const Case& c : cases) {
        // An entry is loaded first, so that an empty table afterwards proves that load drops the
        // old contents even when the new text fails.
        load("<audio><ogg name=\"old.ogg\" sampleRate=\"44100\" channels=\"1\" duration=\"1\"/></audio>");
        ASSERT_EQ(1u, db->size());
        // Forgets what the first load may have logged, so that the check below concerns the second
        // one alone.
        capture.clear();
        load(c.xml);
        EXPECT_EQ(0u, db->size()) << c.xml;
        EXPECT_EQ(c.warned, capture.contains("Parsing the meta data failed")) << c.xml;
    }
}

// The sample "audio.xml" that the sound tool writes describes every sample sound as it decodes.
TEST(SampleAudioMetaTest, ListsEverySoundWithTheDurationOfItsSamples) {
    const std::string root = THQ_SAMPLE_CONTENT_DIR;
    // The content folder is the root here, so the full path of a sample is found under its
    // relative name, such as "sound/test.tone.ogg".
    eng::Handle<AudioMetaDB> db(new AudioMetaDB(root));
    db->load(named(root + "/audio.xml"));
    EXPECT_EQ(47u, db->size()); // every line of content/sounds.txt
    struct Case {
        const char* name;
        int rate;
        int channels;
    } const cases[] = {{"sound/test.tone.ogg", 44100, 1},
                       {"sound/test.stereo.ogg", 22050, 2},
                       {"sound/test.rate11025.ogg", 11025, 1},
                       {"music/test.loop.ogg", 44100, 2},
                       {"music/bench.noise.10s.ogg", 44100, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioMetaData meta;
        ASSERT_TRUE(db->find(named(root + "/" + c.name), meta));
        EXPECT_EQ(c.rate, meta.sampleRate);
        EXPECT_EQ(c.channels, meta.channels);
        // Opens the sound itself, so the table is compared with the real file and not just with
        // the numbers written above.
        eng::Handle<GameClient::OpenAL::OggAudioData> data(
            new GameClient::OpenAL::OggAudioData(named(root + "/" + c.name)));
        EXPECT_EQ(c.rate, data->getSampleRate());
        // The durations may differ by two samples, which allows for rounding in the text of the
        // table: about 0.00018 s at 11025 Hz and 0.000045 s at 44100 Hz.
        EXPECT_NEAR(meta.duration, data->getDuration(), 2.0 / c.rate);
    }
}

} // namespace audiometatest
