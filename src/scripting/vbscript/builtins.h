// The language's built-in functions and vb... constants, by name.
#pragma once

#include <string>

#include "scripting/vbscript/variant.h"

namespace gorvik::vbs {

struct BuiltinInfo {
    const char* name;  // lower case
    int minArgs;
    int maxArgs;
    bool rawArgs;      // objects and arrays are passed as they are
};

int builtinIndex(const std::string& lowerName);  // -1 when none
// The library's functions (dates, formats, ...) have ids from kLibraryBase.
constexpr int kLibraryBase = 1000;
int libraryIndex(const std::string& lowerName);
const BuiltinInfo& libraryInfo(int id);
const BuiltinInfo& builtinInfo(int id);
bool builtinConstant(const std::string& lowerName, Variant& out);

}  // namespace gorvik::vbs
