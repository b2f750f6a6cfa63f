// Handler lists: order and duplicates, removal, changes made during a call, and the lifetimes of
// handlers and lists against each other (run under ASan too).
#include "support/GwenFixture.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Events.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Gwen;

namespace {

// Records its calls into a shared journal under its own name.
class EventListener : public Event::Handler {
public:
    EventListener(const std::string& name, std::vector<std::string>& journal) : m_name(name), m_journal(journal) {}

    void OnVoid() { m_journal.push_back(m_name); }
    void OnControl(Controls::Base* control) { m_journal.push_back(m_name + ":control"); lastControl = control; }
    void OnInfo(const Event::Information& info) {
        m_journal.push_back(m_name + ":info");
        lastInfo = info;
        lastPacket = *info.Packet;
    }

    // Behaviours during a call.
    Event::HandlerList* list = nullptr;
    EventListener* other = nullptr;
    void RemoveSelf() {
        m_journal.push_back(m_name);
        list->Remove(this);
    }
    void AddOther() {
        m_journal.push_back(m_name);
        list->AddVoid(other, &EventListener::OnVoid);
    }
    void DeleteOther() {
        m_journal.push_back(m_name);
        delete other;
        other = nullptr;
    }

    Controls::Base* lastControl = nullptr;
    Event::Information lastInfo;
    Event::Packet lastPacket;

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
};

} // namespace

TEST(HandlerList, RunsEntriesInOrderAndTwiceWhenRegisteredTwice) {
    std::vector<std::string> journal;
    EventListener a("a", journal), b("b", journal);
    Event::HandlerList list;
    list.Call(nullptr); // an empty list does nothing
    list.AddVoid(&a, &EventListener::OnVoid);
    list.AddVoid(&b, &EventListener::OnVoid);
    list.AddVoid(&a, &EventListener::OnVoid);
    list.Call(nullptr);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "a"}), journal);

    // One Remove drops every entry of the handler.
    journal.clear();
    list.Remove(&a);
    list.Call(nullptr);
    EXPECT_EQ((std::vector<std::string>{"b"}), journal);
    // Removing a handler without entries changes nothing.
    list.Remove(&a);
    EXPECT_EQ(1u, list.NumEntries());
}

TEST(HandlerList, CallbacksSeeTheFiringControlTheirPacketAndTheRecord) {
    std::vector<std::string> journal;
    EventListener a("a", journal), b("b", journal), c("c", journal);
    Event::HandlerList list;
    Event::Packet packet;
    packet.Integer = 7;
    packet.String = "store";
    list.AddInfo(&a, &EventListener::OnInfo, packet);
    list.AddInfoNoData(&b, &EventListener::OnInfo);
    list.AddControl(&c, &EventListener::OnControl);

    Controls::Base* firing = reinterpret_cast<Controls::Base*>(&journal); // only compared
    list.Call(firing);
    EXPECT_EQ((std::vector<std::string>{"a:info", "b:info", "c:control"}), journal);
    EXPECT_EQ(firing, a.lastInfo.Control);
    EXPECT_EQ(firing, a.lastInfo.Caller);
    EXPECT_EQ(7, a.lastPacket.Integer);
    EXPECT_EQ("store", a.lastPacket.String);
    EXPECT_EQ(nullptr, b.lastPacket.Control);
    EXPECT_EQ("", b.lastPacket.String);
    EXPECT_EQ(firing, c.lastControl);

    // An explicit record is copied, with its Control set to the firing control.
    Event::Information info;
    info.Point = Point(3, -4);
    info.Integer = 12;
    info.String = "said";
    list.CallWithInfo(firing, info);
    EXPECT_EQ(firing, b.lastInfo.Control);
    EXPECT_EQ(nullptr, b.lastInfo.Caller);
    EXPECT_EQ(Point(3, -4), b.lastInfo.Point);
    EXPECT_EQ(12, b.lastInfo.Integer);
    EXPECT_EQ("said", b.lastInfo.String);
}

