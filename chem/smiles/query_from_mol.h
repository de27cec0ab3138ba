// Query expressions made from the properties of a query molecule's own atoms and bonds
// (a query copied from an ordinary molecule), under an atom and a bond option mask that say
// which properties become terms and which element replacements are allowed.

#ifndef QV_CHEM_SMILES_QUERY_FROM_MOL_H
#define QV_CHEM_SMILES_QUERY_FROM_MOL_H

namespace QvChem {

class QvAtomBase;
class QvExprBase;
class QvQMolBase;

// Bits of both masks where both have a meaning share one value.
namespace QvQueryAtomOption {
enum : unsigned {
  Isotope = 0x1,
  HCount = 0x2,
  ImplicitHCount = 0x4,
  ChargeIfCharged = 0x8,
  Charge = 0x10,
  Connectivity = 0x20,
  Degree = 0x40,
  Valence = 0x80,
  Hybridization = 0x100,
  Element = 0x200,
  MetalAsAny = 0x400,
  HalogenAsAny = 0x800,
  OxygenNitrogen = 0x1000,
  OxygenNitrogenSulfur = 0x2000,
  SulfurPhosphorus = 0x4000,
  NoAromaticElement = 0x8000,
  CarbonHalogen = 0x10000,
  AliphaticCarbonHetero = 0x20000,
  AcidCentre = 0x40000,
  KetoneSulfone = 0x80000,
  NoAliphaticElement = 0x800000,
  Aromaticity = 0x1000000,
  Ring = 0x2000000,
  Stereo = 0x4000000,
  IntType = 0x8000000,
  StringType = 0x10000000,
  HeavyDegree = 0x20000000,
  SymmetryClass = 0x40000000,
};
}

namespace QvQueryBondOption {
enum : unsigned {
  Order = 0x100000,
  SingleOrDouble = 0x200000,
  DoubleOrTriple = 0x400000,
  NoPlainOrder = 0x800000,
  Aromaticity = 0x1000000,
  Ring = 0x2000000,
  Stereo = 0x4000000,
  IntType = 0x8000000,
  StringType = 0x10000000,
};
}

// Replaces every query atom's and bond's expression and marks the query's source as 1.
// The body of QvQMolBase::BuildExpressions; always true.
bool QvBuildQueryExpressions(QvQMolBase& query, unsigned atomOptions, unsigned bondOptions);

// The atom expression of the masks for one atom; owned by the caller, never null.
QvExprBase* QvMakeAtomQueryExpr(const QvAtomBase& atom, unsigned atomOptions);

// Carbon with more than one, phosphorus and sulfur with more than two terminal oxygens.
bool QvHasAcidOxygens(const QvAtomBase& atom);

}  // namespace QvChem

#endif
