"""CPython's list as the oracle of the sequence classes: seeded random index and slice reads,
deletions, step-1 and extended slice assignments, pops and inserts on UInt8Vector,
UInt32Vector, StringVector (the NCI SMILES as items) and QvFPVector give the same contents,
the same exception types and the same texts as the same statements on a list. Two wordings
differ by design: "index out of range" where a list names itself ("list index out of range",
"list assignment index out of range"), and "pop from empty container" for "pop from empty
list".

Run as a script it prints the number of cases of each kind and every difference."""

import os
import random
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))
import conftest  # noqa: E402,F401  (puts the built module on the path)
import qvfp  # noqa: E402

OWN_WORDING = {
    "list index out of range": "index out of range",
    "list assignment index out of range": "index out of range",
    "pop from empty list": "pop from empty container",
}
SEED = 20261215
CASES_PER_CLASS = 2500


def _smiles():
    if os.path.exists(conftest.NCI_FILE):
        with open(conftest.NCI_FILE) as lines:
            return [line.split()[0] for line in lines if line.strip()][:400]
    return ["C" * k + "O" for k in range(1, 200)]


def _fingerprint(key):
    spec = qvfp.FingerprintSpec()
    spec.size_bits = 64
    fp = qvfp.QvFP(spec)
    for bit in range(6):
        if key >> bit & 1:
            fp.SetBit(bit)
    fp.SetBit(8 + key % 50)
    return fp


def _fingerprint_key(fp):
    return tuple(fp.OnBits())


# class, item maker from an int (what the vector holds), and the item's comparable key
def _classes():
    smiles = _smiles()
    return [
        ("UInt8Vector", lambda k: k % 256, lambda x: x),
        ("UInt32Vector", lambda k: (k * 2654435761) % 2**32, lambda x: x),
        ("StringVector", lambda k: smiles[k % len(smiles)], lambda x: x),
        ("QvFPVector", _fingerprint, _fingerprint_key),
    ]


def _bound(rng, n):
    choice = rng.random()
    if choice < 0.15:
        return None
    if choice < 0.85:
        return rng.randint(-n - 3, n + 3)
    return rng.choice([2**63 - 1, 2**63 - 2, -2**63, -2**63 + 1, 2**62, -2**62])


def _step(rng, n):
    choice = rng.random()
    if choice < 0.2:
        return None
    if choice < 0.8:
        return rng.choice([1, 1, -1, 2, -2, 3, -3, 4, -5, n, -n, n + 1, -(n + 1), 0])
    return rng.choice([2**63 - 1, -2**63, -2**63 + 1, 2**62, -2**62])


def _outcome(action):
    """What an action gives: ("ok", value) or (exception type name, text as our wording)."""
    try:
        return ("ok", action())
    except (IndexError, ValueError, TypeError, OverflowError) as error:
        text = str(error)
        return (type(error).__name__, OWN_WORDING.get(text, text))


def run(seed=SEED, cases=CASES_PER_CLASS):
    """Runs the oracle; returns ({kind: cases}, [differences])."""
    rng = random.Random(seed)
    counts = {}
    differences = []
    for name, make, key in _classes():
        cls = getattr(qvfp, name)
        for case in range(cases):
            n = rng.choice([0, 1, 2, 3, 5, 8, 13])
            keys = [rng.randrange(1000) for _ in range(n)]
            reference = [key(make(k)) for k in keys]
            vector = cls()
            for k in keys:
                vector.append(make(k))
            kind = rng.choice(["index", "slice", "del index", "del slice", "assign step 1",
                               "assign extended", "pop", "insert", "insert copies"])
            items = [rng.randrange(1000) for _ in range(rng.choice([0, 1, 2, 3, n, n + 1]))]
            s = slice(_bound(rng, n), _bound(rng, n), _step(rng, n))
            if kind == "index":
                i = _bound(rng, n) or 0
                ours = _outcome(lambda: key(vector[i]))
                theirs = _outcome(lambda: reference[i])
            elif kind == "slice":
                ours = _outcome(lambda: [key(x) for x in vector[s]])
                theirs = _outcome(lambda: reference[s])
            elif kind == "del index":
                i = _bound(rng, n) or 0
                ours = _outcome(lambda: vector.__delitem__(i))
                theirs = _outcome(lambda: reference.__delitem__(i))
            elif kind == "del slice":
                ours = _outcome(lambda: vector.__delitem__(s))
                theirs = _outcome(lambda: reference.__delitem__(s))
            elif kind == "assign step 1":
                s = slice(s.start, s.stop, rng.choice([None, 1]))
                ours = _outcome(lambda: vector.__setitem__(s, [make(k) for k in items]))
                theirs = _outcome(lambda: reference.__setitem__(s, [key(make(k)) for k in items]))
            elif kind == "assign extended":
                ours = _outcome(lambda: vector.__setitem__(s, [make(k) for k in items]))
                theirs = _outcome(lambda: reference.__setitem__(s, [key(make(k)) for k in items]))
            elif kind == "pop":
                ours = _outcome(lambda: key(vector.pop()))
                theirs = _outcome(lambda: reference.pop())
            else:
                at = rng.randint(0, n)
                value = rng.randrange(1000)
                position = vector.begin()
                position.advance(at)
                if kind == "insert":
                    ours = _outcome(lambda: key(vector.insert(position, make(value)).value()))
                    theirs = _outcome(lambda: (reference.insert(at, key(make(value))),
                                               reference[at])[1])
                else:
                    copies = rng.choice([0, 1, 2, 5])
                    ours = _outcome(lambda: vector.insert(position, copies, make(value)))
                    theirs = _outcome(lambda: reference.__setitem__(
                        slice(at, at), [key(make(value))] * copies))
            counts[kind] = counts.get(kind, 0) + 1
            if theirs[0] != "ok":
                counts["raised " + theirs[0]] = counts.get("raised " + theirs[0], 0) + 1
            contents = [key(x) for x in vector]
            if ours != theirs or contents != reference:
                differences.append((name, kind, keys, s, ours, theirs, contents, reference))
    return counts, differences


def test_the_sequence_classes_answer_as_a_list_does():
    _, differences = run()
    assert differences == []


if __name__ == "__main__":
    counts, differences = run(cases=int(sys.argv[1]) if len(sys.argv) > 1 else CASES_PER_CLASS)
    for kind in sorted(counts):
        print("%-20s %6d" % (kind, counts[kind]))
    print("cases %d, differences %d"
          % (sum(v for k, v in counts.items() if not k.startswith("raised")), len(differences)))
    for difference in differences[:50]:
        print(difference)
