# Opens a Kinemo workcell in FreeCAD: an assembly document (the XML kinemo-cad opens) with its
# URDF robots and meshes becomes a FreeCAD document beside it. Every link is an App::Part
# nested in its parent link's, and every moving joint's placement is one expression of its
# cell in the spreadsheet "Kinemo", so that the add-on's follower moves the robots.
#
# Reading follows kinemo-cad's scene core: the same rules, the same German messages, the same
# forward kinematics (link = parent link * joint origin * joint motion).

import math
import os
import re
import struct
import zipfile
from xml.parsers import expat
from xml.sax.saxutils import quoteattr

import FreeCAD
from FreeCAD import Placement, Rotation, Vector

SHEET_NAME = "Kinemo"
ROBOT_LETTERS = "ABCDEF"
AXES_PER_ROBOT = 10
MAX_XML_BYTES = 8 << 20  # assembly documents and URDF files are small; refuse a flood
MAX_MESH_BYTES = 256 << 20
# Formats FreeCAD's Mesh module reads itself; anything else is listed as not shown.
MESH_FORMATS = (".stl", ".obj", ".off", ".ply", ".ast", ".bms", ".amf", ".3mf", ".smf")
GREY = (0.7, 0.7, 0.7, 1.0)
METRE = 1000.0  # FreeCAD works in millimetres
DEGREES_PER_RADIAN = 180.0 / math.pi


class WorkcellError(Exception):
    """The document is no assembly at all: there is nothing to import."""


class Problem:
    """A fault in the document, a model or a mesh, worded as kinemo-cad words it."""

    def __init__(self, file, element, message):
        self.file, self.element, self.message = file, element, message

    def text(self):
        return self.file + (", " + self.element if self.element else "") + ": " + self.message

    def __repr__(self):
        return self.text()


# -- XML ------------------------------------------------------------------------------------


class Node:
    __slots__ = ("tag", "attrib", "children", "line")

    def __init__(self, tag, attrib, line):
        self.tag, self.attrib, self.children, self.line = tag, attrib, [], line

    def get(self, name, default=None):
        return self.attrib.get(name, default)

    def find_all(self, tag):
        return [c for c in self.children if c.tag == tag]

    def find(self, tag):
        found = self.find_all(tag)
        return found[0] if found else None


class XmlFault(Exception):
    def __init__(self, message, line=0):
        super().__init__(message)
        self.line = line


def parse_xml(data):
    """Elements with their line numbers. Entity and DOCTYPE declarations are refused, so that
    no expansion can blow a small file up."""
    parser = expat.ParserCreate("UTF-8")
    root = []
    stack = []

    def start(tag, attrib):
        node = Node(tag, attrib, parser.CurrentLineNumber)
        if stack:
            stack[-1].children.append(node)
        else:
            root.append(node)
        stack.append(node)

    def end(tag):
        stack.pop()

    def refuse(*args):
        raise XmlFault("Entitäten und DOCTYPE werden nicht gelesen", parser.CurrentLineNumber)

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.StartDoctypeDeclHandler = refuse
    parser.EntityDeclHandler = refuse
    try:
        parser.Parse(data, True)
    except expat.ExpatError as e:
        raise XmlFault(expat.ErrorString(e.code), e.lineno) from None
    return root[0]


def read_limited(path, limit):
    with open(path, "rb") as f:
        data = f.read(limit + 1)
    if len(data) > limit:
        raise XmlFault(f"größer als {limit >> 20} MiB")
    return data


_NUMBER = re.compile(r"-?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\Z")


def number(text):
    """A number as kinemo-cad reads one (decimal point, nothing around it); None otherwise."""
    if text is None or not _NUMBER.match(text):
        return None
    value = float(text)
    return value if math.isfinite(value) else None


def triple(text):
    parts = (text or "").split()
    values = [number(p) for p in parts]
    return values if len(values) == 3 and None not in values else None


# -- URDF models ----------------------------------------------------------------------------


class Visual:
    def __init__(self, kind, size, origin, colour, mesh=None, scale=(1, 1, 1)):
        self.kind, self.size, self.origin, self.colour = kind, size, origin, colour
        self.mesh, self.scale = mesh, scale  # mesh: the resolved file


class Joint:
    def __init__(self, name, kind, parent, child, origin, axis):
        self.name, self.kind, self.parent, self.child = name, kind, parent, child
        self.origin, self.axis = origin, axis  # origin in mm; axis of unit length
        self.limits = None  # (lower, upper) in rad or m
        self.mimic = None  # the name of the joint followed
        self.multiplier, self.offset = 1.0, 0.0

    @property
    def turns(self):
        return self.kind in ("revolute", "continuous")

    @property
    def moves(self):
        return self.kind != "fixed"


class Model:
    """links: names, the root first; joints: ordered so that a joint's parent is placed by an
    earlier one; visuals: link name -> [Visual, or None for one that cannot be shown]."""

    def __init__(self, name):
        self.name = name
        self.links = []
        self.joints = []
        self.visuals = {}

    def joint(self, name):
        for j in self.joints:
            if j.name == name:
                return j
        return None


