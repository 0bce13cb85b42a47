# The demo robot cell as a FreeCAD document (built by build_demo.py under freecadcmd).
#
# A six-axis arm (robot A, cells A1..A6) and a turntable (robot B, cell B1), each joint an
# App::Part whose placement is an expression of its cell in the spreadsheet "Kinemo". The
# cells hold the teach windows' scroll-bar values: 180 is a joint's zero, one step a degree.
# When a data folder lies beside the document, the cells start at its current position.

import os
import struct
import zipfile
from xml.sax.saxutils import quoteattr

import FreeCAD
from FreeCAD import Placement, Rotation, Vector

# Every joint turns by (cell - offset) * scale degrees: the demo workcell's teach windows give
# a joint's zero as 180 on a scroll bar of 0..360.
OFFSET = 180
SCALE_DEG = 1

# name, cell, parent, joint origin in the parent, axis of rotation, offset, degrees per step
JOINTS = [
    ("Achse1", "A1", "RoboterA", (0, 0, 120), (0, 0, 1), OFFSET, SCALE_DEG),
    ("Achse2", "A2", "Achse1", (0, 0, 180), (0, 1, 0), OFFSET, SCALE_DEG),
    ("Achse3", "A3", "Achse2", (0, 0, 500), (0, 1, 0), OFFSET, SCALE_DEG),
    ("Achse4", "A4", "Achse3", (400, 0, 0), (1, 0, 0), OFFSET, SCALE_DEG),
    ("Achse5", "A5", "Achse4", (120, 0, 0), (0, 1, 0), OFFSET, SCALE_DEG),
    ("Achse6", "A6", "Achse5", (80, 0, 0), (1, 0, 0), OFFSET, SCALE_DEG),
    ("Teller", "B1", "DrehtischB", (0, 0, 60), (0, 0, 1), OFFSET, SCALE_DEG),
]

# name, kind, parent, size, position in the parent; boxes are (length, width, height),
# cylinders (radius, height) along their direction (z unless given as a 6th field).
SOLIDS = [
    ("Boden", "box", None, (2000, 1200, 10), (-600, -600, -10)),
    ("Sockel", "cylinder", "RoboterA", (110, 120), (0, 0, 0)),
    ("Saeule", "cylinder", "Achse1", (90, 180), (0, 0, 0)),
    ("Oberarm", "box", "Achse2", (80, 90, 500), (-40, -45, 0)),
    ("Ellbogen", "cylinder", "Achse3", (55, 110), (0, -55, 0), (0, 1, 0)),
    ("Unterarm", "box", "Achse3", (400, 70, 60), (0, -35, -30)),
    ("Handgelenk", "box", "Achse4", (120, 50, 50), (0, -25, -25)),
    ("Hand", "cylinder", "Achse5", (30, 80), (0, 0, 0), (1, 0, 0)),
    ("Flansch", "cylinder", "Achse6", (40, 15), (0, 0, 0), (1, 0, 0)),
    ("Finger1", "box", "Achse6", (70, 12, 20), (15, 10, -10)),
    ("Finger2", "box", "Achse6", (50, 12, 20), (15, -22, -10)),
    ("Unterbau", "cylinder", "DrehtischB", (250, 60), (0, 0, 0)),
    ("Platte", "cylinder", "Teller", (240, 20), (0, 0, 0)),
    ("Werkstueck", "box", "Teller", (200, 120, 80), (20, -60, 20)),
]

COLOURS = {
    "Boden": (0.55, 0.55, 0.58),
    "Sockel": (0.25, 0.25, 0.28),
    "Saeule": (0.95, 0.55, 0.1),
    "Oberarm": (0.95, 0.55, 0.1),
    "Ellbogen": (0.3, 0.3, 0.32),
    "Unterarm": (0.95, 0.55, 0.1),
    "Handgelenk": (0.3, 0.3, 0.32),
    "Hand": (0.95, 0.55, 0.1),
    "Flansch": (0.3, 0.3, 0.32),
    "Finger1": (0.2, 0.45, 0.8),
    "Finger2": (0.2, 0.45, 0.8),
    "Unterbau": (0.25, 0.25, 0.28),
    "Platte": (0.2, 0.6, 0.35),
    "Werkstueck": (0.8, 0.15, 0.15),
}


def joint_expression(cell, origin, axis, offset, scale):
    x, y, z = origin
    ax, ay, az = axis
    return (
        f"create(<<placement>>; create(<<vector>>; {x}; {y}; {z}); "
        f"create(<<rotation>>; create(<<vector>>; {ax}; {ay}; {az}); "
        f"(Kinemo.{cell} - {offset}) * {scale} deg))"
    )


