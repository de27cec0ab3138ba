// Side-chain and base templates: the residue is recognised from the atoms hanging off its
// backbone, by a depth-first walk from the alpha carbon or the C1' atom compared with a fixed
// vocabulary of standard and modified residues.

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "chem/model/residue_tables.h"
#include "chem/perception/residue_work.h"

namespace QvChem {
namespace {

// One template atom. Atoms are listed in walk order; each after the root hangs from an
// earlier one. degree counts every heavy neighbour the atom must have: its parent, its
// children, its ring closures and a closure onto the backbone.
struct TemplateAtom {
  unsigned code;
  unsigned element;
  uint32_t parent;
  unsigned degree;
};

struct ResidueTemplate {
  const char* residueName;
  std::vector<TemplateAtom> atoms;
  std::vector<std::pair<uint32_t, uint32_t>> closures;  // later atom, earlier atom
  uint32_t backboneAtom = ~0u;  // closes onto the residue's own atom of backboneCode
  unsigned backboneCode = 0;
  // The atom where one extra neighbour is tolerated when nothing matches completely: the
  // last atom of the walk, when it is terminal and nothing is left to take after it.
  uint32_t fallbackAtom = ~0u;
};

struct TemplateText {
  const char* residueName;
  const char* rootName;
  const char* bonds;  // "A-B" tokens in walk order; "X-N*" closes onto the residue's own N
};

const TemplateText kSideChainTexts[] = {
    {"GLY", "CA", ""},
    {"ALA", "CA", "CA-CB"},
    {"ABA", "CA", "CA-CB CB-CG"},
    {"PRO", "CA", "CA-CB CB-CG CG-CD CD-N*"},
    {"HYP", "CA", "CA-CB CB-CG CG-CD CD-N* CG-OD"},
    {"ORN", "CA", "CA-CB CB-CG CG-CD CD-NE"},
    {"ARG", "CA", "CA-CB CB-CG CG-CD CD-NE NE-CZ CZ-NH1 CZ-NH2"},
    {"LYS", "CA", "CA-CB CB-CG CG-CD CD-CE CE-NZ"},
    {"MLY", "CA", "CA-CB CB-CG CG-CD CD-CE CE-NZ NZ-CH1 NZ-CH2"},
    {"LYZ", "CA", "CA-CB CB-CG CG-CD CD-CE CE-NZ CD-OH"},
    {"PCA", "CA", "CA-CB CB-CG CG-CD CD-OE"},
    {"GLN", "CA", "CA-CB CB-CG CG-CD CD-NE2 CD-OE1"},
    {"GLU", "CA", "CA-CB CB-CG CG-CD CD-OE1 CD-OE2"},
    {"CGU", "CA", "CA-CB CB-CG CG-CD1 CD1-OE1 CD1-OE2 CG-CD2 CD2-OE3 CD2-OE4"},
    {"MET", "CA", "CA-CB CB-CG CG-SD SD-CE"},
    {"MSE", "CA", "CA-CB CB-CG CG-SE SE-CE"},
    {"ASN", "CA", "CA-CB CB-CG CG-ND2 CG-OD1"},
    {"MEN", "CA", "CA-CB CB-CG CG-ND2 ND2-CE2 CG-OD1"},
    {"ASP", "CA", "CA-CB CB-CG CG-OD1 CG-OD2"},
    {"LEU", "CA", "CA-CB CB-CG CG-CD1 CG-CD2"},
    {"HIS", "CA", "CA-CB CB-CG CG-CD2 CD2-NE2 NE2-CE1 CE1-ND1 ND1-CG"},
    {"PHE", "CA", "CA-CB CB-CG CG-CD1 CD1-CE1 CE1-CZ CZ-CE2 CE2-CD2 CD2-CG"},
    {"TYR", "CA", "CA-CB CB-CG CG-CD1 CD1-CE1 CE1-CZ CZ-CE2 CE2-CD2 CD2-CG CZ-OH"},
    {"PTR", "CA",
     "CA-CB CB-CG CG-CD2 CD2-CE2 CE2-CZ CZ-CE1 CE1-CD1 CD1-CG CZ-OH OH-P P-O3P P-O2P P-O1P"},
    {"TRP", "CA",
     "CA-CB CB-CG CG-CD1 CD1-NE1 NE1-CE2 CE2-CZ2 CZ2-CH2 CH2-CZ3 CZ3-CE3 CE3-CD2 CD2-CE2 "
     "CD2-CG"},
    {"CYS", "CA", "CA-CB CB-SG"},
    {"CME", "CA", "CA-CB CB-SG SG-SD SD-CE CE-CZ CZ-OH"},
    {"CSD", "CA", "CA-CB CB-SG SG-OD1 SG-OD2"},
    {"SER", "CA", "CA-CB CB-OG"},
    {"SEP", "CA", "CA-CB CB-OG OG-P P-O3P P-O2P P-O1P"},
    {"VAL", "CA", "CA-CB CB-CG1 CB-CG2"},
    {"ILE", "CA", "CA-CB CB-CG2 CB-CG1 CG1-CD1"},
    {"THR", "CA", "CA-CB CB-CG2 CB-OG1"},
    {"TPO", "CA", "CA-CB CB-CG2 CB-OG1 OG1-P P-O3P P-O2P P-O1P"},
};

#define QV_ADENINE "C1'-N9 N9-C8 C8-N7 N7-C5 C5-C6 C6-N6 C6-N1 N1-C2 C2-N3 N3-C4 C4-C5 C4-N9"
#define QV_GUANINE \
  "C1'-N9 N9-C8 C8-N7 N7-C5 C5-C6 C6-O6 C6-N1 N1-C2 C2-N2 C2-N3 N3-C4 C4-C5 C4-N9"
#define QV_URACIL "C1'-N1 N1-C6 C6-C5 C5-C4 C4-O4 C4-N3 N3-C2 C2-O2 C2-N1"
#define QV_CYTOSINE "C1'-N1 N1-C6 C6-C5 C5-C4 C4-N4 C4-N3 N3-C2 C2-O2 C2-N1"

const TemplateText kBaseTexts[] = {
    {"  A", "C1'", QV_ADENINE},
    {"1MA", "C1'", QV_ADENINE " N1-CM1"},
    {"  G", "C1'", QV_GUANINE},
    {"2MG", "C1'", QV_GUANINE " N2-CM2"},
    {"M2G", "C1'", QV_GUANINE " N2-CM1 N2-CM2"},
    {"7MG", "C1'", QV_GUANINE " N7-CM7"},
    {"YG ", "C1'",
     "C1'-N9 N9-C8 C8-N7 N7-C5 C5-C4 C4-N9 C4-N3 N3-C3 N3-C2 C2-N1 C2-N2 N2-C11 C11-C10 "
     "C11-C12 C12-N1 N1-C6 C6-C5 C6-O6 C12-C13 C13-C14 C14-C15 C15-C16 C16-O17 C16-O18 "
     "O18-C19 C15-N20 N20-C21 C21-O22 C21-O23 O23-C24"},
    {"  C", "C1'", QV_CYTOSINE},
    {"5MC", "C1'", QV_CYTOSINE " C5-CM5"},
    {"  U", "C1'", QV_URACIL},
    {"  T", "C1'", QV_URACIL " C5-C5M"},
    {"PSU", "C1'", "C1'-C5 C5-C6 C6-N1 N1-C2 C2-O2 C2-N3 N3-C4 C4-O4 C4-C5"},
};

#undef QV_ADENINE
#undef QV_GUANINE
#undef QV_URACIL
#undef QV_CYTOSINE

// "CB" is " CB ", "C1'" is " C1'"; selenium is the one two-letter element ("SE  ").
std::string PaddedName(const std::string& shortName) {
  std::string name = shortName == "SE" ? shortName : " " + shortName;
  name.resize(4, ' ');
  return name;
}

unsigned ElementOf(const std::string& paddedName) {
  if (paddedName[0] != ' ') return 34;  // SE
  switch (paddedName[1]) {
    case 'C': return 6;
    case 'N': return 7;
    case 'O': return 8;
    case 'P': return 15;
    case 'S': return 16;
    default: return 0;
  }
}

// Children of a template atom in the order the walk takes them: lower atomic number first,
// then lower degree, then listed order.
bool TakenBefore(const ResidueTemplate& t, uint32_t a, uint32_t b) {
  const TemplateAtom& x = t.atoms[a];
  const TemplateAtom& y = t.atoms[b];
  if (x.element != y.element) return x.element < y.element;
  if (x.degree != y.degree) return x.degree < y.degree;
  return a < b;
}

// Walks the template as the molecule will be walked; the fallback atom is the last atom
// taken, when it is terminal and no closure is taken after it.
void FindFallbackAtom(ResidueTemplate& t) {
  const uint32_t n = static_cast<uint32_t>(t.atoms.size());
  std::vector<std::vector<uint32_t>> nbrs(n);
  for (uint32_t i = 1; i < n; ++i) {
    nbrs[t.atoms[i].parent].push_back(i);
    nbrs[i].push_back(t.atoms[i].parent);
  }
  for (const auto& [a, b] : t.closures) {
    nbrs[a].push_back(b);
    nbrs[b].push_back(a);
  }
  constexpr uint32_t kBackbone = ~0u - 1;
  if (t.backboneAtom != ~0u) nbrs[t.backboneAtom].push_back(kBackbone);
  struct Pending {
    uint32_t atom, from;
  };
  std::vector<Pending> stack(1, Pending{0, ~0u});
  std::vector<uint8_t> taken(n, 0);
  uint32_t lastNew = ~0u;
  bool closureAfterLast = false;
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    if (p.atom == kBackbone || taken[p.atom]) {
      closureAfterLast = true;
      continue;
    }
    taken[p.atom] = 1;
    lastNew = p.atom;
    closureAfterLast = false;
    std::vector<uint32_t> children;
    for (uint32_t q : nbrs[p.atom])
      if (q != p.from) children.push_back(q);
    std::stable_sort(children.begin(), children.end(), [&](uint32_t a, uint32_t b) {
      if (a == kBackbone || b == kBackbone) return b == kBackbone && a != kBackbone;
      return TakenBefore(t, a, b);
    });
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back(Pending{*it, p.atom});
  }
  const unsigned terminalDegree = lastNew == 0 ? 0 : 1;
  if (!closureAfterLast && lastNew != ~0u && t.atoms[lastNew].degree == terminalDegree)
    t.fallbackAtom = lastNew;
}

ResidueTemplate BuildTemplate(const TemplateText& text) {
  ResidueTemplate t;
  t.residueName = text.residueName;
  std::vector<std::string> names;
  auto add = [&](const std::string& shortName, uint32_t parent) {
    const std::string name = PaddedName(shortName);
    names.push_back(shortName);
    t.atoms.push_back(TemplateAtom{QvGetPDBAtomIndexByName(name.c_str()), ElementOf(name),
                                   parent, 0});
  };
  auto find = [&](const std::string& shortName) -> uint32_t {
    for (uint32_t i = 0; i < names.size(); ++i)
      if (names[i] == shortName) return i;
    return ~0u;
  };
  add(text.rootName, ~0u);
  const std::string bonds = text.bonds;
  std::size_t pos = 0;
  while (pos < bonds.size()) {
    std::size_t end = bonds.find(' ', pos);
    if (end == std::string::npos) end = bonds.size();
    const std::string token = bonds.substr(pos, end - pos);
    pos = end + 1;
    if (token.empty()) continue;
    const std::size_t dash = token.find('-');
    const std::string left = token.substr(0, dash), right = token.substr(dash + 1);
    const uint32_t from = find(left);
    if (right.back() == '*') {
      t.backboneAtom = from;
      t.backboneCode = QvGetPDBAtomIndexByName(PaddedName(right.substr(0, right.size() - 1)).c_str());
      ++t.atoms[from].degree;
    } else if (const uint32_t to = find(right); to != ~0u) {
      t.closures.emplace_back(std::max(from, to), std::min(from, to));
      ++t.atoms[from].degree;
      ++t.atoms[to].degree;
    } else {
      add(right, from);
      ++t.atoms[from].degree;
      ++t.atoms.back().degree;
    }
  }
  FindFallbackAtom(t);
  return t;
}

std::vector<ResidueTemplate> BuildTemplates(const TemplateText* texts, std::size_t count) {
  std::vector<ResidueTemplate> built;
  for (std::size_t i = 0; i < count; ++i) built.push_back(BuildTemplate(texts[i]));
  return built;
}

const std::vector<ResidueTemplate>& Templates(QvResidueTemplateSet set) {
  static const std::vector<ResidueTemplate> sideChains =
      BuildTemplates(kSideChainTexts, std::size(kSideChainTexts));
  static const std::vector<ResidueTemplate> bases =
      BuildTemplates(kBaseTexts, std::size(kBaseTexts));
  return set == QvResidueTemplateSet::SideChains ? sideChains : bases;
}

// Matches one template from the root, depth first in template order; ties between
// neighbours are tried in walk order (lower degree, then lower index), so atoms the template
// cannot tell apart take their names by index.
class TemplateMatch {
 public:
  TemplateMatch(const QvResidueWork& work, uint32_t root) : work_(work), root_(root) {
    for (const QvBondGraphEntry* nbr = work.NbrsBegin(root); nbr != work.NbrsEnd(root); ++nbr)
      if (IsEligible(nbr) && work.entries[nbr->nbr].atomNameCode == 0) ++rootDegree_;
  }