def pose(node):
    """A URDF <origin> as a placement in mm."""
    if node is None:
        return Placement()
    xyz = triple(node.get("xyz", "0 0 0"))
    rpy = triple(node.get("rpy", "0 0 0"))
    if xyz is None or rpy is None:
        raise XmlFault(f'<origin> mit ungültigen Zahlen in Zeile {node.line}')
    roll, pitch, yaw = (a * DEGREES_PER_RADIAN for a in rpy)
    return Placement(Vector(*xyz) * METRE, Rotation(yaw, pitch, roll))


def resolve_mesh(name, folder):
    """The mesh's file, or None and why (as kinemo-cad says it)."""
    path = name
    if path.startswith("file://"):
        path = path[7:]
    elif "://" in path:
        return None, (
            f'Adressen wie "{name}" werden nicht aufgelöst; bitte einen Pfad relativ zum Modell '
            "angeben."
        )
    if not path:
        return None, "Der Dateiname des Netzes fehlt."
    return (path if path.startswith("/") else os.path.join(folder, path)), None


def mesh_fault(path):
    """Why the mesh file cannot be shown, or None."""
    if not os.path.exists(path):
        return f'Die Netzdatei "{path}" gibt es nicht.'
    if not os.path.isfile(path):
        return f'"{path}" ist keine gewöhnliche Datei.'
    if not path.lower().endswith(MESH_FORMATS):
        ext = os.path.splitext(path)[1] or "ohne Endung"
        return f'Die Netzdatei "{path}" ({ext}) kann FreeCAD nicht lesen; sie wird nicht gezeigt.'
    if os.path.getsize(path) > MAX_MESH_BYTES:
        return f'Die Netzdatei "{path}" ist größer als {MAX_MESH_BYTES >> 20} MiB.'
    return None


class MeshCache:
    """One read per file, however many visuals use it."""

    def __init__(self):
        self.meshes = {}

    def get(self, path):
        if path not in self.meshes:
            self.meshes[path] = self._read(path)
        return self.meshes[path]

    @staticmethod
    def _read(path):
        import Mesh

        why = mesh_fault(path)
        if why:
            return None, why
        try:
            mesh = Mesh.Mesh(path)
        except Exception as e:  # FreeCAD raises plain errors for unreadable files
            return None, f'Die Netzdatei "{path}" ist nicht lesbar: {e}'
        if mesh.CountFacets == 0:
            return None, f'Die Netzdatei "{path}" enthält kein Dreieck.'
        return mesh, None


def read_urdf(path, meshes, problems):
    """The model at path, or None when it is missing or no valid URDF (reported)."""
    if not os.path.exists(path):
        problems.append(Problem(path, "robot", "Die Modelldatei gibt es nicht."))
        return None
    if not os.path.isfile(path):
        problems.append(Problem(path, "robot", "Die Modelldatei ist keine gewöhnliche Datei."))
        return None
    try:
        root = parse_xml(read_limited(path, MAX_XML_BYTES))
        return _build_model(root, path, meshes, problems)
    except OSError:
        problems.append(Problem(path, "robot", "Die Modelldatei ist nicht lesbar."))
    except XmlFault as e:
        where = f" (Zeile {e.line})" if e.line else ""
        problems.append(Problem(path, "robot", f"Kein gültiges URDF-Modell: {e}{where}"))
    return None


def _colour(material):
    rgba = material.find("color") if material is not None else None
    values = (rgba.get("rgba", "").split()) if rgba is not None else []
    numbers = [number(v) for v in values]
    return tuple(numbers) if len(numbers) == 4 and None not in numbers else None