TEST(HandlerList, ChangesDuringACallTakeEffectOnTheNextCall) {
    std::vector<std::string> journal;
    EventListener remover("remover", journal), adder("adder", journal), added("added", journal), last("last", journal);
    Event::HandlerList list;
    remover.list = &list;
    adder.list = &list;
    adder.other = &added;
    list.AddVoid(&remover, &EventListener::RemoveSelf);
    list.AddVoid(&adder, &EventListener::AddOther);
    list.AddVoid(&last, &EventListener::OnVoid);

    list.Call(nullptr);
    // The one that removed itself finished its call and the rest of the call still ran; the one
    // added during the call did not run yet.
    EXPECT_EQ((std::vector<std::string>{"remover", "adder", "last"}), journal);

    journal.clear();
    list.Call(nullptr);
    EXPECT_EQ((std::vector<std::string>{"adder", "last", "added"}), journal);
}

TEST(HandlerList, AHandlerDestroyedDuringACallIsNotInvoked) {
    std::vector<std::string> journal;
    EventListener* victim = new EventListener("victim", journal);
    EventListener killer("killer", journal);
    killer.other = victim;
    Event::HandlerList list;
    list.AddVoid(&killer, &EventListener::DeleteOther);
    list.AddVoid(victim, &EventListener::OnVoid);
    list.AddControl(victim, &EventListener::OnControl);

    list.Call(nullptr);
    EXPECT_EQ((std::vector<std::string>{"killer"}), journal);
    EXPECT_EQ(1u, list.NumEntries());
}

TEST(HandlerList, ListsAndHandlersOutliveEachOtherInEitherOrder) {
    std::vector<std::string> journal;
    {
        // The list goes first: the handler forgets it and its own destruction touches nothing.
        EventListener handler("h", journal);
        {
            Event::HandlerList list;
            list.AddVoid(&handler, &EventListener::OnVoid);
            list.AddVoid(&handler, &EventListener::OnVoid);
        }
    }
    {
        // The handler goes first: the list drops its entries.
        Event::HandlerList list;
        {
            EventListener handler("h", journal);
            list.AddVoid(&handler, &EventListener::OnVoid);
        }
        EXPECT_EQ(0u, list.NumEntries());
        list.Call(nullptr);
    }
    EXPECT_TRUE(journal.empty());
}

namespace {

class EventsOnControls : public gwentest::GwenTest {};

} // namespace

TEST_F(EventsOnControls, DestroyingAControlWithLiveHandlersThenTheHandlerTouchesNothingFreed) {
    std::vector<std::string> journal;
    EventListener* handler = new EventListener("h", journal);
    Controls::Base* control = new Controls::Base(canvas);
    control->boundsChangedEvent.AddVoid(handler, &EventListener::OnVoid);
    control->hoverEnterEvent.AddControl(handler, &EventListener::OnControl);
    control->destroyedEvent.AddControl(handler, &EventListener::OnControl);

    delete control; // its lists go with it; the destroyed event still reached the handler
    EXPECT_EQ((std::vector<std::string>{"h:control"}), journal);
    delete handler;
}

TEST_F(EventsOnControls, AControlDeletedFromItsOwnEventKeepsTheCallSafe) {
    std::vector<std::string> journal;
    Controls::Base* control = new Controls::Base(canvas);
    EventListener after("after", journal);

    // The handler deletes the firing control (and with it the list being called).
    struct Deleter : Event::Handler {
        Controls::Base* target = nullptr;
        void Fire() { delete target; }
    } deleter;
    deleter.target = control;
    control->boundsChangedEvent.AddVoid(&deleter, &Deleter::Fire);
    control->boundsChangedEvent.AddVoid(&after, &EventListener::OnVoid);
    control->SetBounds(1, 2, 3, 4);
    EXPECT_EQ((std::vector<std::string>{"after"}), journal);
}
