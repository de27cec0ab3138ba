"""mmCIF writing of 6c83 against gemmi in one run: our writer (mmcif_writer_bench, molecule to
text) beside gemmi's make_mmcif_document + as_string of the same structure read by gemmi, and
the gemmi program's convert (which also reads the PDB file).

Usage: /usr/bin/python3 bench/peers/mmcif_writer_peer.py BUILD_DIR/bench/mmcif_writer_bench
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import gemmi

PDB = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/6c83.pdb"


def best(call, repeat=20):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    bench = sys.argv[1]
    run = subprocess.run([bench, "--benchmark_filter=WriteMMCIF", "--benchmark_format=json",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=True)
    ours = {}
    for b in json.loads(run.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            ours[b["run_name"]] = b["cpu_time"] / 1e3  # ms -> s
    st = gemmi.read_structure(PDB)
    st.setup_entities()
    text_time = best(lambda: st.make_mmcif_document().as_string())
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "6c83.cif")
        convert_time = best(lambda: subprocess.run(["gemmi", "convert", PDB, out], check=True), 5)
    one, ten = ours.get("WriteMMCIF/1"), ours.get("WriteMMCIF/10")
    print(f"ours 6c83 (4,937 atoms): {one * 1e3:.1f} ms; 10 copies (49,370 atoms): "
          f"{ten * 1e3:.1f} ms, ratio {ten / one:.1f}")
    print(f"gemmi make_mmcif_document + as_string: {text_time * 1e3:.1f} ms; "
          f"ours / gemmi {one / text_time:.2f}")
    print(f"gemmi convert (reads the PDB file too, process start included): "
          f"{convert_time * 1e3:.1f} ms; ours / convert {one / convert_time:.2f}")


if __name__ == "__main__":
    main()
