// Fixtures of the UI tests: components that record what reaches them.
#ifndef THQ_TESTS_ENG_TEXT_UIFIXTURES_H
#define THQ_TESTS_ENG_TEXT_UIFIXTURES_H

#include <eng/InputState>
#include <eng/UIContainer>

#include <string>
#include <vector>

namespace uifixtures {

// Records every notification as "<name>.<what>[ argument]".
template <class Base>
class Recording : public Base {
public:
    // The log is borrowed: it must outlive the component, and several components may share one to
    // get a common order of events. A null log turns recording off.
    explicit Recording(std::vector<std::string>* log, const std::string& name) : log(log), name(name) {}

    // Entering, leaving and the two focus changes are only recorded; Base's own handlers do not
    // run for them.
    void mouseEntered(int32_t, int32_t, const eng::Handle<eng::InputState>&) override { note("entered"); }
    void mouseExited(int32_t, int32_t, const eng::Handle<eng::InputState>&) override { note("exited"); }
    // The note is made before Base runs, so when Base passes the event on to a parent, the child's
    // entry comes first: "a.pressed 1", then "panel.pressed 1". Returning Base's answer leaves it
    // to Base whether the event is consumed. The other handlers that return bool work alike.
    bool mousePressed(int32_t b, const eng::Handle<eng::InputState>& s) override {
        note("pressed " + std::to_string(b));
        return Base::mousePressed(b, s);
    }
    bool mouseReleased(int32_t b, const eng::Handle<eng::InputState>& s) override {
        note("released " + std::to_string(b));
        return Base::mouseReleased(b, s);
    }
    bool mouseClicked(int32_t b, const eng::Handle<eng::InputState>& s) override {
        note("clicked " + std::to_string(b));
        return Base::mouseClicked(b, s);
    }
    // The position is left out of the entry, so tests can compare moves without coordinates.
    bool mouseMoved(int32_t x, int32_t y, const eng::Handle<eng::InputState>& s) override {
        note("moved");
        return Base::mouseMoved(x, y, s);
    }
    bool mouseWheelMoved(int32_t d, const eng::Handle<eng::InputState>& s) override {
        note("wheel " + std::to_string(d));
        return Base::mouseWheelMoved(d, s);
    }
    bool keyPressed(int32_t k, const eng::Handle<eng::InputState>& s) override {
        note("key " + std::to_string(k));
        return Base::keyPressed(k, s);
    }
    bool keyHeld(int32_t k, const eng::Handle<eng::InputState>& s) override {
        note("held " + std::to_string(k));
        return Base::keyHeld(k, s);
    }
    bool keyReleased(int32_t k, const eng::Handle<eng::InputState>& s) override {
        note("up " + std::to_string(k));
        return Base::keyReleased(k, s);
    }
    void focusGained() override { note("focus"); }
    void focusLost() override { note("blur"); }

    // Key 7 pressed on a component named b gives "b.key 7".
    void note(const std::string& what) {
        if (log) log->push_back(name + "." + what);
    }

    std::vector<std::string>* log;
    std::string name;
};

typedef Recording<eng::UIComponent> RecordingComponent;
typedef Recording<eng::UIContainer> RecordingContainer;

} // namespace uifixtures

#endif
