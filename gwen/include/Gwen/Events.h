// Events of the toolkit: every object that wants to hear an event derives from Event::Handler and
// registers one of its member operations in the event's HandlerList.
//
//     button->pressEvent.AddVoid(this, &OptionsPage::OnApply);
//     slider->valueChangedEvent.AddControl(this, &OptionsPage::OnVolume);
//     tab->pressEvent.AddInfo(this, &StorePage::OnCategory, packet);
//
// A call runs a snapshot of the list: a handler added during a call first runs on the next call,
// and one removed during a call still runs in that call unless it has been destroyed meanwhile
// (a destroyed handler is never invoked). Main thread only; nothing here is locked.
#ifndef GWEN_EVENTS_H
#define GWEN_EVENTS_H

#include <Gwen/Structures.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Gwen {
namespace Event {

class HandlerList;

// User data carried by a registration and handed back to the information callback.
struct Packet {
    Packet() : Control(nullptr), Integer(0), Float(0), Integer64(0) {}

    Controls::Base* Control;
    std::string String;
    int32_t Integer;
    float Float;
    int64_t Integer64;
};

// What an information callback receives.
struct Information {
    Information() : Control(nullptr), Packet(nullptr), Caller(nullptr), Integer(0) {}

    Controls::Base* Control;       // the firing control, always set by the call
    Gwen::Event::Packet* Packet;   // the running entry's packet, valid only during its callback
    Controls::Base* Caller;        // Call sets it to the firing control
    std::vector<int32_t> Values;
    std::string String;
    Gwen::Point Point;             // a position or movement, where the event carries one
    int32_t Integer;
};

// The base of every object that receives toolkit events. It remembers the lists it is registered
// in (once per registration), so that its destruction removes it from all of them.
class Handler {
public:
    Handler();
    virtual ~Handler();

    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

private:
    friend class HandlerList;

    void RegisterList(HandlerList* list);
    void UnRegisterList(HandlerList* list); // every occurrence
    const std::shared_ptr<bool>& AliveToken();

    std::vector<HandlerList*> m_lists;
    // Shared with the entries of every list this handler is registered in; cleared when the
    // handler is destroyed, so a call whose snapshot still holds the handler skips it.
    std::shared_ptr<bool> m_alive;
};

typedef void (Handler::*ControlCallback)(Controls::Base*);
typedef void (Handler::*InfoCallback)(const Information&);
typedef void (Handler::*VoidCallback)();

// The list of one event of one control; owned by the object that publishes the event.
class HandlerList {
public:
    HandlerList();
    ~HandlerList();

    HandlerList(const HandlerList&) = delete;
    HandlerList& operator=(const HandlerList&) = delete;

    template <class H, class T>
    void AddControl(H* handler, void (T::*callback)(Controls::Base*)) {
        static_assert(std::is_base_of<T, H>::value, "the callback must be a member of the handler's class");
        AddEntry(handler, static_cast<ControlCallback>(callback), nullptr, nullptr, Packet());
    }

    template <class H, class T>
    void AddInfo(H* handler, void (T::*callback)(const Information&), const Packet& packet) {
        static_assert(std::is_base_of<T, H>::value, "the callback must be a member of the handler's class");
        AddEntry(handler, nullptr, static_cast<InfoCallback>(callback), nullptr, packet);
    }

    template <class H, class T>
    void AddInfoNoData(H* handler, void (T::*callback)(const Information&)) {
        AddInfo(handler, callback, Packet());
    }

    template <class H, class T>
    void AddVoid(H* handler, void (T::*callback)()) {
        static_assert(std::is_base_of<T, H>::value, "the callback must be a member of the handler's class");
        AddEntry(handler, nullptr, nullptr, static_cast<VoidCallback>(callback), Packet());
    }

    // The untyped forms, for callbacks already converted to the handler base.
    void AddEntry(Handler* handler, ControlCallback onControl, InfoCallback onInfo, VoidCallback onVoid,
                  const Packet& packet);

    // Drops every entry of the handler, whatever its callback.
    void Remove(Handler* handler);

    // Runs the list with a record holding only the firing control (as Control and Caller).
    void Call(Controls::Base* control);
    // Runs the list with a copy of the record whose Control is the firing control.
    void CallWithInfo(Controls::Base* control, const Information& information);

    std::size_t NumEntries() const { return m_entries.size(); }

private:
    struct Entry {
        ControlCallback onControl;
        InfoCallback onInfo;
        VoidCallback onVoid;
        Handler* handler;
        std::shared_ptr<bool> alive;
        Packet packet;
    };

    std::vector<Entry> m_entries;
};

} // namespace Event
} // namespace Gwen

#endif
