# Reads a card reader data file with nothing but zlib and struct and prints
# its blocks as JSON: the block types in order and the payload of each
# known type decoded (singles as their 32-bit patterns, so markers compare
# exactly).
import json, struct, sys, zlib

raw = zlib.decompress(open(sys.argv[1], 'rb').read())

class P:
    def __init__(s, b): s.b, s.p = b, 0
    def more(s): return s.p < len(s.b)
    def u16(s): v = struct.unpack_from('<H', s.b, s.p)[0]; s.p += 2; return v
    def i32(s): v = struct.unpack_from('<i', s.b, s.p)[0]; s.p += 4; return v
    def f32(s): v = struct.unpack_from('<f', s.b, s.p)[0]; s.p += 4; return v
    def f32bits(s): v = struct.unpack_from('<I', s.b, s.p)[0]; s.p += 4; return v
    def f64(s): v = struct.unpack_from('<d', s.b, s.p)[0]; s.p += 8; return v
    def txt(s):
        n = s.u16(); t = s.b[s.p:s.p + n]; s.p += n; return t.decode('cp1252')

out = {'types': [], 'rows': []}
pos = 0
nch = int(sys.argv[2]) if len(sys.argv) > 2 else None
while pos < len(raw):
    t, n = struct.unpack_from('<HH', raw, pos)
    pos += 4
    pl = P(raw[pos:pos + n])
    pos += n
    assert n > 0 and len(pl.b) == n, 'empty or cut block'
    out['types'].append(t)
    k = 'b%d' % t
    if t == 0: out[k] = [pl.txt(), pl.u16(), pl.u16()]
    elif t == 20: out[k] = [pl.txt(), pl.txt()]
    elif t == 1: out[k] = [pl.txt(), pl.u16(), pl.u16()]
    elif t == 2: out[k] = pl.f64()
    elif t in (3, 13, 6, 7):
        v = []
        while pl.more(): v.append(pl.txt())
        out[k] = v
        if t == 6: nch = len(v)
    elif t == 5:
        v = []
        while pl.more(): v.append([pl.u16(), pl.u16()])
        out[k] = v
    elif t == 25:
        v = []
        while pl.more(): v.append([pl.u16(), pl.f64()])
        out[k] = v
    elif t == 15:
        v = []
        while pl.more(): v.append(pl.f64())
        out[k] = v
    elif t == 26:
        lay = pl.u16(); v = []
        while pl.more():
            if lay == 2: v.append([pl.i32(), pl.u16(), pl.u16(), pl.txt(), pl.txt()])
            else: v.append([pl.i32(), pl.u16(), pl.u16(), pl.u16()])
        out[k] = [lay, v]
    elif t == 28:
        v = out.setdefault(k, [])
        while pl.more(): v.append([pl.i32(), pl.u16(), pl.u16(), pl.f32()])
    elif t == 11:
        v = []
        while pl.more(): v.append([pl.u16(), pl.u16(), pl.f32(), pl.f32()])
        out[k] = v
    elif t == 12:
        v = []
        while pl.more(): v.append([pl.u16(), pl.txt(), pl.f64(), pl.f32(), pl.f32(), pl.f32(), pl.f32()])
        out[k] = v
    elif t == 27:
        out[k] = [pl.u16(), pl.u16()] + [pl.txt() for _ in range(5)] + [pl.f64(), pl.f64()] + \
            [pl.u16() for _ in range(4)] + [pl.f64(), pl.f64(), pl.f32(), pl.f32(), pl.f64()] + \
            [pl.u16() for _ in range(3)] + [pl.f64()]
    elif t == 8:
        assert nch is not None
        assert n % (8 + 4 * nch) == 0, 'row block holds a partial row'
        while pl.more():
            out['rows'].append([pl.f64()] + [pl.f32bits() for _ in range(nch)])
    assert not pl.more(), 'payload of block %d not used up' % t
print(json.dumps(out))
