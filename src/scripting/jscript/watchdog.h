// One thread for all JScript hosts that stops a program running past its
// time or memory budget. Arming and disarming are single atomic operations
// on the host's own slot; the watchdog polls the armed slots every tick and
// interrupts the engine of a slot that stayed armed with the same call for
// longer than its time-out. The time-out therefore strikes between `timeout`
// and `timeout + tick` after the call began.
//
// Memory: the engine has no allocation limit of its own, so the watchdog
// reads the process's resident size every tick while a call runs and
// charges its growth to the innermost running slot (and refunds a shrink).
// A slot whose charge passes its limit is interrupted like a time-out and
// marked outOfMemory; so is the running slot that grows while the charges of
// all slots together are past totalMemoryLimit.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class QJSEngine;

namespace gorvik {

class Watchdog {
public:
    static constexpr std::chrono::milliseconds tick{5};
    static constexpr uint64_t fired = UINT64_MAX;
    static constexpr int64_t totalMemoryLimit = int64_t(4) << 30;

    // A host's registration. `armed` is 0 while no call runs, the call's
    // sequence number while one runs, and `fired` once the watchdog has
    // interrupted it.
    struct Slot {
        std::atomic<uint64_t> armed{0};
        std::atomic<int> timeoutMs{0};  // <= 0: no limit
        QJSEngine* engine = nullptr;    // guarded by the watchdog's mutex
        std::atomic<int64_t> memoryLimit{0};   // bytes; <= 0: no limit
        std::atomic<bool> outOfMemory{false};  // set with `fired` for a memory stop
        std::atomic<uint64_t> armOrder{0};     // larger: armed more recently
        std::atomic<int64_t> charged{0};       // bytes of growth charged (watchdog writes)
        uint64_t nextCall = 0;          // owner thread only
        // Watchdog thread only.
        uint64_t seen = 0;
        std::chrono::steady_clock::time_point since;
    };

    static Watchdog& instance();

    void add(Slot* slot, QJSEngine* engine);
    void remove(Slot* slot);
    void setEngine(Slot* slot, QJSEngine* engine);

    static void arm(Slot& slot) {
        if (++slot.nextCall == fired) slot.nextCall = 1;
        slot.armOrder.store(armCounter.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        slot.armed.store(slot.nextCall, std::memory_order_release);
    }
    // Returns true when the call was interrupted; the engine is then made
    // usable again.
    bool disarm(Slot& slot) {
        if (slot.armed.exchange(0, std::memory_order_acq_rel) != fired) return false;
        clearInterrupt(slot);
        return true;
    }
    static bool hasFired(const Slot& slot) {
        return slot.armed.load(std::memory_order_acquire) == fired;
    }

    ~Watchdog();

    // Forgets the memory charged to a slot whose program was dropped.
    void clearCharge(Slot* slot);

private:
    Watchdog();
    void loop();
    void chargeMemory();
    void stop(Slot* slot, uint64_t call, bool memory);

    static inline std::atomic<uint64_t> armCounter{0};
    int64_t lastRss_ = -1;  // -1: no call was running at the last tick
    int64_t totalCharged_ = 0;
    void clearInterrupt(Slot& slot);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Slot*> slots_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace gorvik
