"""Library messages while the module is loaded: they go through sys.stderr, so Python's own
redirections and pytest's capture see them; a call without the interpreter lock, and a
thread Python never saw, have theirs written once the lock is back."""

import contextlib
import io
import threading

import _qvprobe
import qvfp  # noqa: F401  (the module that puts the handler in place)
from conftest import PROBE_CLASSES
from trelvan import qvchem


def captured(action):
    stream = io.StringIO()
    with contextlib.redirect_stderr(stream):
        action()
    return stream.getvalue()


def test_warnings_reach_a_redirected_stderr_with_the_library_texts():
    mol = qvchem.QvGraphMol()
    text = captured(lambda: qvchem.QvSmilesToMol(mol, "C1CC"))
    assert text.startswith("Warning: Problem parsing SMILES:\nWarning: Unclosed ring.\n")
    assert captured(lambda: _qvprobe.Warn("100% done: é")) == "Warning: 100% done: é\n"


def test_lines_made_without_the_lock_come_after_the_call_in_order(capsys):
    def calls():
        _qvprobe.Warn("held")
        _qvprobe.WarnWithoutLock("released")
        _qvprobe.WarnFromWorker("worker")
        _qvprobe.Warn("held again")

    assert captured(calls) == "Warning: held\nWarning: released\nWarning: worker\nWarning: held again\n"
    _qvprobe.WarnWithoutLock("seen by pytest")
    assert capsys.readouterr().err == "Warning: seen by pytest\n"


def test_no_python_code_runs_inside_a_library_call():
    probe = PROBE_CLASSES["Probe"]()
    probe.u32 = 1

    class Meddling:
        def write(self, text):
            probe.u32 = 99  # a stream that changes what the call reads

    with contextlib.redirect_stderr(Meddling()):
        assert _qvprobe.WarnThenRead(probe) == 1
    assert probe.u32 == 99


def test_lines_of_many_threads_arrive_whole():
    def work(k):
        for i in range(200):
            (_qvprobe.WarnWithoutLock if i % 2 else _qvprobe.WarnFromWorker)("thread %d line %d" % (k, i))

    def run():
        threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    lines = captured(run).splitlines()
    assert sorted(lines) == sorted("Warning: thread %d line %d" % (k, i) for k in range(4) for i in range(200))


def test_without_a_python_stderr_lines_go_to_the_descriptor(fresh):
    out = fresh("""
        import os, sys, tempfile
        import _qvprobe
        sink = tempfile.TemporaryFile()
        os.dup2(sink.fileno(), 2)
        sys.stderr = None
        _qvprobe.Warn("to the descriptor")
        _qvprobe.WarnWithoutLock("also")
        sink.seek(0)
        print(sink.read().decode(), end="")
    """)
    assert out == "Warning: to the descriptor\nWarning: also\n"
