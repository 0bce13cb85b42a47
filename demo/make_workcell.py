#!/usr/bin/env python3
"""Writes the demo workcell: the assembly document, six robot models with their meshes, and
the data folder with a taught motion, the robot-type presets and the axis labels.

    demo/make_workcell.py [FOLDER]      (default: demo/workcell beside this script)

The output is the same byte for byte on every run; the committed folder is this script's
output, and a test checks that they agree. Edit this script, not the files it writes.
"""

import math
import os
import struct
import sys

# ---------------------------------------------------------------------------------------------
# Small writers

def fmt(x):
    """A number as URDF and the document write it: at most six decimals, no trailing zeros."""
    text = "%.6f" % x
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def vec(*xs):
    return " ".join(fmt(x) for x in xs)


def write(root, name, data):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(path, "wb") as f:
        f.write(data)


def int16s(values):
    return b"".join(struct.pack("<h", int(v)) for v in values)


# ---------------------------------------------------------------------------------------------
# Meshes: prisms extruded from a polygon, as binary STL

def prism(outline, height, axis="z"):
    """Triangles of the polygon outline (counter-clockwise, convex or star-shaped around the
    origin) extruded from 0 to height along z, then turned so that z becomes the given axis."""
    tris = []
    n = len(outline)
    for i in range(n):
        (x0, y0), (x1, y1) = outline[i], outline[(i + 1) % n]
        tris.append(((0, 0, height), (x0, y0, height), (x1, y1, height)))
        tris.append(((0, 0, 0), (x1, y1, 0), (x0, y0, 0)))
        tris.append(((x0, y0, 0), (x1, y1, 0), (x1, y1, height)))
        tris.append(((x0, y0, 0), (x1, y1, height), (x0, y0, height)))
    if axis == "x":  # z -> x, x -> y, y -> z
        tris = [tuple((p[2], p[0], p[1]) for p in t) for t in tris]
    elif axis == "y":  # z -> y, y -> x, x -> z
        tris = [tuple((p[1], p[2], p[0]) for p in t) for t in tris]
    elif axis == "xz":  # the outline in the x-z plane, extruded along -y
        tris = [tuple((p[0], -p[2], p[1]) for p in t) for t in tris]
    return tris


def stl(name, tris):
    header = ("Kinemo-Demo " + name).encode("ascii").ljust(80, b" ")
    out = [header, struct.pack("<I", len(tris))]
    for a, b, c in tris:
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        nrm = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        length = math.sqrt(sum(x * x for x in nrm)) or 1.0
        out.append(struct.pack("<3f", *[x / length for x in nrm]))
        for p in (a, b, c):
            out.append(struct.pack("<3f", *p))
        out.append(b"\0\0")
    return b"".join(out)


def regular(n, r, phase=0.0):
    return [(r * math.cos(phase + 2 * math.pi * i / n), r * math.sin(phase + 2 * math.pi * i / n))
            for i in range(n)]


def stadium(length, r, steps=8):
    """A plate with round ends from (0,0) to (length,0), shifted so the origin is inside."""
    pts = []
    for i in range(steps + 1):
        a = -math.pi / 2 + math.pi * i / steps
        pts.append((length + r * math.cos(a), r * math.sin(a)))
    for i in range(steps + 1):
        a = math.pi / 2 + math.pi * i / steps
        pts.append((r * math.cos(a), r * math.sin(a)))
    return pts


def star(n, outer, inner):
    pts = []
    for i in range(2 * n):
        r = outer if i % 2 == 0 else inner
        a = math.pi * i / n
        pts.append((r * math.cos(a), r * math.sin(a)))
    return pts


def shift(tris, dx=0.0, dy=0.0, dz=0.0):
    return [tuple((p[0] + dx, p[1] + dy, p[2] + dz) for p in t) for t in tris]


