' Radar tracker: turns toward the last seen robot and fires.
Option Explicit
Dim heading, lastSeen, shots(3)
Const MaxSpeed = 10

Sub Init
    heading = 0
    lastSeen = -1
    Randomize 42
End Sub

Sub Core
    Dim i
    If Energy > 50 Then
        DesiredSpeed = MaxSpeed
    Else
        DesiredSpeed = MaxSpeed \ 2
    End If
    heading = (heading + 15) Mod 360
    For i = 0 To UBound(shots)
        shots(i) = shots(i) + 1
    Next
    If heading Mod 90 = 0 Then Fire 10, heading : lastSeen = heading
    rba.Say "h", heading
End Sub

Function HandleRequest(slot, param)
    Select Case slot
    Case 1, 2: HandleRequest = "ok " & param
    Case 3 To 5: HandleRequest = slot * 2
    Case Is > 10: HandleRequest = Null
    Case Else: HandleRequest = Empty
    End Select
End Function