# A model kinemo-cad refuses is refused here too, in the words of its URDF reader.
def _build_model(root, path, meshes, problems):
    if root.tag != "robot":
        raise XmlFault("Could not find the 'robot' element in the xml file")
    model = Model(root.get("name", ""))
    folder = os.path.dirname(path)
    materials = {}
    for m in root.find_all("material"):
        colour = _colour(m)
        if colour is not None and m.get("name"):
            materials[m.get("name")] = colour
    links = {}
    for node in root.find_all("link"):
        name = node.get("name")
        if name in links:
            raise XmlFault(f"link '{name}' is not unique.")
        links[name] = node
    if not links:
        raise XmlFault("No link elements found in urdf file")
    joints = {}
    for node in root.find_all("joint"):
        name = node.get("name")
        if name in joints:
            raise XmlFault(f"joint '{name}' is not unique.")
        kind = node.get("type", "")
        if kind not in ("revolute", "continuous", "prismatic", "fixed", "floating", "planar"):
            raise XmlFault(f"Joint [{name}] has no known type [{kind}]; joint xml is not "
                           "initialized correctly")
        if kind in ("revolute", "prismatic") and node.find("limit") is None:
            limits = "but it does not specify limits" if kind == "revolute" else "without limits"
            raise XmlFault(f"Joint [{name}] is of type {kind.upper()} {limits}; joint xml is not "
                           "initialized correctly")
        joints[name] = node
    for name, node in joints.items():
        parent, child = node.find("parent"), node.find("child")
        parent = parent.get("link") if parent is not None else None
        child = child.get("link") if child is not None else None
        if not parent or not child:
            raise XmlFault(f"Joint [{name}] is missing a parent and/or child link specification.")
        if child not in links:
            raise XmlFault(f"Failed to build tree: child link [{child}] of joint [{name}] not found")
        if parent not in links:
            raise XmlFault(
                f"Failed to build tree: parent link [{parent}] of joint [{name}] not found.  This "
                "is not valid according to the URDF spec. Every link you refer to from a joint "
                "needs to be explicitly defined in the robot description. To fix this problem "
                f'you can either remove this joint [{name}] from your urdf file, or add '
                f'"<link name="{parent}" />" to your urdf file.')
    children = {}  # parent link -> joints, in the order of their names, as urdfdom keeps them
    parent_of = {}
    for name in sorted(joints):
        node = joints[name]
        parent, child = node.find("parent").get("link"), node.find("child").get("link")
        if child in parent_of:
            raise XmlFault(f'Das Glied "{child}" hat zwei Eltern', node.line)
        parent_of[child] = parent
        children.setdefault(parent, []).append(name)
    roots = sorted(n for n in links if n not in parent_of)
    if not roots:
        raise XmlFault("Failed to find root link: No root link found. The robot xml is not a "
                       "valid tree.")
    if len(roots) > 1:
        raise XmlFault(f"Failed to find root link: Two root links found: [{roots[0]}] and "
                       f"[{roots[1]}]")

    def add_link(name):
        model.links.append(name)
        model.visuals[name] = []
        # A visual left out keeps its place (None), so the others keep their numbers.
        for v in links[name].find_all("visual"):
            model.visuals[name].append(_visual(v, name, path, folder, materials, meshes, problems))

    # Breadth first from the root: every joint comes after the one that places its parent.
    add_link(roots[0])
    queue = [roots[0]]
    for link in queue:
        for name in children.get(link, []):
            node = joints[name]
            child = node.find("child").get("link")
            add_link(child)
            queue.append(child)
            model.joints.append(_joint(node, name, link, child, path, problems))
    if len(model.links) != len(links):
        raise XmlFault("Die Gelenke bilden einen Kreis")
    for j in model.joints:
        if j.mimic is not None and (model.joint(j.mimic) is None or j.mimic == j.name):
            problems.append(
                Problem(path, f'joint "{j.name}" mimic',
                        f'Das Gelenk "{j.mimic}", dem es folgen soll, gibt es nicht; es bleibt in Ruhe.')
            )
            j.mimic = None
            j.multiplier = 0.0
    return model


def _joint(node, name, parent, child, path, problems):
    kind = node.get("type", "")
    axis_node = node.find("axis")
    axis = triple(axis_node.get("xyz", "1 0 0")) if axis_node is not None else [1, 0, 0]
    if axis is None:
        raise XmlFault(f'Das Gelenk "{name}" hat keine gültige Achse', node.line)
    length = math.sqrt(sum(a * a for a in axis))
    axis = Vector(*axis) * (1 / length) if length > 0 else Vector(1, 0, 0)
    if kind in ("floating", "planar"):
        problems.append(
            Problem(path, f'joint "{name}"',
                    "Diese Gelenkart wird nicht unterstützt (nur revolute, continuous, prismatic "
                    "und fixed); es bleibt fest.")
        )
        kind = "fixed"
    joint = Joint(name, kind, parent, child, pose(node.find("origin")), axis)
    limit = node.find("limit")
    if limit is not None and kind in ("revolute", "prismatic"):
        lower = number(limit.get("lower", "0"))
        upper = number(limit.get("upper", "0"))
        if lower is not None and upper is not None and upper > lower:
            joint.limits = (lower, upper)
    mimic = node.find("mimic")
    if mimic is not None and mimic.get("joint"):
        joint.mimic = mimic.get("joint")
        joint.multiplier = number(mimic.get("multiplier", "1"))
        joint.offset = number(mimic.get("offset", "0"))
        if joint.multiplier is None or joint.offset is None:
            raise XmlFault(f'Das Gelenk "{name}" hat ein ungültiges <mimic>', mimic.line)
    return joint


