# Builds the demo robot cell, run by freecadcmd:
#
#   KINEMO_DEMO_DOCUMENT=/path/Roboterzelle.FCStd freecadcmd build_demo.py
#
# The data folder beside the document, when there is one, gives the cells' start values.

import os
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "..", "freecad", "Kinemo")]
import kinemo_demo  # noqa: E402

path = os.environ.get("KINEMO_DEMO_DOCUMENT")
if not path:
    print("KINEMO_DEMO_DOCUMENT (die zu bauende .FCStd-Datei) fehlt", file=sys.stderr)
    sys.exit(2)
try:
    kinemo_demo.build(os.path.abspath(path))
except Exception:
    traceback.print_exc()
    sys.exit(1)
sys.exit(0)
