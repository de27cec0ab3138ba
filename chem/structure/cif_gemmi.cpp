// Everything of the CIF code that calls gemmi: metadata parsing and writing, PDB header records
// from metadata, the structure model of a molecule and the mmCIF writers. gemmi's write code
// is compiled here and nowhere else.

#define GEMMI_WRITE_IMPLEMENTATION
#include "chem/structure/gemmi_compat.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "chem/formats/coordinate_checks.h"
#include "chem/formats/format_hooks.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"  // QvQueueUnreadModel
#include "chem/model/bond_base.h"
#include "chem/model/chem_predicates.h"
#include "chem/model/element_data.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mol_factory.h"
#include "chem/model/subset_copy.h"
#include "chem/model/tag_data.h"
#include "foundation/container_iterators.h"
#include "chem/model/geometry.h"
#include "chem/perception/molecular_formula.h"
#include "chem/model/residue.h"
#include "chem/perception/residue_atoms.h"
#include "chem/model/residue_tables.h"
#include "chem/structure/cif_assembly.h"
#include "chem/structure/cif_atom_sites.h"
#include "chem/structure/cif_file_entry.h"
#include "chem/structure/cif_metadata.h"
#include "chem/structure/cif_reader.h"
#include "chem/structure/cif_writer.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/mmcif_reader.h"
#include "chem/structure/mmcif_writer.h"
#include "chem/structure/nearest_nbrs.h"
#include "chem/structure/pdb_names.h"
#include "foundation/error_handler.h"
#include "foundation/string_utils.h"

namespace QvChem {

namespace {

using QvGemmiCompat::Component;
using QvGemmiCompat::OutputGroups;
using QvGemmiCompat::Structure;
using QvSystem::QvErrorHandler;

const char* TitleOf(const QvMolBase& mol) {
  const char* title = mol.GetTitle();
  return title != nullptr ? title : "";
}

bool BlankOrEmpty(const std::string& text) {
  return text.empty() || std::isspace(static_cast<unsigned char>(text.front()));
}

template <class T>
std::unique_ptr<QvSystem::QvIterBase<T>> Own(QvSystem::QvIterBase<T>* iter) {
  return std::unique_ptr<QvSystem::QvIterBase<T>>(iter);
}

// The atoms of every residue of the molecule, in residue order; atoms without a record belong
// to none. One pass, so large structures stay linear in their atoms.
using ResidueAtoms = std::map<QvResidue, std::vector<const QvAtomBase*>, QvResidueSortLess>;

// With withDefault, atoms without a record are grouped under the default record.
ResidueAtoms CollectResidueAtoms(const QvMolBase& mol, bool withDefault = false) {
  ResidueAtoms residues;
  for (auto it = Own(mol.GetAtoms()); it->IsValid(); it->Next()) {
    const QvAtomBase* atom = it->Target();
    if (withDefault || QvHasResidue(*atom)) residues[QvAtomGetResidue(*atom)].push_back(atom);
  }
  return residues;
}

bool FitsInt(const std::string& raw);

// gemmi's integer reading of a value, refusing (as gemmi does non-integers) what would
// overflow it. The value is read unquoted, as gemmi's structure reader reads its numbers: a
// quoted '287' is the number 287.
int CheckedInt(const std::string& raw) {
  const std::string value = gemmi::cif::as_string(raw);
  if (!FitsInt(value)) throw std::out_of_range("integer out of range: " + raw);
  return gemmi::cif::as_int(value);
}

// gemmi's sequence id from a number and an insertion code, the number checked as CheckedInt.
gemmi::SeqId CheckedSeqId(const std::string& number, const std::string* icode) {
  if (!FitsInt(number)) throw std::out_of_range("integer out of range: " + number);
  return gemmi::impl::make_seqid(number, icode);
}

gemmi::Atom MakeAtom(const QvMolBase& mol, const QvAtomBase& atom) {
  const QvResidue& record = QvAtomGetResidue(atom);
  gemmi::Atom out;
  out.serial = record.GetSerialNumber();
  out.name = QvSystem::QvTrimString(atom.GetName() != nullptr ? atom.GetName() : "");
  const char altLoc = record.GetAlternateLocation();
  out.altloc = altLoc == 0 || std::isspace(static_cast<unsigned char>(altLoc)) ? '\0' : altLoc;
  double x = 0, y = 0, z = 0;
  mol.GetCoords(&atom, x, y, z);
  out.pos = gemmi::Position(x, y, z);
  out.occ = record.GetOccupancy();
  out.b_iso = record.GetBFactor();
  const unsigned atomicNum = atom.GetAtomicNum();
  out.element = atomicNum >= 1 && atomicNum <= 118 ? gemmi::Element(static_cast<int>(atomicNum))
                                                   : gemmi::Element(gemmi::El::X);
  out.charge = static_cast<signed char>(std::clamp(atom.GetFormalCharge(), -128, 127));
  QvAnisouRecord u;
  if (QvGetAnisou(u, &atom)) {
    constexpr float kScale = 0.0001f;
    out.aniso = {u.u11 * kScale, u.u22 * kScale, u.u33 * kScale,
                 u.u12 * kScale, u.u13 * kScale, u.u23 * kScale};
  }
  return out;
}

gemmi::AtomAddress AtomAddressOf(const QvAtomBase& atom) {
  const QvResidue& record = QvAtomGetResidue(atom);
  gemmi::AtomAddress address;
  // The chain as the structure names it, so that gemmi finds the atom.
  address.chain_name = BlankOrEmpty(record.GetChainID()) ? "?" : record.GetChainID();
  const std::string icode(1, record.GetInsertCode());
  address.res_id.seqid = gemmi::impl::make_seqid(std::to_string(record.GetResidueNumber()), &icode);
  address.res_id.name = record.GetName();
  address.atom_name = QvSystem::QvTrimString(atom.GetName() != nullptr ? atom.GetName() : "");
  address.altloc = '\0';
  return address;
}

std::string ComponentFormula(const QvMolBase& scratch) {
  std::string formula;
  QvMolecularFormula(formula, scratch, false);
  const std::size_t sign = formula.find_first_of("+-");
  if (sign != std::string::npos) formula.erase(sign);
  std::string spaced;
  for (std::size_t i = 0; i < formula.size(); ++i) {
    if (i > 0 && std::isupper(static_cast<unsigned char>(formula[i]))) spaced += ' ';
    spaced += formula[i];
  }
  return spaced;
}

const char* ConnectionTypeName(const QvBondBase& bond) {
  if (QvIsDisulfideBridgeBond()(bond)) return "disulf";
  if (bond.GetBgn()->IsMetal() || bond.GetEnd()->IsMetal()) return "metalc";
  return "covale";
}

gemmi::Connection::Type ConnectionType(const std::string& name) {
  static const char* const kNames[] = {"covale", "disulf", "hydrog", "metalc"};
  for (int i = 0; i < 4; ++i)
    if (name == kNames[i]) return static_cast<gemmi::Connection::Type>(i);
  return gemmi::Connection::Unknown;
}

bool HasConnectionName(const gemmi::Structure& st, const std::string& name) {
  for (const gemmi::Connection& c : st.connections)
    if (c.name == name) return true;
  return false;
}

bool SameAddress(const gemmi::AtomAddress& a, const gemmi::AtomAddress& b) {
  return a.chain_name == b.chain_name && a.res_id.seqid == b.res_id.seqid &&
         a.res_id.name == b.res_id.name && a.atom_name == b.atom_name && a.altloc == b.altloc;
}

bool HasConnection(const gemmi::Structure& st, const gemmi::AtomAddress& a,
                   const gemmi::AtomAddress& b) {
  for (const gemmi::Connection& c : st.connections)
    if ((SameAddress(c.partner1, a) && SameAddress(c.partner2, b)) ||
        (SameAddress(c.partner1, b) && SameAddress(c.partner2, a)))
      return true;
  return false;
}

}  // namespace

// ---- Structure model of a molecule --------------------------------------------------------

void QvFilterStructureChemComps(Structure& out, const QvMolBase& mol) {
  std::set<std::string> names;
  for (auto it = Own(QvGetResidues(mol)); it->IsValid(); it->Next())
    names.insert(it->Target()->GetName());
  auto& comps = out.chemComps;
  comps.erase(std::remove_if(comps.begin(), comps.end(),
                             [&names](const QvGemmiCompat::ChemCompInfo& cc) {
                               return names.count(cc.id) == 0;
                             }),
              comps.end());
}

void QvAddStructureChemComps(Structure& out, const QvMolBase& mol, const ResidueAtoms& residues) {
  std::set<std::string> ids;
  for (const auto& cc : out.chemComps) ids.insert(cc.id);
  for (const auto& [record, atoms] : residues) {
    const std::string id = QvSystem::QvTrimString(record.GetName());
    // Each name is tried once: a failed copy is not retried for the next residue.
    if (!ids.insert(id).second) continue;
    // The residue's atoms and the bonds among them, so that each copy costs its own size.
    std::vector<QvAtomBase*> members;
    std::vector<QvBondBase*> bonds;
    unsigned backbone = 0;
    for (const QvAtomBase* atom : atoms) {
      members.push_back(const_cast<QvAtomBase*>(atom));
      const unsigned code = QvGetPDBAtomIndex(*atom);
      if ((code >= 1 && code <= 4) || code == 44) ++backbone;
    }
    for (const QvAtomBase* atom : atoms)
      for (auto bit = Own(atom->GetBonds()); bit->IsValid(); bit->Next()) {
        QvBondBase* bond = bit->Target();
        const QvAtomBase* other = bond->GetBgn() == atom ? bond->GetEnd() : bond->GetBgn();
        if (bond->GetBgn() == atom && std::find(atoms.begin(), atoms.end(), other) != atoms.end())
          bonds.push_back(bond);
      }
    QvGraphMolecule scratch;
    std::vector<QvAtomBase*> atomMap;
    std::vector<QvBondBase*> bondMap;
    if (!QvSubsetMolCore(scratch, mol, new QvSystem::QvVectorPtrIter<QvAtomBase>(members),
                         new QvSystem::QvVectorPtrIter<QvBondBase>(bonds), false, false, atomMap,
                         bondMap) ||
        !scratch.IsValid())
      continue;
    QvGemmiCompat::ChemCompInfo cc;
    cc.id = id;
    const unsigned residueCode = QvGetResidueIndex(record);
    if (backbone >= 4)
      cc.type = "L-peptide linking";
    else if (residueCode >= 35 && residueCode <= 46)
      cc.type = "DNA linking";
    else
      cc.type = "non-polymer";
    if (QvIsAminoAcidIndex(residueCode)) cc.monNstdFlag = "y";
    cc.name = id == "ACE" ? "ACETYL" : id == "NME" ? "N-Methyl" : id;
    cc.formula = ComponentFormula(scratch);
    cc.formulaWeight = QvGetMolecularWeight(scratch, false);
    out.chemComps.push_back(std::move(cc));
  }
}

void QvMoleculeToStructure(Structure& out, const QvMolBase& mol) {
  gemmi::Structure& st = out.st;
  if (QvHasPDBData(mol)) {
    std::string header;
    for (auto it = Own(QvGetPDBDataPairList(mol)); it->IsValid(); it->Next())
      header += it->Target()->tag + it->Target()->value + "\n";
    st = gemmi::read_pdb_string(header, "pdb.pdb");
    // Header records only: an empty model made by the reader would hide the atoms' model.
    st.models.clear();
  }
  st.input_format = gemmi::CoorFormat::Pdb;
  const std::string name = QvCIFBlockNameFromTitle(mol);
  st.name = name.empty() ? "molecule" : name;
  st.models.emplace_back("1");
  gemmi::Model& model = st.models.back();

  const ResidueAtoms residues = CollectResidueAtoms(mol);
  for (const auto& [record, atoms] : residues) {
    const std::string chainName = BlankOrEmpty(record.GetChainID()) ? "?" : record.GetChainID();
    gemmi::Chain* chain = nullptr;
    for (gemmi::Chain& candidate : model.chains)
      if (candidate.name == chainName) {
        chain = &candidate;
        break;
      }
    if (chain == nullptr) chain = &model.chains.emplace_back(chainName);
    gemmi::Residue& res = chain->residues.emplace_back();
    res.name = QvSystem::QvTrimString(record.GetName());
    res.seqid.num = record.GetResidueNumber();
    res.seqid.icode = record.GetInsertCode();
    if (record.GetSequenceNumber() > 0) res.label_seq = record.GetSequenceNumber();
    res.het_flag = record.IsHetAtom() ? 'H' : 'A';
    res.subchain = BlankOrEmpty(record.GetSubChainID()) ? "?" : record.GetSubChainID();
    res.entity_id = BlankOrEmpty(record.GetEntityID()) ? std::to_string(record.GetFragmentNumber())
                                                       : record.GetEntityID();
    res.atoms.reserve(atoms.size());
    for (const QvAtomBase* atom : atoms) res.atoms.push_back(MakeAtom(mol, *atom));
  }

  gemmi::add_entity_types(st, false);
  gemmi::assign_subchains(st, false);
  gemmi::ensure_entities(st);
  gemmi::deduplicate_entities(st);
  QvGemmiCompat::NumberEntities(st);
  // Residues name the entity of their sub-chain, so "_atom_site" and "_entity" agree.
  std::map<std::string, std::string> entityOfSubchain;
  for (const gemmi::Entity& ent : st.entities)
    for (const std::string& subchain : ent.subchains) entityOfSubchain.emplace(subchain, ent.name);
  for (gemmi::Chain& chain : model.chains)
    for (gemmi::Residue& res : chain.residues) {
      const auto found = entityOfSubchain.find(res.subchain);
      if (found != entityOfSubchain.end()) res.entity_id = found->second;
    }
  gemmi::assign_label_seq_id(st, false);

  for (const gemmi::Entity& ent : st.entities)
    if (ent.entity_type == gemmi::EntityType::Polymer &&
        ent.polymer_type == gemmi::PolymerType::PeptideL)
      out.entityNotes[ent.name].reflectsMicrohetero = true;

  QvFilterStructureChemComps(out, mol);
  QvAddStructureChemComps(out, mol, residues);
}

void QvAddBondConnections(Structure& out, const QvMolBase& mol) {
  gemmi::Structure& st = out.st;
  std::map<std::string, int> counters = {{"disulf", 1}, {"covale", 1}, {"metalc", 1}};
  const QvIsIntraResidueBond intraResidue;
  const QvIsAmideBond amide(false);
  for (auto it = Own(mol.GetBonds()); it->IsValid(); it->Next()) {
    const QvBondBase& bond = *it->Target();
    if (intraResidue(bond) || amide(bond)) continue;
    const std::string type = ConnectionTypeName(bond);
    int& counter = counters[type];
    std::string name = type + std::to_string(counter);
    while (HasConnectionName(st, name)) name = type + std::to_string(++counter);
    gemmi::Connection conn;
    conn.name = name;
    conn.type = ConnectionType(type);
    conn.asu = gemmi::Asu::Any;
    conn.partner1 = AtomAddressOf(*bond.GetBgn());
    conn.partner2 = AtomAddressOf(*bond.GetEnd());
    conn.reported_distance = 0;
    if (!HasConnection(st, conn.partner1, conn.partner2)) st.connections.push_back(std::move(conn));
  }
}

bool QvReadStoredMMCIFHeader(gemmi::cif::Block& block, Structure& out) {
  namespace cif = gemmi::cif;
  gemmi::Structure& st = out.st;
  for (auto row : block.find("_entity_poly_seq.", {"entity_id", "num", "mon_id"})) {
    gemmi::Entity* ent = st.get_entity(row.str(0));
    if (ent == nullptr) continue;
    const std::size_t n = ent->full_sequence.size();
    const long m = cif::is_null(row[1]) ? 0 : cif::as_int(row[1]);
    if (m == static_cast<long>(n) + 1)
      ent->full_sequence.push_back(row.str(2));
    else if (m >= 1 && m <= static_cast<long>(n))
      ent->full_sequence[static_cast<std::size_t>(m - 1)] += "," + row.str(2);
  }

  cif::Table refs = block.find("_struct_ref.", {"id", "entity_id", "db_name", "db_code",
                                                "?pdbx_db_accession", "?pdbx_db_isoform"});
  cif::Table seqs = block.find(
      "_struct_ref_seq.",
      {"ref_id", "seq_align_beg", "seq_align_end", "db_align_beg", "db_align_end",
       "?pdbx_auth_seq_align_beg", "?pdbx_seq_align_beg_ins_code", "?pdbx_auth_seq_align_end",
       "?pdbx_seq_align_end_ins_code"});
  std::set<std::string> seen;
  for (auto row : seqs) {
    std::string key;
    for (int i = 0; i < 5; ++i) key += (i ? "\t" : "") + row[i];
    if (!seen.insert(key).second) continue;
    cif::Table::Row ref = refs.find_row(row.str(0));
    gemmi::Entity* ent = st.get_entity(ref.str(1));
    if (ent == nullptr) continue;
    gemmi::Entity::DbRef dbref;
    dbref.db_name = ref.str(2);
    dbref.id_code = ref.str(3);
    if (ref.has(4)) dbref.accession_code = ref.str(4);
    if (ref.has(5)) dbref.isoform = ref.str(5);
    if (!cif::is_null(row[1])) dbref.label_seq_begin = CheckedInt(row[1]);
    if (!cif::is_null(row[2])) dbref.label_seq_end = CheckedInt(row[2]);
    if (!cif::is_null(row[3])) dbref.db_begin.num = CheckedInt(row[3]);
    if (!cif::is_null(row[4])) dbref.db_end.num = CheckedInt(row[4]);
    if (row.has(5)) dbref.seq_begin = CheckedSeqId(row.str(5), row.ptr_at(6));
    if (row.has(7)) dbref.seq_end = CheckedSeqId(row.str(7), row.ptr_at(8));
    ent->dbrefs.push_back(std::move(dbref));
  }

  // Sequence differences, kept by entity: the entity of the sub-chain named like the chain.
  for (auto row : block.find("_struct_ref_seq_dif.",
                             {"align_id", "mon_id", "pdbx_pdb_strand_id", "?pdbx_pdb_ins_code",
                              "pdbx_seq_db_name", "pdbx_seq_db_accession_code", "?db_mon_id",
                              "?pdbx_seq_db_seq_num", "?details", "pdbx_auth_seq_num"})) {
    if (st.models.empty()) break;
    const std::string strand = row.str(2);
    const gemmi::Chain* chain = st.models.front().find_chain(strand);
    if (chain == nullptr) continue;
    const bool listed = std::any_of(chain->residues.begin(), chain->residues.end(),
                                    [&strand](const gemmi::Residue& res) {
                                      return !res.subchain.empty() && res.subchain == strand;
                                    });
    if (!listed) continue;
    const auto ent = std::find_if(st.entities.begin(), st.entities.end(),
                                  [&strand](const gemmi::Entity& e) {
                                    return gemmi::in_vector(strand, e.subchains);
                                  });
    if (ent == st.entities.end()) continue;
    QvGemmiCompat::SeqDif dif;
    dif.residueName = row.str(1);
    dif.chain = strand;
    if (!cif::is_null(row[9])) dif.seqid.num = CheckedInt(row[9]);
    if (row.has(3)) dif.insertionCode = row.str(3);
    dif.dbName = row.str(4);
    dif.accession = row.str(5);
    if (row.has(6)) dif.dbResidueName = row.str(6);
    if (row.has2(7)) dif.dbSeqNum = CheckedInt(row[7]);
    if (row.has(8)) dif.details = row.str(8);
    out.entityNotes[ent->name].seqDifs.push_back(std::move(dif));
  }

  gemmi::impl::set_cell_from_mmcif(block, st.cell);
  cif::Table fract = block.find("_atom_sites.fract_transf_",
                                {"matrix[1][1]", "matrix[1][2]", "matrix[1][3]", "matrix[2][1]",
                                 "matrix[2][2]", "matrix[2][3]", "matrix[3][1]", "matrix[3][2]",
                                 "matrix[3][3]", "vector[1]", "vector[2]", "vector[3]"});
  if (fract.ok() && fract.length() > 0) {
    cif::Table::Row row = fract[0];
    gemmi::Transform read;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) read.mat[i][j] = cif::as_number(row[3 * i + j]);
      read.vec.at(i) = cif::as_number(row[9 + i]);
    }
    const gemmi::Transform& current = st.cell.frac;
    bool differs = false;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) differs |= std::fabs(read.mat[i][j] - current.mat[i][j]) > 1e-4;
      differs |= std::fabs(read.vec.at(i) - current.vec.at(i)) > 1e-6;
    }
    if (differs && (current.mat[0][0] != 1 || (read.mat[0][0] > 0 && read.mat[0][0] <= 1))) {
      st.cell.frac = read;
      st.cell.orth = read.inverse();
      st.cell.explicit_matrices = true;
    }
  }
  const std::string* spaceGroup = block.find_value("_symmetry.space_group_name_H-M");
  st.spacegroup_hm = spaceGroup != nullptr ? cif::as_string(*spaceGroup) : std::string();
  return true;
}

