# The workcell importer against kinemo-cad's scene core: the same link placements for the demo
# and for random cells, the same messages for a broken workcell, and no harm from hostile XML.

import math
import os
import random
import shutil
import struct
import subprocess
import tempfile
import unittest

import FreeCAD

import kinemo_import
from fixture import BIN, ROOT

DEMO = os.path.join(ROOT, "demo", "workcell")
CELLS = [f"{r}{a}" for r in "ABCDEF" for a in range(1, 11)]
MM, DEG = 0.01, 0.01


def scene_dump():
    return os.environ.get("KINEMO_SCENE_DUMP") or os.path.join(
        BIN, "..", "tests", "freecad", "scene_dump"
    )


def scene_core(assembly, poses):
    """Link placements and problems as kinemo-cad's scene core has them, one dict per pose:
    (letter, link) -> (position in mm, quaternion)."""
    lines = "".join(" ".join(f"{c}={v!r}" for c, v in pose.items()) + "\n" for pose in poses)
    run = subprocess.run(
        [scene_dump(), assembly], input=lines, capture_output=True, text=True, timeout=60
    )
    if run.returncode != 0:
        raise AssertionError(f"scene_dump failed: {run.stderr}")
    frames, current = [], {}
    for line in run.stdout.splitlines():
        if line == "end":
            frames.append(current)
            current = {}
            continue
        letter, link, *numbers = line.split(" ")
        values = [float(n) for n in numbers]
        current[(letter, link)] = (FreeCAD.Vector(*values[:3]), FreeCAD.Rotation(*values[3:]))
    return frames, sorted(p for p in run.stderr.splitlines() if p)


def angle_between(a, b):
    """The angle in degrees that turns rotation a into b."""
    angle = math.degrees(b.multiply(a.inverted()).Angle)
    return min(angle, 360 - angle)


def demo_positions():
    """Every position of the demo's data folder, as cells."""
    poses = []
    for n in range(1, 11):
        pose = {}
        for r in "ABCDEF":
            with open(os.path.join(DEMO, "data", r, f"Position{n}.dat"), "rb") as f:
                data = f.read()
            values = struct.unpack(f"<{len(data) // 2}h", data)
            pose.update({f"{r}{a}": float(v) for a, v in enumerate(values[:10], start=1)})
        poses.append(pose)
    return poses


# A model with what the demo lacks: turned joint origins, an oblique slide, a continuous joint,
# radians and metres, a scale, a mimic of a mimic with offsets, a fixed joint, a joint no cell
# moves whose limits keep it off 0, and a mesh scaled.
PRUEFSTAND = """<?xml version="1.0"?>
<robot name="pruefstand">
  <material name="blau"><color rgba="0.1 0.2 0.9 1"/></material>
  <link name="fuss"><visual><geometry><box size="0.2 0.2 0.1"/></geometry>
    <material name="blau"/></visual></link>
  <link name="dreher"><visual><origin xyz="0 0 0.1" rpy="0.3 0 0"/>
    <geometry><cylinder radius="0.05" length="0.2"/></geometry>
    <material name="rot"><color rgba="0.9 0.1 0.1 1"/></material></visual></link>
  <link name="schlitten"><visual><geometry><mesh filename="teil.stl" scale="2 1 0.5"/></geometry>
    </visual></link>
  <link name="kopf"><visual><geometry><sphere radius="0.04"/></geometry></visual></link>
  <link name="zwilling"/>
  <link name="drilling"/>
  <link name="ruhig"/>
  <link name="schild"/>
  <joint name="drehen" type="continuous">
    <parent link="fuss"/><child link="dreher"/>
    <origin xyz="0.1 -0.05 0.2" rpy="0.4 -0.7 1.1"/><axis xyz="0 0 1"/>
  </joint>
  <joint name="schieben" type="prismatic">
    <parent link="dreher"/><child link="schlitten"/>
    <origin xyz="0 0.3 0" rpy="0 1.2 0.5"/><axis xyz="1 1 0"/>
    <limit lower="-0.2" upper="0.4" effort="1" velocity="1"/>
  </joint>
  <joint name="kippen" type="revolute">
    <parent link="schlitten"/><child link="kopf"/>
    <origin xyz="0.05 0 0.1" rpy="0 0 0"/><axis xyz="0 1 0"/>
    <limit lower="-1" upper="1.5" effort="1" velocity="1"/>
  </joint>
  <joint name="folgen" type="revolute">
    <parent link="kopf"/><child link="zwilling"/>
    <origin xyz="0 0.05 0" rpy="0 0 0"/><axis xyz="1 0 0"/>
    <limit lower="-0.5" upper="2" effort="1" velocity="1"/>
    <mimic joint="kippen" multiplier="-1.5" offset="0.2"/>
  </joint>
  <joint name="nachfolgen" type="prismatic">
    <parent link="zwilling"/><child link="drilling"/>
    <origin xyz="0 0 0.05" rpy="0 0 0"/><axis xyz="0 0 1"/>
    <limit lower="-0.1" upper="0.1" effort="1" velocity="1"/>
    <mimic joint="folgen" multiplier="0.05" offset="-0.01"/>
  </joint>
  <joint name="stehen" type="revolute">
    <parent link="fuss"/><child link="ruhig"/>
    <origin xyz="-0.1 0 0" rpy="0 0 0"/><axis xyz="0 0 1"/>
    <limit lower="0.3" upper="1" effort="1" velocity="1"/>
  </joint>
  <joint name="fest" type="fixed">
    <parent link="kopf"/><child link="schild"/>
    <origin xyz="0.02 0 0" rpy="0.1 0.2 0.3"/>
  </joint>
</robot>
"""

