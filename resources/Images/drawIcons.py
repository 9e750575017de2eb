# Draws the preset manager's tool button icons (24 x 24, RGBA) as plain PNG files.
# Run from the resources folder: python3 Images/drawIcons.py Images. The icons are the
# program's own drawings; no outside artwork is used.
import struct, zlib, sys, os
N = 24; S = 4  # supersampling

def inside(poly, x, y):
    c = False; n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]; x2, y2 = poly[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            c = not c
    return c

def render(shapes):
    px = [[(0, 0, 0, 0)] * N for _ in range(N)]
    for j in range(N):
        for i in range(N):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(S):
                for si in range(S):
                    x = i + (si + 0.5) / S; y = j + (sj + 0.5) / S
                    col = None
                    for poly, c in shapes:
                        if inside(poly, x, y): col = c
                    if col:
                        for k in range(3): acc[k] += col[k]
                        acc[3] += 255
            a = acc[3] / (S * S)
            if a > 0:
                cov = acc[3] / 255
                px[j][i] = (int(acc[0] / cov), int(acc[1] / cov), int(acc[2] / cov), int(a))
    return px

def png(path, px):
    raw = b''.join(b'\0' + b''.join(struct.pack('4B', *p) for p in row) for row in px)
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', N, N, 8, 6, 0, 0, 0)) + \
        chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(data)

def rect(x0, y0, x1, y1): return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
green = (40, 150, 60); red = (190, 50, 40); blue = (40, 100, 180); grey = (90, 90, 90); wood = (220, 170, 60)
up = [(12, 3), (21, 12), (15.5, 12), (15.5, 21), (8.5, 21), (8.5, 12), (3, 12)]
down = [(x, 24 - y) for x, y in up]
tray = [(3, 15), (6, 15), (6, 19), (18, 19), (18, 15), (21, 15), (21, 22), (3, 22)]
small_up = [(12, 2), (18, 8), (14, 8), (14, 15), (10, 15), (10, 8), (6, 8)]
small_down = [(12, 16), (18, 10), (14, 10), (14, 2), (10, 2), (10, 10), (6, 10)]
pencil = [(16, 3), (21, 8), (9, 20), (4, 21), (5, 16)]
tip = [(5, 16), (9, 20), (4, 21)]
icons = {
    'plus.png': [(rect(10, 4, 14, 20), green), (rect(4, 10, 20, 14), green)],
    'minus.png': [(rect(4, 10, 20, 14), red)],
    'savesetting.png': [(tray, grey), (small_down, blue)],
    'loadsetting.png': [(tray, grey), (small_up, blue)],
    'edit2.png': [(pencil, wood), (tip, grey)],
    'rauf.png': [(up, blue)],
    'runter.png': [(down, blue)],
}
for name, shapes in icons.items():
    png(os.path.join(sys.argv[1], name), render(shapes))
