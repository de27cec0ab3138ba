"""Times Python's json module on the document generic_data_json_bench writes
(/tmp/qv_generic_data_json_bench.json): parsing (json.loads) and writing (json.dumps)."""
import json
import time

PATH = "/tmp/qv_generic_data_json_bench.json"


def best_of(runs, work):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    with open(PATH, encoding="utf-8") as source:
        text = source.read()
    value = json.loads(text)
    size = len(text.encode("utf-8")) / 1e6
    parse = best_of(5, lambda: json.loads(text))
    write = best_of(5, lambda: json.dumps(value, separators=(",", ":"), allow_nan=True))
    print(f"document {size:.1f} MB")
    print(f"json.loads {parse * 1e3:.1f} ms ({size / parse:.0f} MB/s)")
    print(f"json.dumps {write * 1e3:.1f} ms ({size / write:.0f} MB/s)")


if __name__ == "__main__":
    main()
