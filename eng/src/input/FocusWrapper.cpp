/*
 * Keeps one shared focus wrapper, created as a dummy on first request; after a release, the next
 * request creates a new one.
 */
#include <eng/FocusWrapper>

namespace eng {

namespace {

Handle<FocusWrapper> sharedFocusWrapper;

} // namespace

Handle<FocusWrapper> FocusWrapper::defaultWrapper() {
    if (!sharedFocusWrapper) sharedFocusWrapper = new DummyFocusWrapper;
    return sharedFocusWrapper;
}

bool FocusWrapper::hasDefaultWrapper() { return static_cast<bool>(sharedFocusWrapper); }

void FocusWrapper::releaseDefaultWrapper() { sharedFocusWrapper = nullptr; }

} // namespace eng
