/*
 * Finds protein and nucleic acid chains in the bond graph and gives atoms their residue names,
 * numbers, chains and atom names. Each atom starts with all the roles its element and heavy
 * neighbour count allow; roles the neighbours cannot support are removed until nothing changes,
 * and a trace then walks the remaining roles from a chain start and names what it meets. All steps
 * share one work table, in which a nonzero atom name code marks an atom as traced. The protein
 * steps must finish before the nucleic ones, because both use the same roles field. Records are
 * written to the molecule last, before hydrogen naming, sorting and serial numbers.
 */
#include "chem/perception/residue_perception.h"

#include <cstring>
#include <utility>

#include "chem/model/geometry.h"      // QvGetDistance2: one tie-break of the chain trace
#include "chem/perception/residue_naming.h"
#include "chem/perception/residue_order.h"
#include "chem/model/residue_tables.h"
#include "chem/perception/residue_work.h"

namespace QvChem {

// ---------------------------------------------------------------------------------------
// Work table

QvResidueWork::QvResidueWork(QvMolBase& molecule)
    : mol(molecule), graph{nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr} {
  // The graph only points into the vectors sized here, so they must not be resized while it is in
  // use. Tables looked up by atom index have atomIdxCount elements, while the list of atoms in
  // order has atomCount.
  const QvBondGraphSizes sizes = QvBondGraphSizes::Of(mol);
  atomStore_.resize(sizes.atomIdxCount);
  orderStore_.resize(sizes.atomCount);
  firstStore_.resize(sizes.atomIdxCount);
  lastStore_.resize(sizes.atomIdxCount);
  entryStore_.resize(sizes.entryCount);
  graph.atoms = atomStore_.data();
  graph.order = orderStore_.data();
  graph.first = firstStore_.data();
  graph.last = lastStore_.data();
  graph.entries = entryStore_.data();
  graph.Fill(mol, sizes);

  // An entry without a bond keeps order 0, and the neighbour count below leaves out entries of
  // order 0.
  bondOrders.resize(sizes.entryCount);
  for (uint32_t e = 0; e < sizes.entryCount; ++e)
    if (graph.entries[e].bond != nullptr) bondOrders[e] = graph.entries[e].bond->GetOrder();

  entries.assign(sizes.atomIdxCount, QvResidueWorkEntry{});
  // Four bytes copy the terminator too. Atoms that no later step names keep this residue name in
  // the table.
  for (QvResidueWorkEntry& entry : entries) std::memcpy(entry.residueName, "UNK", 4);
  for (uint32_t k = 0; k < AtomCount(); ++k) {
    const uint32_t idx = AtomAt(k);
    entries[idx].atomicNum = Atom(idx)->GetAtomicNum();
  }
  // A second pass, so that the atomic numbers of all atoms are filled in before any neighbour is
  // looked at.
  for (uint32_t k = 0; k < AtomCount(); ++k) {
    const uint32_t idx = AtomAt(k);
    // Counts neighbours that are not hydrogens and whose bond order is not 0. A carbonyl carbon
    // inside a peptide has 3: the alpha carbon, the oxygen and the next nitrogen. The first set of
    // roles depends on this number.
    uint32_t degree = 0;
    for (const QvBondGraphEntry* nbr = NbrsBegin(idx); nbr != NbrsEnd(idx); ++nbr)
      if (OrderOf(nbr) != 0 && !IsHydrogen(nbr->nbr)) ++degree;
    entries[idx].heavyDegree = degree;
  }
}

// Clearing four bytes and copying at most three removes the rest of a longer old name and always
// leaves a terminator. A longer name is cut to three characters.
void QvResidueWork::SetResidueName(uint32_t idx, const char* name) {
  char* out = entries[idx].residueName;
  std::memset(out, 0, 4);
  std::strncpy(out, name, 3);
}

// As for the residue name, but with four characters and a terminator.
void QvResidueWork::SetAtomName(uint32_t idx, const char* name) {
  char* out = entries[idx].atomName;
  std::memset(out, 0, 5);
  std::strncpy(out, name, 4);
}

void QvResidueWork::SetAtomNameCode(uint32_t idx, unsigned code) {
  entries[idx].atomNameCode = code;
  // A code without a name in the table leaves the atom name empty; the code itself is stored all
  // the same and still marks the atom as traced.
  const char* name = QvGetPDBAtomName(code);
  SetAtomName(idx, name != nullptr ? name : "");
}

std::string QvResidueChainID(uint32_t chain) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr uint32_t kRadix = sizeof(kAlphabet) - 1;
  if (chain == 0) return " ";
  // Bijective base 62: every length is used up before the next one starts.
  std::string id;
  uint64_t n = chain;
  while (n > 0) {
    // Subtracting 1 first makes the digits run from 1 to 62 instead of 0 to 61. So 1 gives "A" and
    // 62 gives "9", while 63 leaves 62, which writes "A" and carries 1, and ends as "AA".
    --n;
    // Digits come out with the lowest first, so each one goes in at the front.
    id.insert(id.begin(), kAlphabet[n % kRadix]);
    n /= kRadix;
  }
  return id;
}

