#!/bin/sh
# Builds every library of the tree with clang, coverage and ASan+UBSan into build-fuzz/, links
# one libFuzzer target against them all and runs it for a bounded time at low priority.
# Usage: bench/fuzz/fuzz.sh TARGET [seconds] [workers]. Defaults: 180 seconds, 1 worker.
#   smiles       the whole SMILES road (bench/fuzz/smiles_road_fuzz.cpp)
#   smarts       the SMARTS reader (bench/fuzz/smarts_parser_fuzz.cpp)
#   compression  gzip and zstd reading and writing (bench/fuzz/compression_fuzz.cpp)
#   mdl          molfile and SD reading and writing, Kallisto rows of 3D records
#                (bench/fuzz/mdl_reader_fuzz.cpp)
#   inchi        InChI parsing through the InChI library (bench/fuzz/inchi_parser_fuzz.cpp)
#   record       record, generic-data block and molecule record reading
#                (bench/fuzz/record_reader_fuzz.cpp)
#   json         the JSON readers (bench/fuzz/json_reader_fuzz.cpp)
#   grids        grid files: a format byte, then GRD, CCP4, XPLOR, GRASP or Ascii bytes (bench/fuzz/grid_file_fuzz.cpp)
#   pdb          PDB reading with connectivity and neighbour search (bench/fuzz/pdb_reader_fuzz.cpp)
#   dataflow     data-flow field types: stored bytes through ToJSON, JSON through FromJSON
#                (bench/fuzz/dataflow_fuzz.cpp)
#   cif          stored CIF metadata: Parse, then ToText read back (bench/fuzz/cif_metadata_fuzz.cpp)
#   cdx          the CDX reader and every record tokenizer, chosen by the first byte
#                (bench/fuzz/cdx_tokenizer_fuzz.cpp)
#   textformats  the XYZ, MacroModel, FASTA and SKC readers, chosen by the first byte
#                (bench/fuzz/text_formats_fuzz.cpp)
#   smartsscreen SMARTS screen of a query, and of a molecule on a second line, whose screen must
#                hold the query's when it matches (bench/fuzz/smarts_screen_fuzz.cpp)
#   screens      a molecule SMILES line, then a query (SMILES, SMARTS or molfile): screens never
#                crash, and a match's query screen is a subset of its molecule's
#                (bench/fuzz/screens_fuzz.cpp)
#   cifread      CIF and mmCIF streams read, then written as PDB and CIF; small-molecule
#                structures read back from what was written (bench/fuzz/cif_reader_fuzz.cpp)
# Inputs that crash, hang or break a promise are left in build-fuzz/TARGET/crashes; copy each
# into the hostile-input tests of the code at fault. BUILD, CXX, PLAIN_CXX and JOBS (2) override
# the defaults.
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
TARGET=${1:?usage: bench/fuzz/fuzz.sh smiles|smarts|compression|mdl|inchi|record|json|grids|pdb|dataflow|cif|cdx|textformats|smartsscreen|screens|cifread [seconds] [workers]}
SECONDS_TO_RUN=${2:-180}
WORKERS=${3:-1}
BUILD=${BUILD:-$ROOT/build-fuzz}
CXX=${CXX:-clang++-16}
PLAIN_CXX=${PLAIN_CXX:-g++}
JOBS=${JOBS:-2}
SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
FLAGS="-std=c++20 -g -O1 -I$ROOT"

timeout=5
extra_options=""
case "$TARGET" in
  smiles) source_file=smiles_road_fuzz.cpp; max_len=256 ;;
  smarts) source_file=smarts_parser_fuzz.cpp; max_len=4096 ;;
  compression) source_file=compression_fuzz.cpp; max_len=65536 ;;
  mdl) source_file=mdl_reader_fuzz.cpp; max_len=8192; timeout=10 ;;
  # libinchi 1.03 itself leaks a few bytes on some malformed InChIs (a bare GetStructFromINCHI
  # and FreeStructFromINCHI of "InChI=1S/CH4.h1" leaks), so leaks are not findings there: off in
  # libFuzzer's checks per input and in the sanitizer's check at exit.
  inchi) source_file=inchi_parser_fuzz.cpp; max_len=8192; timeout=10; extra_options=-detect_leaks=0
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"; export ASAN_OPTIONS ;;
  record) source_file=record_reader_fuzz.cpp; max_len=4096 ;;
  json) source_file=json_reader_fuzz.cpp; max_len=4096 ;;
  grids) source_file=grid_file_fuzz.cpp; max_len=8192 ;;
  pdb) source_file=pdb_reader_fuzz.cpp; max_len=8192; timeout=10 ;;
  dataflow) source_file=dataflow_fuzz.cpp; max_len=4096 ;;
  cif) source_file=cif_metadata_fuzz.cpp; max_len=8192; timeout=10 ;;
  cdx) source_file=cdx_tokenizer_fuzz.cpp; max_len=8192; timeout=10 ;;
  textformats) source_file=text_formats_fuzz.cpp; max_len=8192; timeout=10 ;;
  smartsscreen) source_file=smarts_screen_fuzz.cpp; max_len=512; timeout=10 ;;
  screens) source_file=screens_fuzz.cpp; max_len=2048; timeout=10 ;;
  cifread) source_file=cif_reader_fuzz.cpp; max_len=16384; timeout=10 ;;
  *) echo "unknown target '$TARGET'" >&2; exit 2 ;;
