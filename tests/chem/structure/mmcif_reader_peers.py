#!/usr/bin/python3
"""gemmi, Open Babel and RDKit views of the files of mmcif_reader_peer_test.cpp.

Usage: mmcif_reader_peers.py MODE ARGS

  convert PDB CIF MODELS  writes CIF with `gemmi convert` (MODELS 1) or, for more models, the
                          first model repeated through gemmi's own mmCIF writer; then prints
                          per atom of every model
                          ATOM model name altloc resname chain seqnum icode labelseq subchain
                          entity x y z occ b u11 u22 u33   ("-" for a blank field, "." for no
                          label_seq; anisotropic U times 10^4, "-" without them)
                          and per connection CONN type name partner1 partner2 (chain/seq/atom)
  chains PDB CIF COPIES   the first model's chains repeated COPIES times under new names and
                          shifted, as two models, written by gemmi's mmCIF writer with their
                          anisotropic U (a table large enough to be read in pieces); then
                          prints as convert does
  seqadv PDB CIF          writes CIF through gemmi with the wwPDB's naming (numbered entities,
                          polymer sub-chains named after their chains) and adds the
                          "_struct_ref_seq_dif" table the PDB file's SEQADV records give
                          (gemmi 0.5.7 writes none); prints
                          DIF mon chain num icode db accession dbmon dbnum details per record
  difs CIF                the "_struct_ref_seq_dif" rows of CIF as gemmi's CIF layer reads
                          them, as DIF lines, then ALIGNS (whether every align_id names a
                          "_struct_ref_seq" row of the same chain)
  pdb FILE                per atom of FILE (our PDB output) as gemmi reads it:
                          GEMMI name altloc resname chain seqnum icode x y z occ b
                          as Open Babel reads it (obabel -ipdb -oxyz): OBABEL x y z
                          as RDKit reads it (no sanitising, hydrogens kept):
                          RDKIT name resname chain seqnum x y z, and RDBOND i j (0-based)
  SKIP gemmi why          when gemmi is not installed
"""
import subprocess
import sys

try:
    import gemmi
except ImportError as error:
    print("SKIP gemmi", error)
    sys.exit(0)


def field(text):
    text = str(text).strip()
    return text.replace(" ", "_") if text else "-"


def altloc(atom):
    return field(atom.altloc if atom.altloc != "\0" else "")


def print_atoms(st):
    for model in st:
        for chain in model:
            for res in chain:
                seq = res.label_seq if res.label_seq is not None else "."
                for atom in res:
                    u = atom.aniso
                    aniso = ("%.0f %.0f %.0f" % (u.u11 * 1e4, u.u22 * 1e4, u.u33 * 1e4)
                             if u.nonzero() else "- - -")
                    print("ATOM", model.name, field(atom.name), altloc(atom), field(res.name),
                          field(chain.name), res.seqid.num, field(res.seqid.icode), seq,
                          field(res.subchain), field(res.entity_id),
                          "%.3f %.3f %.3f" % (atom.pos.x, atom.pos.y, atom.pos.z),
                          "%.2f %.2f" % (atom.occ, atom.b_iso), aniso)
    for conn in st.connections:
        parts = ["%s/%s/%s" % (p.chain_name, p.res_id.seqid.num, p.atom_name)
                 for p in (conn.partner1, conn.partner2)]
        print("CONN", conn.type.name, conn.name, *parts)


def chains(pdb, cif, copies):
    st = gemmi.read_structure(pdb)
    model = st[0]
    originals = [model[i].clone() for i in range(len(model))]
    for k in range(1, copies):
        for original in originals:
            chain = original.clone()
            chain.name = original.name + str(k)
            for res in chain:
                for atom in res:
                    atom.pos = gemmi.Position(atom.pos.x + 70 * k, atom.pos.y, atom.pos.z)
            model.add_chain(chain)
    st.add_model(st[0])
    st[1].name = "2"
    st.setup_entities()
    st.make_mmcif_document().write_file(cif)
    print_atoms(gemmi.read_structure(cif))


DIF_TAGS = ["mon_id", "pdbx_pdb_strand_id", "pdbx_auth_seq_num", "pdbx_pdb_ins_code",
            "pdbx_seq_db_name", "pdbx_seq_db_accession_code", "db_mon_id", "pdbx_seq_db_seq_num",
            "details"]


def dif_line(values):
    return "DIF " + " ".join(field(v) if v not in ("", None) else "-" for v in values)


