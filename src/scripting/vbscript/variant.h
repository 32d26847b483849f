// Runtime values of the VBScript engine: the Variant with its subtypes,
// reference-counted strings, arrays and objects, and the errors the language
// raises. Everything here is single-threaded: one host runs on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gorvik::vbs {

// Subtypes. VarType() numbers come from varTypeNumber().
// String, Object and Array hold a counted reference: keep them together.
enum class VT : uint8_t { Empty, Null, Integer, Long, Single, Double, Date, Boolean, Byte, Currency, String, Object, Array, Ref };

// Size caps: past these a program gets "Out of memory" instead of the
// process running out of it.
constexpr size_t kMaxString = size_t(1) << 24;   // bytes
constexpr size_t kMaxArray = size_t(1) << 22;    // elements
// All strings, arrays and class instances of all hosts alive together.
constexpr size_t kMaxLiveBytes = size_t(4) << 30;
// Those of one program (see MemBudget).
constexpr size_t kMaxProgramBytes = size_t(128) << 20;

// An error raised in a program. line < 0 until the statement that raised it
// is known.
struct VbError {
    VbError(int n, std::string d) : number(n), description(std::move(d)) {}
    int number;
    std::string description;
    int line = -1;
    std::string source;  // Err.Raise's source; empty: the engine
    std::string helpFile;
    int helpContext = 0;
};
// The Err.Source of the engine's own run-time and compilation errors.
constexpr const char* kRuntimeSource = "Microsoft VBScript runtime error";
constexpr const char* kCompileSource = "Microsoft VBScript compilation error";
// Err.Raise's number as the language keeps it: 0x800A.... becomes its low
// word, well-known system codes become the matching error, other numbers
// above 65535 are an invalid call (5).
int32_t errorNumberOf(int32_t raised);
// The call ran out of time: unlike VbError, On Error Resume Next cannot catch it.
// line < 0 until the statement that was running is known.
struct VbAbort {
    int line = -1;
};

[[noreturn]] void raise(int number);
[[noreturn]] void raise(int number, std::string description);
const char* standardDescription(int number);


// Base of everything a Variant holds by reference. Releasing the last
// reference goes through a queue, so freeing a long chain of objects or
// deeply nested arrays never recurses on the C++ stack.
struct Counted {
    int32_t refs = 0;
    virtual ~Counted() = default;
    // Called when the count reaches zero; false keeps the object alive
    // (a Class_Terminate handler stored a new reference to it).
    virtual bool finalize() { return true; }
};
void retain(Counted* c);
void release(Counted* c);

struct Str;
struct Array;
struct Obj;

class Variant {
public:
    VT t = VT::Empty;
    union {
        int32_t i;      // Integer, Long, Byte, Boolean (0 / -1)
        double d;       // Single, Double, Date, Currency (whole ten-thousandths)
        Str* s;         // String (nullptr: "")
        Array* a;       // never nullptr
        Obj* o;         // nullptr: Nothing
        Variant* ref;   // a ByRef parameter's target (never itself a Ref)
    };

    Variant() : i(0) {}
    ~Variant() { if (t >= VT::String && t <= VT::Array) drop(); }
    Variant(const Variant& v) : t(v.t), d(v.d) { if (t >= VT::String && t <= VT::Array) hold(); }
    Variant(Variant&& v) noexcept : t(v.t), d(v.d) { v.t = VT::Empty; }
    Variant& operator=(const Variant& v) { Variant tmp(v); swap(tmp); return *this; }
    Variant& operator=(Variant&& v) noexcept { Variant tmp(std::move(v)); swap(tmp); return *this; }
    void swap(Variant& v) noexcept { std::swap(t, v.t); std::swap(d, v.d); }

    static Variant integer(int32_t x) { Variant v; v.t = VT::Integer; v.i = x; return v; }
    static Variant lng(int32_t x) { Variant v; v.t = VT::Long; v.i = x; return v; }
    static Variant byte(int32_t x) { Variant v; v.t = VT::Byte; v.i = x; return v; }
    static Variant boolean(bool x) { Variant v; v.t = VT::Boolean; v.i = x ? -1 : 0; return v; }
    static Variant dbl(double x) { Variant v; v.t = VT::Double; v.d = x; return v; }
    static Variant single(double x) { Variant v; v.t = VT::Single; v.d = double(float(x)); return v; }
    static Variant date(double x) { Variant v; v.t = VT::Date; v.d = x; return v; }
    static Variant currency(double x);  // rounds to 4 decimals; raises 6 out of range
    static Variant null() { Variant v; v.t = VT::Null; return v; }
    static Variant str(std::string_view x);
    static Variant str(std::string&& x);
    static Variant str(const char* x) { return str(std::string_view(x)); }
    static Variant str(const std::string& x) { return str(std::string_view(x)); }
    static Variant object(Obj* o);   // takes a new reference; nullptr is Nothing
    static Variant array(Array* a);  // takes a new reference
    static Variant reference(Variant* target) { Variant v; v.t = VT::Ref; v.ref = target; return v; }

