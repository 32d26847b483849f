#include "scripting/jscript/watchdog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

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

// Resident size of the process in bytes, -1 when unknown.
int64_t residentBytes() {
    static const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    static const long page = sysconf(_SC_PAGESIZE);
    if (fd < 0) return -1;
    char buf[128];
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return -1;
    buf[n] = 0;
    long long size = 0, resident = 0;
    if (std::sscanf(buf, "%lld %lld", &size, &resident) != 2) return -1;
    return static_cast<int64_t>(resident) * page;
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

void Watchdog::clearCharge(Slot* slot) {
    std::lock_guard lock(mutex_);
    totalCharged_ -= slot->charged.exchange(0);
}

void Watchdog::remove(Slot* slot) {
    std::lock_guard lock(mutex_);
    totalCharged_ -= slot->charged.exchange(0);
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
            stop(slot, call, false);
        }
        chargeMemory();
    }
}

// Only the call that overstayed is interrupted: if it ended in the meantime
// the exchange fails and nothing happens.
void Watchdog::stop(Slot* slot, uint64_t call, bool memory) {
    if (!slot->armed.compare_exchange_strong(call, fired, std::memory_order_acq_rel)) return;
    if (memory) slot->outOfMemory.store(true);
    stopCalls();
    if (slot->engine) slot->engine->setInterrupted(true);
}

void Watchdog::chargeMemory() {
    Slot* running = nullptr;
    uint64_t call = 0;
    for (Slot* slot : slots_) {
        const uint64_t c = slot->armed.load(std::memory_order_acquire);
        if (c == 0 || c == fired) continue;
        if (!running || slot->armOrder.load() > running->armOrder.load()) {
            running = slot;
            call = c;
        }
    }
    if (!running) {
        lastRss_ = -1;  // what the game does between calls is its own
        return;
    }
    const int64_t rss = residentBytes();
    if (rss < 0) return;
    const int64_t delta = lastRss_ < 0 ? 0 : rss - lastRss_;
    lastRss_ = rss;
    const int64_t before = running->charged.load();
    const int64_t after = std::max<int64_t>(0, before + delta);
    running->charged.store(after);
    totalCharged_ += after - before;
    const int64_t limit = running->memoryLimit.load();
    if ((limit > 0 && after > limit) || (delta > 0 && totalCharged_ > totalMemoryLimit)) stop(running, call, true);
}

}  // namespace gorvik