def seqadv(pdb, cif):
    subprocess.run(["gemmi", "convert", pdb, cif], check=True)
    doc = gemmi.cif.read_file(cif)
    block = doc.sole_block()
    entities = {name: str(n) for n, name in enumerate(block.find_values("_entity.id"), 1)}

    def renamed(tag, value):
        tag = tag.lower()
        if tag == "_entity.id" or tag.endswith("entity_id"):
            return entities.get(value, value)
        if (tag == "_struct_asym.id" or tag.endswith("asym_id")) and "auth" not in tag:
            return value[:-4] if value.endswith("poly") else value
        return value

    for item in block:
        if item.pair is not None:
            block.set_pair(item.pair[0], renamed(item.pair[0], item.pair[1]))
        elif item.loop is not None:
            loop = item.loop
            width, tags = loop.width(), list(loop.tags)
            values = list(loop.values)
            columns = [[renamed(tags[c], values[r * width + c]) for r in range(loop.length())]
                       for c in range(width)]
            loop.set_all_values(columns)
    rows = []
    code = "?"
    for line in open(pdb):
        if not line.startswith("SEQADV"):
            continue
        line = line.rstrip("\n").ljust(80)
        code = line[7:11].strip() or "?"
        values = [line[12:15].strip(), line[16].strip(), line[18:22].strip(), line[22].strip(),
                  line[24:28].strip(), line[29:38].strip(), line[39:42].strip(),
                  line[43:48].strip(), line[49:70].strip()]
        print(dif_line(values))
        rows.append(values)
    loop = block.init_mmcif_loop("_struct_ref_seq_dif.", ["align_id", "pdbx_pdb_id_code"] +
                                 DIF_TAGS + ["pdbx_ordinal"])
    for n, values in enumerate(rows, 1):
        loop.add_row(["1", gemmi.cif.quote(code)] +
                     [gemmi.cif.quote(v) if v else "?" for v in values] + [str(n)])
    doc.write_file(cif)


def difs(cif):
    block = gemmi.cif.read_file(cif).sole_block()
    aligned = True
    chains = {}
    for row in block.find("_struct_ref_seq.", ["align_id", "pdbx_strand_id"]):
        chains[gemmi.cif.as_string(row[0])] = gemmi.cif.as_string(row[1])
    for row in block.find("_struct_ref_seq_dif.", ["align_id"] + DIF_TAGS):
        values = [gemmi.cif.as_string(row[i]) for i in range(1, len(DIF_TAGS) + 1)]
        print(dif_line(values))
        aligned = aligned and chains.get(gemmi.cif.as_string(row[0])) == values[1]
    print("ALIGNS", "yes" if aligned else "no")


def convert(pdb, cif, models):
    if models == 1:
        subprocess.run(["gemmi", "convert", pdb, cif], check=True)
    else:
        st = gemmi.read_structure(pdb)
        for number in range(2, models + 1):
            st.add_model(st[0])
            st[len(st) - 1].name = str(number)
        st.setup_entities()
        st.make_mmcif_document().write_file(cif)
    print_atoms(gemmi.read_structure(cif))


def pdb(path):
    st = gemmi.read_structure(path)
    for chain in st[0]:
        for res in chain:
            for atom in res:
                print("GEMMI", field(atom.name), altloc(atom), field(res.name), field(chain.name),
                      res.seqid.num, field(res.seqid.icode),
                      "%.3f %.3f %.3f" % (atom.pos.x, atom.pos.y, atom.pos.z),
                      "%.2f %.2f" % (atom.occ, atom.b_iso))
    run = subprocess.run(["obabel", "-ipdb", path, "-oxyz"], capture_output=True, text=True)
    for line in run.stdout.splitlines()[2:]:
        parts = line.split()
        if len(parts) == 4:
            print("OBABEL", "%.3f %.3f %.3f" % tuple(float(v) for v in parts[1:]))
    from rdkit import Chem, RDLogger
    RDLogger.DisableLog("rdApp.*")
    mol = Chem.MolFromPDBFile(path, removeHs=False, sanitize=False, proximityBonding=False)
    if mol is None:
        print("RDKIT none")
        return
    conf = mol.GetConformer()
    for atom in mol.GetAtoms():
        info = atom.GetPDBResidueInfo()
        p = conf.GetAtomPosition(atom.GetIdx())
        print("RDKIT", field(info.GetName()), field(info.GetResidueName()), field(info.GetChainId()),
              info.GetResidueNumber(), "%.3f %.3f %.3f" % (p.x, p.y, p.z))
    for bond in mol.GetBonds():
        print("RDBOND", bond.GetBeginAtomIdx(), bond.GetEndAtomIdx())


if sys.argv[1] == "convert":
    convert(sys.argv[2], sys.argv[3], int(sys.argv[4]))
elif sys.argv[1] == "chains":
    chains(sys.argv[2], sys.argv[3], int(sys.argv[4]))
elif sys.argv[1] == "seqadv":
    seqadv(sys.argv[2], sys.argv[3])
elif sys.argv[1] == "difs":
    difs(sys.argv[2])
elif sys.argv[1] == "pdb":
    pdb(sys.argv[2])