// ---- mmCIF documents -----------------------------------------------------------------------

void QvAddResidueChemComps(gemmi::cif::Document& doc, const QvMolBase& mol, bool withCoordinates) {
  // Templates: per residue name the largest run of consecutive atoms of one residue.
  std::map<std::string, std::pair<std::size_t, QvResidue>> templates;
  const QvResidue* runRecord = nullptr;
  std::size_t runSize = 0;
  auto closeRun = [&templates, &runRecord, &runSize] {
    if (runRecord == nullptr) return;
    auto [it, added] = templates.try_emplace(runRecord->GetName(), runSize, *runRecord);
    if (!added && runSize > it->second.first) it->second = {runSize, *runRecord};
  };
  for (auto it = Own(mol.GetAtoms()); it->IsValid(); it->Next()) {
    const QvAtomBase* atom = it->Target();
    const QvResidue& record = QvAtomGetResidue(*atom);
    if (runRecord != nullptr && QvSameResidue(*runRecord, record)) {
      ++runSize;
      continue;
    }
    closeRun();
    runRecord = &record;
    runSize = 1;
  }
  closeRun();

  gemmi::cif::Block& block = doc.blocks.back();
  const ResidueAtoms residues = CollectResidueAtoms(mol, true);
  std::vector<bool> inComponent(mol.GetMaxAtomIdx(), false);
  for (const auto& [name, chosen] : templates) {
    Component cc;
    cc.name = QvSystem::QvTrimString(name);
    const auto group = residues.find(chosen.second);
    if (group == residues.end()) continue;
    const std::vector<const QvAtomBase*>& members = group->second;
    for (const QvAtomBase* atom : members) {
      inComponent[atom->GetIdx()] = true;
      Component::Atom& a = cc.atoms.emplace_back();
      a.id = atom->GetName() != nullptr ? atom->GetName() : "";
      a.element = gemmi::Element(QvGetAtomicSymbol(atom->GetAtomicNum()));
      a.charge = atom->GetFormalCharge();
      if (withCoordinates) {
        mol.GetCoords(atom, a.x, a.y, a.z);
        cc.hasCoordinates |= a.x != 0 || a.y != 0 || a.z != 0;
      }
    }
    std::set<std::pair<std::string, std::string>> taken;
    for (const QvAtomBase* atom : members) {
      const std::string text = QvResidueToString(QvAtomGetResidue(*atom), " ");
      for (auto bit = Own(atom->GetBonds()); bit->IsValid(); bit->Next()) {
        const QvBondBase& bond = *bit->Target();
        const QvAtomBase* other = bond.GetBgn() == atom ? bond.GetEnd() : bond.GetBgn();
        if (!inComponent[other->GetIdx()] ||
            QvResidueToString(QvAtomGetResidue(*other), " ") != text)
          continue;
        const std::string id1 = atom->GetName() != nullptr ? atom->GetName() : "";
        const std::string id2 = other->GetName() != nullptr ? other->GetName() : "";
        if (taken.count({id1, id2}) != 0 || taken.count({id2, id1}) != 0) continue;
        taken.insert({id1, id2});
        Component::Bond& b = cc.bonds.emplace_back();
        b.id1 = id1;
        b.id2 = id2;
        const unsigned order = bond.GetOrder();
        b.type = order == 1   ? gemmi::BondType::Single
                 : order == 2 ? gemmi::BondType::Double
                 : order == 3 ? gemmi::BondType::Triple
                              : gemmi::BondType::Unspec;
        b.aromatic = bond.IsAromatic();
        b.length = QvGetDistance(mol, atom, other);
      }
    }
    for (const QvAtomBase* atom : members) inComponent[atom->GetIdx()] = false;
    QvGemmiCompat::AddComponentTables(cc, block);
  }
}

