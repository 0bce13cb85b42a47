# LibreOffice Calc as Kinemo's spreadsheet application: a server of the line protocol that
# registers as "Excel.Application" and carries the requests out in a running Calc over UNO.
