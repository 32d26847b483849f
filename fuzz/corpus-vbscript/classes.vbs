Class Target
    Public X, Y
    Private mName
    Private Sub Class_Initialize()
        mName = "none"
    End Sub
    Private Sub Class_Terminate()
        Name = "gone"
    End Sub
    Public Default Property Get Label()
        Label = mName & "@" & X & "," & Y
    End Property
    Public Property Let Label(v)
        mName = v
    End Property
End Class

Dim t, list()
ReDim list(2)
Set t = New Target
t.Label = "bot"
t.X = 3 : t.Y = 4
list(0) = t.Label

Sub Swap(ByRef a, ByRef b)
    Dim tmp : tmp = a : a = b : b = tmp
End Sub

Sub Core
    Dim p, q
    p = 1 : q = 2
    Swap p, q
    Swap list(0), list(1)
    With t
        .X = .X + p
    End With
    If t Is Nothing Then Exit Sub
    Set t = Nothing
    Set t = New Target
End Sub