MESHES = {
    # Arm A's tool flange: a hexagonal disc along x.
    "robots/meshes/flansch.stl": prism(regular(6, 0.05), 0.03, "x"),
    # SCARA arm plates with round ends, centred on their joints.
    "robots/meshes/scara_arm1.stl": shift(prism(stadium(0.35, 0.07), 0.06), dz=-0.03),
    "robots/meshes/scara_arm2.stl": shift(prism(stadium(0.30, 0.055), 0.05), dz=-0.025),
    # The gantry's carriage: a trapezoid block.
    "robots/meshes/portalwagen.stl": shift(
        prism([(-0.11, -0.09), (0.11, -0.09), (0.08, 0.09), (-0.08, 0.09)], 0.16, "y"),
        dy=-0.08),
    # The turntable's plate: a twelve-pointed star.
    "robots/meshes/drehteller.stl": prism(star(12, 0.36, 0.31), 0.04),
    # A gripper jaw: an L in the x-z plane, extruded along y.
    "robots/meshes/backe.stl": shift(
        prism([(0, 0), (0.05, 0), (0.05, 0.02), (0.02, 0.02), (0.02, 0.12), (0, 0.12)],
              0.04, "xz"),
        dx=-0.02, dy=0.02, dz=-0.12),
    # Arm F's shoulder: an octagonal column.
    "robots/meshes/schulter.stl": prism(regular(8, 0.13, math.pi / 8), 0.22),
}

# ---------------------------------------------------------------------------------------------
# URDF

class Urdf:
    def __init__(self, name, materials):
        self.lines = ['<?xml version="1.0"?>', '<robot name="%s">' % name]
        for mname, rgba in materials:
            self.lines.append('  <material name="%s"><color rgba="%s"/></material>'
                              % (mname, vec(*rgba)))
        self.link_open = False

    def link(self, name, visuals=()):
        """visuals: (geometry xml, xyz, rpy, material)."""
        if not visuals:
            self.lines.append('  <link name="%s"/>' % name)
            return
        self.lines.append('  <link name="%s">' % name)
        for geometry, xyz, rpy, material in visuals:
            self.lines.append('    <visual>')
            self.lines.append('      <origin xyz="%s" rpy="%s"/>' % (vec(*xyz), vec(*rpy)))
            self.lines.append('      <geometry>%s</geometry>' % geometry)
            self.lines.append('      <material name="%s"/>' % material)
            self.lines.append('    </visual>')
        self.lines.append('  </link>')

    def joint(self, name, kind, parent, child, xyz=(0, 0, 0), rpy=(0, 0, 0), axis=None,
              limit=None, mimic=None):
        self.lines.append('  <joint name="%s" type="%s">' % (name, kind))
        self.lines.append('    <parent link="%s"/><child link="%s"/>' % (parent, child))
        self.lines.append('    <origin xyz="%s" rpy="%s"/>' % (vec(*xyz), vec(*rpy)))
        if axis:
            self.lines.append('    <axis xyz="%s"/>' % vec(*axis))
        if limit:
            self.lines.append('    <limit lower="%s" upper="%s" effort="100" velocity="1"/>'
                              % (fmt(limit[0]), fmt(limit[1])))
        if mimic:
            self.lines.append('    <mimic joint="%s" multiplier="%s" offset="%s"/>'
                              % (mimic[0], fmt(mimic[1]), fmt(mimic[2])))
        self.lines.append('  </joint>')

    def text(self):
        return "\n".join(self.lines + ["</robot>", ""])


def box(x, y, z):
    return '<box size="%s"/>' % vec(x, y, z)


def cyl(r, length):
    return '<cylinder radius="%s" length="%s"/>' % (fmt(r), fmt(length))


def sphere(r):
    return '<sphere radius="%s"/>' % fmt(r)


def mesh(name):
    return '<mesh filename="meshes/%s"/>' % name


DEG = math.pi / 180
ROT_X = (0, math.pi / 2, 0)   # turns a z-cylinder to lie along x
ROT_Y = (math.pi / 2, 0, 0)   # turns a z-cylinder to lie along y


class ArmGeometry:
    def __init__(self, base_h, shoulder_h, upper, fore, wrist, tool):
        self.base_h = base_h          # j1 sits on the base at this height
        self.shoulder_h = shoulder_h  # j2 above j1
        self.upper = upper            # j2 -> j3 along z
        self.fore = fore              # j3 -> j5 along x (j4 on the way)
        self.wrist = wrist            # j5 -> flange face along x
        self.tool = tool              # flange face -> between the fingertips


ARM_A = ArmGeometry(0.12, 0.33, 0.6, 0.6, 0.09, 0.16)
ARM_F = ArmGeometry(0.10, 0.22, 0.5, 0.5, 0.08, 0.14)


