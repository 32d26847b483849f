#include "scripting/jscript/watchdog.h"

#include <algorithm>

#include <QJSEngine>

namespace gorvik {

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
            if (slot->armed.compare_exchange_strong(call, fired, std::memory_order_acq_rel) && slot->engine)
                slot->engine->setInterrupted(true);
        }
    }
}

}  // namespace gorvik
