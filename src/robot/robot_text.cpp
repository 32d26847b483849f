/*
 * Cuts robot-supplied text to `max` bytes and replaces every C0, DEL and C1 byte with '?'.
 */
#include "robot/robot_text.h"

namespace gorvik {

std::string robotText(std::string_view text, size_t max) {
    std::string out(text.substr(0, max));
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f || (b >= 0x80 && b < 0xa0)) c = '?';
    }
    return out;
}

}  // namespace gorvik
