// libFuzzer target: arbitrary bytes as a JScript robot's program text, read
// in the old dialect (conditional compilation, trailing commas). The rewrite
// must finish, keep every line where it was, and give the same text twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scripting/jscript/dialect_text.h"

namespace {

size_t lines(std::string_view s) {
    size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string once = gorvik::js102::dialectText(text);
    if (lines(once) != lines(text)) std::abort();
    if (gorvik::js102::dialectText(text) != once) std::abort();
    return 0;
}
