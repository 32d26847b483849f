// The JScript engine's glue, kept out of jscript_host.h so that nothing else
// needs the engine's headers: the process's one engine context, values
// crossing between the game and JavaScript, and the native functions through
// which programs reach the added objects.
//
// The engine is SpiderMonkey, pinned to release 102 (what Debian 12 ships):
// its embedding interface changes with every release.
#pragma once

#include <jsapi.h>

#include <optional>
#include <string>

#include "scripting/value.h"

namespace gorvik {

class JScriptHost;

namespace js102 {

// The context all JScript hosts share, made on first use on the thread that
// runs the programs. It lives until the process ends.
JSContext* context();

// Value <-> JavaScript. Empty is undefined, Null is null; numbers that are
// integral and within the 32-bit range come back as Int, other numbers as
// Double; strings are Latin-1 (characters beyond it become '?'). Arrays
// become Value Arrays and back, deep copies; an array past the limits of
// Value comes back as an Object, which the callers refuse. Other objects and
// functions come back as their string form (which runs program code); a
// Value Object is undefined. Both return false with the engine's exception
// (or its stop) pending when program code failed.
bool toJs(JSContext* cx, const Value& v, JS::MutableHandleValue out);
bool fromJs(JSContext* cx, JS::HandleValue v, Value& out);
// A string's characters as Latin-1.
std::string latin1(JSContext* cx, JSString* s);

// Raises a run-time error of the given kind (JSEXN_TYPEERR, ...) with
// `message` (Latin-1) in the running program.
void raise(JSContext* cx, JSExnType kind, const std::string& message);

}  // namespace js102
}  // namespace gorvik

namespace gorvik::js102 {

// The old dialect a JScript author expects, where it differs from the
// standard (robot-guide.md, JScript section): installed in each program's
// global before its code runs. The built-ins it patches call the originals
// it kept, never what a program may have put in their place.
bool installDialect(JSContext* cx, JS::HandleObject global);

// The longest string the running program may read or make, in characters.
using StringCap = size_t (*)(JSContext* cx);
size_t stringCap(JSContext* cx);
// Raises the RangeError of a string of `length` characters past `limit`;
// returns false.
bool tooLong(JSContext* cx, double length, size_t limit);
// Takes the built-ins the dialect never had out of `global` and puts the
// built-ins that read or make long strings behind a guard that applies the
// running program's string cap, `cap`, before they allocate (limits.cpp).
bool installLimits(JSContext* cx, JS::HandleObject global, StringCap cap);

// The error number an old JScript program reads from an error the engine
// threw (e.number), 0 for errors the program made itself.
int errorNumber(JSContext* cx, JS::HandleObject error);

// What the old engine said of an error the engine (or a member of the game)
// threw: its number and description. None for an error the program made
// itself (its report's number is `userError`) or an object that is no error
// (dialect_errors.cpp).
struct OldError {
    int number = 0;
    std::string description;
};
std::optional<OldError> oldError(JSContext* cx, JS::HandleObject error, unsigned userError);

}  // namespace gorvik::js102
