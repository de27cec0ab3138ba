"""Text-format reading speed against peers, in one run: XYZ against RDKit's MolFromXYZBlock,
MacroModel against `obabel -immod`, FASTA against RDKit's MolFromFASTA; SLN writing beside
this library's SMILES writer on the NCI set; and the large inputs of the benchmark program.

Usage: /usr/bin/python3 bench/peers/text_formats_peer.py BUILD_DIR/bench/text_formats_bench
Makes the files (obabel's XYZ of cdk2 and egfr, its MacroModel of egfr whole and one file per
molecule, 200 protein sequences of 100 to 400 residues), runs the Google Benchmark program on
them and times the peers on the same files, printing molecules per processor second and the
ratios.
"""
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

from rdkit import Chem, RDLogger

from bench_runs import benchmark_rates, best_rate

RDLogger.DisableLog("rdApp.*")
SD = ["/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf",
      "/usr/share/RDKit/Contrib/PBF/testData/egfr.sdf"]


def xyz_blocks(text):
    lines, blocks, i = text.splitlines(True), [], 0
    while i < len(lines):
        n = int(lines[i])
        blocks.append("".join(lines[i:i + n + 2]))
        i += n + 2
    return blocks


def cpu_rate(read, rounds=5):
    return best_rate(read, rounds, clock=time.process_time)


def obabel_seconds(args, rounds=5):
    # Processor time of the child, as the benchmark program's rates are: a busy machine
    # stretches wall time far more than either.
    best = float("inf")
    for _ in range(rounds):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(["obabel"] + args, check=True, capture_output=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        best = min(best, after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return best


def obabel_mmod_rate(files, copies=10):
    # obabel reads one molecule per MacroModel file: the same molecules as ours, one file each,
    # many times over in one process; the difference of two such runs takes start-up off.
    few = obabel_seconds(["-immod"] + files + ["-onul"], rounds=3)
    many = obabel_seconds(["-immod"] + files * copies + ["-onul"], rounds=3)
    return len(files) * (copies - 1) / (many - few)


def main():
    with tempfile.TemporaryDirectory() as folder:
        xyz = os.path.join(folder, "cdk2_egfr.xyz")
        with open(xyz, "w") as out:
            for sd in SD:
                out.write(subprocess.run(["obabel", sd, "-oxyz"], check=True, capture_output=True,
                                         text=True).stdout)
        # One molecule per MacroModel file for obabel; ours reads the concatenation.
        subprocess.run(["obabel", SD[1], "-ommod", "-O", os.path.join(folder, "egfr_.mmod"), "-m"],
                       check=True, capture_output=True)
        singles = sorted(os.path.join(folder, f) for f in os.listdir(folder)
                         if f.startswith("egfr_") and f.endswith(".mmod"))
        mmod = os.path.join(folder, "egfr.mmod")
        subprocess.run(["obabel", SD[1], "-ommod", "-O", mmod], check=True, capture_output=True)
        random.seed(7)
        letters = "ACDEFGHIKLMNPQRSTVWY"
        sequences = ["".join(random.choice(letters) for _ in range(random.randint(100, 400)))
                     for _ in range(200)]
        fasta = os.path.join(folder, "proteins.fasta")
        with open(fasta, "w") as out:
            for i, s in enumerate(sequences):
                out.write(f">Id p{i}\n{s}\n")

        rates = benchmark_rates(sys.argv[1], env=dict(os.environ, QV_TEXT_FILES=":".join([xyz, mmod, fasta])))
        blocks = xyz_blocks(open(xyz).read())
        rdkit_xyz = cpu_rate(lambda: sum(Chem.MolFromXYZBlock(b) is not None for b in blocks))
        ob_mmod = obabel_mmod_rate(singles)
        records = [f">x\n{s}\n" for s in sequences]
        rdkit_fasta = cpu_rate(lambda: sum(Chem.MolFromFASTA(r) is not None for r in records), rounds=3)
        rows = [("XYZ read, RDKit MolFromXYZBlock", rates["BM_ReadFile/cdk2_egfr.xyz"], rdkit_xyz),
                ("MacroModel read, obabel -immod", rates["BM_ReadFile/egfr.mmod"], ob_mmod),
                ("FASTA read, RDKit MolFromFASTA", rates["BM_ReadFile/proteins.fasta"], rdkit_fasta),
                ("SLN write, our SMILES writer", rates["BM_WriteNCI/SLN"], rates["BM_WriteNCI/SMILES"])]
        for name, mine, theirs in rows:
            print("%-34s ours %10.0f/s   peer %10.0f/s   ratio %6.2f" % (name, mine, theirs, mine / theirs))
        for name in sorted(rates):
            if "Large" in name or "Chain" in name:
                print("%-34s %12.0f items/s" % (name, rates[name]))


if __name__ == "__main__":
    main()
