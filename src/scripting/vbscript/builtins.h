// The language's built-in functions and vb... constants. Each built-in is a
// small function registered in a table with its name and the number of
// arguments it takes; the compiler looks a name up once and keeps the
// built-in's number, so a call goes straight to its function.
#pragma once

#include <span>
#include <string>

#include "scripting/vbscript/variant.h"

namespace gorvik::vbs {

class Interp;
struct ArgPack;
struct Frame;

using BuiltinFn = Variant (*)(Interp& in, ArgPack& args, Frame& f);

struct Builtin {
    const char* name;  // lower case
    int minArgs;
    int maxArgs;
    BuiltinFn fn;
    bool rawArgs = false;       // objects and arrays are passed as they are
    bool waitsOutside = false;  // the program may wait outside the engine (MsgBox)
};

// The families of built-ins each have a table of their own: numbers, text,
// conversions, arrays, the clock and the engine's own in builtins.cpp; dates,
// formats, the locale and byte strings in library.cpp, which hands them over
// here.
std::span<const Builtin> libraryBuiltins();

int builtinIndex(const std::string& lowerName);  // -1 when none
const Builtin& builtinAt(int index);
bool builtinConstant(const std::string& lowerName, Variant& out);

// TypeName(v): the subtype's name, a class's own name for its instances.
std::string typeNameOf(const Variant& v);

// Reseeds Rnd from a number as Randomize does.
void randomize(Interp& in, double seed);
// Local date and time as days since 1899-12-30 (the program's clock).
double now(const Interp& in);

}  // namespace gorvik::vbs
