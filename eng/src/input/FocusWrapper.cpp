#include <eng/FocusWrapper>

namespace eng {

namespace {

Handle<FocusWrapper> sharedDefault;

} // namespace

Handle<FocusWrapper> FocusWrapper::defaultWrapper() {
    if (!sharedDefault) sharedDefault = new DummyFocusWrapper;
    return sharedDefault;
}

bool FocusWrapper::hasDefaultWrapper() { return static_cast<bool>(sharedDefault); }

void FocusWrapper::releaseDefaultWrapper() { sharedDefault = nullptr; }

} // namespace eng
