# The demo workcell as a FreeCAD document (built by build_demo.py under freecadcmd): the
# workcell's assembly and robot models are copied beside the document and imported with the
# add-on's importer, so that FreeCAD shows the same six robots kinemo-cad shows. When a data
# folder lies beside the document, the cells start at its current position.

import os
import shutil

import kinemo_import

WORKCELL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "workcell")
ASSEMBLY = "Roboterzelle.xml"


def build(path, workcell=WORKCELL):
    """Builds and saves the document at path; returns it. The assembly document and the
    robots' folder land beside it, so the folder is a whole workcell for kinemo-cad too."""
    folder = os.path.dirname(os.path.abspath(path))
    assembly = os.path.join(folder, os.path.splitext(os.path.basename(path))[0] + ".xml")
    shutil.copyfile(os.path.join(workcell, ASSEMBLY), assembly)
    shutil.copytree(os.path.join(workcell, "robots"), os.path.join(folder, "robots"),
                    dirs_exist_ok=True)
    result = kinemo_import.import_workcell(assembly, target=path)
    if result.problems:
        raise RuntimeError("; ".join(p.text() for p in result.problems))
    return result.doc