void QvRemoveEmptyCIFItems(gemmi::cif::Document& doc) {
  if (doc.blocks.empty()) return;
  auto& items = doc.blocks.front().items;
  std::vector<std::size_t> empty;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const gemmi::cif::Item& item = items[i];
    if ((item.type == gemmi::cif::ItemType::Pair && item.pair[0].empty()) ||
        (item.type == gemmi::cif::ItemType::Loop && item.loop.values.empty()))
      empty.push_back(i);
  }
  for (std::size_t k = empty.size(); k-- > 0;)
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(empty[k]));
}

namespace {

// Reads the stored block into doc and its header categories into the structure; leaves the
// document with exactly one block.
bool StartDocument(gemmi::cif::Document& doc, Structure& structure, const QvMolBase& mol) {
  QvMoleculeToStructure(structure, mol);
  if (QvHasCIFBlockData(mol)) {
    try {
      doc = QvGemmiCompat::ReadDocument(QvGetCIFBlockData(mol));
      if (!doc.blocks.empty()) QvReadStoredMMCIFHeader(doc.blocks.front(), structure);
    } catch (const std::exception& e) {
      QvErrorHandler::Warning(
          "Failed to read stored MMCIF data for %s, header data is potentially incomplete or "
          "corrupted: %s",
          TitleOf(mol), e.what());
      return false;
    }
  }
  if (doc.blocks.empty()) doc.blocks.emplace_back(std::string());
  doc.blocks.resize(1, gemmi::cif::Block(std::string()));
  return true;
}

void StructGroups(OutputGroups& g, Structure& structure, const QvMolBase& mol,
                  gemmi::cif::Block& block, bool perceive) {
  using QvGemmiCompat::HasCategory;
  if (perceive) {
    structure.st.connections.clear();
    g.struct_ref = g.title_keywords = g.ncs = g.struct_asym = g.struct_conf = g.struct_sheet =
        g.struct_biol = g.assembly = g.conn = g.cis = g.modres = true;
    QvAddBondConnections(structure, mol);
    return;
  }
  g.struct_asym = !HasCategory(block, "_struct_asym.");
  g.conn = !HasCategory(block, "_struct_conn.");
  g.assembly = !HasCategory(block, "_pdbx_struct_assembly.");
  if (g.conn) QvAddBondConnections(structure, mol);
}

void EntityGroups(OutputGroups& g, gemmi::cif::Block& block, bool perceive, bool polySeq) {
  using QvGemmiCompat::HasTag;
  if (perceive) {
    g.entity = g.entity_poly = true;
    g.entity_poly_seq = g.entity_poly_seq || polySeq;
    return;
  }
  g.entity = !(HasTag(block, "_entity.id") && HasTag(block, "_entity.type"));
  g.entity_poly = !(HasTag(block, "_entity_poly.entity_id") && HasTag(block, "_entity_poly.type"));
}

// A blank chain is named "?" while the structure is built, as the entity set-up and the
// connections need a name; it is written with the empty name, which gemmi writes '' and
// gemmi and the reader read back as blank, where '?' would come back as a chain named "?".
void EmptyBlankChainNames(gemmi::Structure& st) {
  constexpr char kBlank[] = "?";
  for (gemmi::Model& model : st.models)
    for (gemmi::Chain& chain : model.chains)
      if (chain.name == kBlank) chain.name.clear();
  for (gemmi::Connection& conn : st.connections)
    for (gemmi::AtomAddress* partner : {&conn.partner1, &conn.partner2})
      if (partner->chain_name == kBlank) partner->chain_name.clear();
}

void UpdateBlock(Structure& structure, gemmi::cif::Block& block, const OutputGroups& g) {
  EmptyBlankChainNames(structure.st);
  gemmi::update_mmcif_block(structure.st, block, g.ToGemmi());
  if (g.chem_comp) QvGemmiCompat::WriteChemCompRows(structure.chemComps, block);
  // Rewritten reference tables renumber their alignments; the differences follow them.
  if (g.struct_ref) QvGemmiCompat::WriteSeqDifRows(structure, block);
}

void MoveFirst(gemmi::cif::Block& block, const char* const* tags, std::size_t count) {
  int position = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!QvGemmiCompat::HasTag(block, tags[i])) continue;
    block.move_item(static_cast<int>(block.get_index(tags[i])), position++);
  }
}

}  // namespace

bool QvBuildChemCompDocument(gemmi::cif::Document& doc, const QvMolBase& mol,
                             const QvCIFOptions& options) {
  Structure structure;
  if (!StartDocument(doc, structure, mol)) return false;
  gemmi::cif::Block& block = doc.blocks.front();
  QvAddResidueChemComps(doc, mol, true);

  OutputGroups g;
  g.atom_type = g.group_pdb = g.auth_all = true;
  g.block_name = g.entry = g.chem_comp = true;
  const bool perceiveEntity = options.Get(QvCIFOptions::PerceiveEntity);
  EntityGroups(g, block, perceiveEntity, perceiveEntity);
  StructGroups(g, structure, mol, block, options.Get(QvCIFOptions::PerceiveStruct));
  UpdateBlock(structure, block, g);
  QvRemoveEmptyCIFItems(doc);
  static const char* const kFirst[] = {"_entry.id", "_chem_comp.id", "_chem_comp_atom.comp_id",
                                       "_chem_comp_bond.comp_id"};
  MoveFirst(block, kFirst, 4);
  return true;
}

bool QvBuildMMCIFDocument(gemmi::cif::Document& doc, const QvMolBase& mol,
                          const QvCIFOptions& options) {
  using QvGemmiCompat::HasCategory;
  using QvGemmiCompat::HasTag;
  Structure structure;
  if (!StartDocument(doc, structure, mol)) return false;
  gemmi::cif::Block& block = doc.blocks.front();

  OutputGroups g;
  g.atoms = g.block_name = g.entry = g.atom_type = g.group_pdb = g.auth_all = true;
  if (options.Get(QvCIFOptions::PerceiveEntity)) {
    EntityGroups(g, block, true, true);
  } else {
    EntityGroups(g, block, false, false);
    g.entity_poly_seq = !(HasTag(block, "_entity_poly_seq.entity_id") &&
                          HasTag(block, "_entity_poly_seq.num") &&
                          HasTag(block, "_entity_poly_seq.mon_id"));
  }
  g.chem_comp = options.Get(QvCIFOptions::PerceiveChemComp) || !HasCategory(block, "_chem_comp.");
  if (g.chem_comp) QvAddResidueChemComps(doc, mol, false);
  if (options.Get(QvCIFOptions::PerceiveCell))
    g.cell = g.scale = true;
  else
    g.cell = !HasCategory(block, "_cell.");
  g.symmetry = options.Get(QvCIFOptions::PerceiveSymmetry) ||
               !(HasTag(block, "_symmetry.entry_id") &&
                 HasTag(block, "_symmetry.space_group_name_H-M"));
  StructGroups(g, structure, mol, block, options.Get(QvCIFOptions::PerceiveStruct));
  if (options.Get(QvCIFOptions::PerceiveExperiment))
    g.exptl = g.diffrn = g.reflns = g.refine = g.tls = true;
  if (options.Get(QvCIFOptions::PerceiveOther))
    g.database_status = g.author = g.origx = g.software = true;
  UpdateBlock(structure, block, g);
  QvRemoveEmptyCIFItems(doc);
  static const char* const kFirst[] = {"_entry.id"};
  MoveFirst(block, kFirst, 1);
  return true;
}

bool QvMMCIFText(const QvMolBase& mol, std::string& text, std::size_t& size,
                 const QvCIFOptions& options) {
  try {
    gemmi::cif::Document doc;
    const bool component = QvSystem::QvCountIter(QvGetResidues(mol)) < 2;
    if (!(component ? QvBuildChemCompDocument(doc, mol, options)
                    : QvBuildMMCIFDocument(doc, mol, options)))
      return false;
    std::ostringstream os;
    for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
      if (i > 0) os << '\n';
      QvGemmiCompat::WriteBlock(os, doc.blocks[i]);
    }
    text = os.str();
    size = text.size();
    return true;
  } catch (const std::exception& e) {
    // gemmi reports inconsistent structures (and its own limits) by exceptions.
    QvErrorHandler::Warning("Unable to make MMCIF text for %s: %s", TitleOf(mol), e.what());
    return false;
  }
}

bool QvMMCIFText(const QvMolBase& mol, std::string& text, const QvCIFOptions& options) {
  std::size_t size = 0;
  return QvMMCIFText(mol, text, size, options);
}

bool QvWriteMMCIFFile(qvmolostream& out, const QvMolBase& mol, unsigned flavour) {
  QvCIFOptions options;
  if (flavour & 1)
    for (unsigned slot = QvCIFOptions::PerceiveEntity; slot <= QvCIFOptions::PerceiveStruct; ++slot)
      options.Set(slot, true);
  std::string text;
  std::size_t size = 0;
  const bool made = QvMMCIFText(mol, text, size, options);
  if (made) {
    QvMakeCIFBlockNameUnique(out, text);
    out.GetStream().write(text.data(), text.size());
  }
  if (!made || !out.IsValid()) {
    QvErrorHandler::Warning("Unable to write %s to a %s", TitleOf(mol),
                            QvGetFormatDescription(out.GetFormat()));
    return false;
  }
  return true;
}

// ---- CIF metadata over gemmi ---------------------------------------------------------------

