#!/usr/bin/env python3
"""Recomputes the G7 and TR015 grey-balance aims from their published formulas, as an
outside reference for the engine's aim curves. Standard library only.

Writes aim_curves.txt beside this script (run it again after changing the cases):

    python3 tests/data/graybalance/aim_curves.py

Line kinds (numbers in the C locale, separated by blanks):
  g7share  tv wCMY wBlack                        share of the paper-to-solid luminance
  luminance aim tv ySolid yPaper yCMY yBlack     aim Y of a grey and of a black tint
  npd      y yPaper density                      neutral print density
  tr015my  c m                                   TR015 grey balance
  g7table  c m                                   the published G7 grey-balance points
  target   aim tv grayLimit solidL solida solidb paperL papera paperb  L a b
           the aim grey (Lab, D50) for a solid and a paper given in Lab
  black    aim tv solidL solida solidb paperL papera paperb  X Y Z
           the aim black tint (XYZ, white Y 100)
aim: 0 G7, 1 TR015 legacy, 2 TR015.
"""
import math
import os

D50 = (96.42, 100.0, 82.49)
EPS = 216.0 / 24389.0
KAPPA = 24389.0 / 27.0


def lab_from_xyz(xyz):
    def f(t):
        return t ** (1.0 / 3.0) if t > EPS else (KAPPA * t + 16.0) / 116.0
    fx, fy, fz = (f(v / w) for v, w in zip(xyz, D50))
    return (116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz))


def xyz_from_lab(lab):
    L, a, b = lab
    fy = (L + 16.0) / 116.0
    fx = fy + a / 500.0
    fz = fy - b / 200.0

    def finv(t):
        return t ** 3 if t ** 3 > EPS else (116.0 * t - 16.0) / KAPPA
    return tuple(w * finv(t) for w, t in zip(D50, (fx, fy, fz)))


def lstar(y):
    return lab_from_xyz((D50[0] * y / 100.0, y, D50[2] * y / 100.0))[0]


# --- G7: the share of the way from paper to solid luminance --------------------------
def g7_terms(tv):
    a = tv / 100.0
    s = (1.0 - 10.0 ** (-math.sin(a))) / 0.8559448 - a
    c = (10.0 ** (-math.cos(a)) - 0.1) / 0.1882025 - a
    return s, c


def g7_share(tv, black):
    s, c = g7_terms(tv)
    if black:
        return tv + 20.1 * (2.2295 * s - 1.0395 * c)
    return tv + 25.2 * (2.744 * s - 0.594 * c)


# --- TR015 ------------------------------------------------------------------------------
def tr015_relative(t, r, strength):
    d = (0.3 * r ** (1.0 / 3.0) + 0.7) ** 3
    a = 1.0 - strength * t / 100.0
    if a > d:
        return a
    return a - ((d - a) / (d - 1.0 + strength)) ** (1.5 - 0.5 * r) * (1.0 - r - strength)


def tr015_tone(tv, black):
    if black:
        k = (0.967175, -0.0152545, 9.1347e-5, -3.552e-7)
    else:
        k = (1.31587, -0.0221633, 0.000132926, -4.288e-7)
    return tv + sum(coef * tv ** (i + 1) for i, coef in enumerate(k))


def luminance(aim, tv, y_solid, y_paper, black):
    if aim == 0:
        return y_paper + (y_solid - y_paper) * g7_share(tv, black) / 100.0
    strength = 0.978223 if black else 0.956649
    return y_paper * tr015_relative(tr015_tone(tv, black), y_solid / y_paper, strength)


def tr015_my(c):
    return c * (0.747 + c * (-0.00041 + c * 2.94e-5))


def npd(y, y_paper):
    return 4.0 if y <= y_paper / 10000.0 else -math.log10(y / y_paper) + 0.0