def arm_urdf(name, g, colour, accent, shoulder_mesh=False, table=None, part=False):
    u = Urdf(name, [("farbe", colour), ("akzent", accent), ("dunkel", (0.2, 0.2, 0.22, 1)),
                    ("stahl", (0.62, 0.64, 0.68, 1)), ("teil", (0.15, 0.45, 0.85, 1)),
                    ("tisch", (0.55, 0.42, 0.3, 1))])
    base = [(cyl(0.2, g.base_h), (0, 0, g.base_h / 2), (0, 0, 0), "dunkel")]
    if table:  # a stand beside the robot that parts are taken from
        tx, ty, th = table
        base += [(box(0.4, 0.4, 0.04), (tx, ty, th - 0.02), (0, 0, 0), "tisch"),
                 (box(0.06, 0.06, th - 0.04), (tx, ty, (th - 0.04) / 2), (0, 0, 0), "dunkel")]
    u.link("sockel", base)
    if shoulder_mesh:
        turret = [(mesh("schulter.stl"), (0, 0, 0), (0, 0, 0), "farbe")]
    else:
        turret = [(cyl(0.16, g.shoulder_h * 0.7), (0, 0, g.shoulder_h * 0.35), (0, 0, 0),
                   "farbe")]
    turret.append((cyl(0.09, 0.3), (0, 0, g.shoulder_h), ROT_Y, "akzent"))
    u.link("karussell", turret)
    u.link("oberarm", [(box(0.12, 0.14, g.upper), (0, 0, g.upper / 2), (0, 0, 0), "farbe"),
                       (cyl(0.08, 0.24), (0, 0, g.upper), ROT_Y, "akzent")])
    u.link("unterarm", [(box(g.fore * 0.5, 0.11, 0.11), (g.fore * 0.25, 0, 0), (0, 0, 0),
                         "farbe")])
    u.link("handgelenk", [(cyl(0.05, g.fore * 0.5), (g.fore * 0.25, 0, 0), ROT_X, "farbe"),
                          (sphere(0.065), (g.fore * 0.5, 0, 0), (0, 0, 0), "akzent")])
    u.link("hand", [(cyl(0.045, g.wrist - 0.03), ((g.wrist - 0.03) / 2, 0, 0), ROT_X, "stahl")])
    flange = [(mesh("flansch.stl"), (0, 0, 0), (0, 0, 0), "dunkel"),
              (box(0.05, 0.16, 0.06), (0.055, 0, 0), (0, 0, 0), "stahl")]
    if part:  # the part it carries, held between the fingers
        flange.append((box(0.07, 0.07, 0.07), (g.tool - 0.005, 0, 0), (0, 0, 0), "teil"))
    u.link("flansch", flange)
    u.link("finger_links", [(box(0.1, 0.02, 0.04), (0.05, 0, 0), (0, 0, 0), "stahl")])
    u.link("finger_rechts", [(box(0.1, 0.02, 0.04), (0.05, 0, 0), (0, 0, 0), "stahl")])
    u.joint("j1", "revolute", "sockel", "karussell", (0, 0, g.base_h), axis=(0, 0, 1),
            limit=(-170 * DEG, 170 * DEG))
    u.joint("j2", "revolute", "karussell", "oberarm", (0, 0, g.shoulder_h), axis=(0, 1, 0),
            limit=(-100 * DEG, 130 * DEG))
    u.joint("j3", "revolute", "oberarm", "unterarm", (0, 0, g.upper), axis=(0, 1, 0),
            limit=(-150 * DEG, 150 * DEG))
    u.joint("j4", "revolute", "unterarm", "handgelenk", (g.fore * 0.5, 0, 0), axis=(1, 0, 0),
            limit=(-180 * DEG, 180 * DEG))
    u.joint("j5", "revolute", "handgelenk", "hand", (g.fore * 0.5, 0, 0), axis=(0, 1, 0),
            limit=(-125 * DEG, 125 * DEG))
    u.joint("j6", "revolute", "hand", "flansch", (g.wrist - 0.03, 0, 0), axis=(1, 0, 0),
            limit=(-180 * DEG, 180 * DEG))
    # The fingers open symmetrically: the right one mirrors the left.
    u.joint("greifer", "prismatic", "flansch", "finger_links", (g.tool - 0.1 + 0.03, 0.01, 0),
            axis=(0, 1, 0), limit=(0, 0.06))
    u.joint("greifer_rechts", "prismatic", "flansch", "finger_rechts",
            (g.tool - 0.1 + 0.03, -0.01, 0), axis=(0, 1, 0), limit=(-0.06, 0),
            mimic=("greifer", -1, 0))
    return u.text()


