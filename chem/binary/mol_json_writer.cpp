// The molecule JSON writer: one document per molecule, members in the document's order, each
// section chosen by the output flavour.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chem/binary/mol_json.h"
#include "chem/binary/mol_json_document.h"
#include "chem/depict/style_json.h"
#include "chem/depict/style_model.h"
#include "chem/model/group.h"
#include "chem/model/mol_handles.h"
#include "chem/model/tag_data.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/atom_queries.h"
#include "chem/perception/chirality.h"
#include "chem/model/residue.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/base_data.h"
#include "foundation/error_handler.h"
#include "records/json_helpers.h"

namespace QvChem {

namespace {

using QvSystem::QvJSONWriter;
using QvSystem::QvErrorHandler;
namespace Flavor = QvOFlavor::JSON;

// Precision handed to QvRoundToPrecision by Writing::Real. It applies to coordinates, occupancies
// and B factors; partial charges are written unrounded.
constexpr int kRounding = 100000;
// SMILES writer flags: canonical order below this many atoms, input order from it on.
constexpr unsigned kCanonicalSmilesFlags = 4221;
constexpr unsigned kOrderedSmilesFlags = 4157;
constexpr unsigned kCanonicalSmilesAtomLimit = 500;

// Owns an iterator returned as a raw pointer by the toolkit's Get... calls, so it is released on
// every way out of the scope.
template <class T>
using Iter = std::unique_ptr<QvSystem::QvIterBase<T>>;

// State of one write.
struct Writing {
  QvJSONWriter& w;
  unsigned flavour;
  bool escape;
  // Filled by WriteDocument only under the Graph flavour, and empty otherwise. Its order fixes the
  // order of "atoms" and of each "coords" array, so the two line up entry by entry.
  std::vector<QvAtomBase*> atoms;           // by ascending index
  // Sized by the maximum atom index, since indices can have gaps, and filled by WriteAtoms. Bonds,
  // groups and styles read it afterwards to turn an atom index into the position that the document
  // uses.
  std::vector<uint32_t> atomPosition;       // atom index to position in "atoms"
  // Filled by WriteBonds and read by WriteGroups, so bonds have to be written before any group.
  std::vector<uint32_t> bondPosition;       // bond index to position in "bonds"
  // Indexed by atom index, not by position. It is reassigned for each conformer that needs a copy,
  // which lets one allocation serve several conformers.
  std::vector<float> coords;                // scratch, 3 per atom index
  // Limits the warning in Real to one per document, however many values are replaced.
  bool warnedNonFinite = false;

  // True only when all the given bits are set. Has(Graph | Coordinates) is therefore false if just
  // one of the two is on.
  bool Has(unsigned bits) const { return (flavour & bits) == bits; }

  // Writes a key and its string value. The text is taken by value because escaping edits it in
  // place; the key itself is written as given.
  void Text(const char* key, std::string text) {
    if (escape) QvSystem::QvEscapeAngleBrackets(text);
    w.Key(key);
    w.String(text);
  }