def _visual(node, link, path, folder, materials, meshes, problems):
    geometry = node.find("geometry")
    shape = geometry.children[0] if geometry is not None and geometry.children else None
    if shape is None:
        return None
    material = node.find("material")
    colour = _colour(material)
    if colour is None and material is not None:
        colour = materials.get(material.get("name"))
    origin = pose(node.find("origin"))
    colour = colour or GREY
    if shape.tag == "box":
        size = triple(shape.get("size"))
        if size is None or min(size) <= 0:
            return None
        return Visual("box", [s * METRE for s in size], origin, colour)
    if shape.tag == "cylinder":
        radius, length = number(shape.get("radius")), number(shape.get("length"))
        if radius is None or length is None or radius <= 0 or length <= 0:
            return None
        return Visual("cylinder", (radius * METRE, length * METRE), origin, colour)
    if shape.tag == "sphere":
        radius = number(shape.get("radius"))
        if radius is None or radius <= 0:
            return None
        return Visual("sphere", (radius * METRE,), origin, colour)
    if shape.tag == "mesh":
        name = shape.get("filename", "")
        scale = triple(shape.get("scale", "1 1 1"))
        if scale is None:
            return None
        file, why = resolve_mesh(name, folder)
        if file is not None:
            mesh, why = meshes.get(file)
        if why:
            problems.append(Problem(path, f'link "{link}" visual mesh "{name}"', why))
            return None
        return Visual("mesh", None, origin, colour, mesh=file, scale=scale)
    return None  # a geometry kinemo-cad does not know either: left out


# -- the assembly document ------------------------------------------------------------------


class Axis:
    def __init__(self, cell, joint, scale, offset, unit):
        self.cell, self.joint, self.scale, self.offset, self.unit = cell, joint, scale, offset, unit

    def zero_cell(self):
        """The cell's number that puts the joint at 0 (where a cell never set leaves it)."""
        return -self.offset / self.scale if self.scale else 0.0


class Robot:
    def __init__(self, letter):
        self.letter = letter
        self.name = ""
        self.model_path = ""
        self.model = None
        self.base = Placement()
        self.axes = []  # Axis


class Assembly:
    def __init__(self, path):
        self.path = path
        self.robots = []
        self.floor = (4.0, 0.25)
        self.problems = []

    def robot(self, letter):
        for r in self.robots:
            if r.letter == letter:
                return r
        return None


def read_assembly(path, meshes=None):
    """Reads the document and every robot model it names. Raises WorkcellError for a
    document that is no assembly; faults inside one are in the result's problems."""
    meshes = meshes or MeshCache()
    name = os.path.basename(path)
    if not os.path.exists(path):
        raise WorkcellError(f'Das Dokument "{name}" gibt es nicht.')
    if not os.path.isfile(path):
        raise WorkcellError(f'Das Dokument "{name}" ist keine gewöhnliche Datei.')
    try:
        root = parse_xml(read_limited(path, MAX_XML_BYTES))
    except OSError as e:
        raise WorkcellError(f'Das Dokument "{name}" ist nicht lesbar: {e.strerror}') from None
    except XmlFault as e:
        row = f"Zeile {e.line}: " if e.line else ""
        raise WorkcellError(f'"{name}" ist kein gültiges XML ({row}{e}).') from None
    if root.tag != "assembly":
        raise WorkcellError(
            f'"{name}" ist kein Baugruppen-Dokument: das äußerste Element heißt "{root.tag}", '
            'nicht "assembly".'
        )
    assembly = Assembly(path)
    # Elements this importer does not know (collision checks, say) are left to those who do.
    for node in root.children:
        if node.tag == "robot":
            _read_robot(node, assembly, meshes)
        elif node.tag == "floor":
            _read_floor(node, assembly)
    return assembly


def _problem(assembly, node, what, message):
    assembly.problems.append(Problem(assembly.path, f"Zeile {node.line}, {what}", message))


def _read_floor(node, assembly):
    floor = dict(size=4.0, spacing=0.25)
    for attribute in ("size", "spacing"):
        text = node.get(attribute)
        if text is None:
            continue
        value = number(text)
        if value is None or value <= 0 or value > 1000:
            _problem(assembly, node, f"<floor {attribute}>",
                     f'"{text}" ist keine Länge in Metern (größer als 0).')
            continue
        floor[attribute] = value
    if floor["size"] / floor["spacing"] > 400:
        floor["spacing"] = floor["size"] / 400
    assembly.floor = (floor["size"], floor["spacing"])


def _read_robot(node, assembly, meshes):
    letter = node.get("letter", "")
    if len(letter) != 1 or letter not in ROBOT_LETTERS:
        _problem(assembly, node, "<robot>",
                 f'Das Attribut letter muss einer der Buchstaben A bis F sein, nicht "{letter}"; '
                 "der Roboter fehlt in der Szene.")
        return
    what = f'<robot letter="{letter}">'
    if assembly.robot(letter):
        _problem(assembly, node, what,
                 f"Den Roboter {letter} gibt es schon; dieser fehlt in der Szene.")
        return
    robot = Robot(letter)
    robot.name = node.get("name", "")
    model = node.get("model", "")
    if not model:
        _problem(assembly, node, what, "Das Attribut model (die URDF-Datei) fehlt.")
    else:
        robot.model_path = model if model.startswith("/") else os.path.join(
            os.path.dirname(assembly.path) or ".", model)
        robot.model = read_urdf(robot.model_path, meshes, assembly.problems)
    cells, joints = set(), set()
    bases = node.find_all("base")
    if bases:
        robot.base = _base(bases[0], assembly, what)
    for child in node.find_all("axis"):
        _read_axis(child, robot, assembly, cells, joints)
    assembly.robots.append(robot)