PRUEFZELLE = """<?xml version="1.0" encoding="UTF-8"?>
<assembly>
  <floor size="3"/>
  <robot letter="B" name="Prüfstand" model="pruefstand.urdf">
    <base xyz="0.5 -0.25 0.1" rpy="10 -20 135"/>
    <axis cell="B1" joint="drehen" unit="rad" scale="0.01" offset="-1"/>
    <axis cell="B2" joint="schieben" unit="m" scale="0.001" offset="0"/>
    <axis cell="B3" joint="kippen" scale="2" offset="-90"/>
  </robot>
  <robot letter="E" model="pruefstand.urdf">
    <axis cell="E1" joint="drehen"/>
    <axis cell="E2" joint="schieben" unit="mm" scale="-1" offset="50"/>
  </robot>
</assembly>
"""


def write_stl(path, triangles):
    """A binary STL."""
    with open(path, "wb") as f:
        f.write(b"\0" * 80 + struct.pack("<I", len(triangles)))
        for t in triangles:
            f.write(struct.pack("<12fH", 0, 0, 0, *[c for p in t for c in p], 0))


TRIANGLE = [((0, 0, 0), (0.05, 0, 0), (0, 0.05, 0.02))]


class ImportCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kinemo-import-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def imported(self, assembly):
        result = kinemo_import.import_workcell(assembly)
        self.addCleanup(FreeCAD.closeDocument, result.doc.Name)
        return result

    def assertSamePlacements(self, result, assembly, poses):
        poses = [{c: float(pose.get(c, 0)) for c in CELLS} for pose in poses]
        expected, _ = scene_core(assembly, poses)
        sheet = result.doc.getObject("Kinemo")
        for pose, frames in zip(poses, expected):
            for cell in CELLS:
                sheet.set(cell, repr(pose[cell]))
            result.doc.recompute()
            self.assertEqual(set(result.links), set(frames))
            for key, (position, rotation) in frames.items():
                got = result.links[key].getGlobalPlacement()
                off = (got.Base - position).Length
                turn = angle_between(got.Rotation, rotation)
                self.assertLess(off, MM, f"{key} is {off} mm away at {pose}")
                self.assertLess(turn, DEG, f"{key} is turned {turn}° away at {pose}")