  // True when the template matches; with extra the fallback atom must carry one extra
  // neighbour instead.
  bool Run(const ResidueTemplate& t, bool extra) {
    if (extra && t.fallbackAtom == ~0u) return false;
    template_ = &t;
    extra_ = extra;
    const unsigned wanted = t.atoms[0].degree + (extra && t.fallbackAtom == 0 ? 1 : 0);
    if (rootDegree_ != wanted) return false;
    image_.assign(t.atoms.size(), ~0u);
    image_[0] = root_;
    return Extend(1);
  }

  uint32_t Image(uint32_t position) const { return image_[position]; }

 private:
  bool IsEligible(const QvBondGraphEntry* nbr) const {
    return work_.OrderOf(nbr) != 0 && !work_.IsHydrogen(nbr->nbr);
  }
  bool IsUsed(uint32_t atom) const {
    return std::find(image_.begin(), image_.end(), atom) != image_.end();
  }
  bool Bonded(uint32_t a, uint32_t b) const {
    for (const QvBondGraphEntry* nbr = work_.NbrsBegin(a); nbr != work_.NbrsEnd(a); ++nbr)
      if (nbr->nbr == b && IsEligible(nbr)) return true;
    return false;
  }
  bool ClosesOntoBackbone(uint32_t atom, unsigned code) const {
    const QvResidueWorkEntry& root = work_.entries[root_];
    for (const QvBondGraphEntry* nbr = work_.NbrsBegin(atom); nbr != work_.NbrsEnd(atom); ++nbr) {
      const QvResidueWorkEntry& other = work_.entries[nbr->nbr];
      if (IsEligible(nbr) && other.atomNameCode == code &&
          other.residueNumber == root.residueNumber && other.chain == root.chain)
        return true;
    }
    return false;
  }
  // The fallback atom's one extra neighbour must lie outside the template.
  bool ExtraIsOutside(uint32_t atom) const {
    for (const QvBondGraphEntry* nbr = work_.NbrsBegin(atom); nbr != work_.NbrsEnd(atom); ++nbr)
      if (IsEligible(nbr) && nbr->nbr != image_[template_->atoms[position_].parent] &&
          IsUsed(nbr->nbr))
        return false;
    return true;
  }

