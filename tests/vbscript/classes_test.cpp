// Classes: fields, properties, default members, Me, and the lifetime of
// instances (Class_Initialize, Class_Terminate when the last reference goes).
#include "vb_fixture.h"

namespace gorvik::testing {
namespace {

using Classes = VbTest;

const char* kLogClass =
    "Dim log\n"
    "Class T\n"
    " Public Name\n"
    " Private Sub Class_Initialize() : log = log & \"+\" : End Sub\n"
    " Private Sub Class_Terminate() : log = log & \"-\" & Name : End Sub\n"
    "End Class\n";

TEST_F(Classes, FieldsMethodsAndProperties) {
    const char* cls =
        "Class Counter\n"
        " Public Step\n"
        " Private mCount\n"
        " Public Sub Add() : mCount = mCount + Step : End Sub\n"
        " Public Function Twice() : Twice = mCount * 2 : End Function\n"
        " Public Property Get Count() : Count = mCount : End Property\n"
        " Public Property Let Count(v) : mCount = v : End Property\n"
        "End Class\n";
    EXPECT_EQ(out(std::string(cls) + "Set c = New Counter\nc.Step = 5\nc.Add\nc.Add\nout = c.Count & \",\" & c.Twice()"), "10,20");
    EXPECT_EQ(out("Set c = New Counter\nc.Count = 7\nout = c.Count"), "7");
    EXPECT_EQ(out("Set c = New Counter\nx = c.mCount"), "ERR 438 line 2");
    EXPECT_EQ(out("Set c = New Counter\nc.Missing 1"), "ERR 438 line 2");
    EXPECT_EQ(out("out = TypeName(New Counter)"), "Counter");
}

TEST_F(Classes, PropertyWithArgumentsAndSet) {
    const char* cls =
        "Class Bag\n"
        " Private items(3), mOwner\n"
        " Public Property Get Item(i) : Item = items(i) : End Property\n"
        " Public Property Let Item(i, v) : items(i) = v : End Property\n"
        " Public Property Get Owner() : Set Owner = mOwner : End Property\n"
        " Public Property Set Owner(o) : Set mOwner = o : End Property\n"
        "End Class\n"
        "Class Person\n Public Name\nEnd Class\n";
    EXPECT_EQ(out(std::string(cls) + "Set b = New Bag\nb.Item(2) = \"x\"\nout = b.Item(2)"), "x");
    EXPECT_EQ(out("Set b = New Bag\nSet p = New Person\np.Name = \"ann\"\nSet b.Owner = p\nout = b.Owner.Name"), "ann");
    EXPECT_EQ(out("Set b = New Bag\nb.Owner = 5"), "ERR 450 line 2");
}

TEST_F(Classes, DefaultMember) {
    const char* cls =
        "Class Vec\n"
        " Private v(2)\n"
        " Public Default Property Get Item(i) : Item = v(i) : End Property\n"
        " Public Property Let Item(i, x) : v(i) = x : End Property\n"
        "End Class\n"
        "Class Named\n Public Default Function Text() : Text = \"named\" : End Function\nEnd Class\n";
    EXPECT_EQ(out(std::string(cls) + "Set a = New Vec\na(1) = 4\nout = a(1) + a.Item(1)"), "8");
    EXPECT_EQ(out("Set n = New Named\nout = n & \"!\""), "named!");
    EXPECT_EQ(out("Set n = New Named\nx = n\nout = x"), "named");
}

TEST_F(Classes, MeAndIs) {
    const char* cls =
        "Class Node\n"
        " Public Value, NextNode\n"
        " Public Function Self() : Set Self = Me : End Function\n"
        " Public Sub Link(n) : Set NextNode = n : Me.Value = 1 : End Sub\n"
        "End Class\n";
    EXPECT_EQ(out(std::string(cls) + "Set a = New Node\nout = (a.Self() Is a) & IsEmpty(a.NextNode)"), "TrueTrue");
    EXPECT_EQ(out("Set a = New Node\nSet b = New Node\na.Link b\nout = (a.NextNode Is b) & a.Value & (a Is b)"), "True1False");
    EXPECT_EQ(out("Set a = New Node\nSet a.NextNode = Nothing\nout = a.Self() Is a And a.NextNode Is Nothing"), "True");
}

TEST_F(Classes, TerminateRunsWhenTheLastReferenceGoes) {
    EXPECT_EQ(out(std::string(kLogClass) + "Set a = New T\na.Name = \"a\"\nSet b = a\nSet a = Nothing\nout = log"), "+");
    EXPECT_EQ(out("Set b = Nothing\nout = log"), "+-a");
}

TEST_F(Classes, TerminateRunsWhenALocalGoesOutOfScope) {
    EXPECT_EQ(out(std::string(kLogClass) + "Sub S\n Dim t\n Set t = New T\n t.Name = \"L\"\nEnd Sub\nS\nout = log"), "+-L");
}

TEST_F(Classes, TerminateRunsOnceForObjectsInArraysAndReplacedValues) {
    EXPECT_EQ(out(std::string(kLogClass) + "Dim a(1)\nSet a(0) = New T\na(0).Name = \"x\"\nErase a\nout = log"), "+-x");
    EXPECT_EQ(out("log = \"\"\nSet v = New T\nv.Name = \"1\"\nSet v = New T\nv.Name = \"2\"\nv = 5\nout = log"), "++-1-2");
}

TEST_F(Classes, CyclesAreFreedByReset) {
    // Leak checking under AddressSanitizer sees whether this is freed.
    ASSERT_EQ(out("Class N\n Public Other\nEnd Class\nSet a = New N\nSet b = New N\nSet a.Other = b\nSet b.Other = a\nSet a.Other.Other.Other = a\nout = 1"), "1");
    host.reset();
    host.addObject("rba", &robot, true);
    EXPECT_EQ(out("out = 2"), "2");
}

TEST_F(Classes, UndefinedClassAndNothing) {
    EXPECT_EQ(out("Set x = New Missing"), "ERR 506 line 1");
    EXPECT_EQ(out("Set x = Nothing\nx.Go"), "ERR 424 line 2");
    EXPECT_EQ(out("Set x = 5"), "ERR 424 line 1");
}

TEST_F(Classes, ClassCompileErrors) {
    EXPECT_EQ(out("Class A\n Public Default Property Let X(v)\n End Property\nEnd Class"), "ERR 1058 line 2");
    EXPECT_EQ(out("Class A\n Sub Class_Initialize(x)\n End Sub\nEnd Class"), "ERR 1053 line 2");
    EXPECT_EQ(out("Property Get X\nEnd Property"), "ERR 1048 line 1");
    EXPECT_EQ(out("Class A\n Public X\n Public X\nEnd Class"), "ERR 1041 line 1");
}

}  // namespace
}  // namespace gorvik::testing
