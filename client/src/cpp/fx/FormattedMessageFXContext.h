// The context of a goal's texts: the current and the required count of the goal. A text that
// holds one or two percent signs gets its "%d" replaced by the counts, in order; any other percent
// sequence is kept as written, since the texts come from definitions and are never used as format
// strings. A text with no or more than two percent signs is left as it is.
#ifndef GAMECLIENT_FX_FORMATTEDMESSAGEFXCONTEXT_H
#define GAMECLIENT_FX_FORMATTEDMESSAGEFXCONTEXT_H

#include "fx/FXContext.h"

#include <cstdint>

namespace GameClient {

class FormattedMessageFXContext : public FXContext {
public:
    FormattedMessageFXContext(int32_t current, int32_t required);

    std::string format(const std::string& text) const override;
    eng::Handle<FXContext> clone() const override;

    int32_t getCurrent() const { return current; }
    int32_t getRequired() const { return required; }

private:
    int32_t current;
    int32_t required;
};
typedef eng::Handle<FormattedMessageFXContext> FormattedMessageFXContextPtr;

} // namespace GameClient

#endif