def scara_urdf():
    u = Urdf("scara", [("weiss", (0.92, 0.92, 0.9, 1)), ("blau", (0.1, 0.3, 0.65, 1)),
                       ("dunkel", (0.2, 0.2, 0.22, 1)), ("stahl", (0.62, 0.64, 0.68, 1))])
    u.link("sockel", [(cyl(0.14, 0.55), (0, 0, 0.275), (0, 0, 0), "weiss"),
                      (box(0.36, 0.36, 0.04), (0, 0, 0.02), (0, 0, 0), "dunkel")])
    u.link("arm1", [(mesh("scara_arm1.stl"), (0, 0, 0.03), (0, 0, 0), "weiss")])
    u.link("arm2", [(mesh("scara_arm2.stl"), (0, 0, 0.02), (0, 0, 0), "blau"),
                    (cyl(0.05, 0.12), (0.3, 0, 0.06), (0, 0, 0), "weiss")])
    u.link("pinole", [(cyl(0.016, 0.35), (0, 0, 0.02), (0, 0, 0), "stahl")])
    u.link("werkzeug", [(cyl(0.035, 0.04), (0, 0, -0.02), (0, 0, 0), "dunkel"),
                        (box(0.08, 0.02, 0.05), (0, 0, -0.065), (0, 0, 0), "blau")])
    u.joint("j1", "revolute", "sockel", "arm1", (0, 0, 0.58), axis=(0, 0, 1),
            limit=(-130 * DEG, 130 * DEG))
    u.joint("j2", "revolute", "arm1", "arm2", (0.35, 0, 0.07), axis=(0, 0, 1),
            limit=(-145 * DEG, 145 * DEG))
    u.joint("j3", "prismatic", "arm2", "pinole", (0.3, 0, 0), axis=(0, 0, -1), limit=(0, 0.2))
    u.joint("j4", "revolute", "pinole", "werkzeug", (0, 0, -0.16), axis=(0, 0, 1),
            limit=(-360 * DEG, 360 * DEG))
    return u.text()


GANTRY_X, GANTRY_Y, GANTRY_H = 1.8, 1.1, 1.7


def gantry_urdf():
    u = Urdf("portal", [("gruen", (0.25, 0.55, 0.35, 1)), ("grau", (0.6, 0.6, 0.62, 1)),
                        ("dunkel", (0.2, 0.2, 0.22, 1)), ("gelb", (0.95, 0.75, 0.1, 1))])
    hx, hy = GANTRY_X / 2, GANTRY_Y / 2
    frame = []
    for sx in (-1, 1):
        for sy in (-1, 1):
            frame.append((box(0.08, 0.08, GANTRY_H), (sx * hx, sy * hy, GANTRY_H / 2), (0, 0, 0),
                          "gruen"))
    for sy in (-1, 1):  # the two rails the bridge runs on, along x
        frame.append((box(GANTRY_X + 0.08, 0.1, 0.1), (0, sy * hy, GANTRY_H + 0.05), (0, 0, 0),
                      "gruen"))
    u.link("gestell", frame)
    u.link("bruecke", [(box(0.14, GANTRY_Y + 0.1, 0.12), (0, 0, 0.06), (0, 0, 0), "grau")])
    u.link("wagen", [(mesh("portalwagen.stl"), (0, 0, 0), (0, 0, 0), "gelb")])
    u.link("saeule", [(box(0.08, 0.08, 0.9), (0, 0, 0.45), (0, 0, 0), "grau")])
    u.link("greifer", [(cyl(0.05, 0.06), (0, 0, -0.03), (0, 0, 0), "dunkel"),
                       (box(0.14, 0.04, 0.08), (0, 0, -0.1), (0, 0, 0), "gelb")])
    u.joint("x", "prismatic", "gestell", "bruecke", (-hx + 0.1, 0, GANTRY_H + 0.1),
            axis=(1, 0, 0), limit=(0, GANTRY_X - 0.2))
    u.joint("y", "prismatic", "bruecke", "wagen", (0, -hy + 0.1, 0.02), axis=(0, 1, 0),
            limit=(0, GANTRY_Y - 0.2))
    # The column hangs from the carriage and travels down through it.
    u.joint("z", "prismatic", "wagen", "saeule", (0, 0, -0.6), axis=(0, 0, -1),
            limit=(0, 0.7))
    u.joint("c", "revolute", "saeule", "greifer", (0, 0, 0), axis=(0, 0, 1),
            limit=(-180 * DEG, 180 * DEG))
    return u.text()


