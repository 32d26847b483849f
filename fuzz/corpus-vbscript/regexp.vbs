Dim re, ms, m, s
Set re = New RegExp
re.Pattern = "(\w+)@(\w+)\.(?:com|org)\b"
re.Global = True
re.IgnoreCase = True
Set ms = re.Execute("joe@site.com, ANN@web.org; bad@x")
For Each m In ms
    s = s & m.FirstIndex & m.Value & m.SubMatches(0) & m.SubMatches.Count
Next
s = s & re.Replace("joe@site.com", "$2 at $1 [$&] $$")
re.Pattern = "^(a|ab)*?c{1,3}(?=d)(?!e)[^x-z\d]$"
re.Multiline = True
s = s & re.Test("abc" & vbLf & "aacd")
re.Pattern = "(a*)*b"
s = s & re.Test("aaaaaaaaac")
Sub Core
    re.Pattern = "x*"
    name = re.Replace("abc", "-")
End Sub
