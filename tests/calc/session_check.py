#!/usr/bin/python3
# The end of a recorded session (tests/gui/teach_real.sh): the sixty cells, read back from the
# running sheet, hold what the journal's last write to each says; and the journal is the one
# recorded with kinemo-sheet, byte for byte.
# Usage: session_check.py record COPY JOURNAL | session_check.py compare RECORDED JOURNAL

import os
import socket
import sys


def cells_from_journal(path):
    cells = {}
    with open(path) as f:
        for line in f:
            verb, *rest = line.split()
            if verb in ("int", "real"):
                cells[rest[0]] = rest[1]
    return cells


def cells_from_sheet(names):
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], "kinemo", "Excel.Application"))
    sock.settimeout(20)
    requests = ["workbook Schnittstelle.xls", "sheet Tabelle1"] + [f"read {n}" for n in names]
    sock.sendall("".join(r + "\n" for r in requests).encode())
    data = b""
    while data.count(b"\n") < len(requests):
        chunk = sock.recv(65536)
        if not chunk:
            break
        data += chunk
    replies = data.decode().splitlines()
    return {n: r[3:] for n, r in zip(names, replies[2:])}


def main():
    mode, other, journal = sys.argv[1:4]
    names = [f"{r}{a}" for r in "ABCDEF" for a in range(1, 11)]
    expected = cells_from_journal(journal)
    # What the check's own reads add to the journal comes after what is compared.
    with open(journal, "rb") as f:
        recorded = f.read()
    held = cells_from_sheet(names)
    wrong = [f"{n}: {held.get(n)!r} statt {expected.get(n, '')!r}" for n in names
             if held.get(n) != expected.get(n, "")]
    if len(expected) != 60 or wrong:
        print(f"{len(expected)} cells written; differing: {wrong}", file=sys.stderr)
        return 1
    if mode == "record":
        with open(other, "wb") as f:
            f.write(recorded)
        return 0
    with open(other, "rb") as f:
        if f.read() != recorded:
            print(f"the journal differs from the recorded one ({other})", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
