// The HUD's announcer: while an announcer's voice line plays, its portrait with a glow behind it
// and the line's text above, in the bottom right corner. Announcements never overlap: the
// narrator queues the announcer FX controllers and deploys them one after the other; the front of
// the queue is the one playing, and it calls next when it is withdrawn.
//
// One announcement: the portrait fades in over 0.25 s, the glow over the next 1 s, holds 2 s and
// fades out over 2 s; portrait and text stay until the queue runs empty, then fade out together
// over 2 s. A following announcement that arrives while the narrator still shows replaces picture
// and text at once, without a new fade-in.
//
// A narrator made without a UI manager (a manager of no level, or a window without GUI) keeps the
// queue and what it shows only. Main thread only.
#ifndef GAMECLIENT_UI_NARRATOR_H
#define GAMECLIENT_UI_NARRATOR_H

#include "fx/FXController.h"
#include "ui/RemovableUpdater.h"

#include <eng/Handle>
#include <eng/UIContainer>

#include <list>
#include <string>

namespace eng {
class UILabel;
} // namespace eng

namespace GameClient {

class UIManager;

class Narrator : public eng::UIContainer, public RemovableUpdater {
public:
    static const char* const FALLBACK_IMAGE;
    static const char* const FALLBACK_GLOW;

    // The queue only (see above).
    Narrator();
    // The HUD's narrator: hidden, its three parts transparent, one of the manager's updaters.
    // Needs the text factory.
    explicit Narrator(UIManager* uiManager);
    ~Narrator() override;

    // Deploys the controller at once when nothing is queued; queues it in any case. Ignored once
    // torn down.
    virtual void enqueue(const eng::Handle<FXController>& controller);
    // The front announcement has ended: it leaves the queue and the next one, if any, deploys;
    // with none left the narrator fades out. Nothing on an empty queue.
    virtual void next();
    // Shows the announcement's portrait ("announcer.<image>", else the fallback pair) and text.
    virtual void show(const std::string& imageName, const std::string& text);
    // The HUD goes: the narrator leaves the updaters and forgets the manager, nothing more is
    // queued, and the announcements still queued are destroyed.
    virtual void teardown();
    bool isStopping() const { return stopping; }

    // In the bottom right corner of the inset rectangle, the text centred above the portrait, the
    // portrait 20 pixels from the right edge and the glow centred on it.
    void doLayout() override;
    void reset() override {}
    // The fades; never finished (teardown removes it).
    bool update(float dt) override;

    const std::list<eng::Handle<FXController> >& getQueue() const { return queue; }
    const std::string& getImage() const { return image; }
    const std::string& getMessage() const { return message; }
    // An announcement is showing.
    bool isActive() const { return active; }
    const eng::Handle<eng::UIPanel>& getGlowPanel() const { return glowPanel; }
    const eng::Handle<eng::UIPanel>& getPortraitPanel() const { return portraitPanel; }
    const eng::Handle<eng::UILabel>& getTextLabel() const { return textLabel; }
    // The label's fixed width (350 × the UI scale once an announcement showed).
    int32_t getLabelWidth() const { return labelWidth; }

private:
    // The fade-out once the queue ran empty: the glow first, then portrait and text together,
    // and the narrator hides.
    void fadeOut();

    UIManager* uiManager;
    eng::Handle<eng::UIPanel> glowPanel;
    eng::Handle<eng::UIPanel> portraitPanel;
    eng::Handle<eng::UILabel> textLabel;
    float elapsed;
    bool active;
    bool glowShown;
    bool holdDone;
    // Set by teardown and never cleared.
    bool stopping;
    std::list<eng::Handle<FXController> > queue;
    std::string image;
    std::string message;
    int32_t labelWidth;
};
typedef eng::Handle<Narrator> NarratorPtr;

} // namespace GameClient

#endif
