"""Cost of the sequence classes and conversions, beside array.array and list doing the same
work in the same interpreter, all ratios from one run.

    /usr/bin/python3 bench/python_sequence_bench.py [build-dir]

Prints, best of five runs each: a UInt32Vector made from a list of 10^6 ints against
array('I', lst), with the sequence test walk alone; a tuple made from a vector of 10^6
doubles against array('d').tolist(); a wrapped vector borrowed by a call at 10 and 10^6
elements; len(v) and v[i] through the proxy class against the flat entries; lists and
tuples of 10^6 and 10^7 items converted (the 10x ratio), and the memory a 10^7 conversion
holds at its peak.
"""

import array
import os
import subprocess
import sys
import timeit

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
paths = [os.path.join(build, "python"), os.path.join(build, "tests", "python")]
sys.path[:0] = paths

import _qvfp  # noqa: E402
import qvfp  # noqa: E402
import _qvseqprobe as probe  # noqa: E402


def best(function, number):
    return min(timeit.repeat(function, number=number, repeat=5)) / number


def row(name, seconds, unit="ms", scale=1e3):
    print("%-52s %10.3f %s" % (name, seconds * scale, unit))


million = list(range(10**6))
print("%-52s %13s" % ("case", "time"))

ours = best(lambda: qvfp.UInt32Vector(million), 5)
peer = best(lambda: array.array("I", million), 5)
walk = best(lambda: probe.Test_u32(million), 5)
row("UInt32Vector(list of 10^6)", ours)
row("array('I', list of 10^6)", peer)
row("sequence test walk alone, 10^6", walk)
print("  ratio to array: %.2f (goal <= 3); test walk %.1f ns per item, %.0f%% of the constructor"
      % (ours / peer, walk / 1e6 * 1e9, 100 * walk / ours))

doubles = qvfp.DoubleVector([float(i) for i in range(10**6)])
darray = array.array("d", (float(i) for i in range(10**6)))
ours = best(lambda: probe.Convert_double(doubles), 5)  # borrowed, then vector_to_py_tuple
peer = best(lambda: darray.tolist(), 5)
row("tuple of a DoubleVector of 10^6", ours)
row("array('d').tolist() of 10^6", peer)
print("  ratio: %.2f (goal <= 1.5)" % (ours / peer))

small = qvfp.UInt32Vector(range(10))
large = qvfp.UInt32Vector(range(10**6))
t_small = best(lambda: probe.CountU32(small), 200000)
t_large = best(lambda: probe.CountU32(large), 200000)
row("wrapped vector of 10 borrowed by a call", t_small, "ns", 1e9)
row("wrapped vector of 10^6 borrowed by a call", t_large, "ns", 1e9)
print("  ratio: %.2f (goal: the same)" % (t_large / t_small))

v = qvfp.UInt32Vector(range(100))
lst = list(range(100))
cases = [
    ("len(v), proxy", lambda: len(v)),
    ("UInt32Vector___len__(v), flat entry", lambda: _qvfp.UInt32Vector___len__(v)),
    ("v[5], proxy", lambda: v[5]),
    ("UInt32Vector___getitem__(v, 5), flat entry", lambda: _qvfp.UInt32Vector___getitem__(v, 5)),
    ("len(list)", lambda: len(lst)),
    ("list[5]", lambda: lst[5]),
]
baseline = best(lambda: None, 500000)
timed = {name: best(f, 500000) - baseline for name, f in cases}
for name, seconds in timed.items():
    row(name, seconds, "ns", 1e9)
for proxy, flat in (("len(v), proxy", "UInt32Vector___len__(v), flat entry"),
                    ("v[5], proxy", "UInt32Vector___getitem__(v, 5), flat entry")):
    limit = 2 * timed[flat] + 100e-9
    print("  %s: %.0f ns, limit 2 x flat + 100 ns = %.0f ns"
          % (proxy, timed[proxy] * 1e9, limit * 1e9))

# Fresh memory is slow to touch on a loaded machine, and every new vector of 10^7 is fresh
# (too large for the allocator to keep): its first touch, timed alone, is subtracted.
touch6 = best(lambda: b"\x01" * (4 * 10**6), 3)
touch7 = best(lambda: b"\x01" * (4 * 10**7), 3)
row("first touch of 4 MB, then 40 MB, of fresh memory", touch6)
row("", touch7)
for kind, make in (("list", list), ("tuple", tuple)):
    items6 = make(range(10**6))
    items7 = make(range(10**7))
    t6 = best(lambda: qvfp.UInt32Vector(items6), 3)
    t7 = best(lambda: qvfp.UInt32Vector(items7), 3)
    a6 = best(lambda: array.array("I", items6), 3)
    a7 = best(lambda: array.array("I", items7), 3)
    w6 = best(lambda: probe.Test_u32(items6), 3)
    w7 = best(lambda: probe.Test_u32(items7), 3)
    row("UInt32Vector(%s of 10^6)" % kind, t6)
    row("UInt32Vector(%s of 10^7)" % kind, t7)
    print("  10^7 / 10^6: %.1f, %.1f without the first touch (goal about 10); test walk alone"
          " %.1f; array('I') %.1f" % (t7 / t6, (t7 - touch7) / (t6 - touch6), w7 / w6, a7 / a6))
    del items6, items7

# The peak a 10^7 conversion adds: the list is made first, so what grows is the new vector
# (40 MB of uint32) and whatever else the conversion holds at once. VmHWM, not ru_maxrss,
# which a child inherits from this large parent.
script = """
import sys
sys.path[:0] = %r
import qvfp
def peak():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM"))
items = list(range(10**7))
before = peak()
v = qvfp.UInt32Vector(items)
print(peak() - before)
""" % paths
grown = int(subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                           check=True).stdout)
print("%-52s %10.1f MB (the vector itself: 40.0 MB)"
      % ("peak growth, UInt32Vector(list of 10^7)", grown / 1024))
