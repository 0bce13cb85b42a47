# Kinemo's CAD side in FreeCAD's GUI: registers as soon as a document is open.
import kinemo_gui

kinemo_gui.install()