void QvFloodFillResidueName(QvResidueWork& work, uint32_t start, int32_t residueNumber,
                            uint32_t chain, const char* name) {
  // A number of 0 without a chain is no residue: such a fill would never stop.
  if (work.HasResidue(start) || (residueNumber == 0 && chain == 0)) return;
  // An explicit stack: polymers and large ligands would be too deep for recursion.
  std::vector<uint32_t> pending(1, start);
  while (!pending.empty()) {
    const uint32_t idx = pending.back();
    pending.pop_back();
    // An atom can be put on the stack by several neighbours before it is reached, so it is tested
    // again here. Atoms that already have a residue stop the fill, which otherwise covers
    // everything bonded to the start.
    if (work.HasResidue(idx)) continue;
    QvResidueWorkEntry& entry = work.entries[idx];
    entry.residueNumber = residueNumber;
    entry.chain = chain;
    work.SetResidueName(idx, name);
    for (const QvBondGraphEntry* nbr = work.NbrsBegin(idx); nbr != work.NbrsEnd(idx); ++nbr)
      if (!work.HasResidue(nbr->nbr)) pending.push_back(nbr->nbr);
  }
}

namespace {

constexpr uint32_t kCarbon = 6, kNitrogen = 7, kOxygen = 8, kPhosphorus = 15;

// ---------------------------------------------------------------------------------------
// Role tables

namespace Protein {
// Each role is a bit of its own, so an atom can hold several candidates at once until refinement
// narrows them down.
enum : uint32_t {
  AmideN = 0x0001,
  AmineN = 0x0002,
  ProlineN = 0x0004,
  CappedN = 0x0008,
  AlphaC = 0x0010,
  GlycineAlphaC = 0x0020,
  MethylC = 0x0040,
  TerminalAmideN = 0x0080,
  CarbonylC = 0x0100,
  TerminalCarbonylC = 0x0200,
  CarboxylC = 0x0400,
  CarbonylO = 0x1000,
  TerminalO = 0x2000,
  // These unions are used in requirements and in the trace where any one of the roles will do.
  AnyAlphaC = AlphaC | GlycineAlphaC,
  ChainN = AmideN | AmineN | ProlineN | CappedN,
  AnyCarbonylC = CarbonylC | TerminalCarbonylC | CarboxylC,
};
}

namespace Nucleic {
// The bits overlap with the protein ones: LinkingP and AmideN are both 1. A roles value therefore
// has meaning only together with the role table that was assigned last.
enum : uint32_t {
  LinkingP = 0x00001,
  TerminalP3 = 0x00002,
  PhosphateO = 0x00004,
  O5Ester = 0x00008,
  O5Hydroxyl = 0x00010,
  C5 = 0x00020,
  C4 = 0x00040,
  O4 = 0x00080,
  C3 = 0x00100,
  O3Linking = 0x00200,
  O3Hydroxyl = 0x00400,
  RiboseC2 = 0x00800,
  DeoxyC2 = 0x01000,
  O2Hydroxyl = 0x02000,
  C1ToN = 0x04000,
  TerminalP4 = 0x08000,
  O2Methoxy = 0x10000,
  O2MethylC = 0x20000,
  C1ToC = 0x40000,
  AnyC1 = C1ToN | C1ToC,
  AnyC2 = RiboseC2 | DeoxyC2,
  AnyP = LinkingP | TerminalP3 | TerminalP4,
};
}

constexpr QvRoleRequirement R(uint32_t roles) { return QvRoleRequirement{roles, 0}; }
constexpr QvRoleRequirement E(uint32_t element) { return QvRoleRequirement{0, element}; }
// Not a free place: Meets lets only an atom with atomic number 0 fill it. An atom with more heavy
// neighbours than its row describes therefore loses the role, unless the extra neighbour is such
// an atom.
constexpr QvRoleRequirement None{0, 0};

using namespace Protein;
// One row per role, listing what the heavy neighbours must be. Only as many requirements are used
// as the atom has heavy neighbours, so the order inside a row matters, with the optional ones
// last.
const QvRoleRow kProteinRows[] = {
    {AmideN, {R(AnyAlphaC | MethylC), R(CarbonylC), None, None}},
    {AmineN, {R(AnyAlphaC), None, None, None}},
    {ProlineN, {R(AlphaC), R(CarbonylC), E(kCarbon), None}},
    {CappedN, {R(AlphaC), E(kCarbon), None, None}},
    {AlphaC, {R(ChainN), R(AnyCarbonylC), E(kCarbon), None}},
    {GlycineAlphaC, {R(AmideN | AmineN), R(AnyCarbonylC), None, None}},
    {MethylC, {R(AmideN), None, None, None}},
    {TerminalAmideN, {R(CarbonylC), None, None, None}},
    {CarbonylC, {R(AnyAlphaC), R(CarbonylO), R(AmideN | ProlineN | TerminalAmideN), None}},
    {TerminalCarbonylC, {R(AnyAlphaC), R(CarbonylO), None, None}},
    {CarboxylC, {R(AnyAlphaC), R(CarbonylO), R(TerminalO), None}},
    {CarbonylO, {R(AnyCarbonylC), None, None, None}},
    {TerminalO, {R(CarboxylC), None, None, None}},
};

// A phosphorus with four neighbours starts as both LinkingP and TerminalP4. Two phosphate oxygens
// with an O5 and an O3 ester keep the first role; three phosphate oxygens with an O5 ester keep
// the second.
const QvRoleRow kNucleicRows[] = {
    {Nucleic::LinkingP,
     {R(Nucleic::PhosphateO), R(Nucleic::PhosphateO), R(Nucleic::O5Ester),
      R(Nucleic::O3Linking)}},
    {Nucleic::TerminalP3,
     {R(Nucleic::PhosphateO), R(Nucleic::PhosphateO), R(Nucleic::O5Ester), None}},
    {Nucleic::PhosphateO, {R(Nucleic::AnyP), None, None, None}},
    {Nucleic::O5Ester, {R(Nucleic::C5), R(Nucleic::AnyP), None, None}},
    {Nucleic::O5Hydroxyl, {R(Nucleic::C5), None, None, None}},
    {Nucleic::C5, {R(Nucleic::O5Ester | Nucleic::O5Hydroxyl), R(Nucleic::C4), None, None}},
    {Nucleic::C4, {R(Nucleic::C5), R(Nucleic::O4), R(Nucleic::C3), None}},
    {Nucleic::O4, {R(Nucleic::C4), R(Nucleic::AnyC1), None, None}},
    {Nucleic::C3,
     {R(Nucleic::C4), R(Nucleic::O3Linking | Nucleic::O3Hydroxyl), R(Nucleic::AnyC2), None}},
    {Nucleic::O3Linking, {R(Nucleic::C3), R(Nucleic::LinkingP), None, None}},
    {Nucleic::O3Hydroxyl, {R(Nucleic::C3), None, None, None}},
    {Nucleic::RiboseC2,
     {R(Nucleic::C3), R(Nucleic::AnyC1), R(Nucleic::O2Hydroxyl | Nucleic::O2Methoxy), None}},
    {Nucleic::DeoxyC2, {R(Nucleic::C3), R(Nucleic::C1ToN), None, None}},
    {Nucleic::O2Hydroxyl, {R(Nucleic::RiboseC2), None, None, None}},
    {Nucleic::C1ToN, {R(Nucleic::O4), R(Nucleic::AnyC2), E(kNitrogen), None}},
    {Nucleic::TerminalP4,
     {R(Nucleic::PhosphateO), R(Nucleic::PhosphateO), R(Nucleic::PhosphateO),
      R(Nucleic::O5Ester)}},
    {Nucleic::O2Methoxy, {R(Nucleic::RiboseC2), R(Nucleic::O2MethylC), None, None}},
    {Nucleic::O2MethylC, {R(Nucleic::O2Methoxy), None, None, None}},
    {Nucleic::C1ToC, {R(Nucleic::O4), R(Nucleic::AnyC2), E(kCarbon), None}},
};

// ---------------------------------------------------------------------------------------
// Roles

void AssignProteinRoles(QvResidueWork& work) {
  // Gives each atom all the roles its element and heavy neighbour count allow. This has to be
  // generous, because refinement can only take roles away and never adds one.
  for (uint32_t k = 0; k < work.AtomCount(); ++k) {
    const uint32_t idx = work.AtomAt(k);
    QvResidueWorkEntry& entry = work.entries[idx];
    uint32_t roles = 0;
    switch (entry.atomicNum) {
      case kCarbon:
        // A carbon with one heavy neighbour is a candidate only when it is bonded to a nitrogen,
        // as in an N-methyl cap.
        if (entry.heavyDegree == 1) {
          for (const QvBondGraphEntry* nbr = work.NbrsBegin(idx); nbr != work.NbrsEnd(idx); ++nbr)
            if (work.entries[nbr->nbr].atomicNum == kNitrogen) roles = MethylC;
        } else if (entry.heavyDegree == 2) {
          // A carbon with two heavy neighbours can be the alpha carbon of glycine, or a last
          // carbonyl carbon that has only the alpha carbon and one oxygen.
          roles = GlycineAlphaC | TerminalCarbonylC;
        } else if (entry.heavyDegree == 3) {
          roles = AlphaC | CarbonylC | CarboxylC;
        }
        break;
      case kNitrogen:
        // One heavy neighbour fits a free chain start or a primary amide, two fit an amide inside
        // a chain or a capped start, and three fit proline, whose ring adds a carbon.
        roles = entry.heavyDegree == 1   ? AmineN | TerminalAmideN
                : entry.heavyDegree == 2 ? AmideN | CappedN
                : entry.heavyDegree == 3 ? uint32_t{ProlineN}
                                         : 0;
        break;
      case kOxygen:
        roles = entry.heavyDegree == 1 ? CarbonylO | TerminalO : 0;
        break;
      default:
        break;
    }
    entry.roles = roles;
  }
}

// Replaces the protein roles of all atoms, traced ones included, so anything that still needs
// those roles must run before this. Traced atoms get nucleic roles too, but their name code keeps
// the trace away from them.
void AssignNucleicRoles(QvResidueWork& work) {
  for (uint32_t k = 0; k < work.AtomCount(); ++k) {
    QvResidueWorkEntry& entry = work.entries[work.AtomAt(k)];
    uint32_t roles = 0;
    const uint32_t degree = entry.heavyDegree;
    switch (entry.atomicNum) {
      case kCarbon:
        roles = degree == 1   ? Nucleic::O2MethylC
                : degree == 2 ? Nucleic::DeoxyC2 | Nucleic::C5
                : degree == 3 ? Nucleic::C1ToC | Nucleic::C1ToN | Nucleic::RiboseC2 |
                                    Nucleic::C3 | Nucleic::C4
                              : 0;
        break;
      case kOxygen:
        roles = degree == 1 ? Nucleic::O2Hydroxyl | Nucleic::O3Hydroxyl | Nucleic::O5Hydroxyl |
                                  Nucleic::PhosphateO
                : degree == 2 ? Nucleic::O2Methoxy | Nucleic::O3Linking | Nucleic::O4 |
                                    Nucleic::O5Ester
                              : 0;
        break;
      case kPhosphorus:
        // With three neighbours only the terminal role fits. With four, both remaining roles are
        // open and the neighbours decide during refinement.
        roles = degree == 3   ? Nucleic::TerminalP3
                : degree == 4 ? Nucleic::TerminalP4 | Nucleic::LinkingP
                              : 0;
        break;
      default:
        break;
    }
    entry.roles = roles;
  }
}

bool Meets(const QvResidueWork& work, uint32_t nbr, const QvRoleRequirement& requirement) {
  const QvResidueWorkEntry& entry = work.entries[nbr];
  // A role requirement is met only through the neighbour's present roles. An atom with atomic
  // number 0 never gets roles, so it fails here but passes as any element below.
  if (requirement.roles != 0) return (entry.roles & requirement.roles) != 0;
  if (requirement.element != 0)
    return entry.atomicNum == requirement.element || entry.atomicNum == 0;
  return entry.atomicNum == 0;
}

// Whether neighbours i.. can each take a requirement of their own, used marking those taken.
bool Pair(const unsigned* meets, unsigned i, unsigned k, unsigned used) {
  if (i == k) return true;
  // Takes the free requirements of neighbour i one at a time, lowest bit first, and goes back to
  // the next one when the rest cannot be paired. The depth is at most four.
  for (unsigned options = meets[i] & ~used; options != 0; options &= options - 1) {
    // Isolates the lowest set bit, and the loop step clears it: options 6 gives 2, then 4.
    const unsigned requirement = options & (0u - options);
    if (Pair(meets, i + 1, k, used | requirement)) return true;
  }
  return false;
}

// Whether the k neighbours (at most four) can be paired one-to-one with the row's first k
// requirements.
bool RowHolds(const QvResidueWork& work, const uint32_t* nbrs, unsigned k, const QvRoleRow& row) {
  // Taking the first fit is not enough. If neighbour 0 meets requirements 0 and 1 and neighbour 1
  // meets only 0, the masks are 3 and 1; neighbour 0 first takes 0, leaves nothing for neighbour
  // 1, and must move to 1.
  unsigned meets[4] = {0, 0, 0, 0};  // by neighbour: the requirements it meets, as bits
  for (unsigned i = 0; i < k; ++i) {
    for (unsigned j = 0; j < k; ++j)
      if (Meets(work, nbrs[i], row.requirements[j])) meets[i] |= 1u << j;
    // A neighbour that meets nothing makes a pairing impossible, so the search can be skipped.
    if (meets[i] == 0) return false;
  }
  return Pair(meets, 0, k, 0);
}

// Removes every role of the atom that its heavy neighbours no longer support; true when the
// set changed.
template <std::size_t N>
bool CheckRoles(QvResidueWork& work, uint32_t idx, const QvRoleRow (&rows)[N]) {
  QvResidueWorkEntry& entry = work.entries[idx];
  if (entry.roles == 0) return false;
  uint32_t nbrs[4];
  unsigned k = 0;
  for (const QvBondGraphEntry* nbr = work.NbrsBegin(idx); nbr != work.NbrsEnd(idx); ++nbr) {
    if (work.IsHydrogen(nbr->nbr)) continue;
    if (k == 4) return false;  // five or more heavy neighbours: nothing changes
    nbrs[k++] = nbr->nbr;
  }
  if (k == 0) return false;
  // All roles of the atom are tested against the same neighbour roles, and the result is stored
  // once at the end. Each role stands or falls by itself.
  uint32_t kept = entry.roles;
  for (const QvRoleRow& row : rows)
    if ((kept & row.role) && !RowHolds(work, nbrs, k, row)) kept &= ~row.role;
  // The result tells RefineRoles whether the neighbours, which may have relied on a lost role,
  // must be looked at again.
  if (kept == entry.roles) return false;
  entry.roles = kept;
  return true;
}

// Refines until every remaining role is supported: the largest such assignment, whatever
// the visiting order. A work list replaces the recursion into changed atoms' neighbours.
template <std::size_t N>
void RefineRoles(QvResidueWork& work, const QvRoleRow (&rows)[N]) {
  std::vector<uint32_t> pending;
  // Marks atoms that are on the work list, so that none is on it twice at the same time.
  std::vector<uint8_t> queued(work.entries.size(), 0);
  pending.reserve(work.AtomCount());
  // Filled from the back, because the list is emptied from its end: the first atoms visited are
  // then the first of the molecule.
  for (uint32_t k = work.AtomCount(); k-- > 0;) {
    const uint32_t idx = work.AtomAt(k);
    if (work.entries[idx].roles == 0) continue;
    pending.push_back(idx);
    queued[idx] = 1;
  }
  while (!pending.empty()) {
    const uint32_t idx = pending.back();
    pending.pop_back();
    // Cleared before the check, so a neighbour that changes later can queue this atom again.
    queued[idx] = 0;
    // The loop ends because an atom queues its neighbours only after losing at least one role, and
    // roles are never given back.
    if (!CheckRoles(work, idx, rows)) continue;
    for (const QvBondGraphEntry* nbr = work.NbrsBegin(idx); nbr != work.NbrsEnd(idx); ++nbr) {
      const uint32_t other = nbr->nbr;
      if (queued[other] || work.entries[other].roles == 0 || work.IsHydrogen(other)) continue;
      pending.push_back(other);
      queued[other] = 1;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Protein chains

struct TracePush {
  // An atom waiting to be named, with the name code and residue number it gets if no other path
  // has named it by then.
  uint32_t atom;
  unsigned code;
  int32_t residueNumber;
};

void NameTracedAtom(QvResidueWork& work, uint32_t idx, unsigned code, int32_t residueNumber,
                    uint32_t chain) {
  // The nonzero code also serves as the visited mark of both traces. The residue name is left
  // alone, since the trace knows only the atom's place in the backbone.
  work.SetAtomNameCode(idx, code);
  work.entries[idx].residueNumber = residueNumber;
  work.entries[idx].chain = chain;
}

// Of two C-terminal carbonyl candidates at an alpha carbon, the one that looks more like a
// carbonyl: fewer hydrogens, a shorter bond to its other neighbour, a higher order there,
// then the lower index.
uint32_t PreferredTerminalCarbon(const QvResidueWork& work, uint32_t alpha, uint32_t a,
                                 uint32_t b) {
  const QvAtomBase* atomA = work.Atom(a);
  const QvAtomBase* atomB = work.Atom(b);
  const unsigned hA = atomA->GetExplicitHCount(), hB = atomB->GetExplicitHCount();
  if (hA != hB) return hA < hB ? a : b;
  // Finds the first neighbour other than the alpha carbon, hydrogens included, and the order of
  // the bond to it.
  auto otherNbr = [&](uint32_t idx, uint32_t& order) -> const QvBondGraphEntry* {
    for (const QvBondGraphEntry* nbr = work.NbrsBegin(idx); nbr != work.NbrsEnd(idx); ++nbr)
      if (nbr->nbr != alpha) {
        order = work.OrderOf(nbr);
        return nbr;
      }
    return nullptr;
  };
  uint32_t orderA = 0, orderB = 0;
  const QvBondGraphEntry* nbrA = otherNbr(a, orderA);
  const QvBondGraphEntry* nbrB = otherNbr(b, orderB);
  // If either candidate has no second neighbour, there is nothing to compare, and the lower index
  // decides.
  if (nbrA != nullptr && nbrB != nullptr) {
    const double d2A = QvGetDistance2(work.mol, atomA, work.Atom(nbrA->nbr));
    const double d2B = QvGetDistance2(work.mol, atomB, work.Atom(nbrB->nbr));
    // Squared distances order the same way as distances. They are equal when there are no real
    // coordinates, for example all zero, and then the bond orders decide.
    if (d2A != d2B) return d2A < d2B ? a : b;
    if (orderA != orderB) return orderA > orderB ? a : b;
  }
  return a < b ? a : b;
}

void TraceProteinChain(QvResidueWork& work, uint32_t start, uint32_t chain) {
  // The walk goes from N to CA to C, and from C to its oxygens and to the next N, whose residue
  // number is one higher. Side chains are not entered. A stack stands in for recursion, which long
  // chains would make too deep.
  std::vector<TracePush> stack(1, TracePush{start, QvPDBAtomIndex::N, 1});
  while (!stack.empty()) {
    const TracePush push = stack.back();
    stack.pop_back();
    // Stops at atoms that are already named, by this chain or an earlier one. This is what ends
    // the walk in a ring-closed peptide, where the last C leads back to the first N.
    if (work.entries[push.atom].atomNameCode != 0) continue;
    NameTracedAtom(work, push.atom, push.code, push.residueNumber, chain);
    const QvBondGraphEntry* const begin = work.NbrsBegin(push.atom);
    const QvBondGraphEntry* const end = work.NbrsEnd(push.atom);
    auto roles = [&](const QvBondGraphEntry* nbr) { return work.entries[nbr->nbr].roles; };
    switch (push.code) {
      case QvPDBAtomIndex::N:
        // Only the first alpha carbon is followed, so one nitrogen never starts two branches with
        // the same residue number.
        for (const QvBondGraphEntry* nbr = begin; nbr != end; ++nbr)
          if (roles(nbr) & AnyAlphaC) {
            stack.push_back({nbr->nbr, QvPDBAtomIndex::CA, push.residueNumber});
            break;
          }
        break;
      case QvPDBAtomIndex::CA: {
        uint32_t carbon = ~0u;
        // A carbon that continues the chain is looked for among all neighbours before a carboxyl
        // carbon is accepted. The index ~0u stands for none found.
        for (uint32_t wanted : {uint32_t{CarbonylC}, uint32_t{CarboxylC}}) {
          for (const QvBondGraphEntry* nbr = begin; nbr != end && carbon == ~0u; ++nbr)
            if (roles(nbr) & wanted) carbon = nbr->nbr;
          if (carbon != ~0u) break;
        }
        if (carbon == ~0u) {
          // A last carbonyl with no second oxygen and no nitrogen is taken only when the two
          // stronger roles gave nothing. One candidate leaves first equal to last; otherwise the
          // two are compared.
          uint32_t first = ~0u, last = ~0u;
          for (const QvBondGraphEntry* nbr = begin; nbr != end; ++nbr)
            if (roles(nbr) & TerminalCarbonylC) {
              if (first == ~0u) first = nbr->nbr;
              last = nbr->nbr;
            }
          if (first != ~0u)
            carbon = first == last ? first : PreferredTerminalCarbon(work, push.atom, first, last);
        }
        if (carbon != ~0u) stack.push_back({carbon, QvPDBAtomIndex::C, push.residueNumber});
        break;
      }
      case QvPDBAtomIndex::C: {
        // The first oxygen becomes O and a further one gets code 44, as in a carboxyl end. Which
        // of the two is first depends on the neighbour order.
        bool oxygenSeen = false;
        for (const QvBondGraphEntry* nbr = begin; nbr != end; ++nbr) {
          if (roles(nbr) & (CarbonylO | TerminalO)) {
            stack.push_back({nbr->nbr, oxygenSeen ? 44u : unsigned{QvPDBAtomIndex::O},
                             push.residueNumber});
            oxygenSeen = true;
          } else if (roles(nbr) & ChainN) {
            // The next residue: a carbonyl carbon of residue 4 sends its nitrogen on as N of
            // residue 5.
            stack.push_back({nbr->nbr, QvPDBAtomIndex::N, push.residueNumber + 1});
          }
        }
        break;
      }
      default:
        break;
    }
  }
}

void NameCapAtom(QvResidueWork& work, uint32_t idx, unsigned code, const char* residueName,
                 int32_t residueNumber, uint32_t chain) {
  NameTracedAtom(work, idx, code, residueNumber, chain);
  work.SetResidueName(idx, residueName);
}

// An acetyl or formyl group on a terminal nitrogen.
void AssignNTerminalCap(QvResidueWork& work, uint32_t nitrogen, uint32_t chain) {
  uint32_t carbon = ~0u, oxygen = ~0u, methyl = ~0u;
  // Looks for a carbon that is not an alpha carbon and whose neighbours, apart from this nitrogen
  // and hydrogens, are one oxygen and possibly a carbon. A carbon without an oxygen is passed over
  // and the next one is tried.
  for (const QvBondGraphEntry* x = work.NbrsBegin(nitrogen); x != work.NbrsEnd(nitrogen); ++x) {
    const QvResidueWorkEntry& entry = work.entries[x->nbr];
    if (entry.atomicNum != kCarbon || (entry.roles & AnyAlphaC)) continue;
    uint32_t lastCarbon = ~0u, firstOxygen = ~0u;
    for (const QvBondGraphEntry* y = work.NbrsBegin(x->nbr); y != work.NbrsEnd(x->nbr); ++y) {
      const uint32_t z = work.entries[y->nbr].atomicNum;
      if (z == 1 || y->nbr == nitrogen) continue;
      if (z == kCarbon) {
        lastCarbon = y->nbr;
      } else if (z == kOxygen && firstOxygen == ~0u) {
        firstOxygen = y->nbr;
      } else {
        // A second oxygen or any other element means that this is neither acetyl nor formyl, as
        // with a carbamate, so the nitrogen gets no cap.
        return;
      }
    }
    if (firstOxygen != ~0u) {
      carbon = x->nbr;
      oxygen = firstOxygen;
      methyl = lastCarbon;
      break;
    }
  }
  // The oxygen must have no other heavy neighbour, which rules out ring oxygens and other linked
  // ones.
  if (oxygen == ~0u || work.entries[oxygen].heavyDegree != 1) return;
  // Atoms that already belong to a traced residue are never taken over.
  for (uint32_t idx : {carbon, oxygen, methyl})
    if (idx != ~0u && work.entries[idx].atomNameCode != 0) return;
  if (methyl != ~0u) {
    // Tested before anything is named, so a longer acyl group is left wholly untouched instead of
    // half named.
    if (work.entries[methyl].heavyDegree != 1) return;
    // The number -1 is a mark that RenumberCaps looks for later and replaces with the number
    // before the capped residue.
    NameCapAtom(work, methyl, 43, "ACE", -1, chain);
    NameCapAtom(work, carbon, QvPDBAtomIndex::C, "ACE", -1, chain);
    NameCapAtom(work, oxygen, QvPDBAtomIndex::O, "ACE", -1, chain);
  } else {
    NameCapAtom(work, carbon, QvPDBAtomIndex::C, "FOR", -1, chain);
    NameCapAtom(work, oxygen, QvPDBAtomIndex::O, "FOR", -1, chain);
  }
}

// An N-methyl or primary amide after the last carbonyl carbon.
void AssignCTerminalCap(QvResidueWork& work, uint32_t nitrogen) {
  uint32_t carbon = ~0u, methyl = ~0u;
  for (const QvBondGraphEntry* y = work.NbrsBegin(nitrogen); y != work.NbrsEnd(nitrogen); ++y) {
    // A carbon whose only remaining role is CarbonylC is taken as the end of the chain, and any
    // other carbon as the methyl. Another element or a third heavy neighbour means there is no
    // cap.
    const QvResidueWorkEntry& entry = work.entries[y->nbr];
    if (entry.atomicNum == 1) continue;
    if (entry.atomicNum != kCarbon || (carbon != ~0u && methyl != ~0u)) return;
    (entry.roles == CarbonylC ? carbon : methyl) = y->nbr;
  }
  // The cap continues a traced residue; an untraced carbonyl has no chain to join.
  if (carbon == ~0u || work.entries[carbon].chain == 0) return;
  // The cap counts on from the residue it follows: after residue 12 it becomes residue 13 of the
  // same chain.
  const int32_t number = work.entries[carbon].residueNumber + 1;
  const uint32_t chain = work.entries[carbon].chain;
  if (methyl != ~0u) {
    // This test turns away the ordinary amide nitrogens inside a chain, whose other carbon is an
    // alpha carbon with more neighbours or one already traced.
    if (work.entries[methyl].heavyDegree != 1 || work.entries[methyl].atomNameCode != 0) return;
    // The trace may have named this nitrogen already as the N of a next residue. Naming it again
    // adds the residue name of the cap.
    NameCapAtom(work, nitrogen, QvPDBAtomIndex::N, "NME", number, chain);
    NameCapAtom(work, methyl, 43, "NME", number, chain);
    work.entries[methyl].roles = 0;
  } else {
    NameCapAtom(work, nitrogen, QvPDBAtomIndex::N, "NHE", number, chain);
  }
}

void TraceProteinChains(QvResidueWork& work) {
  // The entries are read when each nitrogen is visited, so one that was named earlier in the same
  // pass is seen as traced.
  auto forNitrogens = [&](auto&& visit) {
    for (uint32_t k = 0; k < work.AtomCount(); ++k) {
      const uint32_t idx = work.AtomAt(k);
      if (work.entries[idx].atomicNum == kNitrogen) visit(idx, work.entries[idx]);
    }
  };
  // Free amines go first because they are certain chain starts, which makes the numbering run from
  // the true N-terminus.
  forNitrogens([&](uint32_t idx, const QvResidueWorkEntry& entry) {
    if (entry.atomNameCode == 0 && (entry.roles & AmineN)) TraceProteinChain(work, idx, work.nextChain++);
  });
  forNitrogens([&](uint32_t idx, const QvResidueWorkEntry& entry) {
    // A nitrogen inside a chain can keep both roles, since a carbonyl carbon also counts as any
    // carbon. Only one without the amide role is a capped start.
    if (entry.atomNameCode != 0 || !(entry.roles & CappedN) || (entry.roles & AmideN)) return;
    const uint32_t chain = work.nextChain++;
    TraceProteinChain(work, idx, chain);
    AssignNTerminalCap(work, idx, chain);
  });
  // Amide nitrogens still unnamed belong to chains without a start of the first two kinds, such as
  // a cyclic peptide. The first one in atom order becomes residue 1.
  forNitrogens([&](uint32_t idx, const QvResidueWorkEntry& entry) {
    if (entry.atomNameCode == 0 && (entry.roles & AmideN)) TraceProteinChain(work, idx, work.nextChain++);
  });
  // Runs after all traces, because a cap takes its chain and number from a carbonyl carbon that
  // must have them already.
  forNitrogens([&](uint32_t idx, const QvResidueWorkEntry& entry) {
    if (entry.roles & (AmideN | TerminalAmideN)) AssignCTerminalCap(work, idx);
  });
  // From here on a protein role means a traced atom, so the role mask in FillAttachedAtoms cannot
  // pick up chance matches elsewhere.
  for (QvResidueWorkEntry& entry : work.entries)
    if (entry.atomNameCode == 0) entry.roles = 0;
}

// ---------------------------------------------------------------------------------------
// Nucleic chains

void TraceNucleicChain(QvResidueWork& work, uint32_t start, unsigned code, uint32_t chain) {
  // Starts at an O5 hydroxyl (code 53) or a terminal phosphorus (code 50) and follows the sugar:
  // 53, 54, 55, then 56 and 57, then 58 and 59, then 60 and 62. Code 58 leads over the linking
  // phosphorus to the next nucleotide. The base is not entered.
  std::vector<TracePush> stack(1, TracePush{start, code, 1});
  while (!stack.empty()) {
    const TracePush push = stack.back();
    stack.pop_back();
    if (work.entries[push.atom].atomNameCode != 0) continue;
    NameTracedAtom(work, push.atom, push.code, push.residueNumber, chain);
    // Pushes neighbours that have one of the first roles with the first code, and the others with
    // the second code if they match otherwise. A neighbour that fits both gets the first; an
    // otherwise of 0 matches nothing.
    auto pushNbrs = [&](uint32_t roles, unsigned nbrCode, uint32_t otherwise, unsigned otherCode) {
      for (const QvBondGraphEntry* nbr = work.NbrsBegin(push.atom); nbr != work.NbrsEnd(push.atom);
           ++nbr) {
        const uint32_t nbrRoles = work.entries[nbr->nbr].roles;
        if (nbrRoles & roles)
          stack.push_back({nbr->nbr, nbrCode, push.residueNumber});
        else if (nbrRoles & otherwise)
          stack.push_back({nbr->nbr, otherCode, push.residueNumber});
      }
    };
    switch (push.code) {
      case 50: {  // P
        // Phosphate oxygens get their codes in neighbour order: 51, 52, and 82 for any further
        // one, as on a terminal phosphate with three.
        unsigned oxygens = 0;
        for (const QvBondGraphEntry* nbr = work.NbrsBegin(push.atom);
             nbr != work.NbrsEnd(push.atom); ++nbr) {
          const uint32_t nbrRoles = work.entries[nbr->nbr].roles;
          if (nbrRoles & Nucleic::PhosphateO) {
            stack.push_back({nbr->nbr, oxygens == 0 ? 51u : oxygens == 1 ? 52u : 82u,
                             push.residueNumber});
            ++oxygens;
          } else if (nbrRoles & Nucleic::O5Ester) {
            stack.push_back({nbr->nbr, 53, push.residueNumber});
          }
        }
        break;
      }
      case 53: pushNbrs(Nucleic::C5, 54, 0, 0); break;
      case 54: pushNbrs(Nucleic::C4, 55, 0, 0); break;
      case 55: pushNbrs(Nucleic::O4, 56, Nucleic::C3, 57); break;
      case 57:
        pushNbrs(Nucleic::O3Linking | Nucleic::O3Hydroxyl, 58, Nucleic::AnyC2, 59);
        break;
      // The linking phosphorus belongs to the nucleotide after it, so it takes the next residue
      // number: O3 of residue 2 leads to the phosphorus of residue 3.
      case 58:
        for (const QvBondGraphEntry* nbr = work.NbrsBegin(push.atom);
             nbr != work.NbrsEnd(push.atom); ++nbr)
          if (work.entries[nbr->nbr].roles & Nucleic::LinkingP)
            stack.push_back({nbr->nbr, 50, push.residueNumber + 1});
        break;
      case 59:
        pushNbrs(Nucleic::AnyC1, 62, Nucleic::O2Hydroxyl | Nucleic::O2Methoxy, 60);
        break;
      case 60: pushNbrs(Nucleic::O2MethylC, 61, 0, 0); break;
      default: break;
    }
  }
}

void TraceNucleicChains(QvResidueWork& work) {
  for (uint32_t k = 0; k < work.AtomCount(); ++k) {
    const uint32_t idx = work.AtomAt(k);
    const QvResidueWorkEntry& entry = work.entries[idx];
    // An atom named by an earlier trace, protein or nucleic, does not start a chain. Chain numbers
    // go on from the protein chains, so the two kinds never share one.
    if (entry.atomNameCode != 0) continue;
    unsigned code = 0;
    if (entry.roles & Nucleic::O5Hydroxyl)
      code = 53;
    else if (entry.roles & (Nucleic::TerminalP3 | Nucleic::TerminalP4))
      code = 50;
    if (code != 0) TraceNucleicChain(work, idx, code, work.nextChain++);
  }
}

// ---------------------------------------------------------------------------------------
// Leftover atoms and caps

// Atoms hanging from a residue join it: first from the atoms with a role of the mask (under
// the name "UNK"), then from every residue atom (under "UNL").
void FillAttachedAtoms(QvResidueWork& work, uint32_t mask) {
  // The first pass goes first so that groups on atoms with a role of the mask get "UNK" before the
  // wider pass can reach them. The mask must belong to the role table assigned last.
  for (uint32_t k = 0; k < work.AtomCount(); ++k) {
    const uint32_t idx = work.AtomAt(k);
    const QvResidueWorkEntry& entry = work.entries[idx];
    if (!(entry.roles & mask) || entry.chain == 0) continue;
    for (const QvBondGraphEntry* nbr = work.NbrsBegin(idx); nbr != work.NbrsEnd(idx); ++nbr)
      QvFloodFillResidueName(work, nbr->nbr, entry.residueNumber, entry.chain, "UNK");
  }
  // The fill ignores atoms that already have a residue, so this pass adds only what the first one
  // left.
  for (uint32_t k = 0; k < work.AtomCount(); ++k) {
    const uint32_t idx = work.AtomAt(k);
    const QvResidueWorkEntry& entry = work.entries[idx];
    if (entry.chain == 0) continue;
    for (const QvBondGraphEntry* nbr = work.NbrsBegin(idx); nbr != work.NbrsEnd(idx); ++nbr)
      QvFloodFillResidueName(work, nbr->nbr, entry.residueNumber, entry.chain, "UNL");
  }
}

// An N-terminal cap takes the number before the residue it caps.
void RenumberCaps(QvResidueWork& work) {
  for (uint32_t k = 0; k < work.AtomCount(); ++k) {
    const uint32_t idx = work.AtomAt(k);
    const QvResidueWorkEntry& entry = work.entries[idx];
    // A cap is recognised by its carbonyl carbon: the mark -1 together with the code for C. Its
    // methyl carbon has another code and is handled through its neighbour.
    if (entry.atomicNum != kCarbon || entry.residueNumber != -1 ||
        entry.atomNameCode != QvPDBAtomIndex::C)
      continue;
    int32_t capped = 0;
    for (const QvBondGraphEntry* nbr = work.NbrsBegin(idx); nbr != work.NbrsEnd(idx); ++nbr)
      if (work.entries[nbr->nbr].atomicNum == kNitrogen) {
        capped = work.entries[nbr->nbr].residueNumber;
        break;
      }
    // A nitrogen without a number gives nothing to count from, and the cap then keeps its mark.
    if (capped == 0) continue;
    // A cap on residue 1 gets number 0. That still counts as a residue, because the chain is not
    // 0.
    work.entries[idx].residueNumber = capped - 1;
    // The oxygen and the methyl are direct neighbours of the carbon, so one step covers the cap.
    // The nitrogen is left out because it belongs to the capped residue.
    for (const QvBondGraphEntry* nbr = work.NbrsBegin(idx); nbr != work.NbrsEnd(idx); ++nbr)
      if (work.entries[nbr->nbr].atomicNum != kNitrogen)
        work.entries[nbr->nbr].residueNumber = capped - 1;
  }
}

}  // namespace

void QvPerceiveResidues(QvMolBase& mol, unsigned preserve) {
  if (mol.NumAtoms() == 0) return;
  {
    // The block ends the work table before the molecule is reordered, since the table is laid out
    // by the atom indices it had when it was built.
    QvResidueWork work(mol);
    AssignProteinRoles(work);
    RefineRoles(work, kProteinRows);
    TraceProteinChains(work);
    QvAssignSideChainResidues(work);
    // Has to run before the nucleic roles are assigned, because its mask is made of protein roles.
    FillAttachedAtoms(work, ProlineN | CappedN | AlphaC);
    AssignNucleicRoles(work);
    RefineRoles(work, kNucleicRows);
    TraceNucleicChains(work);
    QvAssignBaseResidues(work);
    FillAttachedAtoms(work, Nucleic::AnyC1);
    QvAssignHeteroResidues(work);
    // The marks of -1 must be gone before the records are made from the table.
    RenumberCaps(work);
    QvMakeResidueRecords(work, preserve);
  }
  // Hydrogens take over the record of their heavy atom, so the records must exist by now, and the
  // sort that follows then finds them in the right residue.
  QvNameHydrogens(mol, 2, (preserve & QvResiduePreserve::AtomNames) != 0);
  // Sorting comes before the serial numbers, which are counted in atom order.
  QvOrderAtomsByResidue(mol, false);
  QvNameUnnamedAtoms(mol);
  if (preserve & QvResiduePreserve::SerialNumber)
    QvCompleteSerialNumbers(mol);
  else
    QvRenumberSerialNumbers(mol);
}

}  // namespace QvChem
