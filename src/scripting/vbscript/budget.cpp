#include "scripting/vbscript/budget.h"

#include <utility>

#include "scripting/vbscript/variant.h"

namespace gorvik::vbs {

namespace {
thread_local std::chrono::steady_clock::time_point callDeadline = std::chrono::steady_clock::time_point::max();
thread_local unsigned paceCount = 0;
}  // namespace

std::chrono::steady_clock::time_point setCallDeadline(std::chrono::steady_clock::time_point deadline) {
    return std::exchange(callDeadline, deadline);
}

void paceCall() {
    if ((++paceCount & 1023) != 0 || callDeadline == std::chrono::steady_clock::time_point::max()) return;
    if (std::chrono::steady_clock::now() >= callDeadline) throw VbAbort{};
}

}  // namespace gorvik::vbs
