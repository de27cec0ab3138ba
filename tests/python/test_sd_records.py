"""SD files whose data items run straight into the "$$$$" line, with no blank line between,
read from Python: every record comes out, with no failure and no warning. (Debian's RDKit
2022.09 takes the next record into the value there, and reports it.)"""

import contextlib
import io

import pytest
from trelvan import qvchem


def molfile(title, carbons):
    """A chain of carbons as a V2000 molfile, up to its "M  END" line."""
    lines = [title, "  QvTest            2D", "",
             "%3d%3d  0  0  0  0  0  0  0  0999 V2000" % (carbons, carbons - 1)]
    lines += ["%10.4f%10.4f%10.4f C   0  0  0  0  0  0  0  0  0  0  0  0" % (1.5 * i, 0, 0)
              for i in range(carbons)]
    lines += ["%3d%3d  1  0" % (i + 1, i + 2) for i in range(carbons - 1)]
    return "\n".join(lines + ["M  END"]) + "\n"


ONE, TWO, THREE = molfile("one", 1), molfile("two", 2), molfile("three", 3)
CASES = {
    "value against the terminator": (
        ONE + "> <MW>\n16\n$$$$\n" + TWO + "> <MW>\n30\n> <n>\n2\n$$$$\n" + THREE + "$$$$\n",
        [("one", 1), ("two", 2), ("three", 3)]),
    "header against the terminator": (
        ONE + "> <MW>\n$$$$\n" + TWO + "$$$$\n", [("one", 1), ("two", 2)]),
    "last terminator without a line end": (
        ONE + "> <MW>\n16\n$$$$\n" + TWO + "> <MW>\n30\n$$$$", [("one", 1), ("two", 2)]),
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_every_record_is_read(tmp_path, name):
    text, expected = CASES[name]
    path = str(tmp_path / "items.sdf")
    with open(path, "w") as out:
        out.write(text)
    warnings = io.StringIO()
    with contextlib.redirect_stderr(warnings):
        stream = qvchem.qvmolistream(path)
        got = [(m.GetTitle(), m.NumAtoms()) for m in stream]
    assert got == expected
    assert stream.GetErrorCount() == 0 and warnings.getvalue() == ""
    from_bytes = qvchem.qvmolistream()
    assert from_bytes.SetFormat(stream.GetFormat()) and from_bytes.openstring(text)
    assert [(m.GetTitle(), m.NumAtoms()) for m in from_bytes] == expected
