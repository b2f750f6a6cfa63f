// The small records that definitions hold: attachments and targeting data.
#include "cgo/AttachmentDefinition.h"
#include "cgo/TargetingData.h"
#include "lua/LuaException.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaParser.h"

#include "support/CaptureAppender.h"

#include <eng/Exception>
#include <eng/Logger>

#include <gtest/gtest.h>

#include <string>

namespace definitionpartstest {

using GameClient::AttachmentDefinition;
using GameClient::AttachmentType;
using GameClient::TargetingData;

// Reads `record` from `text` as a definition reads it with readNested under `key`.
template <class T>
bool readFrom(const std::string& text, const char* key, T& record) {
    // The buffer is built from a begin and an end pointer of unsigned bytes, so the text's length
    // sets its end and no terminating zero is counted.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    eng::ByteBufferHandle buffer(new eng::ByteBuffer(data, data + text.size()));
    GameClient::LuaStatePtr state = GameClient::LuaParser(nullptr, "ability.x", buffer).createState();
    // The capsule is made from the dereferenced state, so the state's handle is declared first and
    // outlives it.
    GameClient::LuaInputCapsule capsule(*state, nullptr);
    // The result says whether the key was found; when it is false the record keeps what the caller
    // put there. Exceptions from a malformed table pass through to the test.
    return capsule.readNested(key, record);
}

// Wraps the table under the key "a", reads it into a fresh record and converts that. The read's
// result is not looked at, so the tests judge the converted attachment.
AttachmentType attachmentOf(const std::string& table) {
    AttachmentDefinition definition;
    readFrom("{ a = " + table + " }", "a", definition);
    return definition.toAttachmentType();
}

TEST(AttachmentDefinition, WordsBecomeAttachments) {
    testsupport::CaptureAppender capture;
    // Sets the level of the definitions' logger to warnings for this test, so the counts and texts
    // below don't depend on the level set elsewhere.
    testsupport::ScopedLogLevel warnings("com.corvane.client.cgo", eng::LEVEL_WARN);
    EXPECT_EQ(AttachmentType::NONE, attachmentOf("{ }"));
    EXPECT_EQ(AttachmentType::WORLD, attachmentOf("{ kind = \"World\" }"));
    const AttachmentType hand = attachmentOf("{ kind = \"Parent\", pointType = \"AttachmentPoint\", pointName = \"Hand\", "
                                             "parent = \"Target\", translate = { 0, 1, 0 }, ignoreParentRotation = true }");
    // The quaternion takes w first, so (1, 0, 0, 0) is no rotation. Rotation and scale are not in
    // the table and must come out as identity and 1.
    EXPECT_EQ(AttachmentType::localAttachmentPoint(eng::EngTransform(glm::quat(1, 0, 0, 0), glm::vec3(0, 1, 0), glm::vec3(1)),
                                                   "Hand", AttachmentType::Target, true),
              hand);
    // With no pointName key, the point type's own word serves as the point's name.
    EXPECT_EQ("Torso", attachmentOf("{ kind = \"Local\", pointType = \"Torso\" }").pointName);
    // The four valid tables above must not have logged anything; this has to stand before the
    // invalid cases.
    EXPECT_EQ(0u, capture.size());

    struct Case {
        const char* table;
        const char* warning;
    } invalid[] = {
        {"{ kind = \"Local\", pointType = \"Node\" }", "invalid attachment point type `Node'"},
        {"{ kind = \"world\" }", "invalid attachment kind `world'"},
        {"{ kind = \"None\", parent = \"Foo\" }", "invalid attachment parent `Foo'"},
    };
    // Bad words give NONE and a warning instead of an exception. The kind in the third row is
    // already "None", so there the warning is what tells the bad parent apart.
    for (const Case& c : invalid) {
        // Without this, a warning left by an earlier row could satisfy the check of a later one.
        capture.clear();
        EXPECT_EQ(AttachmentType::NONE, attachmentOf(c.table)) << c.table;
        EXPECT_TRUE(capture.contains(c.warning)) << c.table;
    }
    AttachmentDefinition preset;
    preset.kind = "None";
    EXPECT_FALSE(readFrom("{ }", "attachmentTypeOverride", preset)) << "a missing table keeps the reader's defaults";
    EXPECT_EQ("None", preset.kind);
}

TEST(TargetingData, DefaultsAndAreas) {
    TargetingData none;
    EXPECT_FALSE(readFrom("{ }", "targetingData", none));
    EXPECT_EQ(1, none.maxTargets);
    EXPECT_FALSE(none.allowRepeatTargets);
    EXPECT_EQ(TargetingData::CLOSEST, none.selectionType);
    // A default area exists and is a wedge. The as-functions double as the type test: they give
    // null for another shape, so they are checked before use.
    ASSERT_TRUE(none.targetArea && none.targetArea->asWedgeTargetArea());
    EXPECT_FLOAT_EQ(1.0f, none.targetArea->asWedgeTargetArea()->startWidth);
    EXPECT_FLOAT_EQ(0.0f, none.targetArea->asWedgeTargetArea()->offset);

    TargetingData data;
    // The selection is a bare word, not a quoted text. The 3.9 targets are cut to 3, not rounded
    // to 4, and the empty angle table is enough to choose the shape with its default of 360.
    EXPECT_TRUE(readFrom("{ t = { maxTargets = 3.9, allowRepeatTargets = true, selectionType = THREATS, "
                         "targetArea = { angle = { } } } }",
                         "t", data));
    EXPECT_EQ(3, data.maxTargets);
    EXPECT_TRUE(data.allowRepeatTargets);
    EXPECT_EQ(TargetingData::THREATS, data.selectionType);
    ASSERT_TRUE(data.targetArea->asAngleTargetArea());
    EXPECT_FLOAT_EQ(360.0f, data.targetArea->asAngleTargetArea()->angle);
    // The area that was read replaces the default wedge.
    EXPECT_FALSE(data.targetArea->asWedgeTargetArea());

    TargetingData area;
    readFrom("{ t = { targetArea = { area = { } } } }", "t", area);
    ASSERT_TRUE(area.targetArea->asAreaTargetArea());
    EXPECT_FLOAT_EQ(5.0f, area.targetArea->asAreaTargetArea()->radius);
    TargetingData direct;
    readFrom("{ t = { targetArea = { direct = { } } } }", "t", direct);
    ASSERT_TRUE(direct.targetArea->asDirectTargetArea());
    EXPECT_FALSE(direct.targetArea->asAngleTargetArea() || direct.targetArea->asAreaTargetArea());
}

TEST(TargetingData, MalformedAreasAndSelectionsFailTheRead) {
    // In order: two shapes at once, an unknown shape, no shape, a shape that isn't a table, and a
    // selection in the wrong case. An empty targetArea fails, while leaving the key out keeps the
    // wedge.
    const char* failing[] = {
        "{ t = { targetArea = { angle = { }, wedge = { } } } }",
        "{ t = { targetArea = { cone = { } } } }",
        "{ t = { targetArea = { } } }",
        "{ t = { targetArea = { angle = 1 } } }",
        "{ t = { selectionType = closest } }",
    };
    for (const char* text : failing) {
        TargetingData data;
        // The base exception is expected, so the rows may fail with different types; the text is
        // printed to tell them apart.
        EXPECT_THROW(readFrom(text, "t", data), eng::Exception) << text;
    }
}

} // namespace definitionpartstest