bool QvCIFMetadata::Parse(const std::string& text) {
  try {
    const gemmi::cif::Document doc = QvGemmiCompat::ReadDocument(text);
    if (doc.blocks.empty()) return false;
    const gemmi::cif::Block& block = doc.blocks.front();
    blockName_ = block.name;
    for (const gemmi::cif::Item& item : block.items) {
      if (item.type == gemmi::cif::ItemType::Pair)
        AddPair(item.pair[0], item.pair[1]);
      else if (item.type == gemmi::cif::ItemType::Loop)
        AddLoop(item.loop.tags, item.loop.values);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string QvCIFMetadata::ToText() const {
  gemmi::cif::Block block(blockName_);
  for (const auto& [name, category] : categories_) {
    const auto& attributes = category.GetAttributes();
    const auto& values = category.GetValues();
    if (attributes.empty() || values.empty()) continue;
    if (category.NumRows() < 2) {
      for (std::size_t i = 0; i < attributes.size() && i < values.size(); ++i)
        block.items.emplace_back(name + attributes[i], values[i]);
      continue;
    }
    gemmi::cif::Item& item = block.items.emplace_back(gemmi::cif::LoopArg{});
    item.loop.tags = category.GetTags();
    // A partial last row would shift every later cell.
    item.loop.values.assign(values.begin(),
                            values.begin() + static_cast<std::ptrdiff_t>(category.NumRows() *
                                                                         attributes.size()));
  }
  std::ostringstream os;
  QvGemmiCompat::WriteBlock(os, block);
  return os.str();
}

// ---- PDB header records from CIF metadata --------------------------------------------------

bool QvExtractPDBHeaderFromCIF(QvMolBase& mol) {
  try {
    const gemmi::cif::Document doc = QvGemmiCompat::ReadDocument(QvGetCIFBlockData(mol));
    if (doc.blocks.empty()) throw std::out_of_range("no data block in the CIF metadata");
    const gemmi::Structure st = gemmi::make_structure_from_block(doc.blocks.front());
    const std::string text = gemmi::make_pdb_headers(st);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.size() < 6) return false;
      QvAddPDBData(mol, line.substr(0, 6), line.substr(6));
    }
    return true;
  } catch (const std::exception& e) {
    QvErrorHandler::Warning("Unable to make PDB header records from the CIF metadata of %s: %s",
                            TitleOf(mol), e.what());
    return false;
  }
}

// ---- Chemical-component blocks ------------------------------------------------------------

namespace {

// One block with a component atom table and neither atom sites nor a cell. 0.5.7's
// check_chemcomp_block_number lacks the cell test and accepts monomer-library files.
bool IsChemCompLayout(gemmi::cif::Document& doc) {
  if (doc.blocks.size() != 1) return false;
  gemmi::cif::Block& block = doc.blocks.front();
  return QvGemmiCompat::HasTag(block, "_chem_comp_atom.atom_id") &&
         !QvGemmiCompat::HasTag(block, "_atom_site.id") &&
         !QvGemmiCompat::HasTag(block, "_cell.length_a");
}

// Model coordinates, else ideal ones, in atom-table order; empty when the table has neither.
std::vector<std::array<double, 3>> ComponentCoordinates(gemmi::cif::Block& block) {
  static const std::vector<std::string> kColumns[] = {
      {"model_Cartn_x", "model_Cartn_y", "model_Cartn_z"},
      {"pdbx_model_Cartn_x_ideal", "pdbx_model_Cartn_y_ideal", "pdbx_model_Cartn_z_ideal"}};
  for (const std::vector<std::string>& columns : kColumns) {
    gemmi::cif::Table table = block.find("_chem_comp_atom.", columns);
    if (!table.ok()) continue;
    std::vector<std::array<double, 3>> coordinates;
    for (auto row : table) {
      std::array<double, 3> xyz{};
      for (int i = 0; i < 3; ++i) {
        const double value = gemmi::cif::as_number(row[i]);
        xyz[static_cast<std::size_t>(i)] = std::isfinite(value) ? value : 0.0;
      }
      coordinates.push_back(xyz);
    }
    return coordinates;
  }
  return {};
}

}  // namespace

bool QvChemCompToMolecule(QvMolBase& mol, const gemmi::ChemComp& cc,
                          const std::vector<std::array<double, 3>>& coordinates) {
  mol.Clear();
  mol.SetDimension(3);
  mol.SetTitle(cc.name);
  QvResidue residue;
  residue.SetName(cc.name);
  std::vector<QvAtomBase*> atoms;
  atoms.reserve(cc.atoms.size());
  for (std::size_t i = 0; i < cc.atoms.size(); ++i) {
    const gemmi::ChemComp::Atom& a = cc.atoms[i];
    QvAtomBase* atom = mol.NewAtom(static_cast<unsigned>(a.el.atomic_number()));
    // Ids are laid out from their trimmed text: written components keep PDB-padded names.
    QvSetPDBAtomName(*atom, QvSystem::QvTrimString(a.id));
    QvAtomSetResidue(*atom, residue);
    if (i < coordinates.size())
      mol.SetCoords(atom, coordinates[i][0], coordinates[i][1], coordinates[i][2]);
    atom->SetPartialCharge(a.charge);
    // Every whole-number charge is a formal charge, negative ones included.
    if (std::isfinite(a.charge) && a.charge == std::floor(a.charge) && std::fabs(a.charge) < 128)
      atom->SetFormalCharge(static_cast<int>(a.charge));
    atoms.push_back(atom);
  }
  bool complete = true;
  for (const gemmi::Restraints::Bond& bond : cc.rt.bonds) {
    QvAtomBase* first = nullptr;
    QvAtomBase* second = nullptr;
    const std::string id1 = QvSystem::QvTrimString(bond.id1.atom);
    const std::string id2 = QvSystem::QvTrimString(bond.id2.atom);
    for (QvAtomBase* atom : atoms) {
      const std::string name = QvSystem::QvTrimString(atom->GetName());
      if (name == id1)
        first = atom;
      else if (name == id2)
        second = atom;
    }
    if (first == nullptr || second == nullptr) {
      QvErrorHandler::Warning("Bond between %s and %s is incorrect.", bond.id1.atom.c_str(),
                              bond.id2.atom.c_str());
      complete = false;
      continue;
    }
    unsigned order = 0;
    switch (bond.type) {
      case gemmi::BondType::Single: order = 1; break;
      case gemmi::BondType::Double: order = 2; break;
      case gemmi::BondType::Triple: order = 3; break;
      case gemmi::BondType::Aromatic:
      case gemmi::BondType::Deloc:
        QvErrorHandler::Warning(
            "Bond between %s and %s is aromatic or delocalised without an order; the component "
            "is read up to it.",
            bond.id1.atom.c_str(), bond.id2.atom.c_str());
        return false;
      default: order = 0; break;
    }
    QvBondBase* made = mol.NewBond(first, second, order);
    if (made != nullptr && bond.aromatic) made->SetAromatic(true);
  }
  return complete;
}

bool QvReadChemCompBlock(qvmolistream&, QvMolBase& mol, const std::string& name,
                         const std::string& text) {
  QvErrorHandler::Debug("Reading datablock: %s", name.c_str());
  try {
    gemmi::cif::Document doc = QvGemmiCompat::ReadDocument(text);
    if (!IsChemCompLayout(doc)) {
      QvErrorHandler::Warning(
          "Content does not follow the expected form for a chemical component CIF file.");
      return false;
    }
    gemmi::cif::Block& block = doc.blocks.front();
    gemmi::ChemComp cc = gemmi::make_chemcomp_from_block(block);
    if (cc.name.empty()) {
      std::vector<std::string> pieces;
      QvSystem::QvTokenize(pieces, name, "_", true);
      cc.name = pieces.size() >= 2 ? pieces[1] : name;
    }
    if (!QvChemCompToMolecule(mol, cc, ComponentCoordinates(block))) return false;
  } catch (const std::exception& e) {
    // gemmi's parse errors, and its out_of_range for bond types it does not know.
    QvErrorHandler::Warning(
        "Failed to parse Chem Comp file, header data is potentially incomplete or corrupted: %s",
        e.what());
    return false;
  }
  QvCIFMetadata meta(text);
  meta.RemoveCategory("_chem_comp_atom.");
  meta.RemoveCategory("_chem_comp_bond.");
  return QvSetCIFBlockData(mol, meta.ToText());
}

// ---- mmCIF atom-site blocks ---------------------------------------------------------------

namespace {

// One "_chem_comp_bond." row; several records may share a component id (see ReadComponents).
struct ComponentBonds {
  std::string name;
  std::vector<gemmi::Restraints::Bond> bonds;
};

bool IsNullValue(const std::string& raw) { return raw == "?" || raw == "."; }

// 0.5.7's bond-type parser wants "metal" and exactly "coval"; this takes the four-character
// prefixes of the component dictionary, case-insensitively.
gemmi::BondType ParseBondType(const std::string& raw) {
  if (IsNullValue(raw)) return gemmi::BondType::Unspec;
  const std::string text = gemmi::cif::as_string(raw);
  if (text == "1.5") return gemmi::BondType::Deloc;
  if (text.size() >= 3) {
    static const std::pair<const char*, gemmi::BondType> kPrefixes[] = {
        {"sing", gemmi::BondType::Single}, {"doub", gemmi::BondType::Double},
        {"trip", gemmi::BondType::Triple}, {"arom", gemmi::BondType::Aromatic},
        {"delo", gemmi::BondType::Deloc},  {"meta", gemmi::BondType::Metal},
        {"cova", gemmi::BondType::Unspec}};
    std::string prefix = text.substr(0, 4);
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [name, type] : kPrefixes)
      if (prefix == name) return type;
  }
  throw std::out_of_range("Unexpected bond type: " + text);
}

// Component bond lists from the first block, one record per run of atom rows with one id.
// Only the bonds are kept: the reader takes atoms from the atom sites.
bool ReadComponents(gemmi::cif::Block& block, std::vector<ComponentBonds>& comps) {
  gemmi::cif::Table atoms = block.find("_chem_comp_atom.", {"comp_id", "atom_id", "type_symbol"});
  gemmi::cif::Table bonds =
      block.find("_chem_comp_bond.", {"comp_id", "atom_id_1", "atom_id_2", "value_order",
                                      "pdbx_aromatic_flag", "pdbx_stereo_config"});
  std::map<std::string, std::vector<gemmi::Restraints::Bond>> bondsByComp;
  for (auto row : bonds) {
    std::vector<gemmi::Restraints::Bond>& list = bondsByComp[row.str(0)];
    gemmi::Restraints::Bond bond;
    bond.id1.atom = row.str(1);
    bond.id2.atom = row.str(2);
    bond.type = ParseBondType(row[3]);
    const std::string flag = row.str(4);
    bond.aromatic = !flag.empty() && flag.front() == 'Y';
    list.push_back(bond);
    // Deuterium sites find the bonds of the hydrogens they replace.
    std::string& first = bond.id1.atom;
    std::string& second = bond.id2.atom;
    if (!first.empty() && first.front() == 'H') {
      first.front() = 'D';
      list.push_back(bond);
    } else if (!second.empty() && second.front() == 'H') {
      second.front() = 'D';
      list.push_back(bond);
    }
  }
  const std::size_t before = comps.size();
  std::string current;
  bool started = false;
  for (auto row : atoms) {
    std::string comp = row.str(0);
    if (started && comp == current) continue;
    started = true;
    current = comp;
    ComponentBonds& record = comps.emplace_back();
    const auto found = bondsByComp.find(comp);
    if (found != bondsByComp.end()) record.bonds = found->second;
    record.name = std::move(comp);
  }
  return comps.size() > before;
}

// A residue name as residue records hold it: at least three characters, padded on the left.
std::string PaddedResidueName(const std::string& name) {
  return name.size() >= 3 ? name : std::string(3 - name.size(), ' ') + name;
}

int ModelNumber(const gemmi::Model& model) {
  const char* text = model.name.c_str();
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  return end != text && number >= INT_MIN && number <= INT_MAX ? static_cast<int>(number) : 0;
}

bool KeepsAltLoc(char altloc) {
  return altloc == '\0' || altloc == ' ' || altloc == '!' || altloc == 'A';
}

int Round(float value) {
  const double scaled = std::round(static_cast<double>(value) * 10000.0);
  return scaled > INT_MAX ? INT_MAX : scaled < INT_MIN ? INT_MIN : static_cast<int>(scaled);
}

using FragmentMap = std::map<std::pair<std::string, std::string>, int>;

// With release, each chain's residues are freed once converted, so that gemmi's copy of a large
// structure and the molecule are not held whole at once.
void AddModelAtoms(QvMolBase& mol, gemmi::Model& model, unsigned flavour, FragmentMap& fragments,
                   bool release) {
  const bool allAltLocs = (flavour & 0x40) != 0;
  const int modelNumber = ModelNumber(model);
  for (gemmi::Chain& chain : model.chains) {
    for (const gemmi::Residue& res : chain.residues) {
      QvResidue record;
      record.SetName(PaddedResidueName(res.name));
      record.SetResidueNumber(res.seqid.num.value);
      record.SetInsertCode(res.seqid.icode);
      record.SetSequenceNumber(res.label_seq.has_value() ? res.label_seq.value : -1);
      record.SetModelNumber(modelNumber);
      const auto key = std::make_pair(chain.name, res.entity_id);
      auto found = fragments.find(key);
      if (found == fragments.end())
        found = fragments.emplace(key, static_cast<int>(fragments.size()) + 1).first;
      record.SetFragmentNumber(found->second);
      record.SetChainID(chain.name);
      record.SetSubChainID(res.subchain);
      record.SetEntityID(res.entity_id);
      record.SetHetAtom(res.het_flag == 'H');
      for (const gemmi::Atom& a : res.atoms) {
        if (!allAltLocs && !KeepsAltLoc(a.altloc)) continue;
        QvAtomBase* atom = mol.NewAtom(static_cast<unsigned>(a.element.atomic_number()));
        QvSetPDBAtomName(*atom, a.name);
        mol.SetCoords(atom, a.pos.x, a.pos.y, a.pos.z);
        atom->SetFormalCharge(a.charge);
        if (a.aniso.u11 + a.aniso.u22 + a.aniso.u33 != 0)
          QvSetAnisou(atom, Round(a.aniso.u11), Round(a.aniso.u22), Round(a.aniso.u33),
                      Round(a.aniso.u12), Round(a.aniso.u13), Round(a.aniso.u23));
        record.SetSerialNumber(a.serial);
        record.SetAlternateLocation(a.altloc == '\0' ? ' ' : a.altloc);
        record.SetOccupancy(a.occ);
        record.SetBFactor(a.b_iso);
        QvAtomSetResidue(*atom, record);
      }
    }
    if (release) std::vector<gemmi::Residue>().swap(chain.residues);
  }
}

// The residue record names the partner's residue, by label or by author numbering.
bool MatchesPartner(const QvAtomBase& atom, const gemmi::AtomAddress& address,
                    const gemmi::const_CRA& cra) {
  const QvResidue& record = QvAtomGetResidue(atom);
  if (record.GetChainID() != address.chain_name) return false;
  const gemmi::Residue& res = *cra.residue;
  const bool byLabel = res.label_seq.has_value() && res.label_seq.value == record.GetSequenceNumber();
  const bool byAuthor = res.seqid.num.value == record.GetResidueNumber() &&
                        res.seqid.icode == record.GetInsertCode();
  if (!byLabel && !byAuthor) return false;
  // Residue records pad short names (" DA"); gemmi's names are bare.
  if (QvSystem::QvTrimString(record.GetName()) != res.name) return false;
  if (cra.atom == nullptr || !QvHasPDBAtomName(atom, cra.atom->name)) return false;
  const char altloc = address.altloc == '\0' ? ' ' : address.altloc;
  return record.GetAlternateLocation() == altloc;
}

// The atoms of the first model by chain and by author and label numbers, so that each
// connection looks at the atoms of two residues, not at every atom.
struct ResidueIndex {
  std::map<std::pair<std::string, int>, std::vector<QvAtomBase*>> byAuthor;
  std::map<std::pair<std::string, int>, std::vector<QvAtomBase*>> byLabel;
  std::map<QvAtomBase*, std::size_t> order;

  explicit ResidueIndex(const QvMolBase& mol) {
    for (auto it = Own(mol.GetAtoms()); it->IsValid(); it->Next()) {
      QvAtomBase* atom = it->Target();
      const QvResidue& record = QvAtomGetResidue(*atom);
      order.emplace(atom, order.size());
      byAuthor[{record.GetChainID(), record.GetResidueNumber()}].push_back(atom);
      byLabel[{record.GetChainID(), record.GetSequenceNumber()}].push_back(atom);
    }
  }

  void Candidates(const gemmi::AtomAddress& address, const gemmi::const_CRA& cra,
                  std::vector<QvAtomBase*>& out) const {
    const auto add = [&](const auto& map, int number) {
      const auto found = map.find({address.chain_name, number});
      if (found != map.end()) out.insert(out.end(), found->second.begin(), found->second.end());
    };
    add(byAuthor, cra.residue->seqid.num.value);
    if (cra.residue->label_seq.has_value()) add(byLabel, cra.residue->label_seq.value);
  }
};

unsigned AddConnectionBonds(QvMolBase& mol, const gemmi::Structure& st) {
  if (st.connections.empty() || st.models.empty()) return 0;
  const unsigned before = mol.NumBonds();
  const ResidueIndex index(mol);
  const gemmi::Model& first = st.models.front();
  std::vector<QvAtomBase*> candidates;
  for (const gemmi::Connection& conn : st.connections) {
    const gemmi::const_CRA cra1 = first.find_cra(conn.partner1, true);
    const gemmi::const_CRA cra2 = first.find_cra(conn.partner2, true);
    if (cra1.residue == nullptr || cra2.residue == nullptr) continue;
    if (conn.type == gemmi::Connection::MetalC) {
      QvErrorHandler::Debug("Ignoring metal bond link record");
      continue;
    }
    if (conn.type == gemmi::Connection::Hydrog) {
      QvErrorHandler::Debug("Ignoring hydrogen bond link record");
      continue;
    }
    candidates.clear();
    index.Candidates(conn.partner1, cra1, candidates);
    index.Candidates(conn.partner2, cra2, candidates);
    std::sort(candidates.begin(), candidates.end(), [&](QvAtomBase* a, QvAtomBase* b) {
      return index.order.at(a) < index.order.at(b);
    });
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    // In atom order, as a scan of the whole molecule that stops once both are found.
    QvAtomBase* p = nullptr;
    QvAtomBase* q = nullptr;
    for (QvAtomBase* atom : candidates) {
      if (MatchesPartner(*atom, conn.partner1, cra1))
        p = atom;
      else if (MatchesPartner(*atom, conn.partner2, cra2))
        q = atom;
      if (p != nullptr && q != nullptr) break;
    }
    if (p == nullptr || q == nullptr || !QvFormLinkBond(p, q, mol))
      QvErrorHandler::Debug("Failed to find atoms matching LINK %s", conn.name.c_str());
  }
  return mol.NumBonds() - before;
}

void AddResidueComponentBonds(QvMolBase& mol, const std::vector<QvAtomBase*>& atoms,
                              const std::vector<const ComponentBonds*>& comps) {
  if (atoms.empty() || comps.empty()) return;
  static const unsigned specTag = QvSystem::QvGetTag(QvMMCIFSpecBondFlagName);
  static const unsigned compTag = QvSystem::QvGetTag("__ChemComp_FLAG__");
  std::vector<std::string> names;
  names.reserve(atoms.size());
  for (const QvAtomBase* atom : atoms)
    names.push_back(QvSystem::QvTrimString(atom->GetName() != nullptr ? atom->GetName() : ""));
  for (const ComponentBonds* comp : comps) {
    for (const gemmi::Restraints::Bond& bond : comp->bonds) {
      unsigned order = 0;
      switch (bond.type) {
        case gemmi::BondType::Single: order = 1; break;
        case gemmi::BondType::Double: order = 2; break;
        case gemmi::BondType::Triple: order = 3; break;
        default:
          QvErrorHandler::Warning("Incorrect bond type from input file.");
          continue;
      }
      for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (names[i] != bond.id1.atom) continue;
        for (std::size_t j = 0; j < atoms.size(); ++j) {
          if (names[j] != bond.id2.atom || i == j) continue;
          QvAtomBase* a = atoms[i];
          QvAtomBase* b = atoms[j];
          if (!QvSameAltLoc(*a, *b, true)) continue;
          QvBondBase* made = mol.GetBond(a, b);
          if (made != nullptr) {
            made->SetOrder(order);
          } else {
            made = mol.NewBond(a, b, order);
            if (made == nullptr) continue;
            made->SetData<bool>(specTag, true);
          }
          made->SetAromatic(bond.aromatic);
          a->SetData<bool>(compTag, true);
          b->SetData<bool>(compTag, true);
        }
      }
    }
  }
}

