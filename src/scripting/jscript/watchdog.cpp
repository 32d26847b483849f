#include "scripting/jscript/watchdog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace gorvik {

namespace {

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

Watchdog& Watchdog::instance(void (*interrupt)()) {
    static Watchdog watchdog(interrupt);
    return watchdog;
}

Watchdog::Watchdog(void (*interrupt)()) : interrupt_(interrupt), thread_([this] { loop(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Watchdog::add(Slot* slot) {
    std::lock_guard lock(mutex_);
    slots_.push_back(slot);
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

void Watchdog::wakeUp() {
    {
        std::lock_guard lock(mutex_);
        asleep.store(false, std::memory_order_seq_cst);
    }
    wake_.notify_all();
}

bool Watchdog::anyArmed() const {
    for (const Slot* slot : slots_) {
        const uint64_t call = slot->armed.load(std::memory_order_seq_cst);
        if (call != 0 && call != fired) return true;
    }
    return false;
}

void Watchdog::loop() {
    std::unique_lock lock(mutex_);
    enum class Pace { Running, Between, Asleep } pace = Pace::Asleep;
    uint64_t armedSoFar = armCounter.load(std::memory_order_relaxed);
    while (!stop_) {
        if (pace == Pace::Asleep) {
            // No call for a whole `between`: sleep until one is armed.
            // `asleep` goes up before the look at the slots, so a call armed
            // after the look sees it and wakes us.
            asleep.store(true, std::memory_order_seq_cst);
            if (!anyArmed()) wake_.wait(lock, [this] { return stop_ || !asleep.load(std::memory_order_seq_cst); });
            asleep.store(false, std::memory_order_seq_cst);
            if (stop_) break;
        } else {
            wake_.wait_for(lock, pace == Pace::Running ? tick : between);
        }
        looks_.fetch_add(1, std::memory_order_relaxed);
        const auto now = std::chrono::steady_clock::now();
        bool running = false;
        for (Slot* slot : slots_) {
            uint64_t call = slot->armed.load(std::memory_order_acquire);
            if (call == 0 || call == fired) {
                slot->seen = 0;
                continue;
            }
            running = true;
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
        // The engine measures its own heap when it is interrupted. Each
        // interrupt of running compiled code costs the engine a rewrite of
        // that code's protection (two system calls), so the heap is looked
        // at when the process has grown since the last look, and every
        // heapCheckTicks ticks anyway (memory freed by one program and
        // taken by another does not show as growth).
        if (running && interrupt_ && (grownSinceHeapCheck_ >= heapCheckGrowth || ++quietTicks_ >= heapCheckTicks)) {
            interrupt_();
            grownSinceHeapCheck_ = 0;
            quietTicks_ = 0;
        }
        // Calls that began and ended since the last look keep it awake, at
        // the slower pace: a match of short calls does not wake it at every
        // call, nor does it look at every tick between them.
        const uint64_t armedNow = armCounter.load(std::memory_order_relaxed);
        pace = running ? Pace::Running : armedNow != armedSoFar ? Pace::Between : Pace::Asleep;
        armedSoFar = armedNow;
    }
}

// Only the call that overstayed is stopped: if it ended in the meantime the
// exchange fails and nothing happens.
void Watchdog::stop(Slot* slot, uint64_t call, bool memory) {
    if (!slot->armed.compare_exchange_strong(call, fired, std::memory_order_acq_rel)) return;
    if (memory) slot->outOfMemory.store(true);
    if (interrupt_) interrupt_();
}

void Watchdog::stopNow(Slot& slot, bool memory) {
    uint64_t call = slot.armed.load(std::memory_order_acquire);
    if (call == 0 || call == fired) return;
    if (slot.armed.compare_exchange_strong(call, fired, std::memory_order_acq_rel) && memory)
        slot.outOfMemory.store(true);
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
    if (delta > 0) grownSinceHeapCheck_ += delta;
    const int64_t before = running->charged.load();
    const int64_t after = std::max<int64_t>(0, before + delta);
    running->charged.store(after);
    totalCharged_ += after - before;
    const int64_t limit = running->memoryLimit.load();
    if ((limit > 0 && after > limit) || (delta > 0 && totalCharged_ > totalMemoryLimit)) stop(running, call, true);
}

}  // namespace gorvik
