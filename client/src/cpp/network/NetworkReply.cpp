#include "network/NetworkReply.h"

#include "client/ClientConstants.h"
#include "client/GameWindow.h"
#include "client/SessionInstance.h"

#include <eng/Logger>

#include <IceUtil/Shared.h>

namespace GameClient {

namespace {

// What Ice's callback holds: a counted reference to the reply, so the reply (and through it its
// owner and session) lives until the completion has been handed over.
class ReplyWrapper : public IceUtil::Shared {
public:
    explicit ReplyWrapper(const NetworkReplyPtr& reply) : reply(reply) {}
    void completed(const Ice::AsyncResultPtr& result) { reply->response(result); }

private:
    const NetworkReplyPtr reply;
};
typedef IceUtil::Handle<ReplyWrapper> ReplyWrapperPtr;

} // namespace

NetworkReply::NetworkReply(Session* session, bool postToMainThread)
    : session(session), postToMainThread(postToMainThread) {}

NetworkReply::~NetworkReply() {}

Ice::CallbackPtr NetworkReply::getCallback() {
    return Ice::newCallback(ReplyWrapperPtr(new ReplyWrapper(this)), &ReplyWrapper::completed);
}

void NetworkReply::response(const Ice::AsyncResultPtr& completion) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        result = completion;
    }
    if (postToMainThread) {
        // Ice hands the client's completions to the main queue itself (its dispatcher): one that
        // arrives that way is already the main thread's, in Ice's order, and runs at once rather
        // than a frame later. One delivered on an Ice thread is posted.
        session->getClient()->getWindow()->getMainQueue()->runOrEnqueue(this);
        return;
    }
    run(false);
}

void NetworkReply::run(bool) {
    Ice::AsyncResultPtr current;
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = result;
    }
    try {
        invoke(current);
    } catch (const IceUtil::Exception& ex) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            result = 0;
        }
        session->networkError(ex);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    result = 0;
}

} // namespace GameClient
