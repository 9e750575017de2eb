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

# ---------------------------------------------------------------------------------------
# The further pictures of the forms, the dialogs and the framework, drawn the same way at
# their own sizes: python3 Images/drawIcons.py Images writes them too (the framework's
# pictures, splash.png, about.png and background.png, beside the Images folder).
import math

def poly_shape(poly, col):
    xs = [p[0] for p in poly]; ys = [p[1] for p in poly]
    return (min(xs), min(ys), max(xs), max(ys), lambda x, y: inside(poly, x, y), col)

def ring(cx, cy, r0, r1, col):
    return (cx - r1, cy - r1, cx + r1, cy + r1,
            lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1, col)

def disc(cx, cy, r, col): return ring(cx, cy, 0, r, col)

def box(x0, y0, x1, y1, col): return poly_shape(rect(x0, y0, x1, y1), col)

def band(points, width, col):
    # A polyline of the given width, as one quadrilateral per segment.
    out = []
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        dx, dy = x1 - x0, y1 - y0; n = math.hypot(dx, dy) or 1
        ox, oy = -dy / n * width / 2, dx / n * width / 2
        out.append(poly_shape([(x0 + ox, y0 + oy), (x1 + ox, y1 + oy), (x1 - ox, y1 - oy), (x0 - ox, y0 - oy)], col))
        out.append(disc(x1, y1, width / 2, col))
    return out

def render_picture(w, h, shapes, background=None, ss=4):
    # shapes: (x0, y0, x1, y1, test, colour with optional alpha); later shapes lie on top.
    # background(x, y) gives the colour below every shape (None: transparent).
    px = []
    for j in range(h):
        row = []
        active = [s for s in shapes if s[1] <= j + 1 and s[3] >= j]
        for i in range(w):
            here = [s for s in active if s[0] <= i + 1 and s[2] >= i]
            if not here:
                row.append(tuple(background(i + 0.5, j + 0.5)) + (255,) if background else (0, 0, 0, 0))
                continue
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(ss):
                for si in range(ss):
                    x = i + (si + 0.5) / ss; y = j + (sj + 0.5) / ss
                    col = tuple(background(x, y)) + (255,) if background else (0, 0, 0, 0)
                    for s in here:
                        if s[4](x, y):
                            c = s[5]; a = (c[3] if len(c) > 3 else 255) / 255.0
                            base_a = col[3] / 255.0
                            out_a = a + base_a * (1 - a)
                            if out_a > 0:
                                col = tuple((c[k] * a + col[k] * base_a * (1 - a)) / out_a for k in range(3)) + (out_a * 255,)
                    if col[3] > 0:
                        for k in range(3): acc[k] += col[k] * col[3] / 255.0
                        acc[3] += col[3]
            a = acc[3] / (ss * ss)
            if a > 0:
                cov = acc[3] / 255.0
                row.append((int(acc[0] / cov + 0.5), int(acc[1] / cov + 0.5), int(acc[2] / cov + 0.5), int(a + 0.5)))
            else:
                row.append((0, 0, 0, 0))
        px.append(row)
    return px

def png_sized(path, px):
    h = len(px); w = len(px[0])
    raw = b''.join(b'\0' + b''.join(struct.pack('4B', *[min(255, max(0, int(v))) for v in p]) for p in row) for row in px)
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) + \
        chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(data)

cyan = (0, 160, 220); magenta = (220, 0, 130); yellow = (250, 210, 0); black = (40, 40, 40)
white = (255, 255, 255); dark = (60, 60, 60); target_red = (200, 40, 40)

def vertical(top, bottom, h):
    return lambda x, y: tuple(top[k] + (bottom[k] - top[k]) * min(1, max(0, y / h)) for k in range(3))

def logo(cx, cy, r):
    # Three overlapping ink discs (cyan, magenta, yellow) with a small black core: the
    # program's mark.
    d = r * 0.55
    spots = [(cx, cy - d, cyan), (cx - d * 0.87, cy + d * 0.5, magenta), (cx + d * 0.87, cy + d * 0.5, yellow)]
    return [disc(x, y, r * 0.62, c + (200,)) for x, y, c in spots] + [disc(cx, cy, r * 0.16, black)]

