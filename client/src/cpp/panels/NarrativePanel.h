// A narrative: full-screen pictures, each with its narration, faded in, held while its sound
// lasts and faded out, over an optional background sound. The opening story skips a page on the
// release of a key, a mouse button or a touch; a level's closing story (useContinueButton) only
// with its "CONTINUE" button. Pages play by ascending page number; a page whose sound or picture
// is missing is left out with a Warn. Main thread.
#ifndef GAMECLIENT_PANELS_NARRATIVEPANEL_H
#define GAMECLIENT_PANELS_NARRATIVEPANEL_H

#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Events.h>

#include <eng/Handle>

#include <string>
#include <vector>

namespace Gwen {
namespace Controls {
class ImagePanel;
}
} // namespace Gwen

namespace GameClient {

class AudioManager;
class Client;
class MenuSkin;
class NarrativeCGO;
class Sound;
class StandardButton;

class NarrativePanel : public Gwen::Controls::Rectangle {
public:
    enum State { FADE_IN = 0, PRESENTATION = 1, FADE_OUT = 2, NEXT = 3, DONE = 4 };

    struct Page {
        virtual ~Page() {}
        virtual bool operator<(const Page& other) const { return pageNumber < other.pageNumber; }
        eng::Handle<Sound> sound;
        Gwen::Controls::ImagePanel* picture = nullptr;
        float fadeIn = 0.0f;
        float fadeOut = 0.0f;
        float duration = 0.0f;
        int pageNumber = 0;
    };

    // Hidden, on the canvas; `client` gives the audio manager (none: every page lacks its sound).
    NarrativePanel(MenuSkin* skin, Client* client, Gwen::Controls::Base* canvas);
    ~NarrativePanel() override;

    void load(const eng::Handle<NarrativeCGO>& narrative);
    // From the first page, with the frame step and the background sound.
    void start();
    // To the next page; on the last page (or with none) everything stops and the next step ends.
    void skip();
    // One step; true once the end has been handled.
    bool think(float dt);
    // A page is at rest only while it is held whole; fades and page turns move.
    bool isMoving() const { return state != PRESENTATION; }

    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnMouseClickRight(int x, int y, bool down) override;
    bool OnKeyPress(int key, bool press) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void Layout(Gwen::Skin::Base* skin) override;
    void SetHidden(bool hidden) override;

    const std::vector<Page>& getPages() const { return pages; }
    int getPageIndex() const { return pageIndex; }
    int getState() const { return state; }
    StandardButton* getContinueButton() const { return continueButton; }
    const eng::Handle<Sound>& getBackgroundSound() const { return backgroundSound; }

    Gwen::Event::HandlerList onFinished;
    Gwen::Event::HandlerList onHidden;
    bool useContinueButton;
    // The sounds' audio manager: the client's window's (tests set their own before load).
    eng::Handle<AudioManager> audioManager;

private:
    eng::Handle<Sound> loadAudio(float gain, const std::string& name);
    Gwen::Controls::ImagePanel* loadImage(const std::string& name);
    void clear();
    void next();
    void enter(State newState);

    Client* client;
    StandardButton* continueButton;
    eng::Handle<Sound> backgroundSound;
    std::vector<Page> pages;
    int pageIndex;
    float elapsed;
    int state;
    bool updating;
};

} // namespace GameClient

#endif