    bool isNumeric() const { return t == VT::Integer || t == VT::Long || t == VT::Double || t == VT::Single || t == VT::Byte || t == VT::Boolean || t == VT::Date || t == VT::Currency; }
    bool isObject() const { return t == VT::Object; }
    std::string_view sv() const;  // String only
    const Variant& deref() const { return t == VT::Ref ? *ref : *this; }
    Variant& deref() { return t == VT::Ref ? *ref : *this; }

private:
    void hold();
    void drop();
};

// What one program holds. Its host makes it the thread's current budget for
// every call into the program (and while the program is freed), so a
// program that fills its budget gets "Out of memory" and the others do not.
struct MemBudget {
    size_t used = 0;
    size_t limit = kMaxProgramBytes;
};
// Returns the budget it replaces; nullptr: none (only the total counts).
MemBudget* setMemBudget(MemBudget* budget);

// Charges `bytes` to the current budget and the total (raises 7 past
// either) or refunds them.
void chargeBytes(size_t bytes);
void refundBytes(size_t bytes);

struct Str final : Counted {
    std::string text;
    size_t charged = 0;
    ~Str() override { refundBytes(charged); }
};

// Arrays are values: copies share storage until one of them is written
// (copy on write). Elements are stored with the first index varying fastest,
// which is also the order For Each visits them in.
struct Array final : Counted {
    std::vector<int32_t> upper;   // upper bound per dimension (lower bounds are 0)
    std::vector<Variant> data;
    bool fixed = false;           // declared with Dim a(n): ReDim refuses it
    int32_t locks = 0;            // an element is passed ByRef: no ReDim/Erase
    size_t charged = 0;
    ~Array() override { refundBytes(charged); }
    void account();               // charges the current size; raises 7
    static Array* make(const std::vector<int32_t>& upper);  // raises 7 / 9
    size_t offset(const Variant* idx, size_t n) const;      // raises 9
};

// Objects: class instances, host objects, the Err object.
struct Obj : Counted {
    enum class Kind : uint8_t { Instance, Host, Err, Native };
    Kind kind;
    explicit Obj(Kind k) : kind(k) {}
};

// Conversions with the language's rules; each raises Type mismatch (13),
// Overflow (6) or Invalid use of Null (94) where VBScript does.
bool parseNumber(std::string_view s, double& out);  // numeric text, &H/&O forms
double toDouble(const Variant& v);
int32_t toLong(const Variant& v);      // rounds half to even
int32_t toInteger(const Variant& v);   // 16-bit range
bool toBool(const Variant& v);
// "True", "False", "#TRUE#" and "#FALSE#" in any letter case.
bool booleanText(std::string_view s, bool& out);
std::string toStr(const Variant& v);
std::string formatDouble(double d, int digits);
std::string formatDate(double d);
int varTypeNumber(const Variant& v);
const char* typeName(const Variant& v);  // objects: see Interp::typeName

// Operators. Objects must already be replaced by their default values.
enum class Op : uint8_t { Pow, Mul, Div, IDiv, Mod, Add, Sub, Cat, Eq, Ne, Lt, Gt, Le, Ge, Is, And, Or, Xor, Eqv, Imp, Neg, Not };
Variant binaryOp(Op op, const Variant& a, const Variant& b);
Variant negate(const Variant& a);
Variant notOp(const Variant& a);
// -1, 0, 1; 2 when either side is Null. textMode: case-insensitive strings.
// A string against a number: a string variable is always the greater.
int compare(const Variant& a, const Variant& b, bool textMode = false);
// The comparison operators. A value written in the program (a literal) is
// "hard": a hard number against a string converts the string to a number,
// a hard string against a number that is not converts the number to text.
int compareHard(const Variant& a, const Variant& b, bool hardA, bool hardB);
Variant compareOp(Op op, const Variant& a, const Variant& b, bool hardA, bool hardB);

// Rounds a double to a whole number, halves to even.
double bankRound(double x);

}  // namespace gorvik::vbs