def turntable_urdf():
    # Petrol, not red: red is the colour of colliding links.
    u = Urdf("drehtisch", [("dunkel", (0.22, 0.22, 0.25, 1)), ("petrol", (0.1, 0.45, 0.52, 1)),
                           ("stahl", (0.62, 0.64, 0.68, 1))])
    u.link("sockel", [(cyl(0.3, 0.32), (0, 0, 0.16), (0, 0, 0), "dunkel")])
    u.link("teller", [(mesh("drehteller.stl"), (0, 0, 0), (0, 0, 0), "petrol"),
                      (box(0.05, 0.2, 0.05), (0.2, 0, 0.065), (0, 0, 0), "stahl"),
                      (box(0.05, 0.2, 0.05), (-0.2, 0, 0.065), (0, 0, 0), "stahl"),
                      (cyl(0.03, 0.02), (0, 0.25, 0.05), (0, 0, 0), "stahl")])
    u.joint("drehen", "revolute", "sockel", "teller", (0, 0, 0.32), axis=(0, 0, 1),
            limit=(-360 * DEG, 360 * DEG))
    return u.text()


RAIL = 1.6


def linear_urdf():
    u = Urdf("linearachse", [("blau", (0.15, 0.35, 0.7, 1)), ("grau", (0.6, 0.6, 0.62, 1)),
                             ("dunkel", (0.2, 0.2, 0.22, 1)), ("stahl", (0.62, 0.64, 0.68, 1))])
    u.link("schiene", [(box(RAIL, 0.12, 0.1), (RAIL / 2, 0, 0.95), (0, 0, 0), "grau"),
                       (box(0.1, 0.1, 0.9), (0.05, 0, 0.45), (0, 0, 0), "dunkel"),
                       (box(0.1, 0.1, 0.9), (RAIL - 0.05, 0, 0.45), (0, 0, 0), "dunkel")])
    u.link("schlitten", [(box(0.22, 0.2, 0.14), (0, 0, 0), (0, 0, 0), "blau")])
    u.link("hub", [(box(0.06, 0.06, 0.5), (0, 0, 0.25), (0, 0, 0), "stahl"),
                   (box(0.16, 0.06, 0.04), (0, 0, 0.02), (0, 0, 0), "blau")])
    u.link("backe_links", [(mesh("backe.stl"), (0, 0, 0), (0, 0, 0), "dunkel")])
    u.link("backe_rechts", [(mesh("backe.stl"), (0, 0, 0), (0, 0, math.pi), "dunkel")])
    u.joint("fahren", "prismatic", "schiene", "schlitten", (0.15, 0, 0.95), axis=(1, 0, 0),
            limit=(0, RAIL - 0.3))
    u.joint("heben", "prismatic", "schlitten", "hub", (0, -0.13, -0.45), axis=(0, 0, -1),
            limit=(0, 0.35))
    u.joint("greifen", "prismatic", "hub", "backe_links", (-0.03, 0, 0), axis=(-1, 0, 0),
            limit=(0, 0.05))
    u.joint("greifen_rechts", "prismatic", "hub", "backe_rechts", (0.03, 0, 0), axis=(1, 0, 0),
            limit=(0, 0.05), mimic=("greifen", 1, 0))
    return u.text()


# ---------------------------------------------------------------------------------------------
# The cell, its presets and labels