esac

# One archive per library folder, in the tree's layer order. A source that clang refuses is
# built by g++ without coverage or sanitizers, so the fuzzer cannot find faults in it: clang's
# errors are kept beside its object (.clang.log) and every such source is listed after the
# build. Ninja tracks the headers, so a second run rebuilds only what changed.
mkdir -p "$BUILD"
# The run changes into the target's folder, so a relative build folder is made absolute first.
BUILD=$(cd "$BUILD" && pwd)
ninja_file="$BUILD/build.ninja.new"
{
  echo "rule cxx"
  echo "  command = rm -f \$out.clang.log; $CXX $FLAGS -fsanitize=fuzzer-no-link $SAN \$extra -MMD -MF \$out.d -c \$in -o \$out 2>\$out.clang.log && rm -f \$out.clang.log || $PLAIN_CXX $FLAGS -MMD -MF \$out.d -c \$in -o \$out"
  echo "  depfile = \$out.d"
  echo "  deps = gcc"
  echo "rule ar"
  echo "  command = rm -f \$out && ar qc \$out \$in"
  archives=""
  for dir in foundation chem/model chem/perception chem/smiles fp/core fp/descriptors fp/sources \
             fp/mordred records grids classicfp chem/depict chem/formats chem/binary chem/structure chem/screens \
             dataflow; do
    objects=""
    for src in "$ROOT/$dir"/*.cpp; do
      [ -f "$src" ] || continue
      obj="obj/$(echo "${src#"$ROOT"/}" | tr / _ | sed 's/\.cpp$/.o/')"
      echo "build $obj: cxx $src"
      # RapidJSON 1.1's internal stack adds offsets to its null start pointer before it first
      # allocates; that check is left out for the one file that includes it.
      case "$src" in */json_value.cpp) echo "  extra = -fno-sanitize=pointer-overflow" ;; esac
      objects="$objects $obj"
    done
    [ -n "$objects" ] || continue
    lib="lib$(echo "$dir" | tr / _).a"
    echo "build $lib: ar$objects"
    archives="$archives $lib"
  done
  echo "default$archives"
} > "$ninja_file"
# Rewritten only when the list changes, so that ninja does not think everything is new.
if cmp -s "$ninja_file" "$BUILD/build.ninja"; then rm "$ninja_file"; else mv "$ninja_file" "$BUILD/build.ninja"; fi
nice ninja -C "$BUILD" -j "$JOBS"
archives=$(sed -n 's/^default //p' "$BUILD/build.ninja")
uninstrumented=$(cd "$BUILD" && find obj -name '*.o.clang.log' | sort)
if [ -n "$uninstrumented" ]; then
  echo "built by $PLAIN_CXX without coverage or sanitizers (clang refused them):" >&2
  for log in $uninstrumented; do
    echo "  ${log%.o.clang.log}.o: $(grep -m1 'error:' "$BUILD/$log" || echo 'see' "$BUILD/$log")" >&2
  done
fi

OUT="$BUILD/$TARGET"
mkdir -p "$OUT/corpus" "$OUT/crashes"
# Whole archives, as the tree's shared toolkit library holds them: registrations run from
# initialisers. Linked statically here, so the sanitizers see the whole program.
# shellcheck disable=SC2086
(cd "$BUILD" && nice "$CXX" $FLAGS -fsanitize=fuzzer $SAN "$ROOT/bench/fuzz/$source_file" -o "$OUT/fuzz" \
  -Wl,--whole-archive $archives -Wl,--no-whole-archive -linchi -lz -lzstd -lpthread)

seed() { printf '%s' "$1" > "$OUT/corpus/seed_$(printf '%s' "$1" | md5sum | cut -c1-8)"; }
# Bytes given as printf escapes.
seed_bytes() { printf "$2" > "$OUT/corpus/$1"; }
NCI=/usr/share/RDKit/Data/NCI/first_5K.smi
case "$TARGET" in
  smiles)
    if [ -f "$NCI" ] && [ ! -f "$OUT/corpus/nci001" ]; then
      head -n 300 "$NCI" | awk -v dir="$OUT/corpus" '{ print $1 > sprintf("%s/nci%03d", dir, NR) }'
    fi
    # A second line is the SMARTS searched for.
    for s in 'F/C=C/F' 'F[C@@H](Cl)Br' 'C&1.O&1' '[13CH3+:7]' 'CC>O>CC' 'c1ccccc1 title' \
             '[C@OH5](F)(Cl)(Br)I' 'C{A}C' 'C%10CC%10' 'C[C@H](F)Cl |o1:1|' \
             'c1ccccc1O
[OH]c' 'C[C@H](N)C(=O)O
[C@@H](N)C=O' 'CCCCCC
C.C.C' 'OCCN
[$(CO)]'; do
      seed "$s"
    done ;;
  smarts)
    for s in 'F/C=C/F' '[C@H](F)(Cl)Br' '[$(CO),$(CN)]' '[#6;R2;!$(C=O)]' 'C1CCC1' \
             '[C:1]>>[C{+1H-1@@}:1]' '(C.C).C' '[CH{1,3}]' 'c1ccccc1 benzene' '[13?C;x2,r5]' \
             '[R2]@[!R]' 'C%12CC%12' '[$([$([$(C)])])]' 'C-,=;@C' '[H+]' 'F/C(\\Cl)=C/F'; do
      seed "$s"
    done ;;
  smartsscreen)
    # Query, newline, molecule: pairs that match, so mutations stay near matching ones.
    for s in 'CCO
