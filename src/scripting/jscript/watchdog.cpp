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

namespace {
int64_t steadyNs(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
}  // namespace

Watchdog::Hold::Hold() {
    if (holds++ == 0) holdSince.store(std::max<int64_t>(1, steadyNs(std::chrono::steady_clock::now())));
}

Watchdog::Hold::~Hold() {
    if (--holds > 0) return;
    const int64_t since = holdSince.load();
    heldNs.fetch_add(steadyNs(std::chrono::steady_clock::now()) - since);
    holdSince.store(0);
}

std::chrono::steady_clock::duration Watchdog::held(std::chrono::steady_clock::time_point now) {
    // The hold's start first: a hold that ends meanwhile is in heldNs then.
    const int64_t since = holdSince.load();
    int64_t total = heldNs.load();
    if (since != 0 && holdSince.load() == since) total += std::max<int64_t>(0, steadyNs(now) - since);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(total));
}

bool Watchdog::confirmOverdue(Slot& slot) {
    // Not while a debugger keeps a program stopped: the stop is not on
    // ScriptClock before it ends.
    if (holds > 0) return hasFired(slot);
    const int limit = slot.timeoutMs.load(std::memory_order_relaxed);
    const auto spent = ScriptClock::now() - slot.began;
    if (limit > 0 && spent >= std::chrono::milliseconds(limit)) {
        uint64_t call = slot.armed.load(std::memory_order_acquire);
        if (call != 0 && call != fired) slot.armed.compare_exchange_strong(call, fired, std::memory_order_acq_rel);
        return hasFired(slot);
    }
    // Time was held: the call has this much left.
    const auto left = limit > 0 ? std::chrono::milliseconds(limit) - spent : std::chrono::milliseconds(0);
    slot.notBeforeNs.store(steadyNs(std::chrono::steady_clock::now()) +
                               std::chrono::duration_cast<std::chrono::nanoseconds>(left).count(),
                           std::memory_order_relaxed);
    slot.overdue.store(false, std::memory_order_release);
    return hasFired(slot);
}

void Watchdog::add(Slot* slot) {
    std::lock_guard lock(mutex_);
    slots_.push_back(slot);
}

void Watchdog::clearCharge(Slot* slot) {
    std::lock_guard lock(mutex_);
    totalCharged_ -= slot->charged.exchange(0);
}

void Watchdog::setReport(Slot* slot, Report report) {
    std::lock_guard lock(mutex_);
    if (report) reports_[slot] = std::move(report);
    else reports_.erase(slot);
}

void Watchdog::setGrace(std::chrono::milliseconds grace) {
    std::lock_guard lock(mutex_);
    grace_ = grace;
}

void Watchdog::remove(Slot* slot) {
    std::lock_guard lock(mutex_);
    reports_.erase(slot);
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
        // Time a debugger kept the programs stopped is not theirs.
        const auto wall = std::chrono::steady_clock::now();
        const auto now = wall - held(wall);
        const bool holding = holdSince.load() != 0;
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
            // Still in the call the interrupt was asked to end: the backstop.
            const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(now - slot->since);
            if (ran >= std::chrono::milliseconds(limit) + grace_ && !slot->reported.exchange(true)) {
                const auto report = reports_.find(slot);
                if (report != reports_.end()) report->second(ran.count());
            }
            if (steadyNs(wall) < slot->notBeforeNs.load(std::memory_order_relaxed)) continue;
            // The programs' thread decides on its own clock (confirm).
            slot->overdue.store(true, std::memory_order_release);
            if (interrupt_) interrupt_();
        }
        if (holding) lastRss_ = -1;  // what the debugger's window takes is not the program's
        else chargeMemory();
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
