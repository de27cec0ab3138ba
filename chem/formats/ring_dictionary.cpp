/*
 * Finds a ring system by the canonical SMILES of a reduced copy and puts the matching template's
 * coordinates on the caller's atoms. Load fills two parallel sequences, the sorted keys and the
 * database templates, so an index found in one names the entry in the other. AssignCoords tags the
 * atoms, copies the molecule, reduces the copy to key form and searches. Atoms are then paired by
 * position alone, which works only because the copy is put in canonical order and the template
 * file already keeps that order.
 */
#include "chem/formats/ring_dictionary.h"

#include <algorithm>

#include "chem/formats/mdl_stereo.h"
#include "chem/model/mol_handles.h"
#include "chem/model/tag_data.h"
#include "chem/perception/atom_queries.h"
#include "chem/perception/hydrogens.h"
#include "chem/smiles/canonical_rank.h"
#include "chem/smiles/smiles_flag.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace QvChem {

namespace {

using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

constexpr unsigned kKeyFlags = QvSmilesFlag::Default;
constexpr unsigned kPlaceholderElement = 26;

unsigned BackReferenceTag() {
  static const unsigned tag = QvSystem::QvGetTag("__assigne_ring_coords_atom_tag");
  return tag;
}

// The first neighbour of atom other than other, or null.
QvAtomBase* OtherNeighbour(const QvAtomBase& atom, const QvAtomBase* other) {
  for (AtomIter it(atom.GetAtoms()); it->IsValid(); it->Next())
    if (it->Target() != other) return it->Target();
  return nullptr;
}

}  // namespace

void QvTagAtomsWithSelf(QvMolBase& mol, unsigned tag) {
  for (AtomIter it(mol.GetAtoms()); it->IsValid(); it->Next())
    it->Target()->SetData<QvAtomBase*>(tag, it->Target());
}

// The order of steps matters: hydrogens go first so that they add nothing to the degrees, and bond
// orders are settled before the atoms, whose double bonds are counted. A copy already reduced with
// keep set may be reduced again without it, as AssignCoords does.
void QvRingDictionaryKeyForm(QvMolBase& mol, bool keep) {
  QvSuppressHydrogens(mol, false, false, false);
  // Collected first, because deleting atoms while iterating over them would disturb the iteration.
  std::vector<QvAtomBase*> hydrogens;
  for (AtomIter it(mol.GetAtoms()); it->IsValid(); it->Next())
    if (it->Target()->GetAtomicNum() == 1) hydrogens.push_back(it->Target());
  for (QvAtomBase* hydrogen : hydrogens) {
    for (AtomIter nbr(hydrogen->GetAtoms()); nbr->IsValid(); nbr->Next())
      nbr->Target()->SetImplicitHCount(nbr->Target()->GetImplicitHCount() + 1);
    mol.DeleteAtom(hydrogen);
  }
  for (BondIter it(mol.GetBonds()); it->IsValid(); it->Next()) {
    QvBondBase* bond = it->Target();
    bond->SetAromatic(false);
    // A marked ring bond keeps its order under keep, since its cis/trans mark needs the double
    // bond, which then counts in the sums below.
    if (!(keep && bond->IsInRing() && bond->HasStereoSpecified(QvBondStereo::CisTrans)))
      bond->SetOrder(1);
  }
  for (AtomIter it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    QvAtomBase* atom = it->Target();
    atom->SetFormalCharge(0);
    atom->SetAromatic(false);
    atom->SetIsotope(0);
    atom->SetMapIdx(0);
    const unsigned doubles = QvCountDoubleBonds(*atom);
    const unsigned degree = atom->GetExplicitDegree();
    // A ring atom with two neighbours and one kept double bond gives 1 + 2 = 3, so carbon with one
    // hydrogen; four neighbours and one double bond give 5, so the placeholder. The test also
    // keeps the unsigned subtraction from wrapping.
    if (doubles + degree < 5) {
      atom->SetAtomicNum(6);
      atom->SetImplicitHCount(4 - doubles - degree);
    } else {
      atom->SetAtomicNum(kPlaceholderElement);
      atom->SetImplicitHCount(0);
    }
  }
  std::vector<QvAtomBase*> nbrs;
  for (AtomIter it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    QvAtomBase* atom = it->Target();
    if (!atom->HasStereoSpecified(QvAtomStereo::Tetra)) continue;
    nbrs.clear();
    for (AtomIter nbr(atom->GetAtoms()); nbr->IsValid(); nbr->Next()) nbrs.push_back(nbr->Target());
    atom->SetStereo(nbrs, QvAtomStereo::Tetra, QvAtomStereo::Undefined);
  }
  for (BondIter it(mol.GetBonds()); it->IsValid(); it->Next()) {
    QvBondBase* bond = it->Target();
    const bool ringMarked = bond->IsInRing() && bond->HasStereoSpecified(QvBondStereo::CisTrans);
    if (keep && ringMarked) continue;
    // Cis/trans is stated relative to one neighbour at each end; a bond with a bare end has no
    // such pair and is passed over.
    QvAtomBase* first = OtherNeighbour(*bond->GetBgn(), bond->GetEnd());
    QvAtomBase* second = OtherNeighbour(*bond->GetEnd(), bond->GetBgn());
    if (first == nullptr || second == nullptr) continue;
    bond->SetStereo({first, second}, QvBondStereo::CisTrans, QvBondStereo::Undefined);
  }
  QvClearMDLParityData(mol);
  QvClearBondStereoData(mol);
  QvClearSDData(mol);
}

