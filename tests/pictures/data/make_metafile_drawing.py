#!/usr/bin/env python3
# Writes metafile_drawing.wmf to standard output: a rectangle, an ellipse, a polygon, a polyline
# and a line of text, in pens, brushes and a font of its own. metafile_drawing_316x228.png is
# that file as the program drew it in its own process through libwmf, before drawing moved to
# the helper: picture_decoder_test checks that the helper's picture is the same, pixel for pixel.
import struct, sys
def rec(fn, payload):
    if len(payload)%2: payload+=b'\0'
    return struct.pack('<IH', 3+len(payload)//2, fn) + payload
def w(*vals): return b''.join(struct.pack('<h', v) for v in vals)
def colour(r,g,b): return struct.pack('<I', r | g<<8 | b<<16)
recs=[]
recs.append(rec(0x020B, w(0,0)))            # SetWindowOrg
recs.append(rec(0x020C, w(600,800)))        # SetWindowExt y,x
recs.append(rec(0x0102, w(1)))              # SetBkMode TRANSPARENT
recs.append(rec(0x02FA, w(0, 6, 0) + colour(0,0,200)))   # CreatePenIndirect solid width 6 blue -> obj 0
recs.append(rec(0x02FC, w(0) + colour(255,220,0) + w(0)))  # CreateBrushIndirect solid yellow -> obj 1
recs.append(rec(0x012D, w(0)))
recs.append(rec(0x012D, w(1)))
recs.append(rec(0x041B, w(580, 780, 20, 20)))  # Rectangle b r t l
recs.append(rec(0x02FC, w(0) + colour(0,160,60) + w(0)))   # brush green -> obj 2
recs.append(rec(0x012D, w(2)))
recs.append(rec(0x0418, w(400, 500, 100, 100)))  # Ellipse b r t l
pts=[(550,120),(760,300),(600,560),(420,380)]
recs.append(rec(0x0324, w(len(pts)) + b''.join(w(x,y) for x,y in pts)))  # Polygon
line=[(40,560),(200,450),(320,540),(460,430)]
recs.append(rec(0x0325, w(len(line)) + b''.join(w(x,y) for x,y in line)))  # Polyline
face=b'Helvetica'.ljust(32,b'\0')
recs.append(rec(0x02FB, w(-90,0,0,0,700) + bytes([0,0,0,0,0,0,0,0]) + face))  # CreateFontIndirect -> obj 3
recs.append(rec(0x012D, w(3)))
recs.append(rec(0x0209, colour(200,0,0)))   # SetTextColor
text=b'MSLUG'
recs.append(rec(0x0521, w(len(text)) + text + (b'\0' if len(text)%2 else b'') + w(60, 300)))  # TextOut: count, string, y, x
body=b''.join(recs)+rec(0,b'')
mr=max(struct.unpack('<I',r[:4])[0] for r in recs)
sys.stdout.buffer.write(struct.pack('<HHHIHIH',1,9,0x300,9+len(body)//2,4,mr,0)+body)
