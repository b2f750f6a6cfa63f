/*
 * Checks how a withdraw type is read from a Lua definition and how it prints. Each definition is
 * text that stateOf() parses into a Lua state; getWithdrawType() then fills the handle it is given
 * and returns whether it found a kind, and printed() turns the result into a string to compare.
 * When it returns false the caller's handle must be left as it was, so a default set beforehand
 * survives.
 */
#include "fx/WithdrawType.h"
#include "lua/LuaException.h"
#include "lua/LuaParser.h"
#include "lua/LuaState.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace withdrawtypetest {

using GameClient::WithdrawType;

GameClient::LuaStatePtr stateOf(const std::string& text) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    eng::ByteBufferHandle buffer(new eng::ByteBuffer(data, data + text.size()));
    return GameClient::LuaParser(nullptr, "fx.x", buffer).createState();
}

std::string printed(const eng::Handle<WithdrawType>& type) {
    std::ostringstream out;
    type->print(out);
    return out.str();
}

TEST(WithdrawType, DefinitionsChooseTheFirstKindInTheirOrder) {
    // The kind is chosen by a fixed order, not by the order in the text: self wins over a time
    // that is written before it, and external over keyframe. An empty time table counts as a time
    // of 0.
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"{ withdrawType = { time = { time = 2 }, self = { } } }", "WithdrawType [Self]"},
        {"{ withdrawType = { time = { time = 1.5 } } }", "WithdrawType [Time 1.50]"},
        {"{ withdrawType = { keyframe = { keyframe = \"hit\" }, external = { } } }", "WithdrawType [External]"},
        {"{ withdrawType = { keyframe = { keyframe = \"hit\" } } }", "WithdrawType [Keyframe hit]"},
        {"{ withdrawType = { time = { } } }", "WithdrawType [Time 0.00]"},
    };
    for (const Case& c : cases) {
        eng::Handle<WithdrawType> type = WithdrawType::self();
        EXPECT_TRUE(stateOf(c.text)->getWithdrawType(type)) << c.text;
        EXPECT_EQ(c.printed, printed(type)) << c.text;
    }

    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.fx", eng::LEVEL_WARN);
    // All three inputs keep the default, but only the table with an unknown kind is worth a
    // warning; a missing entry and a plain number pass silently, hence the count of 1.
    for (const char* kept : {"{ }", "{ withdrawType = 1 }", "{ withdrawType = { later = { } } }"}) {
        eng::Handle<WithdrawType> type = WithdrawType::external();
        EXPECT_FALSE(stateOf(kept)->getWithdrawType(type)) << kept;
        EXPECT_EQ(WithdrawType::external(), type) << kept;
    }
    EXPECT_EQ(1u, capture.count("names none of self, external, time and keyframe"));

    eng::Handle<WithdrawType> type;
    // A negative time is an error and throws, unlike the inputs above, which only return false.
    EXPECT_THROW(stateOf("{ withdrawType = { time = { time = -1 } } }")->getWithdrawType(type), GameClient::LuaException);
    EXPECT_EQ("WithdrawType [Time 0.25]", printed(WithdrawType::createTime(0.25f)));
    EXPECT_TRUE(WithdrawType::createTime(1)->isSelfWithdrawing());
    EXPECT_FALSE(WithdrawType::external()->isSelfWithdrawing());
}

} // namespace withdrawtypetest
