"""Times Python's json module on the document generic_data_json_bench writes: parsing
(json.loads) and writing (json.dumps).

Usage: /usr/bin/python3 bench/peers/generic_data_json_bench.py BUILD_DIR/bench/generic_data_json_bench
Runs one short benchmark of the program to have it write its document into a temporary folder,
removed at the end."""
import json
import os
import subprocess
import sys
import tempfile
import time


def best_of(runs, work):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best


def document_text(program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "generic_data.json")
        subprocess.run([program, "--benchmark_filter=BM_ParseJSON$", "--benchmark_min_time=0"],
                       check=True, capture_output=True,
                       env=dict(os.environ, QV_GENERIC_JSON_FILE=path))
        with open(path, encoding="utf-8") as source:
            return source.read()


def main():
    text = document_text(sys.argv[1])
    value = json.loads(text)
    size = len(text.encode("utf-8")) / 1e6
    parse = best_of(5, lambda: json.loads(text))
    write = best_of(5, lambda: json.dumps(value, separators=(",", ":"), allow_nan=True))
    print(f"document {size:.1f} MB")
    print(f"json.loads {parse * 1e3:.1f} ms ({size / parse:.0f} MB/s)")
    print(f"json.dumps {write * 1e3:.1f} ms ({size / write:.0f} MB/s)")


if __name__ == "__main__":
    main()
