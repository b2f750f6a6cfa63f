// The window's frame as the scripted player meets it: a request for the control listing is
// answered at the end of a frame, the listing written first and the request removed after it, so
// that a harness that finds its request gone reads that frame's listing and never the one before.
#include "GuiFixture.h"

#include "client/ControlListing.h"
#include "support/CaptureAppender.h"

#include <Gwen/Controls/Base.h>

#include <eng/Scene>

#include <fstream>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gamewindowlistingtest {

using guitest::GuiGLTest;
using guitest::GuiWindow;

// What the frame draws does not matter here, only that it draws.
class EmptyScene : public eng::Scene {
public:
    bool render(eng::Renderer&) override { return true; }
    void update(float, float) override {}
};

class GameWindowListingGLTest : public GuiGLTest {
protected:
    void SetUp() override {
        GuiGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The fixture's window has no listing: one that writes it into the test's folder.
        Ice::PropertiesPtr properties = Ice::createProperties();
        properties->setProperty(GameClient::ControlListing::PROPERTY, listing());
        GameClient::GameWindowServices services;
        services.configuration = new GameClient::Configuration(properties);
        window = nullptr;
        window = new GuiWindow(services, SIDE, SIDE);
        window->createGui();
        window->setScene(scene.get());
        new Gwen::Controls::Base(window->getCanvas(), "MainMenu");
    }
    void TearDown() override {
        if (window) window->setScene(nullptr);
        GuiGLTest::TearDown();
    }

    std::string listing() const { return folder.file("controls.txt"); }
    std::string request() const { return listing() + ".request"; }
    void makeRequest() { std::ofstream(request()).put('\n'); }
    bool requestLeft() const { return access(request().c_str(), F_OK) == 0; }

    testsupport::TempDir folder;
    eng::Handle<EmptyScene> scene{new EmptyScene};
};

TEST_F(GameWindowListingGLTest, AFrameWritesItsListingBeforeItRemovesTheRequest) {
    window->tick(); // the first listing, with nothing asked
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_LE(0, watcher);
    ASSERT_LE(0, inotify_add_watch(watcher, folder.path().c_str(), IN_MOVED_TO | IN_DELETE));
    makeRequest();
    window->tick();

    std::vector<std::string> seen;
    alignas(inotify_event) char events[16 * 1024];
    for (ssize_t n; (n = read(watcher, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + n;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
            const std::string name = event->len ? event->name : "";
            if (name == "controls.txt" && (event->mask & IN_MOVED_TO)) seen.push_back("listing renamed in");
            if (name == "controls.txt.request" && (event->mask & IN_DELETE)) seen.push_back("request removed");
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watcher);
    EXPECT_EQ((std::vector<std::string>{"listing renamed in", "request removed"}), seen);
    EXPECT_EQ(0u, folder.read("controls.txt").find("#settled\t"));
}

// An answer that could not be written leaves the request for a later frame, rather than telling
// the harness to read a listing that is not there.
TEST_F(GameWindowListingGLTest, ARequestStaysUntilItsAnswerIsWritten) {
    ASSERT_EQ(0, mkdir(listing().c_str(), 0700)); // a folder in the listing's place: no rename succeeds
    makeRequest();
    {
        testsupport::CaptureAppender capture;
        window->tick();
        EXPECT_TRUE(capture.contains("Cannot write the control listing"));
    }
    EXPECT_TRUE(requestLeft());

    ASSERT_EQ(0, rmdir(listing().c_str()));
    window->tick();
    EXPECT_FALSE(requestLeft());
    EXPECT_NE(std::string::npos, folder.read("controls.txt").find("\nMainMenu\t"));
}

} // namespace gamewindowlistingtest
