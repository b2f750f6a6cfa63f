// The HUD's announcer: shows one spoken announcement at a time, with its picture and line of text.
// Announcements never overlap: the narrator queues the announcer FX controllers and deploys them
// one after the other; the front of the queue is the one playing, and it calls next when it ends.
// So far the narrator keeps what it shows; its panels, fades and layout join with the HUD. Main
// thread.
#ifndef GAMECLIENT_UI_NARRATOR_H
#define GAMECLIENT_UI_NARRATOR_H

#include "fx/FXController.h"

#include <eng/Handle>

#include <list>
#include <string>

namespace GameClient {

class Narrator : public virtual EngObject {
public:
    // Deploys the controller at once when nothing is queued; queues it in any case. Ignored once
    // torn down.
    void enqueue(const eng::Handle<FXController>& controller) {
        if (stopping || !controller) return;
        queue.push_back(controller);
        // Queued before it deploys, so that an announcement ending inside its own deploy finds
        // itself at the front.
        if (queue.size() == 1) controller->deploy();
    }
    // The front announcement has ended: it leaves the queue and the next one, if any, deploys.
    void next() {
        if (!queue.empty()) queue.pop_front();
        if (!queue.empty()) {
            eng::Handle<FXController> front = queue.front();
            front->deploy();
        } else {
            active = false;
        }
    }
    // Shows the announcement's picture and text.
    void show(const std::string& imageName, const std::string& text) {
        image = imageName;
        message = text;
        active = true;
    }
    // The HUD goes: nothing more is queued, and the announcements still queued are destroyed.
    void teardown() {
        stopping = true;
        std::list<eng::Handle<FXController> > doomed;
        doomed.swap(queue);
        for (const auto& controller : doomed) controller->destroy();
        active = false;
    }
    bool isStopping() const { return stopping; }

    const std::list<eng::Handle<FXController> >& getQueue() const { return queue; }
    const std::string& getImage() const { return image; }
    const std::string& getMessage() const { return message; }
    // An announcement is showing.
    bool isActive() const { return active; }

private:
    std::list<eng::Handle<FXController> > queue;
    std::string image;
    std::string message;
    bool active = false;
    // Set by teardown and never cleared.
    bool stopping = false;
};
typedef eng::Handle<Narrator> NarratorPtr;

} // namespace GameClient

#endif
