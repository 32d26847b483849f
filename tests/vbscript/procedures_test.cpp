// Sub and Function: arguments ByRef (the default) and ByVal, the aliasing a
// ByRef parameter creates, recursion and early exits.
#include "vb_fixture.h"

namespace gorvik::testing {
namespace {

using Procedures = VbTest;

TEST_F(Procedures, FunctionsReturnTheirNameValue) {
    EXPECT_EQ(out("Function Add(a, b)\n Add = a + b\nEnd Function\nout = Add(2, 3)"), "5");
    EXPECT_EQ(out("Function Nothing1()\nEnd Function\nout = IsEmpty(Nothing1())"), "True");
    EXPECT_EQ(out("Function F(n)\n F = 1\n If n > 0 Then Exit Function\n F = 2\nEnd Function\nout = F(1) & F(0)"), "12");
    EXPECT_EQ(out("Sub S(n)\n out = \"a\"\n If n Then Exit Sub\n out = \"b\"\nEnd Sub\nS True"), "a");
}

TEST_F(Procedures, LocalsAreFreshOnEachCall) {
    EXPECT_EQ(out("Function F(v)\n Dim a(2), n\n n = n + 1\n a(0) = a(0) & v\n F = a(0) & n & UBound(a)\nEnd Function\nout = F(\"x\") & F(\"y\")"), "x12y12");
    EXPECT_EQ(out("Function G(v)\n Const K = 10\n G = v * K\nEnd Function\nout = G(4)"), "40");
}

TEST_F(Procedures, ExitPropertyLeavesTheProperty) {
    EXPECT_EQ(out("Class C\n Property Get P\n  P = 1\n  Exit Property\n  P = 2\n End Property\nEnd Class\nSet o = New C\nout = o.P"), "1");
}

TEST_F(Procedures, CallForms) {
    EXPECT_EQ(out("Sub S(a, b)\n out = a & b\nEnd Sub\nS 1, 2"), "12");
    EXPECT_EQ(out("Sub S(a, b)\n out = a & b\nEnd Sub\nCall S(3, 4)"), "34");
    EXPECT_EQ(out("Sub S(a)\n out = a\nEnd Sub\nS (1) + 2"), "3");
    EXPECT_EQ(out("Sub S(a, b)\n out = a & b\nEnd Sub\nS (1), 2"), "12");
    EXPECT_EQ(out("Sub S()\n out = \"x\"\nEnd Sub\nS"), "x");
}

TEST_F(Procedures, Recursion) {
    EXPECT_EQ(out("Function Fact(n)\n If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\nEnd Function\nout = Fact(10)"), "3628800");
    EXPECT_EQ(out("Function Fib(n)\n If n < 2 Then\n  Fib = n\n Else\n  Fib = Fib(n - 1) + Fib(n - 2)\n End If\nEnd Function\nout = Fib(15)"), "610");
}

TEST_F(Procedures, ByRefIsTheDefaultAndAliasesTheVariable) {
    EXPECT_EQ(out("Sub Inc(x)\n x = x + 1\nEnd Sub\na = 1\nInc a\nout = a"), "2");
    EXPECT_EQ(out("Sub Inc(ByRef x)\n x = x + 1\nEnd Sub\na = 1\nInc a\nInc a\nout = a"), "3");
    EXPECT_EQ(out("Sub Inc(ByVal x)\n x = x + 1\nEnd Sub\na = 1\nInc a\nout = a"), "1");
    // Parentheses make a copy even for a ByRef parameter.
    EXPECT_EQ(out("Sub Inc(x)\n x = x + 1\nEnd Sub\na = 1\nInc (a)\nout = a"), "1");
    EXPECT_EQ(out("Sub Inc(x)\n x = x + 1\nEnd Sub\na = 1\nCall Inc(a)\nout = a"), "2");
    // Expressions are passed as temporaries.
    EXPECT_EQ(out("Sub Inc(x)\n x = x + 1\nEnd Sub\na = 1\nInc a + 0\nout = a"), "1");
}

TEST_F(Procedures, ByRefAliasIsLiveInsideTheCall) {
    // Writing the parameter is visible through the global at once.
    EXPECT_EQ(out("Dim g\nSub S(x)\n x = 5\n out = g\nEnd Sub\ng = 1\nS g"), "5");
    // Two parameters bound to the same variable alias each other.
    EXPECT_EQ(out("Sub S(a, b)\n a = 7\n out = b\nEnd Sub\nv = 0\nS v, v"), "7");
    // A local passed on through two levels.
    EXPECT_EQ(out("Sub Inner(z)\n z = z * 10\nEnd Sub\nSub Outer(y)\n Inner y\nEnd Sub\nSub Top\n Dim v\n v = 4\n Outer v\n out = v\nEnd Sub\nTop"), "40");
}

TEST_F(Procedures, ByRefArrayElements) {
    EXPECT_EQ(out("Sub Inc(x)\n x = x + 1\nEnd Sub\nDim a(2)\na(1) = 5\nInc a(1)\nout = a(1)"), "6");
    EXPECT_EQ(out("Sub Set9(x)\n x = 9\nEnd Sub\nReDim m(1, 1)\nSet9 m(1, 0)\nout = m(1, 0) & m(0, 1)"), "9");
    // The element stays aliased while the array is also read directly.
    EXPECT_EQ(out("Dim a(1)\nSub S(x)\n x = \"new\"\n out = a(0)\nEnd Sub\nS a(0)"), "new");
    // A copy of the array taken during the call does not share the element.
    EXPECT_EQ(out("Dim a(1), c\nSub S(x)\n c = a\n x = 1\nEnd Sub\nS a(0)\nout = a(0) & \"/\" & c(0)"), "1/");
    // While an element is passed ByRef the array cannot be resized.
    EXPECT_EQ(out("ReDim d(1)\nSub S2(x)\n ReDim d(5)\nEnd Sub\nS2 d(0)"), "ERR 10 line 3");
}

TEST_F(Procedures, ByRefPropertiesAreWrittenBack) {
    EXPECT_EQ(out("Class C\n Public V\nEnd Class\nSub Inc(x)\n x = x + 1\nEnd Sub\nSet o = New C\no.V = 1\nInc o.V\nout = o.V"), "2");
    EXPECT_EQ(out("Class C\n Private m\n Property Get V : V = m : End Property\n Property Let V(x) : m = x * 10 : End Property\nEnd Class\n"
                  "Sub Inc(x)\n x = x + 1\nEnd Sub\nSet o = New C\no.V = 1\nInc o.V\nout = o.V"), "110");
    robot.speed = Value::integer(3);
    EXPECT_EQ(out("Sub Double(x)\n x = x * 2\nEnd Sub\nDouble DesiredSpeed\nDouble rba.DesiredSpeed\nout = DesiredSpeed"), "12");
    EXPECT_EQ(robot.speed.toInt32(), 12);
}

TEST_F(Procedures, ArgumentCountIsChecked) {
    EXPECT_EQ(out("Sub S(a)\nEnd Sub\nS 1, 2"), "ERR 450 line 3");
    EXPECT_EQ(out("Function F(a, b)\nEnd Function\nx = F(1)"), "ERR 450 line 3");
}

TEST_F(Procedures, LaterDefinitionsAndGlobalsAreVisible) {
    EXPECT_EQ(out("out = Later(2)\nFunction Later(n)\n Later = n + 1\nEnd Function"), "3");
    // A global assigned at the top level is the same variable inside procedures.
    EXPECT_EQ(out("count = 0\nSub Bump\n count = count + 1\nEnd Sub\nBump\nBump\nout = count"), "2");
    // An undeclared name that is no global is a local of the procedure.
    EXPECT_EQ(out("Sub S\n tmp = 5\nEnd Sub\nS\nout = IsEmpty(tmp)"), "True");
}

// Past the first few ByRef arguments of one call the bookkeeping grows; each
// argument must still alias or be written back, and every array unlocked.
TEST_F(Procedures, ManyByRefArgumentsInOneCall) {
    EXPECT_EQ(out("Class C\n Public V\nEnd Class\n"
                  "Sub Bump(a, b, c, d, e)\n a = a + 1 : b = b + 2 : c = c + 3 : d = d + 4 : e = e + 5\nEnd Sub\n"
                  "Set o = New C\nSet p = New C\nSet q = New C\no.V = 10 : p.V = 20 : q.V = 30 : n = 50\n"
                  "Bump o.V, p.V, q.V, rba.DesiredSpeed, n\n"
                  "out = o.V & \",\" & p.V & \",\" & q.V & \",\" & DesiredSpeed & \",\" & n"), "11,22,33,4,55");
    EXPECT_EQ(out("ReDim a1(1) : ReDim a2(1) : ReDim a3(1) : ReDim a4(1)\n"
                  "Sub Set4(w, x, y, z)\n w = 1 : x = 2 : y = 3 : z = 4\nEnd Sub\n"
                  "Set4 a1(0), a2(1), a3(0), a4(1)\n"
                  "ReDim Preserve a1(3) : ReDim Preserve a2(3) : ReDim Preserve a3(3) : ReDim Preserve a4(3)\n"
                  "out = a1(0) & a2(1) & a3(0) & a4(1) & UBound(a4)"), "12343");
}

}  // namespace
}  // namespace gorvik::testing