  // A rounded real; values without a JSON form are written as 0, so the document stays JSON.
  void Real(double value, bool rounded) {
    // Runs before the rounding, so QvRoundToPrecision never receives a NaN or an infinity.
    if (!std::isfinite(value)) {
      if (!warnedNonFinite) {
        QvErrorHandler::Warning("JSON: non-finite coordinate, charge or residue value written as 0");
        warnedNonFinite = true;
      }
      value = 0.0;
    }
    w.Double(rounded ? QvSystem::QvRoundToPrecision(value, kRounding) : value);
  }
};

// Only reports a replaced value. Callers do the clamping inside the argument list by passing an
// assignment such as "atno = 119", so deleting a call to this function would also delete the
// clamp.
void WarnClamped(const char* array, unsigned position, const char* member, int used) {
  QvErrorHandler::Warning("JSON: %s[%d].%s has an invalid value, using %d instead", array,
                          static_cast<int>(position), member, used);
}

// Writes tag and value pairs as two-element arrays, for example [["tag","value"]]. It serves both
// molecules and single conformers.
void WriteSDData(Writing& out, const QvMolBase& object) {
  if (!QvHasSDData(object)) return;
  Iter<QvSystem::QvBaseData> it(QvGetSDDataPairs(object));
  bool open = false;
  for (; it->IsValid(); it->Next()) {
    const auto* pair = dynamic_cast<const QvSystem::QvBaseDataT<std::string>*>(it->Target());
    // Data that does not hold a string is skipped. The array is opened at the first string pair,
    // so an object with no such pair gets no "sddata" key at all.
    if (pair == nullptr) continue;
    if (!open) {
      out.w.Key("sddata");
      out.w.StartArray();
      open = true;
    }
    std::string tag = QvSystem::QvGetTagName(pair->GetTag());
    std::string value = pair->GetValue();
    if (out.escape) {
      QvSystem::QvEscapeAngleBrackets(tag);
      QvSystem::QvEscapeAngleBrackets(value);
    }
    out.w.StartArray();
    out.w.String(tag);
    out.w.String(value);
    out.w.EndArray();
  }
  if (open) out.w.EndArray();
}

void WriteSmiles(Writing& out, const QvMolBase& mol) {
  // Aromaticity, chirality and stereo are perceived on a copy, because these calls modify their
  // molecule and the one being written is const. The SMILES can thus reflect perception that the
  // rest of the document does not.
  QvGraphMol copy(mol);
  QvAssignAromaticFlags(copy, 2, true, 0, false);
  QvPerceiveChirality(copy, false);
  // Stereo is derived from the coordinates before the string is created, so that it is on the copy
  // when QvCreateSmiles runs.
  Qv3DToBondStereo(copy);
  Qv3DToAtomStereo(copy);
  std::string smiles;
  QvCreateSmiles(smiles, copy,
                 copy->NumAtoms() < kCanonicalSmilesAtomLimit ? kCanonicalSmilesFlags
                                                              : kOrderedSmilesFlags);
  // The key is written only once a string exists, so an empty result leaves out the member instead
  // of giving an empty value.
  if (smiles.empty()) return;
  out.w.Key("smiles");
  out.w.String(smiles);
}

// Lists which perceptions the molecule already carries; nothing is perceived here. The object is
// opened at the first flag found, and a molecule with none gets no "perceived" member. Names come
// out in table order.
void WritePerceived(Writing& out, const QvMolBase& mol) {
  static constexpr struct {
    unsigned bit;
    const char* name;
  } kFlags[] = {{QvPerceived::Rings, "atombondrings"},  {QvPerceived::Aromaticity, "aromaticity"},
                {QvPerceived::AtomStereo, "atomstereo"}, {QvPerceived::BondStereo, "bondstereo"},
                {QvPerceived::Chirality, "chiral"},
                {QvPerceived::SecondaryStructure, "secondarystructure"}};
  bool open = false;
  for (const auto& flag : kFlags) {
    if (!mol.HasPerceived(flag.bit)) continue;
    if (!open) {
      out.w.Key("perceived");
      out.w.StartObject();
      out.w.Key("flags");
      out.w.StartArray();
      open = true;
    }
    out.w.String(flag.name);
  }
  if (!open) return;
  out.w.EndArray();
  if (mol.HasPerceived(QvPerceived::Aromaticity)) {
    const unsigned model = QvGetAromaticityModel(mol);
    // Model 2 is the implied one and is not written, so an "aromaticity" flag without "aromodel"
    // stands for model 2.
    if (model != 2) {
      out.w.Key("aromodel");
      out.w.String(QvEncodeAromaticityModel(model));
    }
  }
  out.w.EndObject();
}

// Returns 0 when no stereo is specified. Otherwise the value is relative to the neighbour order
// that AtomStereoReference puts in nbrs, so a reader has to use the same reference order to
// recover it. The vector is a scratch buffer shared across the atom loop.
unsigned AtomStereoValue(const QvAtomBase& atom, std::vector<QvAtomBase*>& nbrs) {
  if (!atom.HasStereoSpecified(QvAtomStereo::Any)) return 0;
  QvMolJSON::AtomStereoReference(atom, nbrs);
  return atom.GetStereo(nbrs, QvAtomStereo::Tetra);
}

unsigned BondStereoValue(const QvBondBase& bond, std::vector<QvAtomBase*>& refs) {
  // A value stored on the bond takes precedence and is returned as it is, without looking at the
  // bond's own cis/trans stereo.
  if (bond.HasData(QvSystem::QvFixedTag::BondStereo))
    return static_cast<unsigned>(bond.GetData<int>(QvSystem::QvFixedTag::BondStereo));
  if (!bond.HasStereoSpecified(QvBondStereo::CisTrans)) return 0;
  QvAtomBase* bgnRef = QvMolJSON::BondStereoReference(*bond.GetBgn(), bond.GetEnd());
  QvAtomBase* endRef = QvMolJSON::BondStereoReference(*bond.GetEnd(), bond.GetBgn());
  // Cis/trans needs one reference neighbour on each end. If either end has none, the bond is
  // reported as having no stereo.
  if (bgnRef == nullptr || endRef == nullptr) return 0;
  refs.assign({bgnRef, endRef});
  return bond.GetStereo(refs, QvBondStereo::CisTrans);
}

// Picks the values that let the most atoms leave out a member. Only chiral and implicitHCount are
// chosen from the atoms; the other fields keep their built-in values.
QvJSONAtomDefaults AtomDefaults(const std::vector<QvAtomBase*>& atoms) {
  QvJSONAtomDefaults defaults;
  std::size_t chiral = 0;
  unsigned histogram[10] = {};
  for (const QvAtomBase* atom : atoms) {
    if (atom->IsChiral()) ++chiral;
    const unsigned h = atom->GetImplicitHCount();
    // Counts above 9 are left out of the vote, so the chosen default stays within 0 to 9, the
    // range WriteAtoms allows.
    if (h < 10) ++histogram[h];
  }
  // A tie selects true: with 4 atoms of which 2 are chiral, 2 >= 4 - 2 holds, and the 2 achiral
  // atoms each write "chiral": false.
  defaults.chiral = chiral >= atoms.size() - chiral;
  // max_element returns the first maximum, so ties go to the lower count. With five atoms at 0
  // hydrogens, five at 1 and two at 3, the default is 0 and seven atoms write "imphcount".
  defaults.implicitHCount = static_cast<unsigned>(
      std::max_element(std::begin(histogram), std::end(histogram)) - std::begin(histogram));
  return defaults;
}

// Writes only the defaults that differ from those of a freshly constructed QvJSONAtomDefaults, and
// nothing if none differ. A reader must start from the same built-in values, so changing them
// changes the meaning of documents already written.
void WriteAtomDefaults(Writing& out, const QvJSONAtomDefaults& d) {
  const QvJSONAtomDefaults builtin;
  const bool any = d.atno != builtin.atno || d.chiral != builtin.chiral ||
                   d.isotope != builtin.isotope || d.formalCharge != builtin.formalCharge ||
                   d.partialCharge != builtin.partialCharge ||
                   d.implicitHCount != builtin.implicitHCount || d.stereo != builtin.stereo;
  if (!any) return;
  out.w.Key("atomdefaults");
  out.w.StartObject();
  if (d.atno != builtin.atno) {
    out.w.Key("atno");
    out.w.Uint(d.atno);
  }
  if (d.chiral != builtin.chiral) {
    out.w.Key("chiral");
    out.w.Bool(d.chiral);
  }
  if (d.isotope != builtin.isotope) {
    out.w.Key("isotope");
    out.w.Uint(d.isotope);
  }
  if (d.formalCharge != builtin.formalCharge) {
    out.w.Key("formalcharge");
    out.w.Int(d.formalCharge);
  }
  if (d.partialCharge != builtin.partialCharge) {
    out.w.Key("partialcharge");
    out.Real(d.partialCharge, false);
  }
  if (d.implicitHCount != builtin.implicitHCount) {
    out.w.Key("imphcount");
    out.w.Uint(d.implicitHCount);
  }
  if (d.stereo != builtin.stereo) {
    out.w.Key("stereo");
    out.w.String(QvGetAtomStereoName(d.stereo));
  }
  out.w.EndObject();
}

using ResidueTable = std::map<QvResidue, uint32_t, QvResidueSortLess>;

// Collects the distinct residues of all atoms, writes them once in the order of QvResidueSortLess,
// and leaves each one's position in the table for WriteAtomResidue.
void WriteResidues(Writing& out, ResidueTable& table) {
  for (const QvAtomBase* atom : out.atoms)
    if (QvHasResidue(*atom)) table.emplace(QvAtomGetResidue(*atom), 0);
  if (table.empty()) return;
  out.w.Key("residues");
  out.w.StartArray();
  uint32_t position = 0;
  for (auto& [residue, index] : table) {
    // Numbering waits until the map is complete, because a later insertion could sort ahead of
    // earlier ones. Three residues get 0, 1 and 2 in sorted order.
    index = position++;
    out.w.StartObject();
    out.w.Key("resnumber");
    out.w.Int(residue.GetResidueNumber());
    if (residue.GetInsertCode() != ' ') {
      out.w.Key("insert");
      out.w.String(std::string(1, residue.GetInsertCode()));
    }
    // This and the following tests leave out a value equal to its implied default: "UNL" for the
    // name, 0 for numbers, a blank for the chain.
    if (residue.GetName() != "UNL") out.Text("resname", residue.GetName());
    if (residue.GetModelNumber() != 0) {
      out.w.Key("model");
      out.w.Int(residue.GetModelNumber());
    }
    if (residue.GetChainID() != " ") {
      out.w.Key("chain");
      out.w.String(residue.GetChainID());
    }
    if (residue.GetFragmentNumber() != 0) {
      out.w.Key("fragment");
      out.w.Int(residue.GetFragmentNumber());
    }
    if (residue.GetSecondaryStructure() != 0) {
      out.w.Key("secondary");
      out.w.Int(residue.GetSecondaryStructure());
    }
    out.w.EndObject();
  }
  out.w.EndArray();
}

// Writes the per-atom part of the residue data; what atoms share is in the "residues" array.
// Anisotropic values are written even for an atom without a residue.
void WriteAtomResidue(Writing& out, const QvAtomBase& atom, const ResidueTable& table) {
  if (QvHasAnisou()(atom)) {
    QvAnisouRecord u;
    QvGetAnisou(u, &atom);
    out.w.Key("anisou");
    out.w.StartArray();
    for (int value : {u.u11, u.u22, u.u33, u.u12, u.u13, u.u23}) out.w.Int(value);
    out.w.EndArray();
  }
  if (!QvHasResidue(atom)) return;
  const QvResidue& residue = QvAtomGetResidue(atom);
  out.w.Key("resindex");
  // The lookup is dereferenced without a check. That holds because WriteResidues entered the
  // residue of each atom in out.atoms under the same QvHasResidue condition, so it must have run
  // first with the same table.
  out.w.Uint(table.find(residue)->second);
  if (residue.IsHetAtom()) {
    out.w.Key("hetero");
    out.w.Bool(true);
  }
  // An absent member means occupancy 1, and below, B factor 20. A reader has to fill in the same
  // values.
  if (residue.GetOccupancy() != 1.0f) {
    out.w.Key("occupancy");
    out.Real(residue.GetOccupancy(), true);
  }
  if (residue.GetBFactor() != 20.0f) {
    out.w.Key("bfactor");
    out.Real(residue.GetBFactor(), true);
  }
  if (residue.GetSerialNumber() != 0) {
    out.w.Key("serialnumber");
    out.w.Int(residue.GetSerialNumber());
  }
  if (residue.GetAlternateLocation() != ' ') {
    out.w.Key("alternatelocation");
    out.w.String(std::string(1, residue.GetAlternateLocation()));
  }
}

// Writes the defaults, the residue table and then the atoms, each holding only what differs from
// the defaults. It also fills atomPosition, which WriteBonds, WriteGroups and the styles depend
// on.
void WriteAtoms(Writing& out) {
  const QvJSONAtomDefaults defaults = AtomDefaults(out.atoms);
  WriteAtomDefaults(out, defaults);
  ResidueTable residues;
  if (out.Has(Flavor::Residues)) WriteResidues(out, residues);

  std::vector<QvAtomBase*> nbrs;
  out.w.Key("atoms");
  out.w.StartArray();
  for (uint32_t p = 0; p < out.atoms.size(); ++p) {
    const QvAtomBase& atom = *out.atoms[p];
    // With atom indices 0, 2 and 5 the positions are 0, 1 and 2, so atomPosition[5] becomes 2.
    // Entries for unused indices stay 0.
    out.atomPosition[atom.GetIdx()] = p;
    out.w.StartObject();
    unsigned atno = atom.GetAtomicNum();
    if (atno != defaults.atno) {
      // The assignment in the argument performs the clamp, so 130 is reported and then written as
      // 119. The members below follow the same pattern.
      if (atno > 119) WarnClamped("atoms", p, "atno", atno = 119);
      out.w.Key("atno");
      out.w.Uint(atno);
    }
    unsigned hcount = atom.GetImplicitHCount();
    if (hcount != defaults.implicitHCount) {
      if (hcount > 9) WarnClamped("atoms", p, "imphcount", hcount = 9);
      out.w.Key("imphcount");
      out.w.Uint(hcount);
    }
    unsigned isotope = atom.GetIsotope();
    if (isotope != defaults.isotope) {
      if (isotope > 512) WarnClamped("atoms", p, "isotope", isotope = 512);
      out.w.Key("isotope");
      out.w.Uint(isotope);
    }
    int charge = atom.GetFormalCharge();
    if (charge != defaults.formalCharge) {
      // Keeps the charge within -32 to 32: 40 becomes 32 and -50 becomes -32.
      if (charge < -32 || charge > 32) WarnClamped("atoms", p, "formalcharge", charge = std::clamp(charge, -32, 32));
      out.w.Key("formalcharge");
      out.w.Int(charge);
    }
    if (out.Has(Flavor::PartialCharges)) {
      const double partial = atom.GetPartialCharge();
      // NaN compares unequal to everything but is never written.
      if (partial != defaults.partialCharge && !std::isnan(partial)) {
        out.w.Key("partialcharge");
        out.Real(partial, false);
      }
    }
    if (atom.IsChiral() != defaults.chiral) {
      out.w.Key("chiral");
      out.w.Bool(atom.IsChiral());
    }
    const unsigned stereo = AtomStereoValue(atom, nbrs);
    if (stereo != defaults.stereo) {
      out.w.Key("stereo");
      out.w.String(QvGetAtomStereoName(stereo));
    }
    if (out.Has(Flavor::AtomNames) && atom.GetName()[0] != '\0') out.Text("name", atom.GetName());
    if (const unsigned map = atom.GetMapIdx(); map != 0) {
      // A map index on an atom with atomic number 0 is written as an R-group number when that
      // flavour is on. In all other cases it is an ordinary map index, so an atom has one of the
      // two members, not both.
      if (atom.GetAtomicNum() == 0 && out.Has(Flavor::RGroups)) {
        out.w.Key("rgroup");
        out.w.StartArray();
        out.w.Uint(map);
        out.w.EndArray();
      } else {
        out.w.Key("mapidx");
        out.w.Uint(map);
      }
    }
    if (out.Has(Flavor::Reaction) && atom.GetRxnRole() != 0) {
      out.w.Key("rxnrole");
      out.w.String(QvEncodeReactionRole(atom.GetRxnRole()));
    }
    if (out.Has(Flavor::Residues)) WriteAtomResidue(out, atom, residues);
    if (out.Has(Flavor::GenericData))
      QvSystem::QvWriteGenericDataJSON(out.w, atom, QvMolJSON::kAtomReserved, 26, out.flavour);
    out.w.EndObject();
  }
  out.w.EndArray();
}

// Chooses bond defaults by majority, as AtomDefaults does for atoms. Ties give true for the flags
// and the lower value for the order, orders above 4 have no vote, and stereo keeps its built-in
// default.
QvJSONBondDefaults BondDefaults(const std::vector<QvBondBase*>& bonds) {
  QvJSONBondDefaults defaults;
  unsigned histogram[5] = {};
  std::size_t ring = 0, aromatic = 0, chiral = 0;
  for (const QvBondBase* bond : bonds) {
    if (bond->GetOrder() <= 4) ++histogram[bond->GetOrder()];
    ring += bond->IsInRing();
    aromatic += bond->IsAromatic();
    chiral += bond->IsChiral();
  }
  const std::size_t n = bonds.size();
  defaults.order = static_cast<unsigned>(
      std::max_element(std::begin(histogram), std::end(histogram)) - std::begin(histogram));
  defaults.ring = ring >= n - ring;
  defaults.aromatic = aromatic >= n - aromatic;
  defaults.chiral = chiral >= n - chiral;
  return defaults;
}

// Writes bonds in the molecule's iteration order and records each position in bondPosition. It has
// to follow WriteAtoms, as the end atoms are written as positions.
void WriteBonds(Writing& out, const QvMolBase& mol) {
  std::vector<QvBondBase*> bonds;
  bonds.reserve(mol.NumBonds());
  Iter<QvBondBase> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) bonds.push_back(it->Target());
  const QvJSONBondDefaults d = BondDefaults(bonds);
  const QvJSONBondDefaults builtin;
  if (d.order != builtin.order || d.ring != builtin.ring || d.aromatic != builtin.aromatic ||
      d.chiral != builtin.chiral) {
    out.w.Key("bonddefaults");
    out.w.StartObject();
    if (d.order != builtin.order) {
      out.w.Key("order");
      out.w.Uint(d.order);
    }
    if (d.ring != builtin.ring) {
      out.w.Key("ring");
      out.w.Bool(d.ring);
    }
    if (d.aromatic != builtin.aromatic) {
      out.w.Key("aromatic");
      out.w.Bool(d.aromatic);
    }
    if (d.chiral != builtin.chiral) {
      out.w.Key("chiral");
      out.w.Bool(d.chiral);
    }
    out.w.EndObject();
  }