# letter, name, model, base xyz, yaw (degrees), preset, axes: (joint, kind, Bereich, small,
# large, label[, zero]).  kind "deg": cell = degrees + zero (half the range unless given), so
# that the scroll bar spans the joint's limits; "mm": cell = millimetres.
ROBOTS = [
    ("A", "Knickarm", "robots/knickarm.urdf", (-1.0, -0.6, 0), 0, "Amsel", [
        ("j1", "deg", 340, 1, 10, "Drehen"), ("j2", "deg", 230, 1, 10, "Schwenken Oberarm", 100),
        ("j3", "deg", 300, 1, 10, "Schwenken Unterarm"), ("j4", "deg", 360, 1, 10, "Drehen Hand"),
        ("j5", "deg", 250, 1, 10, "Kippen Hand"), ("j6", "deg", 360, 1, 10, "Drehen Flansch"),
        ("greifer", "mm", 60, 1, 5, "Greifer öffnen")]),
    ("B", "SCARA", "robots/scara.urdf", (1.0, -1.3, 0), 90, "Bussard", [
        ("j1", "deg", 260, 1, 10, "Drehen Arm 1"), ("j2", "deg", 290, 1, 10, "Drehen Arm 2"),
        ("j3", "mm", 200, 1, 10, "Pinole senken"), ("j4", "deg", 360, 1, 15, "Drehen Werkzeug")]),
    ("C", "Portal", "robots/portal.urdf", (0.1, 1.1, 0), 0, "Condor", [
        ("x", "mm", 1600, 5, 50, "Fahren X"), ("y", "mm", 900, 5, 50, "Fahren Y"),
        ("z", "mm", 700, 5, 50, "Senken Z"), ("c", "deg", 360, 1, 15, "Drehen Greifer")]),
    ("D", "Drehtisch", "robots/drehtisch.urdf", (0.0, -0.6, 0), 0, "Dohle_S", [
        ("drehen", "deg", 720, 1, 15, "Drehen Teller")]),
    ("E", "Linearachse", "robots/linearachse.urdf", (-2.1, -0.2, 0), 90, "Elster", [
        ("fahren", "mm", 1300, 5, 50, "Fahren"), ("heben", "mm", 350, 1, 10, "Senken"),
        ("greifen", "mm", 50, 1, 5, "Greifer öffnen")]),
    ("F", "Knickarm 2", "robots/knickarm_klein.urdf", (1.75, 0.1, 0), 180, "Falke", [
        ("j1", "deg", 340, 1, 10, "Drehen"), ("j2", "deg", 230, 1, 10, "Schwenken Oberarm", 100),
        ("j3", "deg", 300, 1, 10, "Schwenken Unterarm"), ("j4", "deg", 360, 1, 10, "Drehen Hand"),
        ("j5", "deg", 250, 1, 10, "Kippen Hand"), ("j6", "deg", 360, 1, 10, "Drehen Flansch"),
        ("greifer", "mm", 60, 1, 5, "Greifer öffnen")]),
]

UNUSED_AXIS = (0, 1, 10)  # an axis a robot does not have: the scroll bar stays at 0

# The presets: the six robot types above, then four more kinds a user may set up.
EXTRA_PRESETS = [
    ("Geier", [(360, 1, 10)] * 6 + [(100, 1, 10)]),      # large six-axis arm with a tool axis
    ("Habicht", [(1000, 5, 50), (360, 1, 10)]),          # lifting column with a turning head
    ("Ibis", [(240, 1, 10), (720, 1, 15)]),               # tilting and turning positioner
    ("Sonstiges", [(720, 1, 10)] * 10),                   # anything else: the usual defaults
]


def preset_values(axes):
    values = []
    for a in range(10):
        values += list(axes[a]) if a < len(axes) else list(UNUSED_AXIS)
    return values


def zero_cell(axis):
    """The cell of a revolute axis at 0 degrees."""
    return axis[6] if len(axis) > 6 else axis[2] / 2


def cell_of(axis, value):
    """The cell for a joint value (degrees or millimetres)."""
    kind, bereich = axis[1], axis[2]
    cell = value + zero_cell(axis) if kind == "deg" else value
    return int(round(min(max(cell, 0), bereich)))


# What the window calls the links, where their names are not plain German words.
LINK_LABELS = {
    "A": [("sockel", "Sockel mit Ablage"), ("karussell", "Karussell"), ("oberarm", "Oberarm"),
          ("unterarm", "Unterarm"), ("handgelenk", "Handgelenk"), ("hand", "Hand"),
          ("flansch", "Flansch mit Teil"), ("finger_links", "Finger links"),
          ("finger_rechts", "Finger rechts")],
    "B": [("sockel", "Sockel"), ("arm1", "Arm 1"), ("arm2", "Arm 2"), ("pinole", "Pinole"),
          ("werkzeug", "Werkzeug")],
    "C": [("gestell", "Gestell"), ("bruecke", "Brücke"), ("wagen", "Wagen"), ("saeule", "Säule"),
          ("greifer", "Greifer")],
    "D": [("sockel", "Sockel"), ("teller", "Drehteller")],
    "E": [("schiene", "Schiene"), ("schlitten", "Schlitten"), ("hub", "Hub"),
          ("backe_links", "Backe links"), ("backe_rechts", "Backe rechts")],
    "F": [("sockel", "Sockel mit Ablage"), ("karussell", "Karussell"), ("oberarm", "Oberarm"),
          ("unterarm", "Unterarm"), ("handgelenk", "Handgelenk"), ("hand", "Hand"),
          ("flansch", "Flansch"), ("finger_links", "Finger links"),
          ("finger_rechts", "Finger rechts")],
}

# Links that touch by design: the wrist's ball reaches into the flange, gripper jaws close on
# each other, the gantry's column runs through its bridge and the carriage along the frame.
ALLOWED = [("A:handgelenk", "A:flansch"), ("A:finger_links", "A:finger_rechts"),
           ("F:handgelenk", "F:flansch"), ("F:finger_links", "F:finger_rechts"),
           ("C:bruecke", "C:saeule"), ("C:gestell", "C:wagen"),
           ("E:backe_links", "E:backe_rechts")]