OCCN' 'c1ccncc1
Cc1ccncc1' '[#6]1~[#6]~[#6]~[#6]~[#6]~1
C1CCC2CC1C2' '[$(CN),$(CO)]C=O
NC(=O)C' '[N+](=O)[O-]
C[N+](=O)[O-]' 'C1CC1
CC1CC1Cl' '[R2]@[!R]
c1ccc2ccccc2c1' '*~*(~*)(~*)~*
CC(C)(C)CC' '[#7;!H0]-c
Nc1ccccc1' 'S(=O)(=O)N
CS(=O)(=O)NC'; do
      seed "$s"
    done ;;
  compression)
    for s in 'plain text' 'CCO ethanol'; do
      seed "$s"
      printf '%s' "$s" | gzip -c > "$OUT/corpus/gz_$(printf '%s' "$s" | md5sum | cut -c1-8)"
      printf '%s' "$s" | zstd -q -c > "$OUT/corpus/zst_$(printf '%s' "$s" | md5sum | cut -c1-8)"
    done ;;
  mdl)
    if [ ! -f "$OUT/seeded" ]; then
      for sdf in /usr/share/RDKit/Data/NCI/first_200.props.sdf /usr/share/RDKit/Projects/DbCLI/testData/bzr.sdf \
                 /usr/share/RDKit/Contrib/PBF/testData/egfr.sdf; do
        [ -f "$sdf" ] || continue
        # One seed per record.
        awk -v dir="$OUT/corpus" -v base="$(basename "$sdf")" \
          'BEGIN { n = 1 } { print > sprintf("%s/%s%03d", dir, base, n) } /^\$\$\$\$/ { close(sprintf("%s/%s%03d", dir, base, n)); n++; if (n > 60) exit }' "$sdf"
      done
      # V3000 seeds: RDKit's V3000 form of the NCI records, with their stereo collections.
      if /usr/bin/python3 -c 'import rdkit' 2>/dev/null; then
        /usr/bin/python3 - "$OUT/corpus" <<'PY'
import sys
from rdkit import Chem
mols = Chem.SDMolSupplier("/usr/share/RDKit/Data/NCI/first_200.props.sdf")
for n, mol in enumerate(m for m in mols if m is not None):
    if n == 40:
        break
    with open("%s/v3000-%03d" % (sys.argv[1], n), "w") as out:
        out.write(Chem.MolToMolBlock(mol, forceV3000=True) + "$$$$\n")
PY
      fi
      touch "$OUT/seeded"
    fi ;;
  inchi)
    if [ ! -f "$OUT/seeded" ]; then
      # Seeds: InChIs of the NCI sample as the InChI tool writes them (inchi-1 upstream,
      # inchi_main in Debian), with their auxiliary information.
      tool=$(command -v inchi-1 || command -v inchi_main || true)
      if [ -n "$tool" ] && [ -f /usr/share/RDKit/Data/NCI/first_200.props.sdf ]; then
        cp /usr/share/RDKit/Data/NCI/first_200.props.sdf "$OUT/seed.sdf"
        (cd "$OUT" && "$tool" seed.sdf seed.txt seed.log seed.prb -NoLabels >/dev/null 2>&1 || true)
        grep '^InChI=' "$OUT/seed.txt" | head -150 | awk -v dir="$OUT/corpus" '{ print > sprintf("%s/nci%03d", dir, NR) }'
      fi
      touch "$OUT/seeded"
    fi
    seed 'InChI=1S/CH4/h1H4 methane' ;;
  record)
    # A generic-data record of several entry kinds, a kept object entry, foreign byte order.
    seed_bytes int '\001\212\001\077\000\201\156\001\005\000\000\000'
    seed_bytes kinds '\001\244\001\077\000\201\141\003\203\001\000\001\000\201\142\022\001\204\000\074\000\300\000\201\143\123\001\204\376\377\003\000\007\020\203\141\142\143'
    seed_bytes foreign '\001\222\000\041\000\201\141\001\000\000\000\005\000\201\142\004\077\300\000\000'
    seed_bytes object '\001\267\001\077\000\203\142\157\170\140\000\222\041\110\141\156\144\154\145\144\121\166\102\124\141\147\072\142\157\170\121\231\000\221\121\166\102\141\163\145\121\166\103\157\156\164\141\151\156\145\162\205\000\203\142\157\170'
    seed_bytes unknown '\031\203abc\000\203Foo\202xy'
    # Ring-dictionary creator options: their own record, as a generic-data entry "ring", and that
    # entry in a generic-data block.
    seed_bytes ring_options '\000\240Qv2DRingDictionaryCreatorOptions\204fttt'
    seed_bytes ring_options_entry '\000\246QvBaseQv2DRingDictionaryCreatorOptions\255\000\204ring\000\240Qv2DRingDictionaryCreatorOptions\204tftf'
    seed_bytes ring_options_block '\001\376\001\077\000\204ring\140\000\223\041HandledQvBTag\072ringQ\326\000\246QvBaseQv\062DRingDictionaryCreatorOptions\255\000\204ring\000\240Qv\062DRingDictionaryCreatorOptions\204tttt\000\201n\001\005\000\000\000'
    # Screen records: a stand-alone 768-bit type-1 screen and a molecule's own type-3 screen.
    /usr/bin/python3 -c '