folder = sys.argv[1]
parent = os.path.dirname(os.path.abspath(folder))
pictures = {
    # The drop target of the profiling dialog: rings with a centre dot.
    'zielscheibe-30x30.png': (30, 30, [disc(15, 15, 14, target_red), disc(15, 15, 10.5, white),
                                        disc(15, 15, 7, target_red), disc(15, 15, 3.5, white),
                                        disc(15, 15, 1.6, target_red)], None),
    # The fold button: a triangle pointing down (settings shown) or right (hidden).
    'open.png': (16, 16, [poly_shape([(2, 4), (14, 4), (8, 12)], dark)], None),
    'closed.png': (16, 16, [poly_shape([(4, 2), (12, 8), (4, 14)], dark)], None),
    # Total ink: four stacked ink bars that fill a glass.
    'Total_Ink.png': (60, 60, [box(14, 38, 46, 50, cyan), box(14, 28, 46, 38, magenta), box(14, 18, 46, 28, yellow),
                               box(14, 12, 46, 18, black)] +
                              band([(12, 8), (12, 52), (48, 52), (48, 8)], 2.5, dark), None),
    # Highlight handling: a tone curve cut off flat, or bending softly into its limit.
    'clip.png': (32, 24, band([(3, 21), (19, 6), (29, 6)], 2.5, target_red) +
                         band([(3, 4), (29, 4)], 1, (120, 120, 120)), None),
    'limit.png': (32, 24, band([(3, 21), (10, 13), (15, 9), (20, 7), (29, 6)], 2.5, blue) +
                          band([(3, 4), (29, 4)], 1, (120, 120, 120)), None),
}
for name, (w, h, shapes, bg) in pictures.items():
    png_sized(os.path.join(folder, name), render_picture(w, h, shapes, bg))

# The black-width preview's background: a grey ramp from white (left) to black (right)
# under a light grid; the dialog draws the black curve on top.
def blackwidth():
    w = h = 180
    def bg(x, y):
        g = 250 - 12 * (y / h)
        return (g, g, g + 2)
    shapes = []
    for k in range(1, 6):
        shapes.append(box(k * w / 6 - 0.5, 8, k * w / 6 + 0.5, h - 30, (215, 215, 220)))
        shapes.append(box(8, k * (h - 30) / 6 - 0.5, w - 8, k * (h - 30) / 6 + 0.5, (215, 215, 220)))
    steps = 12
    for k in range(steps):
        v = 255 - 255 * k / (steps - 1)
        shapes.append(box(8 + k * (w - 16) / steps, h - 22, 8 + (k + 1) * (w - 16) / steps, h - 8, (v, v, v)))
    shapes += band([(8, h - 22), (w - 8, h - 22), (w - 8, h - 8), (8, h - 8), (8, h - 22)], 1, dark)
    return render_picture(w, h, shapes, bg, ss=2)
png_sized(os.path.join(folder, 'blackwidth.png'), blackwidth())

# The framework's pictures: the about picture (the mark), the splash window and the light
# background of the framework's dialogs.
png_sized(os.path.join(parent, 'about.png'), render_picture(64, 64, logo(32, 32, 26)))
def splash():
    w, h = 420, 260
    shapes = [box(0, 0, w, 6, cyan), box(0, 6, w, 12, magenta), box(0, 12, w, 18, yellow)]
    shapes += logo(w / 2, 125, 78)
    shapes += [box(0, h - 18, w, h, (70, 70, 75))]
    return render_picture(w, h, shapes, vertical((252, 252, 252), (226, 228, 232), h), ss=2)
png_sized(os.path.join(parent, 'splash.png'), splash())
def background():
    w, h = 400, 300
    return render_picture(w, h, [], vertical((236, 236, 236), (214, 214, 216), h), ss=1)
png_sized(os.path.join(parent, 'background.png'), background())