def assembly_xml():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!-- The demo workcell: six robots around a turntable. Cells A1..F10 drive',
             '     their joints; "offset" puts a revolute axis\'s zero at half its range.',
             '     <link> gives a link the name the collision panel shows; <allow> names',
             '     links that touch by design. -->',
             '<assembly>', '  <floor size="5" spacing="0.25"/>']
    for letter, name, model, xyz, yaw, _, axes in ROBOTS:
        lines.append('  <robot letter="%s" name="%s" model="%s">' % (letter, name, model))
        lines.append('    <base xyz="%s" rpy="0 0 %s"/>' % (vec(*xyz), fmt(yaw)))
        for i, axis in enumerate(axes):
            joint, kind = axis[0], axis[1]
            if kind == "deg":
                lines.append('    <axis cell="%s%d" joint="%s" unit="deg" scale="1" offset="%s"/>'
                             % (letter, i + 1, joint, fmt(-zero_cell(axis))))
            else:
                lines.append('    <axis cell="%s%d" joint="%s" unit="mm" scale="1" offset="0"/>'
                             % (letter, i + 1, joint))
        for link, label in LINK_LABELS[letter]:
            lines.append('    <link name="%s" label="%s"/>' % (link, label))
        lines.append('  </robot>')
    for a, b in ALLOWED:
        lines.append('  <allow a="%s" b="%s"/>' % (a, b))
    lines += ['</assembly>', '']
    return "\n".join(lines)


# ---------------------------------------------------------------------------------------------
# The taught motion

def arm_ik(g, base, yaw, target, tool_turn=0.0):
    """Joint angles (degrees) that put arm g's fingertips at target (world), the tool pointing
    straight down, elbow up."""
    dx, dy = target[0] - base[0], target[1] - base[1]
    c, s = math.cos(-yaw * DEG), math.sin(-yaw * DEG)
    lx, ly = c * dx - s * dy, s * dx + c * dy
    j1 = math.atan2(ly, lx)
    r = math.hypot(lx, ly)
    # The wrist's centre sits above the target by the hand's length.
    wr, wz = r, target[2] + g.wrist + g.tool - (g.base_h + g.shoulder_h)
    d = math.hypot(wr, wz)
    l2, l3 = g.upper, g.fore
    cos_gamma = (l2 * l2 + l3 * l3 - d * d) / (2 * l2 * l3)
    gamma = math.acos(max(-1.0, min(1.0, cos_gamma)))
    j3 = math.pi / 2 - gamma
    alpha = math.atan2(wr, wz)
    cos_beta = (l2 * l2 + d * d - l3 * l3) / (2 * l2 * d)
    j2 = alpha - math.acos(max(-1.0, min(1.0, cos_beta)))
    j5 = math.pi / 2 - j2 - j3
    # Check: the forearm's end lands on the wrist's centre.
    fr = l2 * math.sin(j2) + l3 * math.cos(j2 + j3)
    fz = l2 * math.cos(j2) - l3 * math.sin(j2 + j3)
    assert abs(fr - wr) < 1e-6 and abs(fz - wz) < 1e-6, (target, fr, wr, fz, wz)
    return [j1 / DEG, j2 / DEG, j3 / DEG, 0.0, j5 / DEG, tool_turn]