import struct, sys
bits = bytearray(96); bits[0] = 1; bits[1] = 2; bits[95] = 0x80
one = struct.pack(">IHI", 1, 144, 768) + bytes(bits)
three = struct.pack(">IHI", 3, 144, 896) + bytes(range(112))
open(sys.argv[1] + "/screen_one", "wb").write(b"\0\x91QvSubSearchScreen" + bytes([0x80 | len(one)]) + one)
open(sys.argv[1] + "/screen_primary", "wb").write(bytes([0x38, 0x80 | len(three)]) + three)
' "$OUT/corpus"
    # Molecule records: ethanol's connection table in a graph record, and in plain, gzip and
    # zstd multi-conformer records.
    /usr/bin/python3 - "$OUT/corpus" <<'PY'
import gzip, subprocess, sys
def length(n):
    out = bytearray()
    while True:
        if n < 0x80:
            out.append(n | 0x80)
            return bytes(out)
        out.append(n & 0x7F)
        n >>= 7
record = lambda code, body: bytes([code]) + length(len(body)) + body
graph = record(10, record(19, bytes([0x83]) + b"CCO" + bytes([0x82, 0, 1, 1, 1, 2, 1])))
zstd = subprocess.run(["zstd", "-q", "-c"], input=graph, capture_output=True).stdout
for name, data in (("graph", graph), ("mc", record(11, graph)), ("gz", record(34, gzip.compress(graph))),
                   ("zstd", record(55, zstd))):
    open("%s/mol_%s" % (sys.argv[1], name), "wb").write(data)
# Titles, names, charges, coordinates, dimension and rotor marks in a graph record; float,
# double and half-float conformers with energies and dimensions in multi-conformer records.
import struct
named = lambda name, body: bytes([0]) + length(len(name)) + name + length(len(body)) + body
ct = record(19, bytes([0x83]) + b"CCO" + bytes([0x82, 0, 1, 1, 1, 2, 1]))
floats = lambda *v: struct.pack("<%df" % len(v), *v)
xyz = (0.0, 0.0, 0.0, 1.5, 0.0, 0.0, 2.0, 1.2, -0.0)
atoms = (record(25, b"ethanol") + ct + record(17, b"C1\0C2\0O\0") + record(21, b"?" + floats(-0.1, 0.05, -0.4))
         + record(32, bytes([2])) + named(b"QvMolRotor", bytes([0x81, 0x81]) + b"b"))
conf = lambda code, mark, block: record(code, bytes([0x82, 0x81, mark]) + block + block)
extra = record(30, bytes([1]) + struct.pack("<I", 2) + b"?" + floats(1.5, -2.0)) + record(33, bytes([3, 2]))
for name, data in (("atoms", record(10, atoms + record(20, b"?" + floats(*xyz)))),
                   ("confs", record(11, record(10, atoms) + conf(16, 63, floats(*xyz)) + extra)),
                   ("double", record(11, record(10, ct) + conf(47, 63, struct.pack("<9d", *xyz)) + extra)),
                   ("half", record(11, record(10, ct) + conf(46, 1, struct.pack("<9e", *xyz)) + extra))):
    open("%s/mol_%s" % (sys.argv[1], name), "wb").write(data)
# Rotor-offset form: CCCO with a rotor on its middle bond, two float reference conformers in
# the generic data, and the torsion records of two conformers, plain in each width and coded
# with a one-symbol dictionary.
chain = (0.0, 0.0, 0.0, 1.5, 0.9, 0.0, 3.0, 0.0, 0.0, 4.5, 0.9, 0.0)
refs = floats(*(chain + tuple(v + (1.0 if k % 3 == 0 else 0.0) for k, v in enumerate(chain))))
cart = record(31, record(1, bytes([1, 63, 39, 5]) + length(len(refs)) + refs))
rotor_graph = record(10, cart + record(19, bytes([0x84]) + b"CCCO" + bytes([0x83, 0, 1, 1, 1, 2, 1, 2, 3, 1]))
                     + named(b"QvMolRotor", bytes([0x81, 0x81]) + b"b"))
packs = {38: ("<f", 63), 49: ("<d", 63), 48: ("<e", 1)}
# Residues (versions 3 and 2), SD, PDB and CIF data of a graph record; conformer SD data.
def entry(name, chain, v3):
    e = name + b"\0" + struct.pack("<ffiiiii", 0.5, 30.0, 12, 7, 1, 2, 3) + b"B" + struct.pack("<i", 9)
    e += struct.pack("<i", len(chain)) + chain + struct.pack("<i", 1) + b"X" + b"I" + b"\1"
    return e + (struct.pack("<i", 2) + b"E1" if v3 else b"")
residues = (named(b"QvMolResidueV3", b"\1?" + b"".join(entry(b"ALA", b"A", True) for _ in range(3)))
            + named(b"QvMolResidueV2", b"\1?" + b"".join(entry(b"GLY", b"B", False) for _ in range(3))))
pairs = named(b"name", b"ethanol") + bytes([25]) + length(1) + b"t" + named(b"empty", b"")
blocks = (record(24, pairs) + named(b"QvMolPDBData", named(b"HEADER", b"x"))
          + named(b"QvMolCIFBlock", named(b"CIFBlockTagData", b"data_x\n")))
