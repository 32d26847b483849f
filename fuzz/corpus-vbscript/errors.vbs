On Error Resume Next
Dim a, s, arr
a = 1 / 0
If Err.Number <> 0 Then s = Err.Description : Err.Clear
arr = Split("a,b,c", ",")
s = Join(arr, ";") & Mid(s, 2, 3) & UCase(Left("robot", 3))
Err.Raise vbObjectError + 1, "me", "custom"
On Error GoTo 0
Function Fact(n)
    If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)
End Function
Sub Core
    Dim x
    x = Fact(10) + &HFF + &O17 + 1.5E3
    Exec "x = x + 1"
    x = Evaluate("x * 2")
    Do While x > 0
        x = x - 1000
        If x < 500 Then Exit Do
    Loop
    x = TypeName(x) & VarType(x) & CStr(CInt(2.5)) & Hex(-1)
    Execute "Dim zz : zz = 1"
End Sub