  bool Extend(uint32_t position) {
    const ResidueTemplate& t = *template_;
    if (position == t.atoms.size()) return true;
    const TemplateAtom& want = t.atoms[position];
    const uint32_t from = image_[want.parent];

    uint32_t candidates[8];
    unsigned count = 0;
    for (const QvBondGraphEntry* nbr = work_.NbrsBegin(from); nbr != work_.NbrsEnd(from); ++nbr) {
      const QvResidueWorkEntry& entry = work_.entries[nbr->nbr];
      // Atoms another residue already named are never taken over.
      if (!IsEligible(nbr) || entry.atomNameCode != 0 || entry.atomicNum != want.element ||
          IsUsed(nbr->nbr))
        continue;
      if (count == 8) break;
      candidates[count++] = nbr->nbr;
    }
    // Lower degree first, then lower index; an insertion sort of at most eight atoms.
    auto before = [&](uint32_t a, uint32_t b) {
      const unsigned da = work_.entries[a].heavyDegree, db = work_.entries[b].heavyDegree;
      return da != db ? da < db : a < b;
    };
    for (unsigned i = 1; i < count; ++i)
      for (unsigned j = i; j > 0 && before(candidates[j], candidates[j - 1]); --j)
        std::swap(candidates[j], candidates[j - 1]);

    const bool tolerant = extra_ && position == t.fallbackAtom;
    for (unsigned i = 0; i < count; ++i) {
      const uint32_t atom = candidates[i];
      const unsigned degree = work_.entries[atom].heavyDegree;
      if (degree != want.degree + (tolerant ? 1 : 0)) continue;
      bool closes = true;
      for (const auto& [later, earlier] : t.closures)
        if (later == position && !Bonded(atom, image_[earlier])) closes = false;
      if (!closes) continue;
      if (position == t.backboneAtom && !ClosesOntoBackbone(atom, t.backboneCode)) continue;
      image_[position] = atom;
      position_ = position;
      if (tolerant && !ExtraIsOutside(atom)) {
        image_[position] = ~0u;
        continue;
      }
      if (Extend(position + 1)) return true;
      image_[position] = ~0u;
    }
    return false;
  }

