/*
 * Runs the checks, preparations and bit setting of a creator in a fixed order on a private copy of
 * the query or molecule, and ties feature descriptions to bits. Molecule copies come from a
 * per-thread stack that is reused between calls, while a query gets a newly allocated copy. The
 * builder methods pass their descriptions to the registry one after another, so reordering the
 * calls, or the texts and counts within one, moves features to other bits. A screen is left
 * untyped whenever a step returns false.
 */
#include "chem/screens/screen_creator_base.h"

#include <memory>
#include <vector>

#include "chem/model/mol_factory.h"
#include "classicfp/fp_types.h"
#include "foundation/kept_scratch.h"

namespace QvChem {

// No id passes two of these tests, and an id outside 1 to 3, such as 0, fails all three.
bool QvIsMoleculeScreenType(int typeId) { return typeId == 1; }
bool QvIsMDLScreenType(int typeId) { return typeId == 2; }
bool QvIsSMARTSScreenType(int typeId) { return typeId == 3; }

// bitCount must not be negative: the cast for the registry would turn it into a huge unsigned
// count.
QvSubSearchScreenCreatorBase::QvSubSearchScreenCreatorBase(
    int typeId, int bitCount, int hashRangeCount, int hashRangeWidth,
    const std::int32_t* bitOrder, const std::string& name, const std::string& version) {
  registry_ = std::make_unique<QvScreenBitRegistry>(static_cast<unsigned>(bitCount),
                                                    hashRangeCount, hashRangeWidth, bitOrder);
  QvSubSearchScreenTypeData data;
  data.typeId = typeId;
  data.bitCount = bitCount;
  data.name = name;
  data.version = QvTanager::QvParseFPVersion(version);
  screenType_ = std::make_unique<QvSubSearchScreenType>(std::move(data));
}

QvSubSearchScreenCreatorBase::~QvSubSearchScreenCreatorBase() = default;

bool QvSubSearchScreenCreatorBase::MakeQueryScreen(QvSubSearchScreen& screen,
                                                   const QvQMolBase& query,
                                                   const char* caller) const {
  // Covers the early return below, so a refused query cannot leave the type of an earlier screen
  // in place.
  screen.SetType(nullptr);
  if (!IsValidQuery(query, caller)) return false;
  std::unique_ptr<QvQMolBase> copy = QvNewQMolBasePtr(QvQMolKind::Graph);
  if (!copy->Assign(query) || !PrepareQuery(*copy) || !SetQueryBits(screen, *copy)) {
    // SetQueryBits may have given the screen its type before it failed; without this a half-filled
    // screen would look finished.
    screen.SetType(nullptr);
    return false;
  }
  return true;
}

namespace {

// A graph atom or bond with its share of the molecule's arrays and perceived data, on the
// generous side: a copy is given back rather than kept when in doubt.
constexpr std::size_t kHeldBytesPerAtom = 64;

// The copies MakeMoleculeScreen prepares, one per nesting depth on a thread: refilled for
// every molecule, so that screening small molecules takes no fresh memory for atoms and bonds.
struct MoleculeCopies {
  // Slots below taken are in use; those from taken on are free and hold either a molecule to
  // refill or null.
  std::vector<std::unique_ptr<QvMolBase>> mols;
  unsigned taken = 0;
};

class MoleculeCopy {
 public:
  // Takes the next free slot, adding one when this nesting depth is new to the thread. The slot
  // reference is formed after emplace_back, which may move the slots. copy_ points to the molecule
  // itself, so it stays valid when a nested copy grows the vector.
  explicit MoleculeCopy(const QvMolBase& mol) : copies_(Copies()) {
    if (copies_.taken == copies_.mols.size()) copies_.mols.emplace_back();
    std::unique_ptr<QvMolBase>& copy = copies_.mols[copies_.taken++];
    if (!copy) copy.reset(QvNewMolBase(QvMolKind::Graph));
    copy_ = copy.get();
    assigned_ = copy_->Assign(mol);
  }
  // A copy that holds more than a thread keeps is dropped, its memory given back.
  ~MoleculeCopy() {
    // Slots are given back last in, first out, so copies must end in reverse order of creation and
    // on the thread that made them, as scoped locals do.
    std::unique_ptr<QvMolBase>& copy = copies_.mols[--copies_.taken];
    // Maximum indices of 20 and 22 count as 42 * 64 = 2688 bytes. Widening the first operand keeps
    // the arithmetic in size_t.
    const std::size_t held =
        (std::size_t{copy->GetMaxAtomIdx()} + copy->GetMaxBondIdx()) * kHeldBytesPerAtom;
    // Only the molecule goes; the null slot stays and the constructor fills it again on next use.
    if (held > QvSystem::kQvKeptScratchBytes) copy.reset();
  }
  MoleculeCopy(const MoleculeCopy&) = delete;
  MoleculeCopy& operator=(const MoleculeCopy&) = delete;
  bool IsAssigned() const { return assigned_; }
  QvMolBase& Get() { return *copy_; }