open("%s/mol_data" % sys.argv[1], "wb").write(record(10, ct + residues + blocks))
conf_sd = record(15, bytes([0x81]) + named(b"energy", b"-1.5"))
open("%s/mol_confdata" % sys.argv[1], "wb").write(
    record(11, record(10, ct + blocks) + conf(16, 63, floats(*xyz)) + conf_sd))
for code, (form, mark) in packs.items():
    body = bytes([mark, 0x82, 0x80]) + struct.pack(form, 0.5) + bytes([0x81]) + struct.pack(form, -1.0) + bytes([0x81])
    open("%s/mol_torsion%d" % (sys.argv[1], code), "wb").write(record(11, rotor_graph + record(code, body)))
for code, size in ((50, 4), (52, 8), (51, 2)):
    body = bytes([0x82, 0x81, 0x60]) + bytes(size) + bytes([0])
    open("%s/mol_torsion%d" % (sys.argv[1], code), "wb").write(record(11, rotor_graph + record(code, body)))
# Query expressions: element 8 and charge -1, and ethanol's graph record with an expression per
# atom and bond in a query molecule record.
expr = lambda body: named(b"QvExprBase", body)
both = expr(bytes([1]) + expr(bytes([5, 8])) + expr(bytes([11, 0xFF])))
open("%s/expr_and" % sys.argv[1], "wb").write(both)
exprs = (both + expr(bytes([6, 6, 1])) + expr(bytes([3]) + expr(bytes([16, 1])))
         + expr(bytes([24, 2])) + expr(bytes([23])))
open("%s/query_mol" % sys.argv[1], "wb").write(named(b"QvQMolBase", record(10, ct) + named(b"QvQMolExprs", exprs)))
# Groups ("or" over two atoms and a bond, "user" over one atom), the generic data of the first
# and reaction roles and maps of a graph record; the same groups on the second of two
# conformers of a multi-conformer record.
ints = lambda *v: struct.pack("<%di" % len(v), *v)
groups = (bytes([0x82, 1, 0x82]) + b"or" + bytes([0x82]) + ints(0, 2) + bytes([0x81]) + ints(1)
          + bytes([0x84]) + b"user" + bytes([0x81]) + ints(1) + bytes([0x80]))
block = b"\x01\x3f\x00\x81\x6e\x01\x05\x00\x00\x00"
group_data = bytes([0x81, 0x80]) + length(len(block)) + block
rxn = bytes([0x81, 1, 0x8C]) + ints(1, 1, 2) + bytes([0x8C]) + ints(1, 0, 2)
open("%s/mol_groups" % sys.argv[1], "wb").write(record(10, ct + record(54, groups)
    + named(b"QvGroupPOD", group_data) + named(b"QvMolRxnComponent", rxn)))
open("%s/mol_confgroups" % sys.argv[1], "wb").write(
    record(11, record(10, ct) + conf(16, 63, floats(*xyz)) + record(54, bytes([0x81]) + groups)
           + named(b"QvGroupPOD", bytes([0x81]) + group_data)))