  const QvResidueWork& work_;
  uint32_t root_;
  unsigned rootDegree_ = 0;
  const ResidueTemplate* template_ = nullptr;
  bool extra_ = false;
  uint32_t position_ = 0;
  std::vector<uint32_t> image_;
};

// Atoms grouped by residue (chain and number) as the work table stands, so that a residue
// name reaches every atom of its residue without a scan of the whole table.
class ResidueGroups {
 public:
  explicit ResidueGroups(const QvResidueWork& work) : groupOf_(work.entries.size(), ~0u) {
    std::vector<std::pair<uint64_t, uint32_t>> keyed;
    for (uint32_t k = 0; k < work.AtomCount(); ++k) {
      const uint32_t idx = work.AtomAt(k);
      if (work.entries[idx].chain != 0) keyed.emplace_back(KeyOf(work.entries[idx]), idx);
    }
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
      if (i == 0 || keyed[i].first != keyed[i - 1].first) start_.push_back(uint32_t(i));
      groupOf_[keyed[i].second] = uint32_t(start_.size() - 1);
      members_.push_back(keyed[i].second);
    }
    start_.push_back(uint32_t(members_.size()));
    extraHead_.assign(start_.size(), ~0u);
    extraNext_.assign(work.entries.size(), ~0u);
  }

