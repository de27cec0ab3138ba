// The ring dictionary: ring-system templates with 2D coordinates, each named by the key SMILES
// of the ring system it draws, kept in a molecule database. The 2D layout offers it every
// ring system when it is loaded; a hit copies the template's coordinates onto the atoms.
//
// The process-wide dictionary is made empty and stays unloaded unless Load is called. A
// template file is an SD file whose record titles are the keys in ascending byte order, each
// record holding the key-form molecule with its atoms in canonical order.

#ifndef QV_CHEM_FORMATS_RING_DICTIONARY_H
#define QV_CHEM_FORMATS_RING_DICTIONARY_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chem/formats/mol_database.h"
#include "chem/formats/ring_dictionary_options.h"
#include "chem/model/mol_base.h"

namespace QvChem {

class Qv2DRingDictionary {
 public:
  // Empty and unloaded, with default creator options.
  Qv2DRingDictionary();
  Qv2DRingDictionary(const Qv2DRingDictionary&) = delete;
  Qv2DRingDictionary& operator=(const Qv2DRingDictionary&) = delete;
  ~Qv2DRingDictionary();

  bool IsLoaded() const { return loaded_; }
  // Gives the ring-system molecule the coordinates of the template of its first key (ring
  // cis/trans marks kept) or else its second key (marks dropped); true when a template with
  // as many atoms as the molecule was found and copied. Leaves no data on the atoms.
  bool AssignCoords(QvMolBase& mol);
  // The index of key, -1 when absent.
  int32_t FindKey(const std::string& key) const;

  // Replaces the templates by those of an SD template file (see above). Not to be called
  // while other threads use the dictionary. False, after a warning, leaving the dictionary
  // empty and unloaded, when the file cannot be indexed or its titles are not ascending.
  bool Load(const std::string& fileName);
  const Qv2DRingDictionaryCreatorOptions& GetCreatorOptions() const { return *options_; }

 private:
  bool loaded_ = false;
  std::unique_ptr<Qv2DRingDictionaryCreatorOptions> options_;
  QvMolDatabase templates_;
  std::vector<std::string> keys_;
};

// The process-wide dictionary, made on first use.
Qv2DRingDictionary& QvGetRingDictionary();

// Gives every atom a datum under tag pointing at the atom itself (kept through molecule
// copies, so a copy's atom leads back to its source); a datum of another type is reported
// and left alone.
void QvTagAtomsWithSelf(QvMolBase& mol, unsigned tag);

// Reduces a ring-system copy to the form its dictionary key is written from: hydrogens
// folded in, single bonds (ring cis/trans bonds kept when keep is set), carbon for atoms with
// fewer than five bonds and element 26 for the rest, no charges, isotopes, maps, tetrahedral
// stereo, parities, wedge marks or SD data.
void QvRingDictionaryKeyForm(QvMolBase& mol, bool keepRingCisTrans);

}  // namespace QvChem

#endif
