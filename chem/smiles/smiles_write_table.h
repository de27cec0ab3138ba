// The SMILES writer's working table: the canonical ranking table of the molecule with the
// writer's own state (ring-closure numbers, visit counters, the text being written) and its
// steps. Their bodies live in the smiles_writer, smiles_tokens, smiles_canonical_order,
// smiles_stereo_order and smiles_stereo_marks sources.

#ifndef QV_CHEM_SMILES_SMILES_WRITE_TABLE_H
#define QV_CHEM_SMILES_SMILES_WRITE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>  // the output text
#include <vector>

#include "chem/smiles/canonical_rank.h"

namespace QvChem {

class QvSmilesWriteTable : public QvSmilesAtomTable {
 public:
  // As the ranking table; every ring-closure number free, nothing written.
  QvSmilesWriteTable(const QvMolBase& mol, unsigned flags);

  int32_t NextAtomVisit = 0;
  int32_t NextBondVisit = 0;
  // RingSlots[n] holds the bond index for which ring-closure number n is open, -1 when
  // free; slot 0 is never handed out.
  int32_t RingSlots[100];
  // Ring-closure numbers handed out in sequence in the current component.
  int32_t DigitsUsed = 0;
  std::string Text;
  // The flag asks for the stereo kind and some atom (bond) carries it.
  uint8_t HasAtomStereo = 0;
  uint8_t HasBondStereo = 0;

  // ---- canonical SMILES order ----
  // Lists the atoms to write, ranks them with the flag word, makes every class a single
  // atom (through the stereo-aware search when plain tie-breaking cannot make the written
  // stereo canonical) and numbers the components from their lowest-ranked atoms.
  void OrderCanonical(unsigned flags);
  // The stereo the ranking and the order search read: only what the text will carry, so
  // that a molecule and its canonical SMILES read again get one order. A tetrahedral centre
  // counts when the writer can mark it (one hydrogen at most, two walked neighbours, a
  // defined value); a double bond when AssignBondDirections can mark it without help from
  // a neighbouring bond (DirectableStereoBond, not aromatic). Filled by RankForSmiles.
  bool RanksAtomStereo(const QvAtomBase& atom) const;
  bool RanksBondStereo(const QvBondBase& bond) const;
  bool RankedAtomStereo() const { return rankedAtomStereo_; }
  bool RankedBondStereo() const { return rankedBondStereo_; }
  // True when BreakTies cannot make the written stereo depend on the input order.
  bool RankForSmiles(unsigned flags);
  static int CompareBondStereo(QvAtomRanker& ranker, const QvAtomBase* a, const QvAtomBase* b);
  static int CompareAtomStereo(QvAtomRanker& ranker, const QvAtomBase* a, const QvAtomBase* b);
  // The heavy neighbour of greatest Position at each end; false when an end has none or two
  // of one class.
  bool GetStereoReferenceNeighbours(const QvBondBase& bond, std::vector<QvAtomBase*>& out) const;
  // The atom's neighbours when its heavy neighbours lie in distinct classes; marks is
  // indexed by Position and left as it was found.
  bool CollectDistinctNeighbours(const QvAtomBase& atom, std::vector<QvAtomBase*>& out,
                                 unsigned char* marks) const;
  // The first of the atom's double bonds, in its bond order, whose stereo is ranked.
  const QvBondBase* FirstStereoDoubleBond(const QvAtomBase& atom) const;
  bool HasAmbiguousBondStereo() const;
  // Gives StereoMark 8 to centres with tied neighbours and answers how many there are.
  unsigned MarkAmbiguousAtomStereo();
  // Builds the whole order by a bounded search over the orders of tied neighbours; false
  // (List untouched) when some component stays incomplete.
  bool StereoCanonicalOrder();

  // ---- SMILES writer ----
  // Every atom in State 0 or 4, in the molecule's order.
  void ListWriterAtoms();
  // The molecule's own order: List, Positions and the depth-first numbering.
  void NumberAtoms();
  // Depth-first numbering of atoms and bonds from an atom already numbered.
  void NumberFrom(QvAtomBase* atom);
  // Numbers every listed atom still pending, each starting a walk, in List order.
  void NumberComponents();
  bool PreferBond(unsigned atomIdx, const Neighbour& candidate, const Neighbour& best) const;
  unsigned CountNumberedNeighbours(unsigned atomIdx) const;
  void MarkRGroupAttachments();
  // Marks the atom written (State 3) and writes the component starting at it; false when
  // ring-closure numbers ran out. order, when given, receives one pair per written atom from
  // cursor on.
  bool WriteComponent(QvAtomBase* atom, std::vector<QvSmilesWritePair>* order, size_t& cursor);
  // -1 none; 1 is written "\" and 2 "/" going from the atom across the bond.
  int GetBondDirection(const QvAtomBase& from, const QvBondBase& bond) const;
  // Marks the bond direction as written from the atom.
  void SetBondDirection(const QvAtomBase& from, const QvBondBase& bond, int direction);

  // ---- stereo marks ----
  // A double bond with cis/trans stereo whose ends can carry "/" and "\": single bonds
  // or hydrogens at both ends, degree 3 at most, not in a ring of up to 7 atoms.
  static bool DirectableStereoBond(const QvBondBase& bond);
  void AssignAtomStereoMarks();
  bool IsComponentStart(const QvAtomBase& atom) const;
  void AssignBondDirections();
  // The bond at the atom, other than the double bond, that already has a direction (the
  // one to the neighbour of highest Position); null when none has.
  QvBondBase* FindDirectedBond(const QvAtomBase& atom, const QvBondBase& doubleBond) const;
  QvBondBase* DirectFirstEnd(const QvBondBase& doubleBond, const QvAtomBase& atom);
  void DirectSecondEnd(const QvBondBase& marked, const QvBondBase& doubleBond,
                       const QvAtomBase& atom);
  void DirectOtherSubstituents(const QvBondBase& marked, const QvBondBase& doubleBond,
                               const QvAtomBase& atom);
  // The stereo-group block text ("a:1,3,&1:6"), from the written order.
  std::string StereoGroupExtension(const std::vector<QvSmilesWritePair>& order) const;

 private:
  // Neighbour and reference lists of the stereo comparators, reused across comparisons.
  std::vector<QvAtomBase*> stereoScratchA_;
  std::vector<QvAtomBase*> stereoScratchB_;
  // While the atom stereo comparator ranks: the class marks CollectDistinctNeighbours uses.
  unsigned char* classMarks_ = nullptr;
  // By atom and bond index: stereo the text will carry (RanksAtomStereo, RanksBondStereo).
  void FindWrittenStereo();
  std::vector<uint8_t> writtenAtomStereo_;
  std::vector<uint8_t> writtenBondStereo_;
  bool rankedAtomStereo_ = false;
  bool rankedBondStereo_ = false;
};

}  // namespace QvChem

#endif