def _base(node, assembly, what):
    xyz, rpy = [0, 0, 0], [0, 0, 0]
    text = node.get("xyz")
    if text is not None:
        xyz = triple(text)
        if xyz is None:
            _problem(assembly, node, what + " <base xyz>",
                     f'"{text}" sind nicht drei Zahlen (Meter); der Roboter steht im Ursprung.')
            xyz = [0, 0, 0]
    text = node.get("rpy")
    if text is not None:
        rpy = triple(text)
        if rpy is None:
            _problem(assembly, node, what + " <base rpy>",
                     f'"{text}" sind nicht drei Zahlen (Grad); der Roboter ist nicht gedreht.')
            rpy = [0, 0, 0]
    return Placement(Vector(*xyz) * METRE, Rotation(rpy[2], rpy[1], rpy[0]))


_CELL = re.compile(r"([A-F])([1-9][0-9]?)\Z")


def _read_axis(node, robot, assembly, cells, joints):
    cell = node.get("cell", "")
    what = f'<axis cell="{cell}">'
    match = _CELL.match(cell)
    if not match or match.group(1) != robot.letter or int(match.group(2)) > AXES_PER_ROBOT:
        _problem(assembly, node, what,
                 f"Die Zelle muss eine von {robot.letter}1 bis {robot.letter}10 sein; "
                 "die Achse fehlt.")
        return
    if cell in cells:
        _problem(assembly, node, what,
                 f"Die Zelle {cell} ist schon einem Gelenk zugeordnet; diese Zuordnung fehlt.")
        return
    cells.add(cell)
    values = {}
    for attribute, default in (("scale", 1.0), ("offset", 0.0)):
        text = node.get(attribute)
        values[attribute] = default if text is None else number(text)
        if values[attribute] is None:
            _problem(assembly, node, what,
                     f'Das Attribut {attribute}="{text}" ist keine Zahl; die Achse fehlt.')
            return
    name = node.get("joint", "")
    if robot.model is None:
        return  # reported with the model
    joint = robot.model.joint(name)
    if joint is None:
        _problem(assembly, node, what,
                 f'Das Gelenk "{name}" gibt es im Modell "{robot.model_path}" nicht; '
                 "die Zelle bewegt nichts.")
        return
    if not joint.moves:
        _problem(assembly, node, what, f'Das Gelenk "{name}" ist fest; die Zelle bewegt nichts.')
        return
    if joint.mimic is not None:
        _problem(assembly, node, what,
                 f'Das Gelenk "{name}" folgt einem anderen (mimic); die Zelle bewegt nichts.')
        return
    if name in joints:
        _problem(assembly, node, what,
                 f'Das Gelenk "{name}" folgt schon einer anderen Zelle; diese Zuordnung fehlt.')
        return
    joints.add(name)
    linear = joint.kind == "prismatic"
    unit = node.get("unit")
    if unit is None:
        unit = "mm" if linear else "deg"
    elif unit not in (("mm", "m") if linear else ("deg", "rad")):
        _problem(assembly, node, what,
                 f'Die Einheit "{unit}" passt nicht zum Gelenk "{name}" '
                 f'({"mm oder m" if linear else "deg oder rad"}); die Achse fehlt.')
        return
    robot.axes.append(Axis(cell, name, values["scale"], values["offset"], unit))


# -- joint values as expressions ------------------------------------------------------------

_SI = {"deg": math.pi / 180, "rad": 1.0, "mm": 1e-3, "m": 1.0}


def _num(value):
    return repr(float(value))


class Linear:
    """a * cell + b in SI units (rad, m), or the constant b when cell is None."""

    def __init__(self, cell, a, b):
        self.cell, self.a, self.b = cell, a, b

    def text(self, factor):
        """The expression's text for the value times factor (into degrees or mm)."""
        if self.cell is None:
            return _num(self.b * factor)
        return f"(Kinemo.{self.cell} * {_num(self.a * factor)} + {_num(self.b * factor)})"


def _held_text(joint, inner, factor):
    if not joint.limits:
        return inner
    lower, upper = (_num(v * factor) for v in joint.limits)
    return f"max({lower}; min({upper}; {inner}))"