PY
    ;;
  json)
    seed_bytes empty '{}'
    seed_bytes kinds '{"i":5,"f":0.1,"d":[1.5,NaN,-Infinity],"s":["a","<b>"],"b":[true],"qvhint":{"i":"i","f":"f"}}'
    seed_bytes run '{"n":[1,2],"_type":"x","qvhint":{"n":"mi","_type":"m"}}'
    seed_bytes box '{"c":{"type":"container","version":"0.91","c":{"type":"container","version":"0.91","x":1}}}'
    seed_bytes boxes '{"c":[{"type":"container","version":"0.91"},{"type":"container","version":"0.91","v":[[1],[2]]}],"qvhint":{"c":"m"}}'
    seed_bytes text '{"o":{"a":[1,{"b":null}]},"e":[],"z":null}'
    seed_bytes mol '{"type":"mol","version":"0.91","title":"t","atomdefaults":{"imphcount":1},"residues":[{"resnumber":2,"resname":"ALA","chain":"A"}],"atoms":[{"atno":8,"imphcount":0,"resindex":0,"occupancy":0.5,"anisou":[1,2,3,4,5,6]},{"stereo":"Left"},{"rgroup":[2],"atno":0},{"atno":1}],"bonds":[{"atoms":[0,1],"order":2,"stereo":"Hash"},{"atoms":[1,2]},{"atoms":[1,3]}],"conformers":[{"dimension":3,"coords":[[0,0,0],[1,0,0],[1,1,0],[1,0,1]],"groups":[{"gtype":"abs","atoms":[1],"bonds":[0]}]},{"active":true,"title":"c","dimension":2,"coords":[[0,0],[1,0],[2,0],[3,1]],"sddata":[["k","v"]]}],"sddata":[["a","b"]],"perceived":{"flags":["aromaticity"],"aromodel":"MDL"},"n":1,"qvhint":{"n":"i"}}'
    # Styles objects: every property kind, colourers of each key kind, atom and conformer maps.
    seed_bytes styles '{"atomstylemap":[{"styleid":1,"atoms":[0,3,7]},{"styleid":2,"atoms":[1]}],"confstylemap":[{"styleid":2,"conformers":[1]}],"stylelist":[{"atomstyle":"stick","labeltype":"moltitle","labeltext":"x"},{"atominteraction":"3","surfacealpha":"50","atomcolorer":{"colorscheme":"element","defaultcolor":"#ff000080","colormap":[{"valuetype":"integer","value":-26,"color":"#010203"}]}},{"labelcolorer":{"colorscheme":"genericdata","propertytag":"q","colormap":[{"valuetype":"double","value":-Infinity,"color":"#ffffffff"},{"valuetype":"string","value":"A","color":"#000000"}]}}]}'
    seed_bytes styles_bad '{"stylelist":[{"atomstyle":"Wireframe"},{"proteincolorer":{"colorscheme":"rainbow","colormap":[]}},{"surfacecolorer":{"colorscheme":"chain","defaultcolor":"ff00000"}}],"atomstylemap":[{"styleid":2,"atoms":[2]}]}'
    seed_bytes ligand '{"type":"mol","version":"0","smiles":"C/C=C/C","conformers":[{"dimension":2,"coords":[[0,0],[1,1],[2,0],[3,1]]}],"inner":{"type":"mol","version":"0.91","atoms":[{}]},"MDLQuery":true}' ;;
  grids)
    # Format byte 0: two-point GRD files, plain and periodic along x with a second value set;
    # byte 4: an Ascii grid.
    seed_bytes ascii '\004Title: t\nMid: 0 0 0\nDim: 2 1 1\nSpacing: 1\nValues:\n1.5\n-2\n'
    seed_bytes plain '\000\000\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\001\000\000\000\000\000\000\077\001\000\000\000\002\000\000\000\001\000\000\000\001\000\000\000\001\000\000\000\001\000\000\000\001\000\000\000\000\000\200\077\000\000\040\300\001\000\000\000\003\000\000\000\004\000\000\000\000\000\000\000\001\000\000\000\001\000\000\000\001\000\000\000\001\000\000\000\000\000\200\077\000\000\000\077\000\000\000\077\000\000\264\102\000\000\264\102\000\000\264\102\002\000\000\000\001\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000'
    seed_bytes periodic '\000\000\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\001\000\000\000\000\000\000\077\001\000\000\000\376\377\377\377\001\000\000\000\001\000\000\000\001\000\000\000\001\000\000\000\001\000\000\000\000\000\200\077\000\000\040\300\001\000\000\000\003\000\000\000\004\000\000\000\000\000\000\000\001\000\000\000\002\000\000\000\001\000\000\000\001\000\000\000\000\000\340\100\000\000\000\101\000\000\200\077\000\000\000\077\000\000\000\077\000\000\264\102\000\000\264\102\000\000\264\102\002\000\000\000\001\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000'
    # Byte 1: a 2 x 2 x 2 CCP4 map of floats on an orthogonal cell; byte 2: the same as a
    # formatted XPLOR map; bytes 6 and 7 read them through a stream that tells no size.
    /usr/bin/python3 - "$OUT/corpus" <<'PY'
import struct, sys
head = struct.pack("<10i6f3i3fii", 2, 2, 2, 2, 0, 0, 0, 2, 2, 2, 4, 4, 4, 90, 90, 90,
                   1, 2, 3, 0.0, 7.0, 3.5, 1, 0)
head += bytes(208 - len(head)) + b"MAP " + bytes([0x44, 0x41, 0, 0])
head += bytes(1024 - len(head))
ccp4 = head + struct.pack("<8f", *range(8))
xplor = ("\n       1 !NTITLE\n REMARKS seed\n"
         "       2       0       1       2       0       1       2       0       1\n"
         " 4.00000E+00 4.00000E+00 4.00000E+00 9.00000E+01 9.00000E+01 9.00000E+01\nZYX\n"
         "       0\n 0.00000E+00 1.00000E+00 2.00000E+00 3.00000E+00\n"
         "       1\n 4.00000E+00 5.00000E+00 6.00000E+00 7.00000E+00\n"
         "   -9999\n 3.50000E+00 2.29129E+00\n").encode()
for name, byte, body in (("ccp4", 1, ccp4), ("xplor", 2, xplor), ("ccp4_unsized", 6, ccp4),
                         ("xplor_unsized", 7, xplor)):
    open("%s/%s" % (sys.argv[1], name), "wb").write(bytes([byte]) + body)
