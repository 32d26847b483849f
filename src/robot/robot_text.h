// Text that a robot program hands to people (its name, what it tells the
// audience, debugging lines, message boxes, the descriptions of its errors)
// goes into the log, the recording, the results and the operator's
// terminal. Control characters in it could forge log lines or drive the
// terminal, and its length is the program's choice: both are bounded here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gorvik {

struct RobotTextLimits {
    static constexpr size_t maxName = 64;        // a robot's name, without ".slot"
    static constexpr size_t maxLine = 256;       // a debugging line, message box or error description
    static constexpr int debugLinesPerTurn = 10; // debugprint and message boxes of one robot in one turn
};

// `text` cut to `max` bytes, with every control character (C0, DEL and the
// C1 range of Latin-1) replaced by '?'.
std::string robotText(std::string_view text, size_t max);

}  // namespace gorvik
