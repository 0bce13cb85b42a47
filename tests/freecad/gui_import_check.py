# Run as a macro in FreeCAD's GUI by gui_import_test.sh: the menu "Kinemo" offers the import in
# every workbench, and the import builds the workcell's document with its colours on the view
# side and its problems reported. Writes "ok" or what failed to KINEMO_CHECK_OUT, then ends.

import os
import traceback

import FreeCAD
import FreeCADGui
from PySide import QtCore

import kinemo_gui

ASSEMBLY = os.environ["KINEMO_CHECK_ASSEMBLY"]


def menu_entry():
    """The entries of the menu "Kinemo" as shown in the menu bar, and what follows it."""
    bar = FreeCADGui.getMainWindow().menuBar()
    shown = [a for a in bar.actions() if a.isVisible()]
    menus = [(a.menu(), k) for k, a in enumerate(shown) if a.objectName() == "KinemoMenu"]
    return [
        ([a.text() for a in m.actions()], [a.objectName() for a in shown[k + 1:]])
        for m, k in menus
    ]


def check():
    faults = []
    for workbench in ("PartWorkbench", "SpreadsheetWorkbench", "PartWorkbench"):
        FreeCADGui.activateWorkbench(workbench)
        for _ in range(3):
            QtCore.QCoreApplication.processEvents()
        expected = [([kinemo_gui.OPEN_TEXT], ["Separator", "&Help"])]
        if menu_entry() != expected:
            faults.append(f"menu in {workbench}: {menu_entry()}")
    doc = kinemo_gui.open_workcell(ASSEMBLY, ask=False)
    if doc is None or FreeCAD.ActiveDocument is not doc:
        return faults + ["no document"]
    target = os.path.splitext(ASSEMBLY)[0] + ".FCStd"
    if doc.FileName != target or not os.path.exists(target):
        faults.append(f"saved as {doc.FileName}")
    if FreeCADGui.getDocument(doc.Name).Modified:
        faults.append("the saved document counts as changed")
    colour = doc.getObject("D_teller_1").ViewObject.ShapeColor[:3]
    if max(abs(a - b) for a, b in zip(colour, (0.1, 0.45, 0.52))) > 0.01:  # the demo's petrol
        faults.append(f"colour of the turntable: {colour}")
    if doc.getObject("A_flansch_1") is not None:
        faults.append("a mesh that is missing came in")
    if doc.getObject("A_flansch_Form") is None or doc.getObject("F_flansch_Form") is None:
        faults.append("the rest of the cell is missing")
    return faults


def run():
    try:
        faults = check()
    except Exception:
        faults = [traceback.format_exc()]
    with open(os.environ["KINEMO_CHECK_OUT"], "w") as f:
        f.write("\n".join(faults) if faults else "ok")
    os._exit(0)


QtCore.QTimer.singleShot(500, run)
