# LibreOffice Calc as Kinemo's spreadsheet application: a server of the line protocol that
# registers as "Excel.Application" and carries the requests out in a running Calc over UNO.

import os as _os
import sys as _sys

# The FreeCAD add-on's protocol and registration modules serve here too: installed beside this
# package, and in the source tree in the add-on's folder.
_here = _os.path.dirname(_os.path.realpath(__file__))
for _folder in (_os.path.join(_here, ".."), _os.path.join(_here, "..", "..", "freecad", "Kinemo")):
    if _os.path.isfile(_os.path.join(_folder, "kinemo_protocol.py")) and _folder not in _sys.path:
        _sys.path.append(_folder)
