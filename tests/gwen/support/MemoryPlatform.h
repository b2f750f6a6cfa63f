// The platform backend of the toolkit's tests: a clipboard in memory and the last cursor shown.
#ifndef THQ_TESTS_GWEN_MEMORYPLATFORM_H
#define THQ_TESTS_GWEN_MEMORYPLATFORM_H

#include <Gwen/Platform.h>

#include <string>
#include <vector>

namespace gwentest {

class MemoryPlatform : public Gwen::Platform::Backend {
public:
    std::string clipboard;
    bool failWrites = false;
    std::vector<int> cursors; // every cursor kind shown, in order

    std::string GetClipboardText() override { return clipboard; }
    bool SetClipboardText(const std::string& text) override {
        if (failWrites)
            return false;
        clipboard = text;
        return true;
    }
    void SetCursor(unsigned char kind) override { cursors.push_back(kind); }
};

} // namespace gwentest

#endif
