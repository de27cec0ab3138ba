"""Reads JSON documents, one per line, with Python's json module and writes each back in
compact form, one per line; a document json refuses gives a line starting with "ERROR".

Usage: json_python_check.py INPUT OUTPUT
"""
import json
import sys


def main(source, target):
    with open(source, encoding="utf-8") as lines, open(target, "w", encoding="utf-8") as out:
        for number, line in enumerate(lines, 1):
            try:
                value = json.loads(line)
            except ValueError as error:
                out.write(f"ERROR {number}: {error}\n")
                continue
            if not isinstance(value, dict):
                out.write(f"ERROR {number}: the root is no object\n")
                continue
            out.write(json.dumps(value, separators=(",", ":"), allow_nan=True) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
