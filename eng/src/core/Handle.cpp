/*
 * Supplies the default behaviour of reference-counted objects and the response to a null handle.
 * Equality, order and hash rest on the object's address, so a class that overrides equals() needs
 * a hashCode() to match. The retain() and release() calls must balance, as the last release
 * deletes the object unless m_noDelete is set.
 */
#include <eng/Handle>
#include <eng/Exception>

#include <cstdlib>
#include <ostream>
#include <typeinfo>

namespace eng {

namespace {
std::atomic<bool> g_nullHandleAbort(false);
}

void setNullHandleAbort(bool abortOnNull) { g_nullHandleAbort.store(abortOnNull); }
bool nullHandleAbort() { return g_nullHandleAbort.load(); }

void throwNullHandleException(int line) {
    NullHandleException e(ENG_HANDLE_HEADER_PATH, line);
    // Aborting here, before any unwinding, keeps the failing call stack for a debugger or core
    // dump.
    if (g_nullHandleAbort.load()) std::abort();
    throw e;
}

bool EngObject::equals(const EngObject* other) const { return other == this; }

bool EngObject::lessThan(const EngObject* other) const {
    return reinterpret_cast<uintptr_t>(this) < reinterpret_cast<uintptr_t>(other);
}

// Drops the low four address bits, then keeps 32: 0x7f0012345670 gives 0x01234567.
int32_t EngObject::hashCode() const {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(this) >> 4);
}

void EngObject::print(std::ostream& os) const {
    os << typeid(*this).name() << ": " << static_cast<const void*>(this);
}

void EngObject::retain(const void*) const { m_refCount.fetch_add(1, std::memory_order_relaxed); }

// fetch_sub returns the count before the decrement, so 1 means this was the last reference.
void EngObject::release(const void*) const {
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && !m_noDelete) {
        // A handle taken and dropped while the destructor runs must not delete twice.
        m_noDelete = true;
        delete this;
    }
}

int32_t EngObject::getRefCount() const { return m_refCount.load(std::memory_order_acquire); }

void EngObject::setNoDelete(bool noDelete) const { m_noDelete = noDelete; }

void printObject(std::ostream& os, const EngObject* object) {
    if (!object)
        os << "(null)";
    else
        object->print(os);
}

} // namespace eng