unsigned AddComponentBonds(QvMolBase& mol, const std::vector<ComponentBonds>& comps) {
  if (comps.empty()) return 0;
  const unsigned before = mol.NumBonds();
  std::map<std::string, std::vector<const ComponentBonds*>> byName;
  for (const ComponentBonds& comp : comps) byName[comp.name].push_back(&comp);
  static const std::vector<const ComponentBonds*> kNone;
  const auto componentsOf = [&](const QvResidue& record) -> const std::vector<const ComponentBonds*>& {
    const auto found = byName.find(QvSystem::QvTrimString(record.GetName()));
    return found != byName.end() ? found->second : kNone;
  };
  // The atom list changes while bonds are added; collect it first.
  std::vector<QvAtomBase*> all;
  for (auto it = Own(mol.GetAtoms()); it->IsValid(); it->Next()) all.push_back(it->Target());
  QvResidue current;
  std::vector<QvAtomBase*> gathered;
  for (QvAtomBase* atom : all) {
    const QvResidue& record = QvAtomGetResidue(*atom);
    if (!QvSameResidue(record, current)) {
      AddResidueComponentBonds(mol, gathered, componentsOf(current));
      gathered.clear();
      current = record;
    }
    gathered.push_back(atom);
  }
  AddResidueComponentBonds(mol, gathered, componentsOf(current));
  return mol.NumBonds() - before;
}

// The pairs closer than 1.5 A that can be peptide links (atoms " N  " and " C  "), in the order
// of the search over every atom. The search runs over those atoms alone, the others' positions
// made NaN, which it leaves out: each of its methods (all pairs, the sweep in z by a stable
// sort, the hash of cells read in a fixed order) lists a subset's pairs in the whole set's
// order, and it picks the method by the molecule's atom count, the same for both. The hash
// alone turns to the sweep for coordinates too large for its cells: such molecules are
// searched whole.
QvSystem::QvIterBase<QvNbrs>* BackboneNbrs(const QvMolBase& mol) {
  constexpr double kCutoff = 1.5;
  constexpr float kPlainCoordinate = 1e6f;  // far below the hash's cell range
  std::vector<float> coords(3 * std::size_t(mol.GetMaxAtomIdx()));
  if (!coords.empty() && !mol.GetCoords(coords.data())) return nullptr;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (auto it = Own(mol.GetAtoms()); it->IsValid(); it->Next()) {
    const QvAtomBase& atom = *it->Target();
    float* xyz = coords.data() + 3 * std::size_t(atom.GetIdx());
    for (int k = 0; k < 3; ++k)
      if (std::isfinite(xyz[k]) && !(std::fabs(xyz[k]) < kPlainCoordinate))
        return QvGetNearestNbrs(mol, kCutoff);
    const unsigned code = QvGetPDBAtomIndex(atom);
    if (code != 1 && code != 3) xyz[0] = xyz[1] = xyz[2] = nan;
  }
  return QvGetNearestNbrs(mol, coords.data(), kCutoff, QvNbrMethod::Choose);
}

unsigned AddPeptideBonds(QvMolBase& mol) {
  const unsigned before = mol.NumBonds();
  const auto pairs = Own(BackboneNbrs(mol));
  if (!pairs) return 0;
  std::vector<std::pair<QvAtomBase*, QvAtomBase*>> found;
  for (; pairs->IsValid(); pairs->Next()) {
    const QvNbrs& nbrs = *pairs->Target();
    QvAtomBase* a = nbrs.first;
    QvAtomBase* b = nbrs.second;
    const unsigned ia = QvGetPDBAtomIndex(*a);
    const unsigned ib = QvGetPDBAtomIndex(*b);
    if (!((ia == 1 && ib == 3) || (ia == 3 && ib == 1))) continue;
    const QvResidue& ra = QvAtomGetResidue(*a);
    const QvResidue& rb = QvAtomGetResidue(*b);
    const long gap = static_cast<long>(ra.GetResidueNumber()) - rb.GetResidueNumber();
    // Numbers of two chains can follow each other; only a chain's own residues are linked.
    if ((gap == 1 || gap == -1) && ra.GetChainID() == rb.GetChainID()) found.emplace_back(a, b);
  }
  for (const auto& [a, b] : found)
    if (mol.GetBond(a, b) == nullptr) mol.NewBond(a, b, 1);
  return mol.NumBonds() - before;
}

void AddConnectionBondsOf(QvMolBase& mol, const gemmi::Structure& st) {
  if (const unsigned made = AddConnectionBonds(mol, st); made > 0)
    QvErrorHandler::Debug("Generated %u bonds from LINK records", made);
}

void AddComponentAndPeptideBonds(QvMolBase& mol, const std::vector<ComponentBonds>& comps) {
  if (const unsigned made = AddComponentBonds(mol, comps); made > 0)
    QvErrorHandler::Debug("Generated %u bonds from chem_comp_bond records", made);
  if (const unsigned made = AddPeptideBonds(mol); made > 0)
    QvErrorHandler::Debug("Generated %u amide bonds", made);
}

// Every model gets the bonds of the block's connection records, component tables and peptide
// links, so that all models of a block are the same molecule; the later ones are then queued.
// The structure is used up: chains are freed as they are converted (those of the first model
// once the connections are made), and the caller stores the block text afterwards.
void QvMMCIFStructureToMolecules(qvmolistream& in, QvMolBase& mol, gemmi::Structure& st,
                                 unsigned flavour, const std::vector<ComponentBonds>& comps) {
  const bool keepFirstModel = !st.connections.empty();
  FragmentMap fragments;
  std::vector<std::unique_ptr<QvMolBase>> later;
  for (std::size_t m = 0; m < st.models.size(); ++m) {
    if (m == 0) {
      // The first model is built in place: the same as assigning a fresh molecule.
      mol.Clear();
      mol.SetDimension(3);
      mol.SetTitle(st.name);
      AddModelAtoms(mol, st.models[m], flavour, fragments, !keepFirstModel);
      continue;
    }
    later.emplace_back(QvNewMolBase());
    later.back()->SetDimension(3);
    later.back()->SetTitle(st.name);
    AddModelAtoms(*later.back(), st.models[m], flavour, fragments, true);
  }
  if (st.models.empty()) {
    mol.Clear();
    mol.SetDimension(3);
    mol.SetTitle(st.name);
  }
  AddConnectionBondsOf(mol, st);
  for (const std::unique_ptr<QvMolBase>& model : later) AddConnectionBondsOf(*model, st);
  st = gemmi::Structure();
  AddComponentAndPeptideBonds(mol, comps);
  for (std::unique_ptr<QvMolBase>& model : later) {
    AddComponentAndPeptideBonds(*model, comps);
    QvQueueUnreadModel(in, std::move(model), in.tell());
  }
}