  // The atom joins the residue of member.
  void Add(uint32_t atom, uint32_t member) {
    const uint32_t group = groupOf_[member];
    if (group == ~0u || groupOf_[atom] != ~0u) return;
    groupOf_[atom] = group;
    extraNext_[atom] = extraHead_[group];
    extraHead_[group] = atom;
  }

  template <class Visit>
  void ForEach(uint32_t member, Visit&& visit) const {
    const uint32_t group = groupOf_[member];
    if (group == ~0u) return;
    for (uint32_t i = start_[group]; i < start_[group + 1]; ++i) visit(members_[i]);
    for (uint32_t atom = extraHead_[group]; atom != ~0u; atom = extraNext_[atom]) visit(atom);
  }

 private:
  static uint64_t KeyOf(const QvResidueWorkEntry& entry) {
    return uint64_t{entry.chain} << 32 | static_cast<uint32_t>(entry.residueNumber);
  }
  std::vector<uint32_t> groupOf_;
  std::vector<uint32_t> start_, members_;
  std::vector<uint32_t> extraHead_, extraNext_;
};

// Names the matched atoms and returns the residue name; the root keeps its own name.
const char* MatchAndName(QvResidueWork& work, uint32_t root, QvResidueTemplateSet set,
                         ResidueGroups* groups) {
  const std::vector<ResidueTemplate>& templates = Templates(set);
  TemplateMatch match(work, root);
  const ResidueTemplate* found = nullptr;
  for (const ResidueTemplate& t : templates)
    if (match.Run(t, false)) {
      found = &t;
      break;
    }
  if (found == nullptr) {
    // No complete match: the template remembered last by a walk of the group is taken. Every
    // such template matches a beginning of the one walk, so the point a later one is
    // remembered at lies further along it: the last remembered is the longest.
    for (const ResidueTemplate& t : templates)
      if ((found == nullptr || t.atoms.size() > found->atoms.size()) && match.Run(t, true))
        found = &t;
    if (found != nullptr) match.Run(*found, true);
  }
  if (found == nullptr) return nullptr;
  const QvResidueWorkEntry rootEntry = work.entries[root];
  for (uint32_t position = 1; position < found->atoms.size(); ++position) {
    const uint32_t atom = match.Image(position);
    work.SetAtomNameCode(atom, found->atoms[position].code);
    work.entries[atom].residueNumber = rootEntry.residueNumber;
    work.entries[atom].chain = rootEntry.chain;
    if (groups != nullptr) groups->Add(atom, root);
  }
  return found->residueName;
}

