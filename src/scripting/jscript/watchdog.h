// One thread for all JScript hosts that stops a program running past its
// time or memory budget. Arming and disarming are single atomic operations
// on the host's own slot; the watchdog looks at the armed slots and marks a
// slot that stayed armed with the same call for longer than its time-out as
// overdue, then asks the engine to call its interrupt callback. There, on
// the programs' own thread, confirm() measures the call on ScriptClock,
// which leaves out the time any program spent stopped in a debugger (a
// robot waiting on the answer of a stopped robot included), and marks the
// slot fired, which ends the running program; or tells the watchdog when to
// look again.
//
// How often it looks: every tick while a call is running; every `between`
// while calls come and go but none was running at the last look (a slow
// match's short calls, which need no look of their own); not at all once a
// whole `between` passed without a call (a paused match): it sleeps until
// the next call wakes it. Arming costs one atomic load more while the
// watchdog is awake, and a wake-up (a system call) only for the first call
// after it fell asleep. The watchdog counts a call's time from the first
// look that sees it, so the time-out strikes between `timeout` and
// `timeout + between + tick` of the call's own time.
//
// The backstop: a call the interrupt cannot end (one long call into a
// built-in or into the game) is reported once it has outlived its time-out
// by `grace`: the slot's report is told, on the watchdog's thread, how long
// the call has run so far. Once per call.
//
// Memory: the engine counts its own heap per robot (checked by the interrupt
// callback, which the watchdog asks for while a call runs: each tick the
// process grew by a megabyte or more, and every tenth tick anyway), but
// not every buffer a program can make (array buffers, big strings). For
// those the watchdog reads the process's resident size every tick while a
// call runs and charges its growth to the innermost running slot (and
// refunds a shrink). A slot whose charge passes its limit is stopped like a
// time-out and marked outOfMemory; so is the running slot that grows while
// the charges of all slots together are past totalMemoryLimit.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "scripting/script_host.h"

namespace gorvik {

class Watchdog {
public:
    static constexpr std::chrono::milliseconds tick{5};
    static constexpr std::chrono::milliseconds between{20};
    static constexpr uint64_t fired = UINT64_MAX;
    static constexpr int64_t totalMemoryLimit = int64_t(4) << 30;
    static constexpr std::chrono::milliseconds defaultGrace{2000};

    // A host's registration. `armed` is 0 while no call runs, the call's
    // sequence number while one runs, and `fired` once the watchdog has
    // stopped it.
    struct Slot {
        std::atomic<uint64_t> armed{0};
        std::atomic<int> timeoutMs{0};  // <= 0: no limit
        std::atomic<int64_t> memoryLimit{0};   // bytes; <= 0: no limit
        std::atomic<bool> outOfMemory{false};  // set with `fired` for a memory stop
        std::atomic<uint64_t> armOrder{0};     // larger: armed more recently
        std::atomic<int64_t> charged{0};       // bytes of growth charged (watchdog writes)
        std::atomic<bool> overdue{false};      // the watchdog thinks the call overstayed
        std::atomic<int64_t> notBeforeNs{0};   // steady clock: not overdue before then
        std::atomic<bool> reported{false};     // the backstop told of this call
        uint64_t nextCall = 0;          // owner thread only
        ScriptClock::Clock::time_point began;  // owner thread only: on ScriptClock
        // Watchdog thread only.
        uint64_t seen = 0;
        std::chrono::steady_clock::time_point since;
    };

    // `interrupt` is called from the watchdog's thread to make the engine
    // look at the slots: it must be safe to call from any thread.
    static Watchdog& instance(void (*interrupt)() = nullptr);

    void add(Slot* slot);
    void remove(Slot* slot);

    // Who is told of a call of `slot` that outlived its time-out by the
    // grace: called on the watchdog's thread with the milliseconds the call
    // has run. Empty: nobody.
    using Report = std::function<void(int64_t ms)>;
    void setReport(Slot* slot, Report report);
    // The grace after the time-out (tests make it short).
    void setGrace(std::chrono::milliseconds grace);

    static void arm(Slot& slot) {
        if (++slot.nextCall == fired) slot.nextCall = 1;
        slot.armOrder.store(armCounter.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        slot.began = ScriptClock::now();
        slot.overdue.store(false, std::memory_order_relaxed);
        slot.notBeforeNs.store(0, std::memory_order_relaxed);
        slot.reported.store(false, std::memory_order_relaxed);
        // Sequentially consistent with the watchdog's `asleep` and its look
        // at the slots before it sleeps: either it sees this call armed, or
        // this sees it asleep and wakes it.
        slot.armed.store(slot.nextCall, std::memory_order_seq_cst);
        if (asleep.load(std::memory_order_seq_cst)) instance().wakeUp();
    }
    // Returns true when the call was stopped.
    static bool disarm(Slot& slot) { return slot.armed.exchange(0, std::memory_order_acq_rel) == fired; }
    static bool hasFired(const Slot& slot) { return slot.armed.load(std::memory_order_acquire) == fired; }
    // On the programs' thread: a slot the watchdog found overdue is fired
    // when its call's own time is past its time-out. True when fired.
    static bool confirm(Slot& slot) {
        if (!slot.overdue.load(std::memory_order_acquire)) return hasFired(slot);
        return confirmOverdue(slot);
    }
    // Stops the slot's running call from the engine's own thread (a memory
    // cap seen by the interrupt callback).
    void stopNow(Slot& slot, bool memory);

    ~Watchdog();

    // While one lives, the programs' time stands still for the watchdog:
    // a debugger keeps a program stopped (see ScriptClockHold). Made on the
    // programs' thread.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };
    // The time held so far, a hold in progress included.
    static std::chrono::steady_clock::duration held(std::chrono::steady_clock::time_point now);

    // Forgets the memory charged to a slot whose program was dropped.
    void clearCharge(Slot* slot);

    // How many times the watchdog has looked at the slots so far.
    uint64_t looks() const { return looks_.load(std::memory_order_relaxed); }

private:
    static bool confirmOverdue(Slot& slot);
    explicit Watchdog(void (*interrupt)());
    void loop();
    void chargeMemory();
    void stop(Slot* slot, uint64_t call, bool memory);

    void wakeUp();
    bool anyArmed() const;  // under mutex_

    static inline std::atomic<uint64_t> armCounter{0};
    // Held time in nanoseconds of the steady clock: the holds that ended,
    // and when the one in progress began (0: none).
    static inline std::atomic<int64_t> heldNs{0};
    static inline std::atomic<int64_t> holdSince{0};
    static inline int holds = 0;  // programs' thread only
    // True while the watchdog sleeps until a slot is armed.
    static inline std::atomic<bool> asleep{false};
    void (*interrupt_)();
    int64_t lastRss_ = -1;  // -1: no call was running at the last tick
    int64_t totalCharged_ = 0;
    // When the engine is next asked to measure its heap (see loop).
    static constexpr int heapCheckTicks = 10;
    static constexpr int64_t heapCheckGrowth = int64_t(1) << 20;
    int64_t grownSinceHeapCheck_ = 0;
    int quietTicks_ = 0;
    std::atomic<uint64_t> looks_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Slot*> slots_;
    std::map<Slot*, Report> reports_;
    std::chrono::milliseconds grace_ = defaultGrace;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace gorvik