class SameKinematics(ImportCase):
    def test_demo_links_where_the_scene_core_has_them(self):
        shutil.copytree(DEMO, os.path.join(self.tmp, "cell"))
        assembly = os.path.join(self.tmp, "cell", "Roboterzelle.xml")
        result = self.imported(assembly)
        self.assertEqual(result.problems, [])
        rng = random.Random(23)
        # Beyond the scroll bars' ranges too, so that every limit is met.
        poses = demo_positions() + [
            {c: rng.uniform(-100, 500) for c in CELLS} for _ in range(25)
        ]
        self.assertSamePlacements(result, assembly, poses)

    def test_turned_origins_units_mimic_chains_and_limits(self):
        for name, text in (("pruefstand.urdf", PRUEFSTAND), ("Zelle.xml", PRUEFZELLE)):
            with open(os.path.join(self.tmp, name), "w") as f:
                f.write(text)
        write_stl(os.path.join(self.tmp, "teil.stl"), TRIANGLE)
        assembly = os.path.join(self.tmp, "Zelle.xml")
        result = self.imported(assembly)
        self.assertEqual(result.problems, [])
        rng = random.Random(7)
        poses = [{}, {"B1": 100, "B2": 0, "B3": 45}] + [
            {c: rng.uniform(-400, 400) for c in CELLS} for _ in range(25)
        ]
        self.assertSamePlacements(result, assembly, poses)

    def test_visuals_keep_their_geometry_and_colour(self):
        for name, text in (("pruefstand.urdf", PRUEFSTAND), ("Zelle.xml", PRUEFZELLE)):
            with open(os.path.join(self.tmp, name), "w") as f:
                f.write(text)
        write_stl(os.path.join(self.tmp, "teil.stl"), TRIANGLE)
        result = self.imported(os.path.join(self.tmp, "Zelle.xml"))
        doc = result.doc
        # A link's visuals are one shape in the link's frame, with a colour per face.
        foot = doc.getObject("B_fuss_Form").Shape
        self.assertEqual(len(foot.Solids), 1)
        box = foot.Solids[0].BoundBox
        self.assertEqual((box.XLength, box.YLength, box.ZLength), (200, 200, 100))
        # Centred on its link, as URDF places a box.
        self.assertLess((box.Center - FreeCAD.Vector()).Length, 1e-9)
        self.assertEqual(result.colours["B_fuss_Form"], [(0.1, 0.2, 0.9, 1.0)] * 6)  # by name
        self.assertEqual(result.colours["B_dreher_Form"][0], (0.9, 0.1, 0.1, 1.0))  # inline
        self.assertEqual(result.colours["B_kopf_Form"][0], kinemo_import.GREY)  # none
        mesh = doc.getObject("B_schlitten_1").Mesh.BoundBox
        self.assertAlmostEqual(mesh.XLength, 100)  # 0.05 m scaled by 2
        self.assertAlmostEqual(mesh.ZLength, 10)  # 0.02 m scaled by 0.5
        # The saved document carries the colours for FreeCAD's GUI, as FreeCAD stores them.
        saved = os.path.join(self.tmp, "Zelle.FCStd")
        import zipfile

        with zipfile.ZipFile(saved) as z:
            view = z.read("GuiDocument.xml").decode()
            colours = z.read("DiffuseColor_B_fuss_Form")
        self.assertIn('<ColorList file="DiffuseColor_B_fuss_Form"/>', view)
        # A part's origin stays hidden, as FreeCAD itself keeps it.
        origin = doc.getObject("B_fuss").Origin.OriginFeatures[0].Name
        self.assertRegex(view, f'<ViewProvider name="{origin}"[^/]*<Property name="Visibility"'
                               '[^>]*><Bool value="false"/>')
        blue = (26 << 24) | (51 << 16) | (230 << 8)
        self.assertEqual(colours, struct.pack("<7I", 6, *[blue] * 6))


BROKEN = """<?xml version="1.0" encoding="UTF-8"?>
<assembly>
  <robot letter="A" name="Ohne Modell" model="robots/fehlt.urdf">
    <axis cell="A1" joint="j1"/>
  </robot>
  <robot letter="B" name="Ohne Netz" model="robots/ohne_netz.urdf">
    <axis cell="B1" joint="gibtsnicht"/>
    <axis cell="B2" joint="j1"/>
  </robot>
  <robot letter="D" name="Drehtisch" model="robots/drehtisch.urdf">
    <base xyz="0 -0.6 0"/>
    <axis cell="D1" joint="drehen" offset="-360"/>
  </robot>
</assembly>
"""

OHNE_NETZ = """<?xml version="1.0"?>
<robot name="ohne_netz">
  <link name="sockel"><visual><geometry><box size="0.1 0.1 0.1"/></geometry></visual></link>
  <link name="arm">
    <visual><geometry><mesh filename="meshes/weg.stl"/></geometry></visual>
    <visual><geometry><cylinder radius="0.02" length="0.3"/></geometry></visual>
  </link>
  <joint name="j1" type="revolute"><parent link="sockel"/><child link="arm"/>
    <axis xyz="0 0 1"/><limit lower="-1" upper="1" effort="1" velocity="1"/></joint>
</robot>
"""