constexpr uint32_t kCarbon = 6;
constexpr uint32_t kAnyAlphaC = 0x0010 | 0x0020;
constexpr uint32_t kAnyC1 = 0x04000 | 0x40000;
constexpr uint32_t kRiboseRoles = 0x00800 | 0x02000 | 0x10000 | 0x20000;
constexpr uint32_t kMethoxyRoles = 0x10000 | 0x20000;

}  // namespace

const char* QvMatchResidueTemplate(QvResidueWork& work, uint32_t root, QvResidueTemplateSet set) {
  return MatchAndName(work, root, set, nullptr);
}

void QvAssignSideChainResidues(QvResidueWork& work) {
  ResidueGroups groups(work);
  for (uint32_t k = 0; k < work.AtomCount(); ++k) {
    const uint32_t root = work.AtomAt(k);
    const QvResidueWorkEntry& entry = work.entries[root];
    if (entry.atomicNum != kCarbon || !(entry.roles & kAnyAlphaC) || entry.chain == 0) continue;
    const char* name = MatchAndName(work, root, QvResidueTemplateSet::SideChains, &groups);
    if (name == nullptr) continue;
    groups.ForEach(root, [&](uint32_t atom) { work.SetResidueName(atom, name); });
  }
}

void QvAssignBaseResidues(QvResidueWork& work) {
  ResidueGroups groups(work);
  for (uint32_t k = 0; k < work.AtomCount(); ++k) {
    const uint32_t root = work.AtomAt(k);
    if (!(work.entries[root].roles & kAnyC1) || work.entries[root].chain == 0) continue;
    const char* name = MatchAndName(work, root, QvResidueTemplateSet::Bases, &groups);
    if (name == nullptr) continue;
    const char* const plain[] = {"  A", "  C", "  G", "  T", "  U"};
    const char* const deoxy[] = {" DA", " DC", " DG", "  T", " DU"};
    for (unsigned b = 0; b < 5; ++b) {
      if (std::strcmp(name, plain[b]) != 0) continue;
      bool ribose = false, methylated = false;
      groups.ForEach(root, [&](uint32_t atom) {
        const uint32_t roles = work.entries[atom].roles;
        ribose = ribose || (roles & kRiboseRoles) != 0;
        methylated = methylated || (roles & kMethoxyRoles) != 0;
      });
      if (b == 3)
        name = ribose ? "5MU" : "  T";
      else if (methylated && b == 1)
        name = "OMC";
      else if (methylated && b == 2)
        name = "OMG";
      else if (!ribose)
        name = deoxy[b];
      break;
    }
    groups.ForEach(root, [&](uint32_t atom) { work.SetResidueName(atom, name); });
  }
}

}  // namespace QvChem
