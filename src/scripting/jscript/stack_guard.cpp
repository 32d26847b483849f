#include "scripting/jscript/stack_guard.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace gorvik {

namespace {

struct Guard {
    sigjmp_buf jump;
    Guard* outer;
};

thread_local Guard* innermost = nullptr;
thread_local uintptr_t stackLow = 0, stackHigh = 0;
thread_local bool threadReady = false;

struct sigaction previousAction;
std::once_flag handlerOnce;

// A fault counts as a stack overflow when it lies on this thread's stack or
// in the guard pages just below it.
bool onOwnStack(const void* address) {
    const auto a = reinterpret_cast<uintptr_t>(address);
    constexpr uintptr_t below = uintptr_t(1) << 20;
    return stackHigh != 0 && a < stackHigh && a + below >= stackLow;
}

void onFault(int sig, siginfo_t* info, void* context) {
    Guard* g = innermost;
    if (g && onOwnStack(info->si_addr)) {
        innermost = g->outer;
        siglongjmp(g->jump, 1);
    }
    // Not ours: hand the fault to whoever handled it before. Returning from
    // a handler that was reset to the default re-raises the fault.
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction) {
            previousAction.sa_sigaction(sig, info, context);
            return;
        }
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(sig);
        return;
    }
    signal(sig, SIG_DFL);
}

void prepareThread() {
    if (threadReady) return;
    threadReady = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* base = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &base, &size) == 0) {
            stackLow = reinterpret_cast<uintptr_t>(base);
            stackHigh = stackLow + size;
        }
        pthread_attr_destroy(&attr);
    }
    // The handler needs a stack of its own when the thread's is used up.
    // It is never freed: the thread may take a signal until it ends.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= 65536) return;
    constexpr size_t altSize = 1 << 16;
    void* mem = mmap(nullptr, altSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return;
    stack_t alt{};
    alt.ss_sp = mem;
    alt.ss_size = altSize;
    sigaltstack(&alt, nullptr);
}

void installHandler() {
    std::call_once(handlerOnce, [] {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = onFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previousAction);
    });
}

}  // namespace

void StackGuard::rethrow() {
    Guard* g = innermost;
    if (!g) std::abort();
    innermost = g->outer;
    siglongjmp(g->jump, 1);
}

bool StackGuard::run(void (*fn)(void*), void* arg) {
    prepareThread();
    installHandler();
    Guard g;
    g.outer = innermost;
    if (sigsetjmp(g.jump, 1) != 0) return false;  // the handler restored `innermost`
    innermost = &g;
    fn(arg);
    innermost = g.outer;
    return true;
}

}  // namespace gorvik