class BrokenWorkcell(ImportCase):
    def setUp(self):
        super().setUp()
        os.mkdir(os.path.join(self.tmp, "robots"))
        shutil.copytree(os.path.join(DEMO, "robots", "meshes"), os.path.join(self.tmp, "robots", "meshes"))
        shutil.copy(os.path.join(DEMO, "robots", "drehtisch.urdf"), os.path.join(self.tmp, "robots"))
        for name, text in (("robots/ohne_netz.urdf", OHNE_NETZ), ("Zelle.xml", BROKEN)):
            with open(os.path.join(self.tmp, name), "w") as f:
                f.write(text)
        self.assembly = os.path.join(self.tmp, "Zelle.xml")

    def test_the_messages_of_kinemo_cad_and_the_rest_of_the_cell(self):
        shown = []
        result = kinemo_import.import_workcell(self.assembly, show=lambda t, l: shown.append((l, t)))
        self.addCleanup(FreeCAD.closeDocument, result.doc.Name)
        robots = os.path.join(self.tmp, "robots")
        expected = sorted([
            f"{robots}/fehlt.urdf, robot: Die Modelldatei gibt es nicht.",
            f'{robots}/ohne_netz.urdf, link "arm" visual mesh "meshes/weg.stl": '
            f'Die Netzdatei "{robots}/meshes/weg.stl" gibt es nicht.',
            f'{self.assembly}, Zeile 7, <axis cell="B1">: Das Gelenk "gibtsnicht" gibt es im '
            f'Modell "{robots}/ohne_netz.urdf" nicht; die Zelle bewegt nichts.',
        ])
        self.assertEqual(sorted(p.text() for p in result.problems), expected)
        # Word for word what kinemo-cad says about the same workcell.
        self.assertEqual(scene_core(self.assembly, [])[1], expected)
        self.assertEqual(sorted(t for _, t in shown), sorted("Kinemo: " + e for e in expected))

        doc = result.doc
        self.assertIn("Modell fehlt", doc.getObject("RoboterA").Label)
        # The arm without its mesh keeps its cylinder and still follows B2; the turntable is
        # whole and follows D1.
        self.assertEqual([o.Name for o in doc.getObject("B_arm").Group], ["B_arm_Form"])
        self.assertEqual(len(doc.getObject("B_arm_Form").Shape.Faces), 3)  # the cylinder
        sheet = doc.getObject("Kinemo")
        for cell, value, link, yaw in (("B2", "30", "B_arm", 30), ("D1", "450", "D_teller", 90)):
            sheet.set(cell, value)
            doc.recompute()
            got = doc.getObject(link).Placement.Rotation.toEuler()[0]
            self.assertAlmostEqual(got, yaw, places=6)
        self.assertEqual(len(doc.getObject("D_teller_Form").Shape.childShapes()), 3)
        self.assertEqual(doc.getObject("D_teller_1").TypeId, "Mesh::Feature")
        self.assertTrue(os.path.exists(os.path.join(self.tmp, "Zelle.FCStd")))

    def test_a_mesh_freecad_cannot_read_is_listed_and_the_rest_comes_in(self):
        with open(os.path.join(self.tmp, "robots", "meshes", "weg.dae"), "w") as f:
            f.write("<COLLADA/>")
        path = os.path.join(self.tmp, "robots", "ohne_netz.urdf")
        with open(path, "w") as f:
            f.write(OHNE_NETZ.replace("weg.stl", "weg.dae"))
        result = self.imported(self.assembly)
        listed = [p.text() for p in result.problems if "weg.dae" in p.text()]
        self.assertEqual(len(listed), 1)
        self.assertIn("kann FreeCAD nicht lesen; sie wird nicht gezeigt", listed[0])
        self.assertEqual(len(result.doc.getObject("B_arm_Form").Shape.Faces), 3)

    def test_an_existing_document_is_not_overwritten(self):
        target = os.path.join(self.tmp, "Zelle.FCStd")
        with open(target, "wb") as f:
            f.write(b"mine")
        with self.assertRaises(kinemo_import.WorkcellError) as e:
            kinemo_import.import_workcell(self.assembly)
        self.assertIn("gibt es schon", str(e.exception))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"mine")

    def test_elements_it_does_not_know_are_left_alone(self):
        with open(self.assembly, "w") as f:
            f.write(BROKEN.replace("<assembly>", '<assembly><allow a="A" b="D"/><neu/>')
                    .replace('<base xyz="0 -0.6 0"/>', '<base xyz="0 -0.6 0"/><collision/>'))
        result = self.imported(self.assembly)
        self.assertEqual(len(result.problems), 3)
        self.assertIsNotNone(result.doc.getObject("D_teller"))


