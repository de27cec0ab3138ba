/*
 * Builds a screen creator from a registration table, prepares molecules for it and makes the first
 * checks on a query. The constructor hands the rows to QvBuildScreenTable, which fills the slot
 * bits, pattern lists and setter lists that the header's bit-setting templates read later. A query
 * check ends in Refuse, which warns only when there is a caller text and returns false.
 */
#include "chem/screens/table_screen_creator.h"

#include "chem/screens/mdl_screen_table.h"
#include "chem/screens/molecule_screen_table.h"
#include "chem/screens/screen_preparation.h"  // QvFoldAllHydrogens, QvPerceiveScreenMolecule
#include "chem/smiles/query_walkers.h"  // QvQueryHasHydrogenAtom
#include "foundation/error_handler.h"

namespace QvChem {

template <class PatternList, class SetterList>
QvTableScreenCreator<PatternList, SetterList>::QvTableScreenCreator(
    int typeId, int bitCount, const std::int32_t* bitOrder, const std::string& name,
    const QvScreenTableRow* rows, std::size_t rowCount)
    : QvSubSearchScreenCreatorBase(typeId, bitCount, 0, 0, bitOrder, name, "0.9.0"),
      namedBits_(static_cast<std::size_t>(bitCount), 0) {
  // The vector and both arrays exist before this body runs, so the table can be filled in place.
  QvBuildScreenTable(*this, rows, rowCount, namedBits_, patterns_.data(), patterns_.size(),
                     setters_.data(), setters_.size());
}

template <class PatternList, class SetterList>
QvTableScreenCreator<PatternList, SetterList>::~QvTableScreenCreator() = default;

template <class PatternList, class SetterList>
bool QvTableScreenCreator<PatternList, SetterList>::PrepareMolecule(QvMolBase& mol) const {
  // Folding comes first, so that perception works on the molecule with its hydrogens already
  // folded.
  QvFoldAllHydrogens(mol);
  QvPerceiveScreenMolecule(mol);
  return true;
}

template <class PatternList, class SetterList>
bool QvTableScreenCreator<PatternList, SetterList>::HasExprsAndNoHydrogen(
    const QvQMolBase& query, const char* caller, HydrogenWording wording) const {
  const std::string screen = GetScreenType().GetName();
  // A std::string must not be made from a null pointer, so a null caller becomes empty text here;
  // Refuse still gets the pointer itself and stays silent.
  const std::string who = caller ? caller : "";
  if (!QvQueryHasAllExprs(query))
    return Refuse(caller, "%s : '%s' invalid query molecule!", who, screen);
  if (QvQueryHasHydrogenAtom(query)) {
    // With caller "F" and screen "S", ScreenFirst warns "S : 'F' can not be generated...", and
    // CallerFirst "F : 'S' can not be generated...".
    const bool screenFirst = wording == HydrogenWording::ScreenFirst;
    return Refuse(caller, "%s : '%s' can not be generated for a query with explicit hydrogen!",
                  screenFirst ? screen : who, screenFirst ? who : screen);
  }
  return true;
}

template <class PatternList, class SetterList>
bool QvTableScreenCreator<PatternList, SetterList>::Refuse(const char* caller, const char* format,
                                                           const std::string& first,
                                                           const std::string& second) {
  if (caller) QvSystem::QvErrorHandler::Warning(format, first.c_str(), second.c_str());
  return false;
}

// The member definitions live in this source, so another pair of lists needs its own instantiation
// here to link.
template class QvTableScreenCreator<QvMoleculeScreenList, QvMoleculeScreenSetterList>;
template class QvTableScreenCreator<QvMDLScreenList, QvMDLScreenSetterList>;

}  // namespace QvChem