// gemmi reads these columns with a 32-bit accumulator that overflows (undefined behaviour) on
// a longer digit run, so each value is checked before gemmi converts it.
const char* const kIntegerTags[] = {
    "_struct_ref_seq.seq_align_beg",
    "_struct_ref_seq.seq_align_end",
    "_struct_ref_seq.db_align_beg",
    "_struct_ref_seq.db_align_end",
    "_struct_ref_seq.pdbx_auth_seq_align_beg",
    "_struct_ref_seq.pdbx_auth_seq_align_end",
    "_atom_site.id",
    "_atom_site.auth_seq_id",
    "_atom_site.label_seq_id",
    "_atom_site.pdbx_formal_charge",
    "_struct_conn.ptnr1_auth_seq_id",
    "_struct_conn.ptnr2_auth_seq_id",
    "_entity_poly_seq.num",
    "_struct_conf.beg_auth_seq_id",
    "_struct_conf.end_auth_seq_id",
    "_struct_sheet_range.beg_auth_seq_id",
    "_struct_sheet_range.end_auth_seq_id",
    "_struct_mon_prot_cis.auth_seq_id",
};

// False when the value's leading digit run (after blanks, a quote and a sign, as gemmi reads
// it) is beyond the range of int.
bool FitsInt(const std::string& raw) {
  std::size_t i = 0;
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t' || raw[i] == '\'' || raw[i] == '"')) ++i;
  const bool negative = i < raw.size() && raw[i] == '-';
  if (i < raw.size() && (raw[i] == '-' || raw[i] == '+')) ++i;
  while (i + 1 < raw.size() && raw[i] == '0' && std::isdigit(static_cast<unsigned char>(raw[i + 1])))
    ++i;
  unsigned long long value = 0;
  for (std::size_t digits = 0; i < raw.size() && std::isdigit(static_cast<unsigned char>(raw[i]));
       ++i, ++digits) {
    if (digits == 10) return false;
    value = value * 10 + static_cast<unsigned>(raw[i] - '0');
  }
  return value <= (negative ? 2147483648ull : 2147483647ull);
}

// Warns naming the tag, the value and its row (for "_atom_site." the atom, counted from
// firstRow), and answers false, when a column gemmi reads as integers holds one out of range.
bool CheckIntegerColumns(gemmi::cif::Block& block, const std::string& name, long firstRow) {
  for (const char* tag : kIntegerTags) {
    gemmi::cif::Column column = block.find_values(tag);
    for (int i = 0; i < column.length(); ++i) {
      // Nine characters hold no ten-digit run.
      if (column[i].size() < 10 || FitsInt(column[i])) continue;
      const bool atom = std::strncmp(tag, "_atom_site.", 11) == 0;
      QvErrorHandler::Warning("mmCIF block %s: %s %s of %s %ld is out of the integer range; block "
                              "refused",
                              name.c_str(), tag, column[i].c_str(), atom ? "atom" : "row",
                              (atom ? firstRow : 1) + i);
      return false;
    }
  }
  return true;
}

// The number of the first atom of st whose position is not a number ("?", "." or nan in the
// file), counting on from counted atoms before it; 0 when there is none.
unsigned NonFiniteAtom(const gemmi::Structure& st, unsigned& counted) {
  for (const gemmi::Model& model : st.models)
    for (const gemmi::Chain& chain : model.chains)
      for (const gemmi::Residue& res : chain.residues)
        for (const gemmi::Atom& a : res.atoms) {
          ++counted;
          if (!std::isfinite(a.pos.x) || !std::isfinite(a.pos.y) || !std::isfinite(a.pos.z))
            return counted;
        }
  return 0;
}

// The one rule of the coordinate readers: such an atom refuses the block, named by its place
// in the block.
bool RefuseNonFiniteAtom(const std::string& blockName, unsigned number) {
  QvGraphMolecule named;
  named.SetTitle(blockName);
  return QvRefuseNonFiniteCoordinate(named, number, "mmCIF");
}

bool CheckFiniteCoordinates(const gemmi::Structure& st) {
  unsigned counted = 0;
  const unsigned number = NonFiniteAtom(st, counted);
  return number == 0 || RefuseNonFiniteAtom(st.name, number);
}

// ---- The atom-site table in pieces ----

// Large blocks are parsed in pieces so that gemmi's document, one std::string per value, never
// holds more than a piece of the atom tables: the rest of the block is one document, and each
// run of atom-site rows of whole chains another, whose chains are appended to the structure in
// order. This is the structure gemmi makes of the whole block, since gemmi starts a new chain at
// every change of chain name or model, searches residues only within the chain and matches
// anisotropic rows to atoms by id.
constexpr std::size_t kRowsPerPiece = 20000;

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

std::string_view Trimmed(std::string_view line) {
  std::size_t begin = 0;
  while (begin < line.size() && IsBlankChar(line[begin])) ++begin;
  std::size_t end = line.size();
  while (end > begin && IsBlankChar(line[end - 1])) --end;
  return line.substr(begin, end - begin);
}

// The values of one line as CIF splits them (quotes end before a blank, "#" starts a comment);
// false for what this splitter leaves to gemmi (an unterminated quote).
bool SplitValues(std::string_view line, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlankChar(line[i])) ++i;
    if (i == line.size() || line[i] == '#') break;
    const std::size_t start = i;
    if (line[i] == '\'' || line[i] == '"') {
      const char quote = line[i++];
      while (i < line.size() && !(line[i] == quote && (i + 1 == line.size() || IsBlankChar(line[i + 1]))))
        ++i;
      if (i == line.size()) return false;
      ++i;
    } else {
      while (i < line.size() && !IsBlankChar(line[i])) ++i;
    }
    out.push_back(line.substr(start, i - start));
  }
  return true;
}

// One loop of the block text: where it lies.
struct LoopSpan {
  std::size_t begin = 0;      // its "loop_" line
  std::size_t rowsBegin = 0;  // its first value line
  std::size_t end = 0;        // just after its last value line
};

std::size_t NextLine(std::string_view all, std::size_t at) {
  const std::size_t end = all.find('\n', at);
  return end == std::string_view::npos ? all.size() : end + 1;
}

std::string_view LineAt(std::string_view all, std::size_t at, std::size_t next) {
  return Trimmed(all.substr(at, next - at - (next > at && all[next - 1] == '\n')));
}

// The loop whose tags all begin with prefix, searched from the start of the text; onRow gets the
// start of each row and the values of the wanted tags (lower case, whole; an absent tag gives
// an empty value). False when there is no such loop or its layout is not the one-row-per-line
// table that mmCIF writers make (text fields, rows across lines), which the caller then leaves
// to gemmi whole.
template <std::size_t N, class OnRow>
bool ScanLoop(std::string_view all, std::string_view prefix,
              const std::array<std::string_view, N>& wanted, LoopSpan& loop, OnRow&& onRow) {
  std::size_t pos = 0;
  for (;; pos = NextLine(all, pos)) {
    if (pos >= all.size()) return false;
    const std::size_t next = NextLine(all, pos);
    const std::string_view line = LineAt(all, pos, next);
    if (line.size() == 5 && StartsWithNoCase(line, "loop_") && next < all.size() &&
        StartsWithNoCase(Trimmed(all.substr(next)), prefix)) {
      loop.begin = pos;
      pos = next;
      break;
    }
  }
  std::array<int, N> wantedColumn;
  wantedColumn.fill(-1);
  std::size_t tags = 0;
  std::vector<std::string_view> values;
  for (;; pos = NextLine(all, pos)) {
    if (pos >= all.size()) return false;
    const std::string_view line = LineAt(all, pos, NextLine(all, pos));
    if (line.empty() || line.front() != '_') break;
    if (!SplitValues(line, values) || values.size() != 1 || !StartsWithNoCase(line, prefix))
      return false;
    for (std::size_t w = 0; w < N; ++w)
      if (line.size() == wanted[w].size() && StartsWithNoCase(line, wanted[w]))
        wantedColumn[w] = static_cast<int>(tags);
    ++tags;
  }
  loop.rowsBegin = pos;
  std::array<std::string_view, N> row;
  for (; pos < all.size(); pos = NextLine(all, pos)) {
    const std::string_view line = LineAt(all, pos, NextLine(all, pos));
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == ';') return false;  // a text field inside the table
    if (line.front() == '_' || StartsWithNoCase(line, "loop_") ||
        StartsWithNoCase(line, "data_") || StartsWithNoCase(line, "save_") ||
        StartsWithNoCase(line, "global_") || StartsWithNoCase(line, "stop_"))
      break;
    if (!SplitValues(line, values) || values.size() != tags) return false;
    for (std::size_t w = 0; w < N; ++w)
      row[w] = wantedColumn[w] >= 0 ? values[static_cast<std::size_t>(wantedColumn[w])]
                                    : std::string_view();
    onRow(pos, row);
  }
  loop.end = pos;
  return true;
}

// A piece: a run of atom-site rows of whole chains, and the run of anisotropic rows of its atoms.
struct Piece {
  std::size_t rowsBegin = 0, rowsEnd = 0, rows = 0;
  std::size_t anisoBegin = 0, anisoEnd = 0;  // text offsets
};

struct BlockPieces {
  LoopSpan atoms;
  LoopSpan aniso;  // begin == end when the block has no anisotropic table
  std::vector<Piece> pieces;
  bool modelsInRuns = true;  // no model's rows resume after another model's
};

// Cuts the atom-site table before a row whose chain or model differs from the row above, once a
// piece holds kRowsPerPiece rows; each piece takes the anisotropic rows of its atoms, which must
// follow the atom order (as they do in files that mmCIF writers make). False (the block is read
// whole) for any other layout and when nothing would be cut.
bool PlanPieces(const std::string& text, BlockPieces& plan) {
  const std::string_view all(text);
  // A cut needs more than a piece of rows, each on a line of its own: a shorter text is read
  // whole without the scan of its tables.
  const char* const end = text.data() + text.size();
  std::size_t lines = 0;
  for (const char* at = text.data(); lines <= kRowsPerPiece; ++lines) {
    at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    if (at == nullptr) return false;
    ++at;
  }
  // The anisotropic rows first: their starts and ids, to be handed out in atom order.
  std::vector<std::size_t> anisoStarts;
  std::vector<std::string_view> anisoIds;
  const bool hasAniso = all.find("_atom_site_anisotrop") != std::string_view::npos;
  if (hasAniso) {
    const std::array<std::string_view, 1> wanted = {"_atom_site_anisotrop.id"};
    const bool scanned =
        ScanLoop(all, "_atom_site_anisotrop.", wanted, plan.aniso,
                 [&](std::size_t pos, const std::array<std::string_view, 1>& row) {
                   anisoStarts.push_back(pos);
                   anisoIds.push_back(row[0]);
                 });
    if (!scanned) return false;
  }
  std::size_t anisoNext = 0;
  std::vector<std::string_view> pieceIds;
  std::unordered_set<std::string_view> idSet;
  Piece current;
  std::string_view lastChain, lastModel;
  std::unordered_set<std::string_view> models;
  bool hasChain = true, hasIds = true;
  const auto close = [&](std::size_t end) {
    current.rowsEnd = end;
    if (hasAniso) {
      // This piece's anisotropic rows: the run of rows, in order, whose ids are its atoms'.
      idSet.clear();
      idSet.insert(pieceIds.begin(), pieceIds.end());
      const std::size_t first = anisoNext;
      while (anisoNext < anisoIds.size() && idSet.count(anisoIds[anisoNext]) != 0) ++anisoNext;
      current.anisoBegin = first < anisoStarts.size() ? anisoStarts[first] : plan.aniso.end;
      current.anisoEnd = anisoNext < anisoStarts.size() ? anisoStarts[anisoNext] : plan.aniso.end;
    }
    plan.pieces.push_back(current);
    current = Piece();
    pieceIds.clear();
  };
  const std::array<std::string_view, 4> wanted = {
      "_atom_site.auth_asym_id", "_atom_site.label_asym_id", "_atom_site.pdbx_pdb_model_num",
      "_atom_site.id"};
  // Names compared as gemmi compares them: unquoted, "?" and "." both empty.
  const auto plain = [](std::string_view value) {
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front())
      return value.substr(1, value.size() - 2);
    return value == "?" || value == "." ? std::string_view() : value;
  };
  const bool scanned = ScanLoop(
      all, "_atom_site.", wanted, plan.atoms,
      [&](std::size_t pos, const std::array<std::string_view, 4>& row) {
        const std::string_view column = !row[0].empty() ? row[0] : row[1];
        hasChain = hasChain && !column.empty();
        hasIds = hasIds && !row[3].empty();
        const std::string_view chain = plain(column), model = plain(row[2]);
        if (model != lastModel || models.empty())
          plan.modelsInRuns = models.insert(model).second && plan.modelsInRuns;
        if (current.rows >= kRowsPerPiece && (chain != lastChain || model != lastModel))
          close(pos);
        if (current.rows == 0) current.rowsBegin = pos;
        ++current.rows;
        if (hasAniso) pieceIds.push_back(row[3]);
        lastChain = chain;
        lastModel = model;
      });
  if (!scanned || !hasChain || (hasAniso && !hasIds) || plan.pieces.empty()) return false;
  // Atom-site tags outside the table (a second table, or pairs) are left to gemmi's checks.
  if (all.substr(0, plan.atoms.begin).find("_atom_site.") != std::string_view::npos ||
      all.find("_atom_site.", plan.atoms.end) != std::string_view::npos)
    return false;
  close(plan.atoms.end);
  return !hasAniso || anisoNext == anisoIds.size();
}