 private:
  static MoleculeCopies& Copies() {
    thread_local MoleculeCopies copies;
    return copies;
  }
  MoleculeCopies& copies_;
  QvMolBase* copy_;
  bool assigned_;
};

}  // namespace

bool QvSubSearchScreenCreatorBase::MakeMoleculeScreen(QvSubSearchScreen& screen,
                                                      const QvMolBase& mol) const {
  screen.SetType(nullptr);
  MoleculeCopy copy(mol);
  if (!copy.IsAssigned() || !PrepareMolecule(copy.Get()) || !SetMoleculeBits(screen, copy.Get())) {
    screen.SetType(nullptr);
    return false;
  }
  return true;
}

// For "N", counts {1, 2} register "N (1X)" and "N (2X)", so a 1 loses its suffix only when it is
// the whole list. An empty list registers nothing.
QvScreenBitThresholds QvSubSearchScreenCreatorBase::MakeCountThresholds(
    const std::string& description, const std::vector<int>& counts) {
  QvScreenBitThresholds thresholds;
  if (counts.size() == 1 && counts[0] == 1) {
    thresholds.push_back({static_cast<std::int32_t>(registry_->GetBit(description)), 1,
                          description});
    return thresholds;
  }
  for (int count : counts) {
    std::string name = description + " (" + std::to_string(count) + "X)";
    // Must come before the push_back, which moves name away.
    const auto bit = static_cast<std::int32_t>(registry_->GetBit(name));
    thresholds.push_back({bit, count, std::move(name)});
  }
  return thresholds;
}

void QvSubSearchScreenCreatorBase::AddPatterns(QvScreenPatternList& list,
                                               const std::string& prefix,
                                               const std::vector<std::string>& smarts) {
  for (const std::string& text : smarts) {
    const unsigned bit = registry_->GetBit(prefix + QvMakeScreenPatternDescription(text));
    list.push_back(std::make_unique<QvScreenPattern>(text, static_cast<int>(bit)));
  }
}

// Unlike MakeCountThresholds, this adds the suffix even for {1}: "[#6]~[#7]" with an empty prefix
// registers "C~N (1X)".
std::unique_ptr<QvMultiScreenPattern> QvSubSearchScreenCreatorBase::BuildMultiPattern(
    const std::string& smarts, const std::string& prefix, const std::vector<int>& counts) {
  const std::string readable = prefix + QvMakeScreenPatternDescription(smarts);
  QvMultiScreenPattern::Thresholds pairs;
  for (int count : counts) {
    const unsigned bit = registry_->GetBit(readable + " (" + std::to_string(count) + "X)");
    pairs.emplace_back(static_cast<std::int32_t>(bit), count);
  }
  return std::make_unique<QvMultiScreenPattern>(smarts, std::move(pairs));
}

void QvSubSearchScreenCreatorBase::AddMultiPattern(QvScreenPatternList& list,
                                                   const std::string& smarts,
                                                   const std::string& prefix,
                                                   const std::vector<int>& counts) {
  list.push_back(BuildMultiPattern(smarts, prefix, counts));
}

// The previous pattern is released only after the new one is built, so a SMARTS that throws leaves
// it in place.
void QvSubSearchScreenCreatorBase::MakeMultiPattern(std::unique_ptr<QvScreenPatternBase>& pattern,
                                                    const std::string& smarts,
                                                    const std::string& prefix,
                                                    const std::vector<int>& counts) {
  pattern = BuildMultiPattern(smarts, prefix, counts);
}

}  // namespace QvChem