PY
    ;;
  dataflow)
    # Handler byte (index into the fuzz target's list), then 0 for stored bytes, 1 for JSON.
    seed_bytes int '\000\001-12345'
    seed_bytes ints '\005\001[1,-2,300]'
    seed_bytes strings '\007\001["a","b\\n"]'
    seed_bytes fp_bytes '\014\000\000\145\202\040\040\000\202\246\000\030\001\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
    seed_bytes fp_list '\015\001{"value":[null,"\\n"]}'
    seed_bytes grid_list '\017\001{"value":[null]}'
    seed_bytes grid_json '\016\001{"type":"grid","version":"0.91","dimensions":[1,1,2],"mid":[0,0,0],"spacing":0.5,"values":[1,2]}' ;;
  pdb)
    if [ ! -f "$OUT/seeded" ]; then
      # The ligand files of rdkit-data whole, and runs of 60 lines of the proteins (headers,
      # HELIX and SHEET, ANISOU, alternate locations, CONECT and MODEL records among them).
      for f in /usr/share/RDKit/Contrib/CalcLigRMSD/data/*.pdb; do
        [ -f "$f" ] || continue
        if [ "$(wc -c < "$f")" -le 8192 ]; then
          cp "$f" "$OUT/corpus/$(basename "$f")"
        else
          split -l 60 -a 3 -d "$f" "$OUT/corpus/$(basename "$f" .pdb)-"
          find "$OUT/corpus" -name "$(basename "$f" .pdb)-*" | sort | awk 'NR % 7 != 1' | xargs rm -f
        fi
      done
      touch "$OUT/seeded"
    fi
    seed 'HELIX    1   1 ALA A    1  ALA A    2  1
ATOM      1  CA  ALA A   1       0.000   0.000   0.000  1.00 20.00           C
ATOM      2  CA  ALA A   2       1.500   0.000   0.000  1.00 20.00           C
LINK         CA  ALA A   1                 CA  ALA A   2     1555   1555  1.50
CONECT    1    2    2    2    2    2' ;;
  cif)
    if [ ! -f "$OUT/seeded" ] && command -v gemmi > /dev/null; then
      # The header part of rdkit-data's proteins as mmCIF (gemmi convert), in pieces that fit.
      for f in /usr/share/RDKit/Contrib/CalcLigRMSD/data/5dpv.pdb /usr/share/RDKit/Contrib/CalcLigRMSD/data/6c83.pdb; do
        [ -f "$f" ] || continue
        name=$(basename "$f" .pdb)
        gemmi convert "$f" "$OUT/$name.cif"
        sed '/^_atom_site\./,$d' "$OUT/$name.cif" | split -b 8000 -a 2 -d - "$OUT/corpus/$name-"
        rm -f "$OUT/$name.cif"
      done
      touch "$OUT/seeded"
    fi
    seed 'data_1ABC
_entry.id 1ABC
loop_
_entity.id
_entity.type
2 water
1 polymer
_struct.title '"'"'A "quoted" title'"'"'
_exptl.details
;two
lines
;
_cell.length_a 10.0' ;;
  cdx)
    # First byte 12 picks the CDX reader; 0-11 the tokenizers in QvCreateTokenizer's order.
    seed_bytes cdx_ethanol '\x0c\x56\x6a\x43\x44\x30\x31\x30\x30\x04\x03\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x08\x00\x00\x00\x51\x76\x43\x68\x65\x6d\x08\x00\x09\x00\x00\x00\x65\x74\x68\x61\x6e\x6f\x6c\x05\x08\x04\x00\x00\x00\x1e\x00\x01\x80\x00\x00\x00\x00\x03\x80\x01\x00\x00\x00\x04\x80\x02\x00\x00\x00\x00\x02\x08\x00\x40\x3f\x0b\x00\x00\x00\x00\x00\x00\x00\x04\x80\x03\x00\x00\x00\x00\x02\x08\x00\x40\x3f\x0b\x00\x03\x7b\x13\x00\x00\x00\x04\x80\x04\x00\x00\x00\x00\x02\x08\x00\x60\x60\xfa\xff\x85\x38\x1d\x00\x02\x04\x02\x00\x08\x00\x00\x00\x05\x80\x05\x00\x00\x00\x04\x06\x04\x00\x02\x00\x00\x00\x05\x06\x04\x00\x03\x00\x00\x00\x00\x06\x02\x00\x01\x00\x00\x00\x05\x80\x06\x00\x00\x00\x04\x06\x04\x00\x03\x00\x00\x00\x05\x06\x04\x00\x04\x00\x00\x00\x00\x06\x02\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    seed_bytes sdf_two '\x03A\n\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n> <N>\nx\n\n$$$$\nB\nM  END\n'
    seed_bytes mol2_two '\x02@<TRIPOS>MOLECULE\na\n1 0\n@<TRIPOS>ATOM\n@<TRIPOS>MOLECULE\nb\n'
    seed_bytes json_array '\x0a[{"title":"a","x":{"title":"b"}},{"s":"{"}]'
    seed_bytes pdb_models '\x81MODEL 1\nATOM\nTER\nENDMDL\nCOMPND    MOL_ID: 1;\nEND\n'
    seed_bytes cif_two '\x0bdata_a\n_x 1\ndata_b\n'
    seed_bytes xyz_one '\x042\nw\nO 0 0 0\nH 1 0 0\n'
    seed_bytes mmod_one '\x06     1 t\n   3     0 0     0 0\n' ;;
  textformats)
    seed_bytes xyz '\x003\nwater\nO 0 0 0 -0.8\nH 0.96 0 0\ncl 0 1 0\n'
    seed_bytes mmod '\x01     2 ethane\n   3     2 1     0 0     0 0     0 0     0 0     0 0    0.000000    0.000000    0.000000     1X    0  0.00000  0.00000 MOL   C  \n   3     1 1     0 0     0 0     0 0     0 0     0 0    1.540000    0.000000    0.000000\n'
    seed_bytes fasta '\x02>Id 1ABC\nGAMKWV\r\nTFISLL\n>Id two\nXBZ\n'
    seed_bytes fasta_smiles '\x0e>t\nG[CC(=O)[*:1]]A[CN[*:2]]\n'
    seed_bytes skc '\x03\x01\x03\x00\x00\x40\x05\x00\x02ab\x03\x03\x00\x21\x17\x04\x00\x08\x00\x16\x0a\x00\x00\x00\xb4\x44\x00\x00\x70\x44\x03\x03\x00\x21\x1b\x03\x00\x0f\x03\x03\x00\x20\x27\x06\x00\x00\x00\x01\x00\x28\x03\x00\x02\x03\x03\x00\x0e\x0d\x0a\x00\x00\x01\x00\x01\x00\x02\x00\x01\x38\x03\x00\x01\x39\x03\x00\x04'
    seed_bytes skc_big '\x03\x01\x00\x03\x00\x03\x00\x03\x21\x00\x17\x00\x04\x00\x07\x13\x00\x02\x13\x00\x02\x03\x00\x03\x21\x14\x00\x02\x14\x00\x02' ;;
  screens)
    if [ ! -f "$OUT/seeded" ] && [ -f "$NCI" ] && /usr/bin/python3 -c 'import rdkit' 2>/dev/null; then
      # Each subgraph query of bench/peers/screen_queries.py after the NCI molecule it came from,
      # as SMILES, as SMARTS and as a molfile.
      /usr/bin/python3 "$ROOT/bench/peers/screen_queries.py" "$OUT/queries" 150 > /dev/null
      /usr/bin/python3 - "$OUT" "$NCI" <<'PY'
import sys
out, nci = sys.argv[1], sys.argv[2]
lines = [l.split()[0] for l in open(nci) if l.strip()]
blocks = open(out + "/queries/subgraphs.sdf").read().split("$$$$\n")
for n, row in enumerate(open(out + "/queries/subgraphs.tsv")):
    name, smiles, any_smarts, kekule_smarts = row.rstrip("\n").split("\t")
    mol = lines[int(name.split()[2]) - 1]
    for form, query in (("smiles", smiles), ("any", any_smarts), ("kekule", kekule_smarts),
                        ("molfile", blocks[n])):
        open("%s/corpus/%s%03d" % (out, form, n), "w").write(mol + "\n" + query)
PY
      touch "$OUT/seeded"
    fi
    seed 'c1ccccc1CC(=O)O
C(=O)O'
    seed 'C1CC1N
[#6]1~[#6]~[#6]~1' ;;
  cifread)
    # One choice byte (bit 1 mmCIF stream, 2 every alternate location, 4 all PDB writer bits),
    # then the stream: rdkit-data ligands and the start of a protein as mmCIF (gemmi convert),
    # and a chemical component with its bond table.
    if [ ! -f "$OUT/seeded" ] && command -v gemmi > /dev/null; then
      for f in /usr/share/RDKit/Contrib/CalcLigRMSD/data/1C9_renamed.pdb \
               /usr/share/RDKit/Contrib/CalcLigRMSD/data/ACP_renamed.pdb \
               /usr/share/RDKit/Contrib/CalcLigRMSD/data/5dpv.pdb; do
        [ -f "$f" ] || continue
        name=$(basename "$f" .pdb)
        gemmi convert "$f" "$OUT/$name.cif"
        { printf '\000'; head -c 12000 "$OUT/$name.cif"; } > "$OUT/corpus/$name-cif"
        { printf '\003'; head -c 12000 "$OUT/$name.cif"; } > "$OUT/corpus/$name-mmcif"
        rm -f "$OUT/$name.cif"
      done
      touch "$OUT/seeded"
    fi
    # Small-molecule blocks: a cell with operators and sites that the filters, the image check
    # and the fragment joining act on, and rdkit-data molecules in oblique cells (gemmi).
    seed_bytes smallmol '\000data_t\n_cell_length_a 10\n_cell_length_b 11\n_cell_length_c 12\n_cell_angle_alpha 90\n_cell_angle_beta 100\n_cell_angle_gamma 90\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,1/2+y,1/2-z\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\nC1 0.95 0.5 0.5 1\nC2 0.05 0.5 0.5 1\nH1 0.95 0.6 0.5 1\nC5? 0.3 0.3 0.3 1\nC7A 0.5 0.1 0.1 0.6\nC7B 0.52 0.1 0.1 0.4\n'
    if [ ! -f "$OUT/seeded-small" ] && [ -x /usr/bin/python3 ]; then
      /usr/bin/python3 "$ROOT/tests/chem/structure/cif_small_molecule_peers.py" wrap \
        /usr/share/RDKit/Contrib/PBF/testData/egfr.sdf 4 "$OUT" > /dev/null 2>&1 || true
      for f in "$OUT"/[0-9].cif; do
        [ -f "$f" ] || continue
        { printf '\000'; cat "$f"; } > "$OUT/corpus/wrapped-$(basename "$f" .cif)"
      done
      touch "$OUT/seeded-small"
    fi
    seed_bytes component '\000data_LIG\n_chem_comp.id LIG\nloop_\n_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n_chem_comp_atom.charge\n_chem_comp_atom.model_Cartn_x\n_chem_comp_atom.model_Cartn_y\n_chem_comp_atom.model_Cartn_z\nLIG C1 C 0 0 0 0\nLIG O1 O -1 1.2 0 0\nLIG H1 H 0 -1 0 0\nloop_\n_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n_chem_comp_bond.value_order\n_chem_comp_bond.pdbx_aromatic_flag\n_chem_comp_bond.pdbx_stereo_config\nLIG C1 O1 doub N N\nLIG H1 C1 sing N N\n' ;;
esac

cd "$OUT"
if [ "$WORKERS" -gt 1 ]; then fork="-fork=$WORKERS"; else fork=""; fi
# shellcheck disable=SC2086
nice -n 15 ./fuzz $fork $extra_options -max_total_time="$SECONDS_TO_RUN" -max_len="$max_len" -timeout="$timeout" \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$OUT/crashes/" "$OUT/corpus"