// gemmi's structures of the block's parts: the block without its atom tables, then each piece
// with its anisotropic rows (the atom table's head before them, and the block's name).
class PieceParser {
 public:
  PieceParser(const std::string& text, const std::string& name, const BlockPieces& plan)
      : text_(text), name_(name), plan_(plan) {}

  // False after the warning when an integer column refuses the block. hasStructAsym tells
  // whether the block has the table from which gemmi takes the subchains of entities.
  bool Header(gemmi::Structure& st, std::vector<ComponentBonds>& comps, bool& hasStructAsym) {
    const LoopSpan& atoms = plan_.atoms;
    const LoopSpan& aniso = plan_.aniso;
    // The text outside both tables, in order.
    std::vector<std::pair<std::size_t, std::size_t>> cut = {{atoms.begin, atoms.end}};
    if (aniso.end > aniso.begin) cut.emplace_back(aniso.begin, aniso.end);
    std::sort(cut.begin(), cut.end());
    std::string header;
    std::size_t from = 0;
    for (const auto& [begin, end] : cut) {
      header.append(text_, from, begin - from);
      from = end;
    }
    header.append(text_, from, std::string::npos);
    gemmi::cif::Document doc = QvGemmiCompat::ReadDocument(header);
    header = std::string();
    if (doc.blocks.empty()) throw std::invalid_argument("no data block");
    gemmi::cif::Block& block = doc.blocks.front();
    ReadComponents(block, comps);
    if (!CheckIntegerColumns(block, name_, 1)) return false;
    st = gemmi::make_structure_from_block(block);
    hasStructAsym = block.find("_struct_asym.", {"id", "entity_id"}).ok();
    return true;
  }

  // The structure of the next piece, its document freed; false as for the header.
  bool Next(const Piece& p, gemmi::Structure& partial) {
    const LoopSpan& atoms = plan_.atoms;
    const LoopSpan& aniso = plan_.aniso;
    piece_.assign("data_");
    piece_.append(name_).append("\n");
    piece_.append(text_, atoms.begin, atoms.rowsBegin - atoms.begin);
    piece_.append(text_, p.rowsBegin, p.rowsEnd - p.rowsBegin);
    if (aniso.end > aniso.begin && p.anisoEnd > p.anisoBegin) {
      piece_.append(text_, aniso.begin, aniso.rowsBegin - aniso.begin);
      piece_.append(text_, p.anisoBegin, p.anisoEnd - p.anisoBegin);
    }
    gemmi::cif::Document part = QvGemmiCompat::ReadDocument(piece_);
    gemmi::cif::Block& partBlock = part.blocks.front();
    if (!CheckIntegerColumns(partBlock, name_, firstRow_)) return false;
    firstRow_ += static_cast<long>(p.rows);
    partial = gemmi::make_structure_from_block(partBlock);
    return true;
  }

 private:
  const std::string& text_;
  const std::string& name_;
  const BlockPieces& plan_;
  std::string piece_;
  long firstRow_ = 1;
};

// The block as gemmi would make it, from pieces of its text: to the header's structure st,
// each piece's chains are appended in order. False as for the pieces.
bool AppendPieces(PieceParser& parser, const BlockPieces& plan, gemmi::Structure& st,
                  bool hasStructAsym) {
  for (const Piece& p : plan.pieces) {
    gemmi::Structure partial;
    if (!parser.Next(p, partial)) return false;
    for (gemmi::Model& model : partial.models) {
      gemmi::Model& into = st.find_or_add_model(model.name);
      for (gemmi::Chain& chain : model.chains) into.chains.push_back(std::move(chain));
    }
  }
  // What gemmi derives from the models once it has read them.
  if (!hasStructAsym && !st.models.empty())
    for (const gemmi::Chain& chain : st.models[0].chains)
      for (const gemmi::ConstResidueSpan& sub : chain.subchains()) {
        const gemmi::Residue& r = sub.front();
        if (gemmi::Entity* ent = st.get_entity(r.entity_id))
          if (!gemmi::in_vector(r.subchain, ent->subchains)) ent->subchains.push_back(r.subchain);
      }
  gemmi::impl::fill_residue_entity_type(st);
  return true;
}

// The molecules of a block read in pieces, each piece's atoms added as soon as gemmi has made
// them, so that gemmi's structure never holds more than a piece beside the molecules. This is
// what QvMMCIFStructureToMolecules makes of the whole structure (AppendPieces) when the block
// has no connection records, whose partners are looked up in gemmi's first model, and each
// model's rows are one run: the pieces then come in the structure's order of models, chains
// and atoms. Refusals are those of the whole read in its order: a non-finite coordinate is
// told once every piece has passed gemmi and the integer checks. On refusal mol is left empty
// and nothing is queued.
bool StreamPieces(qvmolistream& in, QvMolBase& mol, PieceParser& parser, const BlockPieces& plan,
                  const gemmi::Structure& header, unsigned flavour,
                  const std::vector<ComponentBonds>& comps) {
  mol.Clear();
  mol.SetDimension(3);
  mol.SetTitle(header.name);
  FragmentMap fragments;
  std::vector<std::unique_ptr<QvMolBase>> later;
  QvMolBase* target = nullptr;  // the current model's molecule
  std::string modelName;
  unsigned counted = 0, nonFinite = 0;
  try {
    for (const Piece& p : plan.pieces) {
      gemmi::Structure partial;
      if (!parser.Next(p, partial)) {
        mol.Clear();
        return false;
      }
      if (nonFinite != 0 || (nonFinite = NonFiniteAtom(partial, counted)) != 0) continue;
      for (gemmi::Model& model : partial.models) {
        if (target == nullptr) {
          target = &mol;
          modelName = model.name;
        } else if (model.name != modelName) {
          later.emplace_back(QvNewMolBase());
          target = later.back().get();
          target->SetDimension(3);
          target->SetTitle(header.name);
          modelName = model.name;
        }
        AddModelAtoms(*target, model, flavour, fragments, true);
      }
    }
  } catch (...) {
    mol.Clear();
    throw;
  }
  if (nonFinite != 0) {
    mol.Clear();
    return RefuseNonFiniteAtom(header.name, nonFinite);
  }
  AddComponentAndPeptideBonds(mol, comps);
  for (std::unique_ptr<QvMolBase>& model : later) {
    AddComponentAndPeptideBonds(*model, comps);
    QvQueueUnreadModel(in, std::move(model), in.tell());
  }
  return true;
}

// owned, when given, is the text itself, whose buffer the molecule takes.
void StoreBlockText(QvMolBase& mol, const std::string& text, std::string* owned) {
  if (owned != nullptr)
    QvAppendCIFBlockData(mol, std::move(*owned));
  else
    QvAppendCIFBlockData(mol, text);
}

bool ReadMMCIFBlock(qvmolistream& in, QvMolBase& mol, const std::string& name,
                    const std::string& text, unsigned flavour, std::string* owned) {
  QvErrorHandler::Debug("Reading datablock: %s", name.c_str());
  try {
    std::vector<ComponentBonds> comps;
    gemmi::Structure st;
    if (BlockPieces plan; PlanPieces(text, plan)) {
      PieceParser parser(text, name, plan);
      bool hasStructAsym = false;
      if (!parser.Header(st, comps, hasStructAsym)) return false;
      if (plan.modelsInRuns && st.connections.empty()) {
        if (!StreamPieces(in, mol, parser, plan, st, flavour, comps)) return false;
        StoreBlockText(mol, text, owned);
        return true;
      }
      if (!AppendPieces(parser, plan, st, hasStructAsym)) return false;
    } else {
      gemmi::cif::Document doc = QvGemmiCompat::ReadDocument(text);
      if (doc.blocks.empty()) throw std::invalid_argument("no data block");
      ReadComponents(doc.blocks.front(), comps);
      if (!CheckIntegerColumns(doc.blocks.front(), name, 1)) return false;
      st = gemmi::make_structure_from_block(doc.blocks.front());
    }
    if (!CheckFiniteCoordinates(st)) return false;
    QvMMCIFStructureToMolecules(in, mol, st, flavour, comps);
    StoreBlockText(mol, text, owned);
    return true;
  } catch (const tao::pegtl::parse_error& e) {
    QvErrorHandler::Warning(
        "Failed to parse MMCIF file, header data is potentially incomplete or corrupted: %s",
        e.what());
  } catch (const std::exception& e) {
    // Also gemmi's own structure errors and the bond-type parser's out_of_range.
    QvErrorHandler::Warning(
        "Failed to parse MMCIF file, file is potentially incomplete or corrupted: %s", e.what());
  }
  return false;
}

}  // namespace

bool QvReadMMCIFBlock(qvmolistream& in, QvMolBase& mol, const std::string& name,
                      const std::string& text, unsigned flavour) {
  return ReadMMCIFBlock(in, mol, name, text, flavour, nullptr);
}

bool QvReadMMCIFBlock(qvmolistream& in, QvMolBase& mol, const std::string& name, std::string&& text,
                      unsigned flavour) {
  return ReadMMCIFBlock(in, mol, name, text, flavour, &text);
}

// ---- Small-molecule CIF header ---------------------------------------------------------------

