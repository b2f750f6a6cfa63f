// The reply of one asynchronous request of the client: it keeps the object that sent the request
// alive, receives Ice's completion on whatever thread delivers it, normally hands itself to the
// window's mainQueue and there calls the sender's handler with the asynchronous result: at once
// when the completion came through the queue (the client's Ice dispatcher), else on the queue's
// next run.
//
// Sending one request:
//     NetworkReplyPtr reply = new NetworkReplyImpl<Session>(session, this, &Session::getLevelsReply);
//     proxy->begin_getLevels(reply->getCallback());
//
// Ownership while the request is in flight: Ice holds the callback, the callback holds a wrapper,
// the wrapper holds the reply, the reply holds its owner and its session; once queued, the queue
// holds the reply too. The session is counted: a reply still waiting in the queue after the
// client dropped its session (the connection was lost) must still find it alive when it runs.
//
// An IceUtil::Exception out of the handler (typically the server's failure rethrown by the
// handler's end_ call) goes to the session's networkError, which ends the connection; anything
// else leaves run() for the queue to log.
#ifndef GAMECLIENT_NETWORK_NETWORKREPLY_H
#define GAMECLIENT_NETWORK_NETWORKREPLY_H

#include "util/GameTask.h"

#include <eng/Handle>

#include <Ice/AsyncResult.h>
#include <Ice/OutgoingAsync.h>

#include <mutex>
#include <ostream>
#include <typeinfo>

namespace GameClient {

class Session;

class NetworkReply : public GameTask {
public:
    // `session` may be null only for a reply whose handler catches every Ice failure itself.
    NetworkReply(Session* session, bool postToMainThread);
    ~NetworkReply() override;

    // A new Ice callback for one begin_ call; each call makes a new one over this reply.
    Ice::CallbackPtr getCallback();

    // The completion, on the thread that delivers it: stores the result, then hands this reply
    // to the window's mainQueue (GameTaskQueue::runOrEnqueue), or runs it at once when built
    // without the post flag.
    void response(const Ice::AsyncResultPtr& result);

    // Calls the handler with the stored result (the cancelled flag is not consulted: a reply
    // still queued when the queue goes runs like any other) and releases the result.
    void run(bool cancelled) override;

    // Calls the owner's handler.
    virtual void invoke(const Ice::AsyncResultPtr& result) = 0;

    bool isPostedToMainThread() const { return postToMainThread; }

protected:
    const eng::Handle<Session> session;

private:
    NetworkReply(const NetworkReply&) = delete;
    NetworkReply& operator=(const NetworkReply&) = delete;

    const bool postToMainThread;
    std::mutex mutex;
    Ice::AsyncResultPtr result;
};
typedef eng::Handle<NetworkReply> NetworkReplyPtr;

// The reply of an owner of class T whose handler is a member function taking the result.
template <class T>
class NetworkReplyImpl : public NetworkReply {
public:
    typedef void (T::*Handler)(const Ice::AsyncResultPtr&);

    NetworkReplyImpl(Session* session, const eng::Handle<T>& owner, Handler handler, bool postToMainThread = true)
        : NetworkReply(session, postToMainThread), owner(owner), handler(handler) {}

    void invoke(const Ice::AsyncResultPtr& result) override { ((*owner).*handler)(result); }

    // "<type>: <address> [callback = <the owner's printed form>]"
    void print(std::ostream& os) const override {
        EngObject::print(os);
        os << " [callback = ";
        owner->print(os);
        os << "]";
    }

private:
    const eng::Handle<T> owner;
    const Handler handler;
};

} // namespace GameClient

#endif
