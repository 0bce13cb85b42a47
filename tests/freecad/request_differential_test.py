# The add-on's request parser against the C++ one, over the request fuzzer's corpus: every
# line must be taken as the same request or refused with the same message. Plain Python.
# Usage: request_differential_test.py REQUEST_ANSWERS CORPUS_FOLDER...

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "freecad", "Kinemo"))
import kinemo_link  # noqa: E402


def unhex(field):
    return bytes.fromhex(field[1:])


def from_cpp(fields):
    if fields[0] == "error":
        return ("error", unhex(fields[1]))
    verb, column, row, whole, real, command, name = fields[1:]
    return ("ok", verb, int(column), int(row), int(whole), float.fromhex(real), int(command),
            unhex(name))


def from_python(line):
    verb, arg = kinemo_link.parse_request(line)
    if verb is None:
        return ("error", arg)
    column = row = whole = command = 0
    real = 0.0
    name = b""
    if verb in ("int", "real"):
        column, row = kinemo_link.parse_cell(arg[0])
        if verb == "int":
            whole = int(arg[1])
        else:
            real = float(arg[1])
    elif verb == "read":
        column, row = kinemo_link.parse_cell(arg)
    elif verb == "command":
        command = arg
    elif verb in ("workbook", "sheet"):
        name = arg
    return ("ok", verb, column, row, whole, real, command, name)


def main():
    answers = subprocess.run(sys.argv[1:], check=True, capture_output=True).stdout
    compared = differing = 0
    for record in answers.decode().splitlines():
        path, *fields = record.split(" ")
        with open(path, "rb") as f:
            line = f.read()
        expected, got = from_cpp(fields), from_python(line)
        compared += 1
        if expected != got:
            differing += 1
            print(f"{path}: {line[:80]!r}\n  C++:    {expected}\n  Python: {got}")
    print(f"{compared} lines compared, {differing} answered differently")
    return 1 if differing or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