# --- Aim colours --------------------------------------------------------------------------
def grey_target(aim, tv, gray_limit, solid_lab, paper_lab):
    p = xyz_from_lab(solid_lab)
    q = xyz_from_lab(paper_lab)
    y = luminance(aim, tv, p[1], q[1], False)
    if aim == 2:
        # D50 neutral of luminance y, sheared so that the paper luminance lands on the
        # paper colour and the solid stays where it is.
        n = [w * y / 100.0 for w in D50]
        wq = [w * q[1] / 100.0 for w in D50]
        x = p[0] + (n[0] - p[0]) * (q[0] - p[0]) / (wq[0] - p[0])
        z = p[2] + (n[2] - p[2]) * (q[2] - p[2]) / (wq[2] - p[2])
        target = list(lab_from_xyz((x, y, z)))
    else:
        keep = 1.0 - tv / 100.0
        target = [lstar(y), paper_lab[1] * keep, paper_lab[2] * keep]
    limit = min(gray_limit if gray_limit > 0 else 75.0, 95.0)
    if tv > limit:
        f = (tv - limit) / (100.0 - limit)
        target[1] = (1.0 - f) * target[1] + f * solid_lab[1]
        target[2] = (1.0 - f) * target[2] + f * solid_lab[2]
    return target


def black_target(aim, tv, solid_lab, paper_lab):
    p = xyz_from_lab(solid_lab)
    q = xyz_from_lab(paper_lab)
    y = luminance(aim, tv, p[1], q[1], True)
    f = (y - p[1]) / (q[1] - p[1])
    return [pp + f * (qq - pp) for pp, qq in zip(p, q)]


G7_TABLE = [
    (0, 0), (1.96, 1.38), (3.92, 2.77), (5.88, 4.15), (7.84, 5.61), (10.2, 7.41),
    (14.9, 11), (20, 14.9), (25.1, 18.8), (30.2, 22.91), (34.9, 26.78), (40, 30.98),
    (45.1, 35.48), (49.8, 39.89), (54.9, 44.71), (60, 49.8), (65.1, 54.9), (69.8, 60.16),
    (74.9, 66.07), (80, 71.77), (85.1, 78.06), (89.8, 84.61), (94.9, 92.2), (98.04, 96.86),
    (100, 100),
]


def main():
    tones = [0, 5, 10, 20, 25, 30, 40, 50, 62.5, 75, 87.5, 95, 100]
    lines = []
    for tv in tones:
        lines.append("g7share %r %.12g %.12g" % (tv, g7_share(tv, False), g7_share(tv, True)))
    for aim in (0, 2):
        for y_solid, y_paper in ((3.1, 88.4), (12.0, 75.0)):
            for tv in tones:
                lines.append("luminance %d %r %r %r %.12g %.12g" % (
                    aim, tv, y_solid, y_paper, luminance(aim, tv, y_solid, y_paper, False),
                    luminance(aim, tv, y_solid, y_paper, True)))
    for y, y_paper in ((50, 100), (0, 100), (0.01, 100), (0.011, 100), (20, 88.4), (88.4, 88.4)):
        lines.append("npd %r %r %.12g" % (y, y_paper, npd(y, y_paper)))
    for c in (0, 10, 25, 50, 75, 100):
        lines.append("tr015my %r %.12g" % (c, tr015_my(c)))
    for c, m in G7_TABLE:
        lines.append("g7table %r %r" % (c, m))
    solid = (22.0, 3.5, -2.0)
    paper = (95.0, 0.8, -4.5)
    for aim in (0, 1, 2):
        for gray_limit in (0, 60, 120):
            for tv in (0, 10, 25, 50, 70, 80, 90, 100):
                lab = grey_target(aim, tv, gray_limit, solid, paper)
                lines.append("target %d %r %r %r %r %r %r %r %r %.12g %.12g %.12g" % (
                    aim, tv, gray_limit, *solid, *paper, *lab))
    black_solid = (18.0, 0.6, 1.2)
    for aim in (0, 2):
        for tv in (0, 20, 50, 80, 100):
            xyz = black_target(aim, tv, black_solid, paper)
            lines.append("black %d %r %r %r %r %r %r %r %.12g %.12g %.12g" % (
                aim, tv, *black_solid, *paper, *xyz))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "aim_curves.txt")
    with open(path, "w") as out:
        out.write("# written by aim_curves.py; see there for the line kinds\n")
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