def joint_value_text(robot, joint):
    """The joint's value as an expression of its cell, in degrees or mm, held within its
    limits as kinemo-cad holds it; a plain number for a joint no cell moves."""
    model = robot.model
    axes = {a.joint: a for a in robot.axes}
    factor = DEGREES_PER_RADIAN if joint.turns else METRE

    def driven(j):
        """j's own value (before its limits) as a Linear in SI units."""
        a = axes.get(j.name)
        if a is None:
            return Linear(None, 0.0, 0.0)
        k = _SI[a.unit]
        return Linear(a.cell, a.scale * k, a.offset * k)

    if joint.mimic is None:
        return _held_text(joint, driven(joint).text(factor), factor)
    # A mimic chain ends at the joint that a cell drives: multiplier * held(value) + offset.
    multiplier, offset, at, steps = 1.0, 0.0, joint, 0
    while at.mimic is not None and steps < len(model.joints):
        offset += multiplier * at.offset
        multiplier *= at.multiplier
        at = model.joint(at.mimic)
        steps += 1
    if at.mimic is not None:  # a cycle
        return _held_text(joint, "0.0", factor)
    end_factor = DEGREES_PER_RADIAN if at.turns else METRE
    source = _held_text(at, driven(at).text(end_factor), end_factor)
    inner = f"({source} * {_num(multiplier * factor / end_factor)} + {_num(offset * factor)})"
    return _held_text(joint, inner, factor)


def _vector_text(v):
    return f"create(<<vector>>; {_num(v.x)}; {_num(v.y)}; {_num(v.z)})"


def _rotation_text(r):
    q = r.Q
    return f"create(<<rotation>>; {_num(q[0])}; {_num(q[1])}; {_num(q[2])}; {_num(q[3])})"


def joint_placement_text(robot, joint):
    """The child link's placement in its parent link as one expression: origin * motion.
    The whole placement is bound, since an angle bound alone loses its axis at 0°."""
    value = joint_value_text(robot, joint)
    o = joint.origin
    if joint.turns:
        motion = f"create(<<rotation>>; {_vector_text(joint.axis)}; {value} * 1 deg)"
        rotation = motion if _is_identity(o.Rotation) else f"{_rotation_text(o.Rotation)} * {motion}"
        return f"create(<<placement>>; {_vector_text(o.Base)}; {rotation})"
    # A slide along the axis turned into the parent's frame, the turn of the origin unchanged.
    d = o.Rotation.multVec(joint.axis)
    base = "; ".join(
        f"{_num(b)} + {_num(c)} * {value}" if c else _num(b)
        for b, c in ((o.Base.x, d.x), (o.Base.y, d.y), (o.Base.z, d.z))
    )
    return f"create(<<placement>>; create(<<vector>>; {base}); {_rotation_text(o.Rotation)})"


def _is_identity(r):
    return abs(r.Angle) < 1e-15


# -- cells at the start ---------------------------------------------------------------------


