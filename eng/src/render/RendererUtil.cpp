/*
 * Collects GL texture and buffer names that are no longer needed and deletes them later in
 * batches. Expiring a name only appends it to a list under a mutex, so it needs no GL context and
 * may come from another thread. flushExpired makes the GL calls and must run where the context is
 * current.
 */
#include <eng/RendererUtil>

#include <eng/GL>
#include <eng/Logger>

#include <mutex>
#include <sstream>
#include <vector>

static eng::Logger rendererUtilLogger("com.corvane.eng.RendererUtil", __FILE__);

namespace eng {

namespace {

// One list per kind, each under its own mutex; no operation holds both.
struct ExpiredList {
    std::mutex mutex;
    std::vector<GLuint> names;
};

// Created on first use and never destroyed: buffer data held by other units'
// statics may expire its names while the program's statics are torn down.
ExpiredList& expiredBuffers() {
    static ExpiredList* list = new ExpiredList;
    return *list;
}

ExpiredList& expiredTextures() {
    static ExpiredList* list = new ExpiredList;
    return *list;
}

std::string joinNames(const std::vector<GLuint>& names) {
    // The names {3, 7, 9} become 3,7,9 and an empty list an empty string.
    std::ostringstream os;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) os << ',';
        os << names[i];
    }
    return os.str();
}

} // namespace

void RendererUtil::textureExpired(unsigned textureId) {
    ExpiredList& list = expiredTextures();
    std::lock_guard<std::mutex> lock(list.mutex);
    ENG_LOG_TRACE(rendererUtilLogger, "textureExpired: %u", textureId);
    list.names.push_back(textureId);
}

void RendererUtil::bufferExpired(unsigned bufferId) {
    ExpiredList& list = expiredBuffers();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.names.push_back(bufferId);
}

void RendererUtil::flushExpired() {
    {
        ExpiredList& list = expiredBuffers();
        std::lock_guard<std::mutex> lock(list.mutex);
        if (!list.names.empty()) {
            ENG_LOG_TRACE(rendererUtilLogger, "free VBO id: [%s]", joinNames(list.names));
            // The lock is held through the delete, so a name added meanwhile waits for the next
            // flush instead of being cleared undeleted.
            gl().deleteBuffers(static_cast<GLsizei>(list.names.size()), list.names.data());
            // GL may hand a deleted name out again, so keeping it here would destroy a new buffer
            // at the next flush.
            list.names.clear();
        }
    }
    {
        ExpiredList& list = expiredTextures();
        std::lock_guard<std::mutex> lock(list.mutex);
        if (!list.names.empty()) {
            ENG_LOG_TRACE(rendererUtilLogger, "glDeleteTextures: [%s]", joinNames(list.names));
            gl().deleteTextures(static_cast<GLsizei>(list.names.size()), list.names.data());
            list.names.clear();
        }
    }
}

// The count is a snapshot: another thread can add names as soon as the lock is released.
unsigned RendererUtil::pendingBuffers() {
    ExpiredList& list = expiredBuffers();
    std::lock_guard<std::mutex> lock(list.mutex);
    return static_cast<unsigned>(list.names.size());
}

unsigned RendererUtil::pendingTextures() {
    ExpiredList& list = expiredTextures();
    std::lock_guard<std::mutex> lock(list.mutex);
    return static_cast<unsigned>(list.names.size());
}

} // namespace eng