namespace {

const char* const kCellTags[] = {"_cell_length_a",   "_cell_length_b",    "_cell_length_c",
                                 "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};

bool HasCellPairs(const gemmi::cif::Block& block) {
  for (const char* tag : kCellTags)
    if (block.find_pair(tag) == nullptr) return false;
  return true;
}

// The pair's raw value, or null.
const std::string* PairValue(const gemmi::cif::Block& block, const char* tag) {
  const gemmi::cif::Pair* pair = block.find_pair(tag);
  return pair != nullptr ? &(*pair)[1] : nullptr;
}

// sin gamma below this makes the cell matrix fail (QvCifFileEntry::GetCellMatrix).
constexpr double kMinSinGamma = 0.01;
// The volume factor (volume over abc, squared) of angles that close the cell, as their
// cosines' rounding leaves it: three angles of 120 degrees give 1e-15, not 0.
constexpr double kMinVolumeFactor = 1e-9;

double CellVolumeFactor(const std::vector<double>& cell) {
  const double ca = std::cos(cell[3]), cb = std::cos(cell[4]), cg = std::cos(cell[5]);
  return 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
}

// What the cell validity test and the cell matrix ask of a cell read in range (a, b, c, then
// the angles in radians): three lengths and three angles above 0 that span a volume.
bool HasCellVolume(const std::vector<double>& cell) {
  for (double value : cell)
    if (!(value > 0)) return false;
  return CellVolumeFactor(cell) > kMinVolumeFactor &&
         std::fabs(std::sin(cell[5])) >= kMinSinGamma;
}

// The cell items, as the file writes them, that leave a cell read in range without volume: a
// length or an angle of 0, else an angle of 180 degrees, else gamma within the matrix's limit
// of 0 or 180, else the three angles together.
std::string FlatCellWords(const gemmi::cif::Block& block, const std::vector<double>& cell) {
  constexpr double kStraight = 3.141592653589793;  // 180 degrees as read
  const auto words = [&](int i) {
    return std::string(kCellTags[i]) + " " + *PairValue(block, kCellTags[i]);
  };
  for (int i = 0; i < 6; ++i)
    if (!(cell[static_cast<std::size_t>(i)] > 0)) return words(i);
  for (int i = 3; i < 6; ++i)
    if (cell[static_cast<std::size_t>(i)] >= kStraight) return words(i);
  if (CellVolumeFactor(cell) > kMinVolumeFactor) return words(5);
  return words(3) + ", " + words(4) + ", " + words(5);
}

}  // namespace

bool QvHasCifUnitCell(const gemmi::cif::Document& doc) {
  for (const gemmi::cif::Block& block : doc.blocks)
    if (HasCellPairs(block)) return true;
  return false;
}

bool QvReadCifUnitCell(const gemmi::cif::Document& doc, std::vector<double>& cell) {
  cell.clear();
  cell.reserve(6);
  const gemmi::cif::Block* found = nullptr;
  for (const gemmi::cif::Block& block : doc.blocks)
    if (HasCellPairs(block)) {
      found = &block;
      break;
    }
  if (found == nullptr) {
    QvErrorHandler::Warning("Unit Cell Parameters missing from cif file!");
    return false;
  }
  double values[6] = {};
  for (int i = 0; i < 6; ++i) {
    const std::string& raw = *PairValue(*found, kCellTags[i]);
    if (!QvParseCifNumber(raw, values[i])) {
      QvErrorHandler::Warning("bad %s string: %s", kCellTags[i], raw.c_str());
      return false;
    }
    if (i == 2 && !(values[0] >= 0 && values[1] >= 0 && values[2] >= 0)) {
      QvErrorHandler::Warning("unit cell sides a,b,c (%f %f %f) are out of range", values[0],
                              values[1], values[2]);
      return false;
    }
  }
  static const char* const kAngles[] = {"alpha", "beta", "gamma"};
  for (int i = 3; i < 6; ++i)
    if (!(values[i] >= 0 && values[i] <= 180)) {
      QvErrorHandler::Warning("unit cell angle %s ( %f ) out of range", kAngles[i - 3], values[i]);
      return false;
    }
  for (int i = 0; i < 6; ++i) cell.push_back(i < 3 ? values[i] : values[i] * 0.017453292519943295);
  if (!HasCellVolume(cell)) {
    QvErrorHandler::Warning("CIF block %s has a unit cell without volume (%s); block refused",
                            found->name.c_str(), FlatCellWords(*found, cell).c_str());
    cell.clear();
    return false;
  }
  return true;
}

bool QvReadCifSymmetry(const gemmi::cif::Document& doc, std::string& cellSetting,
                       std::string& nameHM, std::string& nameHall, int& number,
                       std::vector<std::string>& symops) {
  cellSetting = nameHM = nameHall = "?";
  number = 0;
  symops.clear();
  const auto first = [](const gemmi::cif::Block& block, const char* a,
                        const char* b) -> const std::string* {
    const std::string* value = PairValue(block, a);
    return value != nullptr || b == nullptr ? value : PairValue(block, b);
  };
  for (const gemmi::cif::Block& block : doc.blocks) {
    if (const std::string* v = first(block, "_symmetry_cell_setting", "_space_group_crystal_system"))
      cellSetting = *v;
    if (const std::string* v = first(block, "_symmetry_space_group_name_H-M", "_space_group_name_H-M_alt"))
      nameHM = *v;
    if (const std::string* v = first(block, "_space_group_name_Hall", nullptr)) nameHall = *v;
    if (const std::string* v = first(block, "_symmetry_Int_Tables_number", "_space_group_IT_number"))
      if (!v->empty()) number = QvParseCifInteger(*v);
    // find_values reads the block only.
    auto& readable = const_cast<gemmi::cif::Block&>(block);
    gemmi::cif::Column column = readable.find_values("_symmetry_equiv_pos_as_xyz");
    if (column.length() < 1) column = readable.find_values("_space_group_symop_operation_xyz");
    for (int i = 0; i < column.length(); ++i) symops.push_back(QvRemoveSingleQuotes(column[i]));
    if (!symops.empty()) return true;
  }
  return false;
}

void QvAddCifExtraField(const gemmi::cif::Block& block, const std::string& tag,
                        QvCifExtraFields& fields) {
  const gemmi::cif::Pair* pair = block.find_pair(tag);
  if (pair == nullptr) return;
  std::string value = (*pair)[1];
  if (!value.empty() && value.back() == '\n') value.pop_back();
  fields.emplace_back(tag, value);
}

void QvReadCifExtraFields(const gemmi::cif::Document& doc, QvCifExtraFields& fields) {
  static const char* const kTags[] = {
      "_chemical_formula_moiety",   "_chemical_formula_weight",    "_chemical_name_systematic",
      "_chemical_name_common",      "_cell_volume",                "_exptl_crystal_description",
      "_diffrn_ambient_temperature", "_diffrn_special_details",    "_refine_special_details",
      "_refine_ls_R_factor_gt",     "_refine_ls_wR_factor_gt"};
  for (const gemmi::cif::Block& block : doc.blocks)
    for (const char* tag : kTags) QvAddCifExtraField(block, tag, fields);
}

bool QvReadCifAtomSites(const gemmi::cif::Document& doc, std::vector<QvCifFileAtomSite>& out) {
  out.clear();
  if (doc.blocks.empty()) {
    QvErrorHandler::Warning("atom sites not found in cif file!");
    return false;
  }
  // find_values reads the block only.
  auto& block = const_cast<gemmi::cif::Block&>(doc.blocks.front());
  gemmi::cif::Column labels = block.find_values("_atom_site_label");
  const int n = labels.length();
  gemmi::cif::Column axes[3] = {block.find_values("_atom_site_fract_x"),
                                      block.find_values("_atom_site_fract_y"),
                                      block.find_values("_atom_site_fract_z")};
  for (gemmi::cif::Column& axis : axes)
    if (axis.length() != n) {
      QvErrorHandler::Warning("num atom site essentialfields not matching!");
      return false;
    }
  std::vector<std::array<double, 3>> coordinates(static_cast<std::size_t>(n));
  static const char* const kBad[] = {"Bad Fractional X Coords: %s", "Bad Fractional Y Coords: %s",
                                     "Bad Fractional Z Coords: %s"};
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i < n; ++i) {
      const std::string& raw = axes[axis][i];
      double& value = coordinates[static_cast<std::size_t>(i)][static_cast<std::size_t>(axis)];
      // A site thousands of cells away is no site; it would also make the cell grids useless.
      if (!QvParseCifNumber(raw, value) || std::fabs(value) > QvMaxCifFractionalCoordinate) {
        QvErrorHandler::Warning(kBad[axis], raw.c_str());
        return false;
      }
    }
  gemmi::cif::Column symbols = block.find_values("_atom_site_type_symbol");
  std::vector<std::string> elements(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::string& label = labels[i];
    std::string& element = elements[static_cast<std::size_t>(i)];
    if (symbols.length() == n) {
      element = symbols[i];
      continue;
    }
    const auto letter = [&](std::size_t k) {
      return k < label.size() && std::isalpha(static_cast<unsigned char>(label[k]));
    };
    if (!letter(0) || (letter(1) && letter(2))) {
      QvErrorHandler::Warning("can't convert label %s to atom element", label.c_str());
      return false;
    }
    element = label.substr(0, letter(1) ? 2 : 1);
  }
  std::vector<double> occupancies(static_cast<std::size_t>(n), 1.0);
  gemmi::cif::Column occupancy = block.find_values("_atom_site_occupancy");
  if (occupancy.length() == n)
    for (int i = 0; i < n; ++i)
      if (!QvParseCifNumber(occupancy[i], occupancies[static_cast<std::size_t>(i)])) {
        QvErrorHandler::Warning("Bad _atom_site_occupancy string: %s", occupancy[i].c_str());
        return false;
      }
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    QvCifFileAtomSite site(labels[i],
                           static_cast<int>(QvGetAtomicNumFromSymbol(elements[k].c_str())),
                           coordinates[k][0], coordinates[k][1], coordinates[k][2]);
    if (!(occupancies[k] >= 0 && occupancies[k] <= 1)) {
      QvErrorHandler::Warning("unable to correctly handle an occupancy!-- not a fraction");
      char value[64];
      const auto end = std::to_chars(value, value + sizeof value, occupancies[k],
                                     std::chars_format::general, 6).ptr;
      QvErrorHandler::Warning("occupancy for site " + site.ToString() + " given as " +
                              std::string(value, end));
      return false;
    }
    site.occupancy = occupancies[k];
    out.push_back(std::move(site));
  }
  return true;
}

namespace {

bool HasAtomSites(const gemmi::cif::Document& doc) {
  for (const gemmi::cif::Block& block : doc.blocks)
    if (const_cast<gemmi::cif::Block&>(block).find_values("_atom_site_label").length() > 0)
      return true;
  return false;
}

}  // namespace

bool QvReadSmallMoleculeCIF(qvmolistream& in, QvMolBase& mol, const std::string& name,
                            const std::string& text, unsigned flavour) {
  try {
    const gemmi::cif::Document doc = QvGemmiCompat::ReadDocument(text);
    if (!QvHasCifUnitCell(doc)) {
      // A block of another kind is no failure (a file may hold such blocks), but never a silent
      // one; atom sites without a cell are a molecule that cannot be placed.
      const std::string why = "CIF block " + name +
                              " has no unit cell (the six _cell_length and _cell_angle items); "
                              "skipped";
      if (HasAtomSites(doc))
        in.ReportUnreadableRecord(why);
      else
        QvErrorHandler::Warning("%s", why.c_str());
      return true;
    }
    const QvCifFileData data(doc, QvSmallMoleculeCIFTitle(name, in.GetFileName()), flavour);
    // Built aside, so that a failure leaves the caller's molecule as it was.
    QvGraphMolecule built;
    if (!data.BuildMolecule(built)) return false;
    return mol.Assign(built);
  } catch (const std::exception& e) {
    // Syntax errors, gemmi's runtime errors (duplicate tags or blocks) and anything else.
    QvErrorHandler::Warning(
        "Failed to parse CIF file, file is potentially incomplete or corrupted: %s", e.what());
    return false;
  }
}

std::unique_ptr<QvCifFileData> QvParseCifFileData(const std::string& text, const std::string& title,
                                                  unsigned flavour) {
  try {
    const gemmi::cif::Document doc = QvGemmiCompat::ReadDocument(text);
    return std::make_unique<QvCifFileData>(doc, title, flavour);
  } catch (const std::exception& e) {
    QvErrorHandler::Warning(
        "Failed to parse CIF file, file is potentially incomplete or corrupted: %s", e.what());
    return nullptr;
  }
}

bool QvReadCifFileEntry(const std::string& text, const std::string& title, QvCifFileEntry& entry) {
  entry = QvCifFileEntry();
  try {
    const gemmi::cif::Document doc = QvGemmiCompat::ReadDocument(text);
    if (!QvHasCifUnitCell(doc)) return true;
    std::string cellSetting, nameHM, nameHall;
    int number = 0;
    std::vector<std::string> symops;
    std::vector<double> cell;
    QvCifExtraFields fields;
    if (!QvReadCifSymmetry(doc, cellSetting, nameHM, nameHall, number, symops)) return false;
    if (!QvReadCifUnitCell(doc, cell)) return false;
    QvReadCifExtraFields(doc, fields);
    QvCifFileEntry made =
        QvMakeCifFileEntry(title, cellSetting, nameHM, nameHall, number, cell, symops, fields);
    if (!made.valid) return false;
    entry = std::move(made);
    return true;
  } catch (const std::exception& e) {
    // Syntax errors, and gemmi's runtime errors for duplicate tags or blocks.
    QvErrorHandler::Warning("Failed to parse CIF file, file is potentially incomplete or corrupted: %s",
                            e.what());
    return false;
  }
}

namespace {

bool ReadCIFStep(qvmolistream& in, QvMolBase& mol, unsigned flavour) {
  return QvReadCIFFile(in, mol, flavour);
}

bool WriteCIFStep(qvmolostream& out, const QvMolBase& mol, unsigned flavour) {
  return QvWriteCIFFile(out, mol, flavour);
}

void CopyCIFBlockDataStep(QvSystem::QvBase& dst, const QvSystem::QvBase& src) {
  QvCopyCIFBlockData(dst, src);
}

void ClearCIFBlockDataStep(QvSystem::QvBase& object) { QvClearCIFBlockData(object); }

const bool kHooksInstalled = [] {
  QvFormatHooks hooks;
  hooks.readCIF = &ReadCIFStep;
  hooks.clearMMCIFBondFlags = &QvClearMMCIFBondFlags;
  hooks.writeCIF = &WriteCIFStep;
  hooks.copyCIFBlockData = &CopyCIFBlockDataStep;
  hooks.clearCIFBlockData = &ClearCIFBlockDataStep;
  QvInstallFormatHooks(hooks);
  return true;
}();

}  // namespace

}  // namespace QvChem
