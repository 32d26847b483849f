Dim d, s, c, f
d = #1/31/2024 1:30:00 PM#
d = DateAdd("m", 1, d) + 1
s = FormatDateTime(d, vbLongDate) & DateDiff("ww", #1/1/2024#, d, vbMonday) & DatePart("ww", d, 1, vbFirstFourDays)
s = s & MonthName(Month(d), True) & WeekdayName(Weekday(d)) & CDate("January 5, 2024") & IsDate("2/30/2024")
c = CCur(1234.56789) * 2
s = s & FormatNumber(c, 3, 0, -1) & FormatCurrency(-c) & FormatPercent(0.125, 1) & TimeSerial(25, -1, 3)
s = s & Escape("a b&c") & Unescape("%41%u0042") & LenB(s) & MidB(s, 3, 4) & InStrB(s, "a")
Function Twice(n)
    Twice = n * 2
End Function
Set f = GetRef("Twice")
s = s & f(21) & ScriptEngine & GetLocale
If "10" > CDbl(5) Then s = s & "x" Else s = s & "y" End If
Sub Core
    Dim x : x = Array(Array(1, 2)) : x(0)(1) = 5
    If x(0)(1) => 5 Then desiredspeed = -3 ^ 2
End Sub