def read_int16s(path):
    with open(path, "rb") as f:
        data = f.read()
    return list(struct.unpack(f"<{len(data) // 2}h", data[: len(data) // 2 * 2]))


def start_values(data):
    """Cells of the data folder's current position, A1..F10; missing files leave 180."""
    values = {f"{r}{a}": OFFSET for r in "ABCDEF" for a in range(1, 11)}
    try:
        current = read_int16s(os.path.join(data, "Gesamt.dat"))[1]
    except (OSError, IndexError):
        return values
    for r in "ABCDEF":
        try:
            axes = read_int16s(os.path.join(data, r, f"Position{current}.dat"))
        except OSError:
            continue
        for a, v in enumerate(axes[:10], start=1):
            values[f"{r}{a}"] = v
    return values


def build(path):
    doc = FreeCAD.newDocument("Roboterzelle")
    sheet = doc.addObject("Spreadsheet::Sheet", "Kinemo")
    for cell, value in start_values(os.path.join(os.path.dirname(path), "data")).items():
        sheet.set(cell, str(value))

    parts = {}
    for name, label in (("RoboterA", "Roboter A"), ("DrehtischB", "Drehtisch B")):
        parts[name] = doc.addObject("App::Part", name)
        parts[name].Label = label
    parts["DrehtischB"].Placement = Placement(Vector(900, 0, 0), Rotation())
    for name, cell, parent, origin, axis, offset, scale in JOINTS:
        part = doc.addObject("App::Part", name)
        part.Label = f"{name} ({cell})"
        parts[parent].addObject(part)
        part.setExpression(".Placement", joint_expression(cell, origin, axis, offset, scale))
        parts[name] = part

    for solid in SOLIDS:
        name, kind, parent, size, at = solid[:5]
        direction = Vector(*solid[5]) if len(solid) > 5 else Vector(0, 0, 1)
        if kind == "box":
            obj = doc.addObject("Part::Box", name)
            obj.Length, obj.Width, obj.Height = size
            obj.Placement = Placement(Vector(*at), Rotation())
        else:
            obj = doc.addObject("Part::Cylinder", name)
            obj.Radius, obj.Height = size
            obj.Placement = Placement(Vector(*at), Rotation(Vector(0, 0, 1), direction))
        if parent:
            parts[parent].addObject(obj)

    doc.recompute()
    broken = [o.Name for o in doc.Objects if "Invalid" in o.State or "Error" in o.State]
    if broken:
        raise RuntimeError("Objekte mit Fehlern: " + ", ".join(broken))
    doc.saveAs(path)
    shown = ("App::Part", "Part::Box", "Part::Cylinder")
    add_view(path, [o.Name for o in doc.Objects if o.TypeId in shown])
    return doc


def packed(rgb):
    r, g, b = (int(c * 255 + 0.5) for c in rgb)
    return (r << 24) | (g << 16) | (b << 8)  # the low byte is transparency: none


def camera():
    """An isometric view of the whole cell, as Coin3D's camera node text."""
    turn = Rotation(Vector(0.742906, 0.307722, 0.594473), 1.217116 * 180 / 3.141592653589793)
    centre, distance = Vector(450, 0, 550), 6000
    position = centre - turn.multVec(Vector(0, 0, -1)) * distance
    axis, angle = turn.Axis, turn.Angle
    return (
        "OrthographicCamera {\n  viewportMapping ADJUST_CAMERA\n"
        f"  position {position.x:.3f} {position.y:.3f} {position.z:.3f}\n"
        f"  orientation {axis.x:.6f} {axis.y:.6f} {axis.z:.6f}  {angle:.6f}\n"
        f"  aspectRatio 1\n  focalDistance {distance}\n  height 2900\n}}\n"
    )


def add_view(path, names):
    """Writes the view side (visibility, colours, camera) that freecadcmd does not save."""
    providers = []
    for name in names:
        props = ['<Property name="Visibility" type="App::PropertyBool" status="1">'
                 '<Bool value="true"/></Property>']
        if name in COLOURS:
            props.append('<Property name="ShapeColor" type="App::PropertyColor" status="1">'
                         f'<PropertyColor value="{packed(COLOURS[name])}"/></Property>')
        providers.append(
            f'<ViewProvider name="{name}" expanded="0"><Properties Count="{len(props)}" '
            f'TransientCount="0">{"".join(props)}</Properties></ViewProvider>'
        )
    xml = (
        "<?xml version='1.0' encoding='utf-8'?>\n"
        '<Document SchemaVersion="1">'
        f'<ViewProviderData Count="{len(providers)}">{"".join(providers)}</ViewProviderData>'
        f"<Camera settings={quoteattr(camera(), {chr(10): '&#10;'})}/></Document>\n"
    )
    with zipfile.ZipFile(path, "a", zipfile.ZIP_DEFLATED) as z:
        if "GuiDocument.xml" not in z.namelist():
            z.writestr("GuiDocument.xml", xml)
