/*
 * Supplies the text that an FX displays by merging a stored message into a template. Copies keep
 * the message and the network object.
 */
#include "fx/MessageFXContext.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"


namespace GameClient {

MessageFXContext::MessageFXContext(const std::string& message) : FXContext(nullptr), message(message) {}

std::string MessageFXContext::format(const std::string& text) const {
    if (text.empty()) return message;
    // The search is for letters, not whole words: with the message "Hi", "messages: message"
    // becomes "His: message". The 7 below is the length of "message".
    std::string::size_type at = text.find("message");
    if (at == std::string::npos) return text;
    std::string out(text);
    out.replace(at, 7, message);
    return out;
}

eng::Handle<FXContext> MessageFXContext::clone() const {
    eng::Handle<FXContext> copy(new MessageFXContext(message));
    copy->setNetworkObject(networkObject);
    return copy;
}

} // namespace GameClient