Qv2DRingDictionary::Qv2DRingDictionary()
    : options_(std::make_unique<Qv2DRingDictionaryCreatorOptions>()) {}

Qv2DRingDictionary::~Qv2DRingDictionary() = default;

// Binary search, which relies on the strict order Load checks. With keys C1CC1 and C1CCC1, the
// second gives 1, and C1CCCC1 lies past the end and gives -1.
int32_t Qv2DRingDictionary::FindKey(const std::string& key) const {
  // std::string orders bytes as unsigned and a prefix before its extensions.
  const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
  if (at == keys_.end() || *at != key) return -1;
  return static_cast<int32_t>(at - keys_.begin());
}

bool Qv2DRingDictionary::AssignCoords(QvMolBase& mol) {
  const unsigned tag = BackReferenceTag();
  // Must come before the copy is made: the copied datum is the sole way back from a reordered copy
  // atom to the caller's atom.
  QvTagAtomsWithSelf(mol, tag);
  QvGraphMol copy(mol);
  std::string key;
  QvRingDictionaryKeyForm(copy, true);
  QvCreateSmiles(key, copy, kKeyFlags);
  int32_t index = FindKey(key);
  if (index < 0) {
    QvRingDictionaryKeyForm(copy, false);
    QvCreateSmiles(key, copy, kKeyFlags);
    index = FindKey(key);
  }
  bool assigned = false;
  if (index >= 0) {
    QvCanonicalOrderAtoms(copy);
    QvGraphMol found;
    // The count is compared with the caller's molecule, not the copy, so hydrogen atoms folded
    // away in the copy make a template without them fail here.
    if (templates_.GetMolecule(found, static_cast<uint32_t>(index)) &&
        found->NumAtoms() == mol.NumAtoms()) {
      AtomIter from(found->GetAtoms());
      AtomIter to(copy->GetAtoms());
      for (; from->IsValid() && to->IsValid(); from->Next(), to->Next()) {
        float x, y, z;
        found->GetCoords(from->Target(), x, y, z);
        QvAtomBase* source = to->Target()->GetData<QvAtomBase*>(tag);
        if (source != nullptr) mol.SetCoords(source, x, y, z);
      }
      assigned = true;
    }
  }
  for (AtomIter it(mol.GetAtoms()); it->IsValid(); it->Next()) it->Target()->DeleteData(tag);
  return assigned;
}

// Titles go into a local list and are committed only after the last template passes; the old
// contents are already gone by then. A file with no templates returns true but leaves the
// dictionary unloaded.
bool Qv2DRingDictionary::Load(const std::string& fileName) {
  loaded_ = false;
  keys_.clear();
  templates_.Clear();
  if (!templates_.Open(fileName)) return false;
  std::vector<std::string> keys;
  keys.reserve(templates_.NumMolecules());
  QvGraphMol mol;
  for (uint32_t i = 0; i < templates_.NumMolecules(); ++i) {
    if (!templates_.GetMolecule(mol, i)) {
      QvSystem::QvErrorHandler::Warning("Ring dictionary template %u of %s cannot be read", i,
                                        fileName.c_str());
      templates_.Clear();
      return false;
    }
    keys.emplace_back(mol->GetTitle());
    // Strictly ascending, so a repeated title is refused as well as one out of order.
    if (keys.size() > 1 && !(keys[keys.size() - 2] < keys.back())) {
      QvSystem::QvErrorHandler::Warning(
          "Ring dictionary keys of %s are not in ascending order at template %u", fileName.c_str(), i);
      templates_.Clear();
      return false;
    }
  }
  keys_ = std::move(keys);
  loaded_ = !keys_.empty();
  return true;
}

Qv2DRingDictionary& QvGetRingDictionary() {
  static Qv2DRingDictionary dictionary;
  return dictionary;
}

}  // namespace QvChem
