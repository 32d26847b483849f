#include "scripting/jscript/watchdog.h"

#include <dlfcn.h>

#include <algorithm>

#include <QJSEngine>

namespace gorvik {

namespace {

// The engine's limit on nested JavaScript calls. An interrupted engine still
// enters every function that is called before it looks at the interrupt, so
// a program whose catch blocks call again (try { f(); } catch (e) { f(); })
// would make 2^depth calls while it unwinds. With the limit at 0 every call
// of an interrupted program fails at once. The limit is a private detail of
// the Qt 6.4 engine: where it is missing, nothing is changed.
std::atomic<int*> callDepthLimit{nullptr};
int normalCallDepth = 0;
std::atomic<int> interruptedEngines{0};

void findCallDepthLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto* limit = static_cast<int*>(dlsym(RTLD_DEFAULT, "_ZN3QV415ExecutionEngine14s_maxCallDepthE"));
        // The engine sets its limit when the first engine is made.
        if (limit && __atomic_load_n(limit, __ATOMIC_RELAXED) > 0) {
            normalCallDepth = __atomic_load_n(limit, __ATOMIC_RELAXED);
            callDepthLimit.store(limit);
        }
    });
}

void stopCalls() {
    interruptedEngines.fetch_add(1);
    if (int* limit = callDepthLimit.load()) __atomic_store_n(limit, 0, __ATOMIC_RELAXED);
}

void allowCalls() {
    if (interruptedEngines.fetch_sub(1) != 1) return;
    if (int* limit = callDepthLimit.load()) __atomic_store_n(limit, normalCallDepth, __ATOMIC_RELAXED);
}

}  // namespace

Watchdog& Watchdog::instance() {
    static Watchdog watchdog;
    return watchdog;
}

Watchdog::Watchdog() : thread_([this] { loop(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Watchdog::add(Slot* slot, QJSEngine* engine) {
    findCallDepthLimit();
    {
        std::lock_guard lock(mutex_);
        slot->engine = engine;
        slots_.push_back(slot);
    }
    wake_.notify_all();
}

void Watchdog::remove(Slot* slot) {
    std::lock_guard lock(mutex_);
    slots_.erase(std::remove(slots_.begin(), slots_.end(), slot), slots_.end());
}

void Watchdog::setEngine(Slot* slot, QJSEngine* engine) {
    std::lock_guard lock(mutex_);
    slot->engine = engine;
}

void Watchdog::clearInterrupt(Slot& slot) {
    // The watchdog interrupts under the mutex, so taking it here orders our
    // reset after its setInterrupted(true).
    std::lock_guard lock(mutex_);
    if (slot.engine) slot.engine->setInterrupted(false);
    allowCalls();
}

void Watchdog::loop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (slots_.empty()) {
            wake_.wait(lock);
            continue;
        }
        wake_.wait_for(lock, tick);
        const auto now = std::chrono::steady_clock::now();
        for (Slot* slot : slots_) {
            uint64_t call = slot->armed.load(std::memory_order_acquire);
            if (call == 0 || call == fired) {
                slot->seen = 0;
                continue;
            }
            if (call != slot->seen) {
                slot->seen = call;
                slot->since = now;
                continue;
            }
            const int limit = slot->timeoutMs.load(std::memory_order_relaxed);
            if (limit <= 0 || now - slot->since < std::chrono::milliseconds(limit)) continue;
            // Only the call that overstayed is interrupted: if it ended in
            // the meantime the exchange fails and nothing happens.
            if (slot->armed.compare_exchange_strong(call, fired, std::memory_order_acq_rel)) {
                stopCalls();
                if (slot->engine) slot->engine->setInterrupted(true);
            }
        }
    }
}

}  // namespace gorvik
