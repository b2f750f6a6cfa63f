// The context of a text that a character or monster shows: format puts the message in.
#ifndef GAMECLIENT_FX_MESSAGEFXCONTEXT_H
#define GAMECLIENT_FX_MESSAGEFXCONTEXT_H

#include "fx/FXContext.h"

namespace GameClient {

class MessageFXContext : public FXContext {
public:
    explicit MessageFXContext(const std::string& message);

    // An empty text gives the message; otherwise the first word "message" becomes the message.
    std::string format(const std::string& text) const override;
    eng::Handle<FXContext> clone() const override;

    const std::string& getMessage() const { return message; }

private:
    std::string message;
};

} // namespace GameClient

#endif
