# The demo robot cell as a FreeCAD document (built by build_demo.py under freecadcmd).
#
# The knickarm (robot A: joints A1..A6, gripper A7) and the turntable (robot D: D1) of the demo
# workcell, with the workcell's bases, link lengths, zeros and units, so that its positions
# give the same poses here. Each joint is an App::Part whose placement is an expression of its
# cell in the spreadsheet "Kinemo". When a data folder lies beside the document, the cells
# start at its current position.

import os
import struct
import zipfile
from xml.sax.saxutils import quoteattr

import FreeCAD
from FreeCAD import Placement, Rotation, Vector

# The cells hold the teach windows' scroll-bar values 0..range: a joint turns by
# (cell - offset) * scale degrees (a linear axis moves by as many mm), so that the offset,
# half a revolute axis's range, is its zero.
# name, cell, parent, origin in the parent (mm), axis, offset, scale, "rot" or "lin"
JOINTS = [
    ("Achse1", "A1", "RoboterA", (0, 0, 120), (0, 0, 1), 170, 1, "rot"),
    ("Achse2", "A2", "Achse1", (0, 0, 330), (0, 1, 0), 100, 1, "rot"),
    ("Achse3", "A3", "Achse2", (0, 0, 600), (0, 1, 0), 150, 1, "rot"),
    ("Achse4", "A4", "Achse3", (300, 0, 0), (1, 0, 0), 180, 1, "rot"),
    ("Achse5", "A5", "Achse4", (300, 0, 0), (0, 1, 0), 125, 1, "rot"),
    ("Achse6", "A6", "Achse5", (60, 0, 0), (1, 0, 0), 180, 1, "rot"),
    ("GreiferLinks", "A7", "Achse6", (90, 10, 0), (0, 1, 0), 0, 1, "lin"),
    ("GreiferRechts", "A7", "Achse6", (90, -10, 0), (0, -1, 0), 0, 1, "lin"),
    ("Teller", "D1", "DrehtischD", (0, 0, 320), (0, 0, 1), 360, 1, "rot"),
]

# The robots' bases in the cell (mm), as the workcell places them.
BASES = [
    ("RoboterA", "Knickarm (A)", (-1000, -600, 0)),
    ("DrehtischD", "Drehtisch (D)", (0, -600, 0)),
]

# name, kind, parent, size, position in the parent; boxes are (length, width, height) placed
# by their corner, cylinders (radius, height) by the centre of their base, along their
# direction (z unless given as a 6th field).
X, Y = (1, 0, 0), (0, 1, 0)
SOLIDS = [
    ("Boden", "box", None, (2800, 2200, 10), (-2000, -1700, -10)),
    ("Sockel", "cylinder", "RoboterA", (200, 120), (0, 0, 0)),
    ("Karussell", "cylinder", "Achse1", (160, 231), (0, 0, 0)),
    ("Schulter", "cylinder", "Achse1", (90, 300), (0, -150, 330), Y),
    ("Oberarm", "box", "Achse2", (120, 140, 600), (-60, -70, 0)),
    ("Ellbogen", "cylinder", "Achse2", (80, 240), (0, -120, 600), Y),
    ("Unterarm", "box", "Achse3", (300, 110, 110), (0, -55, -55)),
    ("Handgelenk", "cylinder", "Achse4", (50, 300), (0, 0, 0), X),
    ("Hand", "cylinder", "Achse5", (45, 60), (0, 0, 0), X),
    ("Flansch", "box", "Achse6", (50, 160, 60), (30, -80, -30)),
    ("FingerLinks", "box", "GreiferLinks", (100, 20, 40), (0, -10, -20)),
    ("FingerRechts", "box", "GreiferRechts", (100, 20, 40), (0, -10, -20)),
    ("Unterbau", "cylinder", "DrehtischD", (300, 320), (0, 0, 0)),
    ("Platte", "cylinder", "Teller", (280, 20), (0, 0, 20)),
    ("Spannbacke1", "box", "Teller", (50, 200, 50), (175, -100, 40)),
    ("Spannbacke2", "box", "Teller", (50, 200, 50), (-225, -100, 40)),
    ("Werkstueck", "box", "Teller", (300, 160, 60), (-150, -80, 40)),
    ("Marke", "cylinder", "Teller", (30, 20), (0, 250, 40)),
]

ORANGE, DARK, GREY = (0.95, 0.55, 0.1), (0.25, 0.25, 0.28), (0.55, 0.55, 0.58)
COLOURS = {
    "Boden": GREY,
    "Sockel": DARK,
    "Karussell": ORANGE,
    "Schulter": DARK,
    "Oberarm": ORANGE,
    "Ellbogen": DARK,
    "Unterarm": ORANGE,
    "Handgelenk": DARK,
    "Hand": ORANGE,
    "Flansch": DARK,
    "FingerLinks": (0.2, 0.45, 0.8),
    "FingerRechts": (0.2, 0.45, 0.8),
    "Unterbau": DARK,
    "Platte": (0.2, 0.6, 0.35),
    "Spannbacke1": DARK,
    "Spannbacke2": DARK,
    "Werkstueck": (0.8, 0.15, 0.15),
    "Marke": (0.95, 0.85, 0.2),
}


def joint_expression(cell, origin, axis, offset, scale, kind):
    """The joint's placement in its parent as an expression of its cell."""
    x, y, z = origin
    ax, ay, az = axis
    amount = f"(Kinemo.{cell} - {offset}) * {scale}"
    if kind == "lin":
        # Numbers in a vector are millimetres.
        base = f"{x} + {ax} * {amount}; {y} + {ay} * {amount}; {z} + {az} * {amount}"
        turn = "create(<<vector>>; 0; 0; 1); 0 deg"
    else:
        base = f"{x}; {y}; {z}"
        turn = f"create(<<vector>>; {ax}; {ay}; {az}); {amount} deg"
    return f"create(<<placement>>; create(<<vector>>; {base}); create(<<rotation>>; {turn}))"


def read_int16s(path):
    with open(path, "rb") as f:
        data = f.read()
    return list(struct.unpack(f"<{len(data) // 2}h", data[: len(data) // 2 * 2]))


def start_values(data):
    """Cells of the data folder's current position, A1..F10; without it, every joint at zero."""
    values = {f"{r}{a}": 0 for r in "ABCDEF" for a in range(1, 11)}
    values.update({cell: offset for _, cell, _, _, _, offset, _, _ in JOINTS})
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
    for name, label, at in BASES:
        parts[name] = doc.addObject("App::Part", name)
        parts[name].Label = label
        parts[name].Placement = Placement(Vector(*at), Rotation())
    for name, cell, parent, origin, axis, offset, scale, kind in JOINTS:
        part = doc.addObject("App::Part", name)
        part.Label = f"{name} ({cell})"
        parts[parent].addObject(part)
        expression = joint_expression(cell, origin, axis, offset, scale, kind)
        part.setExpression(".Placement", expression)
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
    centre, distance = Vector(-600, -600, 350), 8000
    position = centre - turn.multVec(Vector(0, 0, -1)) * distance
    axis, angle = turn.Axis, turn.Angle
    return (
        "OrthographicCamera {\n  viewportMapping ADJUST_CAMERA\n"
        f"  position {position.x:.3f} {position.y:.3f} {position.z:.3f}\n"
        f"  orientation {axis.x:.6f} {axis.y:.6f} {axis.z:.6f}  {angle:.6f}\n"
        f"  aspectRatio 1\n  focalDistance {distance}\n  height 3300\n}}\n"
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