  std::vector<QvAtomBase*> refs;
  out.w.Key("bonds");
  out.w.StartArray();
  for (uint32_t q = 0; q < bonds.size(); ++q) {
    const QvBondBase& bond = *bonds[q];
    out.bondPosition[bond.GetIdx()] = q;
    out.w.StartObject();
    out.w.Key("atoms");
    out.w.StartArray();
    // Begin comes before end, so the bond's direction is kept in the document.
    out.w.Uint(out.atomPosition[bond.GetBgnIdx()]);
    out.w.Uint(out.atomPosition[bond.GetEndIdx()]);
    out.w.EndArray();
    unsigned order = bond.GetOrder();
    if (order != d.order) {
      // An order above 4 always reaches this line, because the default order is at most 4.
      if (order > 4) WarnClamped("bonds", q, "order", order = 4);
      out.w.Key("order");
      out.w.Int(static_cast<int>(order));
    }
    if (bond.IsInRing() != d.ring) {
      out.w.Key("ring");
      out.w.Bool(bond.IsInRing());
    }
    if (bond.IsAromatic() != d.aromatic) {
      out.w.Key("aromatic");
      out.w.Bool(bond.IsAromatic());
    }
    if (bond.IsChiral() != d.chiral) {
      out.w.Key("chiral");
      out.w.Bool(bond.IsChiral());
    }
    if (const unsigned stereo = BondStereoValue(bond, refs); stereo != d.stereo) {
      out.w.Key("stereo");
      out.w.String(QvGetBondStereoName(stereo));
    }
    if (out.Has(Flavor::GenericData))
      QvSystem::QvWriteGenericDataJSON(out.w, bond, QvMolJSON::kBondReserved, 7, out.flavour);
    out.w.EndObject();
  }
  out.w.EndArray();
}

// Writes one array of 2 or 3 numbers per atom. The input holds three floats per atom index,
// whatever the dimension.
void WriteCoords(Writing& out, unsigned dimension, const float* coords) {
  out.w.Key("dimension");
  out.w.Uint(dimension);
  out.w.Key("coords");
  out.w.StartArray();
  for (const QvAtomBase* atom : out.atoms) {
    // The atom with index 5 starts at float 15. In two dimensions the third value is skipped, but
    // the step between atoms is still 3.
    const float* xyz = coords + 3 * std::size_t{atom->GetIdx()};
    out.w.StartArray();
    for (unsigned k = 0; k < dimension; ++k) out.Real(xyz[k], true);
    out.w.EndArray();
  }
  out.w.EndArray();
}

// The owner is a molecule or one conformer. Members are written as positions, so both position
// tables must be filled before this runs.
void WriteGroups(Writing& out, const QvMolBase& owner, bool molHasAtoms) {
  if (!molHasAtoms || owner.NumGroups() == 0) return;
  Iter<QvGroupBase> it(owner.GetGroups());
  bool open = false;
  for (; it->IsValid(); it->Next()) {
    const QvGroupBase& group = *it->Target();
    const char* name = QvGetGroupTypeName(group.GetGroupType());
    // Empty groups and groups whose type has no name are left out. If that applies to all of them,
    // no "groups" key is written.
    if (group.IsEmpty() || name == nullptr || name[0] == '\0') continue;
    if (!open) {
      out.w.Key("groups");
      out.w.StartArray();
      open = true;
    }
    out.w.StartObject();
    out.w.Key("gtype");
    out.w.String(name);
    if (group.NumAtoms() != 0) {
      out.w.Key("atoms");
      out.w.StartArray();
      Iter<QvAtomBase> atoms(group.GetAtoms());
      for (; atoms->IsValid(); atoms->Next()) out.w.Uint(out.atomPosition[atoms->Target()->GetIdx()]);
      out.w.EndArray();
    }
    if (group.NumBonds() != 0) {
      out.w.Key("bonds");
      out.w.StartArray();
      Iter<QvBondBase> bonds(group.GetBonds());
      for (; bonds->IsValid(); bonds->Next()) out.w.Uint(out.bondPosition[bonds->Target()->GetIdx()]);
      out.w.EndArray();
    }
    out.w.EndObject();
  }
  if (open) out.w.EndArray();
}

// Writes one object per conformer, with its own title, coordinates, groups and data. Conformers
// without an "active" member are not the active one.
void WriteMCConformers(Writing& out, const QvMCMolBase& mol) {
  if (mol.NumConfs() == 0) return;
  const QvConfBase* active = mol.GetActive();
  const bool geometry = out.Has(Flavor::Graph | Flavor::Coordinates);
  const bool hasAtoms = mol.NumAtoms() != 0;
  out.w.Key("conformers");
  out.w.StartArray();
  Iter<QvConfBase> it(mol.GetConfs());
  for (; it->IsValid(); it->Next()) {
    const QvConfBase& conf = *it->Target();
    out.w.StartObject();
    if (active != nullptr && conf.GetIdx() == active->GetIdx()) {
      out.w.Key("active");
      out.w.Bool(true);
    }
    if (conf.HasTitle() && conf.GetTitle()[0] != '\0') out.Text("title", conf.GetTitle());
    if (geometry) {
      const unsigned dimension = QvDetermineDimension(conf);
      if (dimension >= 2) {
        const void* stored = nullptr;
        const unsigned type = conf.GetCoordsPtr(stored);
        const float* coords = static_cast<const float*>(stored);
        // The conformer's own array is used directly when it is stored as plain floats. For
        // another storage type, or no pointer, the coordinates are fetched into the scratch
        // buffer, so the cast pointer above is not read in that case.
        if (type != QvCoordsType::Float || stored == nullptr) {
          out.coords.assign(3 * std::size_t{mol.GetMaxAtomIdx()}, 0.0f);
          conf.GetCoords(out.coords.data());
          coords = out.coords.data();
        }
        WriteCoords(out, dimension, coords);
      }
    }
    if (out.Has(Flavor::Graph)) WriteGroups(out, conf, hasAtoms);
    if (out.Has(Flavor::GenericData))
      QvSystem::QvWriteGenericDataJSON(out.w, conf, QvMolJSON::kConfReserved, 7, out.flavour);
    if (out.Has(Flavor::SDData)) WriteSDData(out, conf);
    out.w.EndObject();
  }
  out.w.EndArray();
}

// Presents a single-conformer molecule as a "conformers" array with one active entry, the same
// shape WriteMCConformers gives. A dimension below 2 produces no "conformers" member.
void WriteGraphConformer(Writing& out, const QvMolBase& mol) {
  const unsigned dimension = QvDetermineDimension(mol);
  if (dimension < 2) return;
  out.w.Key("conformers");
  out.w.StartArray();
  out.w.StartObject();
  out.w.Key("active");
  out.w.Bool(true);
  if (out.Has(Flavor::Graph | Flavor::Coordinates)) {
    out.coords.assign(3 * std::size_t{mol.GetMaxAtomIdx()}, 0.0f);
    if (mol.GetCoords(out.coords.data())) {
      WriteCoords(out, dimension, out.coords.data());
    } else {
      // The message is passed as an argument to "%s" because a title may contain percent signs,
      // which would otherwise be taken as format directives. The conformer object is still
      // written, without coordinates.
      QvErrorHandler::Warning("%s", (std::string("JSON: genConf: could not get coordinates for ") +
                                     mol.GetTitle()).c_str());
    }
  }
  if (out.Has(Flavor::Graph)) WriteGroups(out, mol, mol.NumAtoms() != 0);
  out.w.EndObject();
  out.w.EndArray();
}

template <class Mol, class Conformers>
void WriteDocument(QvJSONWriter& w, const Mol& mol, const char* title, unsigned flavour,
                   Conformers conformers) {
  // The state lives for one document. Atoms are collected and written first, then bonds, and only
  // then the conformers, groups and styles that refer to them by position; changing that order
  // would write positions still at their initial 0.
  Writing out{w, flavour, (flavour & Flavor::EscapeAngleBrackets) != 0, {}, {}, {}, {}};
  w.StartObject();
  w.Key("type");
  w.String("mol");
  w.Key("version");
  w.String(QvSystem::kQvJSONVersion);
  if (title != nullptr && title[0] != '\0') out.Text("title", title);
  if (out.Has(Flavor::SMILES)) WriteSmiles(out, mol);
  if (out.Has(Flavor::Reaction) && mol.IsRxn()) {
    w.Key("rxn");
    w.Bool(true);
  }
  // Sized by the maximum index and not the count, because both tables are addressed by atom or
  // bond index.
  out.atomPosition.assign(mol.GetMaxAtomIdx(), 0);
  out.bondPosition.assign(mol.GetMaxBondIdx(), 0);
  if (out.Has(Flavor::Graph)) {
    WritePerceived(out, mol);
    out.atoms.reserve(mol.NumAtoms());
    Iter<QvAtomBase> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) out.atoms.push_back(it->Target());
    auto byIndex = [](const QvAtomBase* a, const QvAtomBase* b) { return a->GetIdx() < b->GetIdx(); };
    // Sorting is skipped when iteration already gives ascending indices.
    if (!std::is_sorted(out.atoms.begin(), out.atoms.end(), byIndex))
      std::sort(out.atoms.begin(), out.atoms.end(), byIndex);
    // Empty molecules stop here, so the default selection never has to vote on zero atoms or
    // bonds.
    if (!out.atoms.empty()) WriteAtoms(out);
    if (mol.NumBonds() != 0) WriteBonds(out, mol);
  }
  // The callback supplies the one part that differs between the two molecule kinds. The position
  // tables are complete by now if the Graph flavour is on.
  conformers(out);
  if (out.Has(Flavor::SDData)) WriteSDData(out, mol);
  if (out.Has(Flavor::GenericData))
    QvSystem::QvWriteGenericDataJSON(w, mol, QvMolJSON::kMolReserved, 15, flavour);
  // An empty style list has no written form: a key without a value would break the document.
  if (out.Has(Flavor::Styles) && QvHasStyleList(mol) && !QvGetStyleList(mol).empty()) {
    w.Key("styles");
    // The reader numbers atoms by their position in "atoms".
    QvWriteStylesJSON(mol, w, out.Has(Flavor::Graph) ? &out.atomPosition : nullptr);
  }
  w.EndObject();
}

}  // namespace

void QvJSONWriteMol(QvJSONWriter& writer, const QvMolBase& mol, unsigned flavour) {
  WriteDocument(writer, mol, mol.GetTitle(), flavour,
                [&](Writing& out) { WriteGraphConformer(out, mol); });
}

// Takes the title of the molecule as a whole from GetMCMolTitle; the titles of single conformers
// are written inside "conformers".
void QvJSONWriteMCMol(QvJSONWriter& writer, const QvMCMolBase& mol, unsigned flavour) {
  WriteDocument(writer, mol, mol.GetMCMolTitle(), flavour,
                [&](Writing& out) { WriteMCConformers(out, mol); });
}

// Replaces the content of out rather than appending, and does so only after the whole document has
// been written.
void QvJSONMolToString(std::string& out, const QvMolBase& mol, unsigned flavour) {
  QvJSONWriter writer;
  QvJSONWriteMol(writer, mol, flavour);
  out.assign(writer.GetText());
}

void QvJSONMCMolToString(std::string& out, const QvMCMolBase& mol, unsigned flavour) {
  QvJSONWriter writer;
  QvJSONWriteMCMol(writer, mol, flavour);
  out.assign(writer.GetText());
}

}  // namespace QvChem