class BrokenModels(ImportCase):
    def test_models_kinemo_cad_refuses_are_refused_in_its_words(self):
        two = '<link name="a"/><link name="b"/>'
        cases = [
            '<notrobot/>',
            '<robot name="r"></robot>',
            '<robot name="r"><link name="a"/><link name="a"/></robot>',
            f'<robot name="r">{two}</robot>',
            f'<robot name="r">{two}<joint name="j" type="revolute"><parent link="a"/>'
            '<child link="b"/></joint></robot>',
            f'<robot name="r">{two}<joint name="j" type="prismatic"><parent link="a"/>'
            '<child link="b"/></joint></robot>',
            f'<robot name="r">{two}<joint name="j" type="fixed"><parent link="a"/>'
            '<child link="c"/></joint></robot>',
            f'<robot name="r">{two}<joint name="j" type="fixed"><parent link="c"/>'
            '<child link="b"/></joint></robot>',
            f'<robot name="r">{two}<joint name="j" type="weird"><parent link="a"/>'
            '<child link="b"/></joint></robot>',
            f'<robot name="r">{two}<joint name="j" type="fixed"><parent link="b"/><child link="a"/>'
            '</joint><joint name="k" type="fixed"><parent link="a"/><child link="b"/></joint></robot>',
            f'<robot name="r">{two}<link name="c"/><joint name="j" type="fixed"><parent link="a"/>'
            '<child link="b"/></joint><joint name="j" type="fixed"><parent link="a"/>'
            '<child link="c"/></joint></robot>',
            # Accepted, with a message or without: a floating joint stays fixed, a box without
            # a size is left out.
            f'<robot name="r">{two}<joint name="j" type="floating"><parent link="a"/>'
            '<child link="b"/></joint></robot>',
            '<robot name="r"><link name="a"><visual><geometry><box/></geometry></visual></link>'
            '</robot>',
        ]
        assembly = os.path.join(self.tmp, "Zelle.xml")
        with open(assembly, "w") as f:
            f.write('<assembly><robot letter="A" model="r.urdf"/></assembly>')
        for text in cases:
            with open(os.path.join(self.tmp, "r.urdf"), "w") as f:
                f.write(text)
            with self.subTest(text):
                result = kinemo_import.import_workcell(assembly, replace=True)
                label = result.doc.getObject("RoboterA").Label
                FreeCAD.closeDocument(result.doc.Name)
                self.assertEqual(sorted(p.text() for p in result.problems),
                                 scene_core(assembly, [])[1])
                accepted = text.startswith(('<robot name="r"><link name="a"><visual>',
                                            f'<robot name="r">{two}<joint name="j" type="floating"'))
                self.assertEqual("Modell fehlt" in label, not accepted)


LAUGHS = (
    '<?xml version="1.0"?><!DOCTYPE a [<!ENTITY a "aaaaaaaaaa">'
    + "".join(f'<!ENTITY {chr(98 + i)} "{("&" + chr(97 + i) + ";") * 10}">' for i in range(8))
    + "]><assembly>&i;</assembly>"
)


class HostileDocuments(ImportCase):
    def test_documents_that_are_no_assembly(self):
        huge = "<assembly>" + " " * (kinemo_import.MAX_XML_BYTES + 1) + "</assembly>"
        cases = [
            ("laughs.xml", LAUGHS, "Entitäten und DOCTYPE werden nicht gelesen"),
            ("gross.xml", huge, "größer als 8 MiB"),
            ("kaputt.xml", "<assembly><robot></assembly>", "kein gültiges XML (Zeile 1"),
            ("falsch.xml", "<robot/>", 'das äußerste Element heißt "robot", nicht "assembly"'),
            ("fehlt.xml", None, 'Das Dokument "fehlt.xml" gibt es nicht.'),
        ]
        for name, text, message in cases:
            path = os.path.join(self.tmp, name)
            if text is not None:
                with open(path, "w") as f:
                    f.write(text)
            with self.subTest(name), self.assertRaises(kinemo_import.WorkcellError) as e:
                kinemo_import.import_workcell(path)
            self.assertIn(message, str(e.exception))
            self.assertFalse(os.path.exists(os.path.join(self.tmp, name[:-4] + ".FCStd")))

    def test_a_hostile_model_is_a_missing_model(self):
        os.mkdir(os.path.join(self.tmp, "robots"))
        with open(os.path.join(self.tmp, "robots", "ohne_netz.urdf"), "w") as f:
            f.write(LAUGHS.replace("assembly", "robot"))
        with open(os.path.join(self.tmp, "Zelle.xml"), "w") as f:
            f.write(BROKEN)
        result = self.imported(os.path.join(self.tmp, "Zelle.xml"))
        texts = [p.text() for p in result.problems]
        self.assertTrue(any("ohne_netz.urdf, robot: Kein gültiges URDF-Modell: Entitäten" in t
                            for t in texts), texts)
        self.assertIn("Modell fehlt", result.doc.getObject("RoboterB").Label)
