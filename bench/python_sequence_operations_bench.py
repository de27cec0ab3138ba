"""Cost of the sequence operations beside list and array.array doing the same work in the
same interpreter, all ratios from one run.

    /usr/bin/python3 bench/python_sequence_operations_bench.py [build-dir]

Prints, best of five runs each: a step-1 slice read of 10^5 elements against array('I')'s
(goal <= 2x); iteration per item through the iterator objects against a list's (goal
<= 200 ns); a step-1 slice assignment of 10^5 items against a list's (goal <= 2x); and
del v[::2], del v[::-3] and an extended assignment on 10^6 and 10^7 elements (goal: ten
times the elements, about ten times the time).
"""

import array
import os
import sys
import timeit

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
sys.path[:0] = [os.path.join(build, "python")]

import qvfp  # noqa: E402


def best(function, number=1, setup=None, repeat=5):
    times = []
    for _ in range(repeat):
        if setup is not None:
            setup()
        times.append(timeit.timeit(function, number=number) / number)
    return min(times)


def row(name, seconds, unit="us", scale=1e6):
    print("%-56s %10.2f %s" % (name, seconds * scale, unit))


n = 10**5
items = list(range(n))
v = qvfp.UInt32Vector(items)
a = array.array("I", items)
lst = list(items)

ours = best(lambda: v[10:n - 10], 200)
peer = best(lambda: a[10:n - 10], 200)
row("v[10:n-10], UInt32Vector of 10^5", ours)
row("a[10:n-10], array('I') of 10^5", peer)
print("  ratio to array: %.2f (goal <= 2)" % (ours / peer))

def walk(sequence):
    for _ in sequence:
        pass

ours = best(lambda: walk(v), 5)
peer = best(lambda: walk(lst), 5)
row("for x in v, per item", ours / n, "ns", 1e9)
row("for x in list, per item", peer / n, "ns", 1e9)
print("  per item: %.0f ns (goal <= 200); %.1f x a list" % (ours / n * 1e9, ours / peer))

source = list(range(n))
source_vector = qvfp.UInt32Vector(source)
target = qvfp.UInt32Vector(items)
target_list = list(items)


def assign_vector():
    target[0:n] = source_vector


def assign_list():
    target_list[0:n] = source


def assign_vector_from_list():
    target[0:n] = source


ours = best(assign_vector, 200)
from_list = best(assign_vector_from_list, 20)
peer = best(assign_list, 200)
row("v[0:n] = UInt32Vector of 10^5", ours)
row("v[0:n] = list of 10^5 (converted first)", from_list)
row("list[0:n] = list of 10^5", peer)
print("  ratio to list: %.2f with a vector, %.2f with a list (goal <= 2)"
      % (ours / peer, from_list / peer))

print("large vectors (each run on a fresh copy):")
for label, operation in (("del v[::2]", lambda w: w.__delitem__(slice(None, None, 2))),
                         ("del v[::-3]", lambda w: w.__delitem__(slice(None, None, -3))),
                         ("v[::3] = w", None)):
    times = {}
    for size in (10**6, 10**7):
        base = qvfp.UInt32Vector(range(size))
        holder = []
        if operation is None:
            filler = qvfp.UInt32Vector(len(range(0, size, 3)))

            def run(holder=holder, filler=filler):
                holder[0][::3] = filler
        else:
            def run(holder=holder, operation=operation):
                operation(holder[0])
        times[size] = best(run, 1, setup=lambda base=base, holder=holder:
                           holder.__setitem__(slice(None), [qvfp.UInt32Vector(base)]), repeat=3)
    row("%s, 10^6" % label, times[10**6], "ms", 1e3)
    row("%s, 10^7" % label, times[10**7], "ms", 1e3)
    print("  10^7 / 10^6: %.1f (goal about 10)" % (times[10**7] / times[10**6]))