def _int16s(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    return list(struct.unpack(f"<{len(data) // 2}h", data[: len(data) // 2 * 2]))


def start_cells(assembly, data_folder):
    """Every cell A1..F10: the data folder's current position where there is one, else the
    number that puts each mapped joint at 0, and 0 for the rest."""
    cells = {f"{r}{a}": 0.0 for r in ROBOT_LETTERS for a in range(1, AXES_PER_ROBOT + 1)}
    for robot in assembly.robots:
        for axis in robot.axes:
            cells[axis.cell] = axis.zero_cell()
    try:
        current = _int16s(os.path.join(data_folder, "Gesamt.dat"))[1]
    except (OSError, IndexError):
        return cells
    for r in ROBOT_LETTERS:
        try:
            values = _int16s(os.path.join(data_folder, r, f"Position{current}.dat"))
        except OSError:
            continue
        for a, v in enumerate(values[:AXES_PER_ROBOT], start=1):
            cells[f"{r}{a}"] = float(v)
    return cells


# -- the FreeCAD document -------------------------------------------------------------------


class Imported:
    """What an import built: the document, the problems, and each robot's link objects."""

    def __init__(self, doc, assembly):
        self.doc = doc
        self.assembly = assembly
        self.problems = assembly.problems
        self.links = {}  # (letter, link name) -> the link's object
        self.colours = {}  # object name -> (r, g, b, a), or a list of them, one per face
        self.line_colours = {}  # object name -> (r, g, b, a) of its edges


def _add(doc, kind, name, label, group=None):
    obj = doc.addObject(kind, name)
    obj.Label = label
    if group is not None:
        group.addObject(obj)
    return obj


def _scaled_mesh(meshes, v):
    mesh = meshes.get(v.mesh)[0].copy()
    sx, sy, sz = (s * METRE for s in v.scale)
    mesh.transform(FreeCAD.Matrix(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1))
    return mesh


def _visual_shape(v):
    """A box, cylinder or sphere as a shape in its link's frame."""
    import Part

    if v.kind == "box":
        shape = Part.makeBox(*v.size, Vector(*v.size) * -0.5)  # URDF centres its boxes
    elif v.kind == "cylinder":
        radius, length = v.size
        shape = Part.makeCylinder(radius, length, Vector(0, 0, -length / 2))
    else:
        shape = Part.makeSphere(v.size[0])
    shape.Placement = v.origin.multiply(shape.Placement)
    return shape


def _tag(obj, **values):
    """Names the URDF element an object stands for, for scripts and tests that look it up."""
    for key, value in values.items():
        obj.addProperty("App::PropertyString", key, "Kinemo", "", 1)
        setattr(obj, key, value)


def build(assembly, name="Roboterzelle", meshes=None, cells=None):
    """A new FreeCAD document holding the assembly; recomputed, not saved."""
    import Part

    meshes = meshes or MeshCache()
    doc = FreeCAD.newDocument(name)
    result = Imported(doc, assembly)
    sheet = doc.addObject("Spreadsheet::Sheet", SHEET_NAME)
    for cell, value in (cells or start_cells(assembly, "")).items():
        sheet.set(cell, _num(value))

    size, spacing = assembly.floor
    half = size * METRE / 2
    floor = _add(doc, "Part::Box", "Boden", "Boden")
    floor.Length = floor.Width = size * METRE
    floor.Height = 10
    floor.Placement = Placement(Vector(-half, -half, -10), Rotation())
    result.colours[floor.Name] = (0.82, 0.82, 0.8, 1.0)
    _grid(doc, half, spacing * METRE, result)

    for robot in assembly.robots:
        title = f"{robot.letter} {robot.name}".strip()
        group = _add(doc, "App::DocumentObjectGroup", f"Roboter{robot.letter}", title)
        _tag(group, KinemoRobot=robot.letter)
        if robot.model is None:
            group.Label = title + " (Modell fehlt)"
            disc = _add(doc, "Part::Feature", f"Fehlt{robot.letter}", "Modell fehlt", group)
            disc.Shape = Part.makeCylinder(250, 5)
            disc.Placement = robot.base
            result.colours[disc.Name] = (0.85, 0.1, 0.1, 1.0)
            continue
        _build_robot(doc, robot, group, meshes, result)

    doc.recompute()
    broken = [o.Name for o in doc.Objects if "Invalid" in o.State or "Error" in o.State]
    if broken:
        raise RuntimeError("Objekte mit Fehlern: " + ", ".join(broken))
    return result


def _build_robot(doc, robot, group, meshes, result):
    """One App::Part per link, side by side in the robot's group rather than nested: a
    link's placement is its parent's times the joint's. FreeCAD's GUI redoes the bounds of
    every enclosing part when one inside moves, which made nested links cost tens of ms per
    recompute. Inside a link's part, its boxes, cylinders and spheres are one shape with a
    colour per face, which FreeCAD draws faster than one object each."""
    import Part

    model = robot.model
    letter = robot.letter
    parts = {}

    def link_part(link):
        part = _add(doc, "App::Part", f"{letter}_{link}", f"{link} ({letter})", group)
        _tag(part, KinemoRobot=letter, KinemoLink=link)
        parts[link] = part
        result.links[(letter, link)] = part
        shapes, colours = [], []
        for i, v in enumerate(model.visuals[link], start=1):
            if v is None:
                continue
            if v.kind == "mesh":
                # Meshes stay meshes: as shapes every triangle would be a face with edges.
                mesh = _add(doc, "Mesh::Feature", f"{letter}_{link}_{i}", f"{link} {i} ({letter})",
                            part)
                mesh.Mesh = _scaled_mesh(meshes, v)
                mesh.Placement = v.origin
                result.colours[mesh.Name] = v.colour
                continue
            shape = _visual_shape(v)
            shapes.append(shape)
            colours += [v.colour] * len(shape.Faces)
        if shapes:
            form = _add(doc, "Part::Feature", f"{letter}_{link}_Form", f"{link} ({letter}) Form",
                        part)
            form.Shape = Part.makeCompound(shapes)
            result.colours[form.Name] = colours
        return part

    link_part(model.links[0]).Placement = robot.base
    for joint in model.joints:
        part = link_part(joint.child)
        _tag(part, KinemoJoint=joint.name)
        # A joint no cell moves gets a constant expression: evaluated once, never touched.
        parent = parts[joint.parent].Name
        part.setExpression(".Placement", f"{parent}.Placement * {joint_placement_text(robot, joint)}")


def _grid(doc, half, spacing, result):
    import Part

    lines = []
    steps = int(round(2 * half / spacing))
    for i in range(steps + 1):
        at = -half + i * spacing
        lines.append(Part.LineSegment(Vector(at, -half, 0.5), Vector(at, half, 0.5)).toShape())
        lines.append(Part.LineSegment(Vector(-half, at, 0.5), Vector(half, at, 0.5)).toShape())
    grid = _add(doc, "Part::Feature", "Raster", "Raster")
    grid.Shape = Part.makeCompound(lines)
    result.line_colours[grid.Name] = (0.6, 0.6, 0.6, 1.0)


# -- saving, with the view part freecadcmd does not write -----------------------------------


def target_path(assembly_path):
    return os.path.splitext(assembly_path)[0] + ".FCStd"


def import_workcell(assembly_path, target=None, replace=False, show=None):
    """Reads the assembly and saves its FreeCAD document beside it (or as target).

    Returns the Imported result; raises WorkcellError when there is nothing to import or the
    target exists and replace is false. show(text, level), when given, hears every problem.
    """
    assembly_path = os.path.abspath(assembly_path)
    target = os.path.abspath(target or target_path(assembly_path))
    if os.path.exists(target) and not replace:
        raise WorkcellError(f'"{target}" gibt es schon; es wird nicht überschrieben.')
    meshes = MeshCache()
    assembly = read_assembly(assembly_path, meshes)
    cells = start_cells(assembly, os.path.join(os.path.dirname(target), "data"))
    name = re.sub(r"\W", "_", os.path.splitext(os.path.basename(target))[0]) or "Roboterzelle"
    result = build(assembly, name, meshes, cells)
    if show:
        for p in result.problems:
            show("Kinemo: " + p.text(), "warning")
    if FreeCAD.GuiUp:
        for obj_name, colour in result.colours.items():
            view = result.doc.getObject(obj_name).ViewObject
            if isinstance(colour, list):
                view.DiffuseColor = [(r, g, b, 1 - a) for r, g, b, a in colour]
            else:
                view.ShapeColor = colour[:3]
                view.Transparency = int(round((1 - colour[3]) * 100))
        for obj_name, colour in result.line_colours.items():
            result.doc.getObject(obj_name).ViewObject.LineColor = colour[:3]
    result.doc.saveAs(target)
    if FreeCAD.GuiUp:
        import FreeCADGui

        # Saved through the GUI once more, so that the GUI's document no longer counts as
        # changed (saved from here alone, it would).
        FreeCAD.setActiveDocument(result.doc.Name)
        FreeCADGui.runCommand("Std_Save")
    else:
        add_view(target, result)
    return result


def _packed(rgba):
    """A colour as FreeCAD stores it: red, green, blue and transparency, a byte each."""
    r, g, b = (int(c * 255 + 0.5) for c in rgba[:3])
    return (r << 24) | (g << 16) | (b << 8) | int((1 - rgba[3]) * 255 + 0.5)


def _camera(assembly):
    """An isometric view of the whole floor, as Coin3D's camera node text."""
    size = assembly.floor[0] * METRE
    turn = Rotation(Vector(0.742906, 0.307722, 0.594473), 1.217116 * DEGREES_PER_RADIAN)
    centre, distance = Vector(0, 0, 400), 4 * size
    position = centre - turn.multVec(Vector(0, 0, -1)) * distance
    axis, angle = turn.Axis, turn.Angle
    return (
        "OrthographicCamera {\n  viewportMapping ADJUST_CAMERA\n"
        f"  position {position.x:.3f} {position.y:.3f} {position.z:.3f}\n"
        f"  orientation {axis.x:.6f} {axis.y:.6f} {axis.z:.6f}  {angle:.6f}\n"
        f"  aspectRatio 1\n  focalDistance {distance}\n  height {size * 0.8:.0f}\n}}\n"
    )


def add_view(path, result):
    """Writes the view part (visibility, colours, camera) that freecadcmd does not save."""
    providers, files = [], {}
    for obj in result.doc.Objects:
        if obj.TypeId == "Spreadsheet::Sheet":
            continue
        # A part's origin (its axes and planes) is there to attach to, not to be seen.
        shown = "true" if obj.TypeId not in ("App::Origin", "App::Line", "App::Plane") else "false"
        props = ['<Property name="Visibility" type="App::PropertyBool" status="1">'
                 f'<Bool value="{shown}"/></Property>']
        colour = result.colours.get(obj.Name)
        if isinstance(colour, list):
            # One colour per face, kept in a file of its own: a count, then the colours.
            name = f"DiffuseColor_{obj.Name}"
            files[name] = struct.pack(f"<{len(colour) + 1}I", len(colour), *map(_packed, colour))
            props.append('<Property name="DiffuseColor" type="App::PropertyColorList" status="1">'
                         f'<ColorList file="{name}"/></Property>')
        elif colour:
            props.append('<Property name="ShapeColor" type="App::PropertyColor" status="1">'
                         f'<PropertyColor value="{_packed(colour)}"/></Property>')
        if obj.Name in result.line_colours:
            props.append('<Property name="LineColor" type="App::PropertyColor" status="1">'
                         f'<PropertyColor value="{_packed(result.line_colours[obj.Name])}"/>'
                         "</Property>")
        providers.append(
            f'<ViewProvider name="{obj.Name}" expanded="0"><Properties Count="{len(props)}" '
            f'TransientCount="0">{"".join(props)}</Properties></ViewProvider>'
        )
    xml = (
        "<?xml version='1.0' encoding='utf-8'?>\n"
        '<Document SchemaVersion="1">'
        f'<ViewProviderData Count="{len(providers)}">{"".join(providers)}</ViewProviderData>'
        f"<Camera settings={quoteattr(_camera(result.assembly), {chr(10): '&#10;'})}/></Document>\n"
    )
    with zipfile.ZipFile(path, "a", zipfile.ZIP_DEFLATED) as z:
        if "GuiDocument.xml" not in z.namelist():
            z.writestr("GuiDocument.xml", xml)
            for name, data in files.items():
                z.writestr(name, data)
