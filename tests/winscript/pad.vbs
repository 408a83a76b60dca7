' A host no one here wrote: the system's script host drives the virtual pad by its ProgID and
' its members' names, as an integrator's script would. What it prints is compared with pad.out,
' and what the pad received (its log) with pad.log; "released" is its last line.
Option Explicit
Dim pad, ink, key, back

' Wine's script host stops silently at an error nobody handles: this one says why.
On Error Resume Next
Set pad = CreateObject("PickupDemo.SimulatedPad")
If Err.Number <> 0 Then
    WScript.Echo "not created: " & Err.Number & " (0x" & Hex(Err.Number) & ") " & Err.Description
    WScript.Quit 1
End If
On Error GoTo 0
WScript.Echo "created: " & TypeName(pad)

pad.ConfigureDisplay 0, 320, 240, 180, 120, 2050, 1520
pad.InputLeft = 500
pad.InputRight = 2600
pad.SetSignatureBox 3, 178, 309, 51
pad.SetSignatureWindow 1, 12, 176, 318, 55
pad.AddKeyRegion 0, 1, 7, 70, 25, 20
pad.AddKeyRegion 3, 1, 250, 155, 40, 20
pad.PadMode = 2
pad.PadActive = 1
WScript.Echo "QueryKeyRegion(0): " & pad.QueryKeyRegion(0)
WScript.Echo "InkCount: " & pad.InkCount

' Ink in the device's own text: two strokes, four points, pressure and milliseconds.
ink = "velnor-ink 1" & vbLf & "ink 2 4" & vbLf _
    & "stroke 3" & vbLf & "30 200 1.000 0" & vbLf & "50 190 0.500 5" & vbLf & "70 210 0.250 10" & vbLf _
    & "stroke 1" & vbLf & "100 200 1.000 0" & vbLf
pad.SignatureData = ink
WScript.Echo "InkCount after SignatureData: " & pad.InkCount
back = pad.SignatureData
If back = ink Then
    WScript.Echo "SignatureData read back: equal"
Else
    WScript.Echo "SignatureData read back: differs: " & back
End If

' A variable goes by reference, a Long as VT_I4: the pad takes both as its I2.
key = 3
WScript.Echo "QueryKeyRegion(key): " & pad.QueryKeyRegion(key)
WScript.Echo "QueryKeyRegion(CLng(2)): " & pad.QueryKeyRegion(CLng(2))
pad.ClearInk
WScript.Echo "InkCount after ClearInk: " & pad.InkCount

On Error Resume Next
pad.DrawBitmap 0, 2, 0, 0, 60, 13, 12345
Report "DrawBitmap with no such picture"
pad.NoSuchMember 1
Report "an unknown member"
WScript.Echo pad.QueryKeyRegion(70000)
Report "QueryKeyRegion(70000)"
On Error GoTo 0

Set pad = Nothing
WScript.Echo "released"

Sub Report(what)
    WScript.Echo what & ": " & Err.Number & " (0x" & Hex(Err.Number) & ") " & Err.Description
    Err.Clear
End Sub
