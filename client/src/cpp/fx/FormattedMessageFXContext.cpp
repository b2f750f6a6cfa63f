/*
 * Puts a current and a required count into a message text by a plain scan for "%d", without
 * handing the text to printf. With 3 and 10, "%d of %d" becomes "3 of 10".
 */
#include "fx/FormattedMessageFXContext.h"

// The scene headers hold handles of each other's classes: the complete types go with them.
#include "cgo/AbstractModelCGO.h"
#include "scene/node/EntityNode.h"
#include "scene/node/SceneSpatial.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"


#include <algorithm>

namespace GameClient {

FormattedMessageFXContext::FormattedMessageFXContext(int32_t current, int32_t required)
    : FXContext(nullptr), current(current), required(required) {}

std::string FormattedMessageFXContext::format(const std::string& text) const {
    const long percents = std::count(text.begin(), text.end(), '%');
    // Every percent sign counts, not just those of "%d". The limit of two also keeps the index
    // into counts in range: "%d%" gives "3%", while "%d%%" has three signs and comes back
    // unchanged.
    if (percents != 1 && percents != 2) return text;
    const int32_t counts[] = {current, required};
    int used = 0;
    std::string out;
    out.reserve(text.size() + 16);
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd' && used < percents) {
            out += std::to_string(counts[used++]);
            // Steps over the "d" as well.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

eng::Handle<FXContext> FormattedMessageFXContext::clone() const {
    eng::Handle<FXContext> copy(new FormattedMessageFXContext(current, required));
    copy->setNetworkObject(networkObject);
    return copy;
}

} // namespace GameClient
