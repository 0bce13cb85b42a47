# The demo workbook: the sheet with the sixty axis cells A1..F10, and beside them a column of
# formulas that shows how a user derives values from the axes (robot A's axes in radians).

import os

import uno

from .office import _props
from .protocol import LinkError

NOTE = "Spalte H: die Achsen von Roboter A (A1 bis A10) im Bogenmaß, =RADIANS(A1) usw."


def make_demo_workbook(office, path, sheet_name="Tabelle1"):
    """Writes the demo workbook to path (Excel 97 format) through the running office."""
    make_workbook(office, path, sheet_name, demo=True)


def make_workbook(office, path, sheet_name="Tabelle1", demo=False):
    """Writes a workbook with the one sheet to path; with demo, the cells and formulas too."""
    doc = office.desktop.loadComponentFromURL(
        "private:factory/scalc", "_blank", 0, _props(Hidden=True)
    )
    try:
        sheets = doc.getSheets()
        first = sheets.getByIndex(0)
        first.setName(sheet_name)
        while sheets.getCount() > 1:
            sheets.removeByName(sheets.getByIndex(1).getName())
        if demo:
            first.getCellRangeByName("A1:F10").setDataArray(tuple((0.0,) * 6 for _ in range(10)))
            first.getCellRangeByName("H1:H10").setFormulaArray(
                tuple((f"=RADIANS(A{r})",) for r in range(1, 11))
            )
            first.getCellRangeByName("J1").setString(NOTE)
        url = uno.systemPathToFileUrl(os.path.abspath(path))
        doc.storeToURL(url, _props(FilterName="MS Excel 97"))
    except Exception as e:
        raise LinkError(f'Die Arbeitsmappe "{path}" kann nicht angelegt werden: {e}')
    finally:
        doc.close(True)