def motion():
    """Ten positions: arm A takes a part from its stand, carries it over the turntable, turns it
    and sets it down; the turntable then turns it on, while the others go about their work."""
    a_base, a_yaw = ROBOTS[0][3], ROBOTS[0][4]
    f_base, f_yaw = ROBOTS[5][3], ROBOTS[5][4]
    # The fingers and the part reach 3 cm past the point between the fingertips: picking, they
    # stop 1 cm above the stands.
    pick_top = (a_base[0], a_base[1] + 0.75, 0.49)  # over A's stand
    table = (0.0, -0.6, 0.36)                         # on the turntable's plate
    # Set down 1 cm too low, the part meets the turntable's plate: the demo's one collision.
    too_low = (table[0], table[1], table[2] - 0.01)
    over = lambda p, h: (p[0], p[1], p[2] + h)
    home_a = [0, 0, 0, 0, 90, 0]
    f_home = [0, 0, 0, 0, 90, 0]
    f_spot1 = (1.35, 0.55, 0.39)
    f_spot2 = (1.25, -0.3, 0.5)

    def a(target, grip, turn=0.0):
        return arm_ik(ARM_A, a_base, a_yaw, target, turn) + [grip]

    def f(target, grip, turn=0.0):
        return arm_ik(ARM_F, f_base, f_yaw, target, turn) + [grip]

    positions = [
        # A                               B (deg, deg, mm, deg)  C (mm)                D    E (mm)          F
        (home_a + [55],                  [0, 0, 0, 0],          [800, 450, 0, 0],      0,   [0, 0, 40],     f_home + [55]),
        (a(over(pick_top, 0.25), 55),    [40, -60, 0, 0],       [300, 200, 0, 0],      0,   [400, 0, 40],   f(over(f_spot1, 0.2), 55)),
        (a(pick_top, 55),                [40, -60, 150, 0],     [300, 200, 500, 0],    0,   [700, 250, 40], f(f_spot1, 55)),
        (a(pick_top, 35),                 [40, -60, 150, 90],    [300, 200, 550, 90],   0,   [700, 250, 12], f(f_spot1, 35)),
        (a(over(pick_top, 0.3), 35),      [40, -60, 0, 90],      [300, 200, 100, 90],   0,   [700, 0, 12],   f(over(f_spot1, 0.3), 35)),
        (a(over(table, 0.3), 35),         [-50, 70, 0, 90],      [1300, 700, 100, 90],  0,   [1200, 0, 12],  f(over(f_spot2, 0.25), 35)),
        (a(over(table, 0.3), 35, 90),     [-50, 70, 150, 180],   [1300, 700, 550, 180], 0,   [1200, 300, 12], f(f_spot2, 35)),
        (a(too_low, 55, 90),             [-50, 70, 150, 180],   [1300, 700, 500, 180], 0,   [1200, 300, 40], f(f_spot2, 55)),
        (a(over(table, 0.3), 55, 90),    [-50, 70, 0, 180],     [1300, 700, 0, 180],   180, [1200, 0, 40],  f(over(f_spot2, 0.25), 55)),
        (home_a + [55],                  [0, 0, 0, 0],          [800, 450, 0, 0],      180, [0, 0, 40],     f_home + [55]),
    ]
    cells = []
    for row in positions:
        per_robot = [row[0], row[1], row[2], [row[3]], row[4], row[5]]
        cells.append([[cell_of(axis, v) for axis, v in zip(robot[6], values)]
                      + [0] * (10 - len(values))
                      for robot, values in zip(ROBOTS, per_robot)])
    return cells


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "workcell")
    write(root, "Roboterzelle.xml", assembly_xml())
    write(root, "robots/knickarm.urdf",
          arm_urdf("knickarm", ARM_A, (0.95, 0.45, 0.05, 1), (0.3, 0.3, 0.32, 1),
                   table=(0, 0.75, 0.45), part=True))
    write(root, "robots/knickarm_klein.urdf",
          arm_urdf("knickarm_klein", ARM_F, (0.95, 0.85, 0.2, 1), (0.25, 0.25, 0.28, 1),
                   shoulder_mesh=True, table=(0.4, -0.45, 0.35)))
    write(root, "robots/scara.urdf", scara_urdf())
    write(root, "robots/portal.urdf", gantry_urdf())
    write(root, "robots/drehtisch.urdf", turntable_urdf())
    write(root, "robots/linearachse.urdf", linear_urdf())
    for name, tris in sorted(MESHES.items()):
        write(root, name, stl(os.path.basename(name), tris))

    data = os.path.join(root, "data")
    cells = motion()
    write(data, "Gesamt.dat", int16s([len(cells), 1]))
    for r, (letter, *_rest) in enumerate(ROBOTS):
        for p, pose in enumerate(cells):
            write(data, "%s/Position%d.dat" % (letter, p + 1), int16s(pose[r]))
    settings = []
    labels = []
    for letter, name, _, _, _, preset, axes in ROBOTS:
        values = preset_values([a[2:5] for a in axes])
        write(data, preset + ".dat", int16s(values))
        settings += values
        for i in range(10):
            labels.append("%s%d %s" % (letter, i + 1, axes[i][5]) if i < len(axes) else "")
    for preset, axes in EXTRA_PRESETS:
        write(data, preset + ".dat", int16s(preset_values(axes)))
    write(data, "Einstellen1.dat", int16s(settings))
    write(data, "Info.dat", "".join(label + "\r\n" for label in labels).encode("cp1252"))


if __name__ == "__main__":
    main()
