#include "scripting/vbscript/budget.h"

#include <pthread.h>

#include "scripting/script_host.h"
#include "scripting/vbscript/variant.h"

namespace gorvik::vbs {

namespace {

uintptr_t frameAddress() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

// The lowest address of the calling thread's stack, kStackReserve above its
// end; 0 when the system does not tell.
uintptr_t stackFloor() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* low = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0 && size > kStackReserve;
    pthread_attr_destroy(&attr);
    return known ? reinterpret_cast<uintptr_t>(low) + kStackReserve : 0;
}

}  // namespace

CallBudget::Entry::Entry(CallBudget& b) : budget_(b) {
    if (b.entries_++ == 0) b.base_ = frameAddress();
}

bool CallBudget::stackLow() const {
    const uintptr_t here = frameAddress();
    if (base_ <= here || base_ - here <= kStackShallow) return false;
    if (base_ - here > kStackBudget) return true;
    if (thread_ != std::this_thread::get_id()) {
        thread_ = std::this_thread::get_id();
        floor_ = stackFloor();
    }
    return here < floor_;
}

void CallBudget::checkDeadline() const {
    if (ScriptClock::now() >= deadline) throw VbAbort{};
}

}  // namespace gorvik::vbs
