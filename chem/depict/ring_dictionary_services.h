// The ring dictionary as the template stage of the 2D layout sees it. The dictionary keeps its
// templates in a molecule database, which reads through the molecule streams of the formats
// layer above this one, so that layer installs the dictionary's functions here when it is
// linked (from a static initialiser). Without it the dictionary counts as not loaded.

#ifndef QV_CHEM_DEPICT_RING_DICTIONARY_SERVICES_H
#define QV_CHEM_DEPICT_RING_DICTIONARY_SERVICES_H

#include "chem/model/mol_base.h"

namespace QvChem {

using QvRingDictionaryLoadedService = bool (*)();
using QvRingDictionaryAssignService = bool (*)(QvMolBase& ringSystem);

// Installs the dictionary's functions (null leaves a service absent); true, so that it can
// initialise a static.
bool QvInstallRingDictionaryServices(QvRingDictionaryLoadedService isLoaded,
                                     QvRingDictionaryAssignService assignCoords);

// True when a dictionary is installed and holds templates.
bool QvRingDictionaryIsLoaded();
// Gives the ring-system copy the 2D coordinates of its dictionary template; false when the
// dictionary has none for it or none is installed.
bool QvRingDictionaryAssignCoords(QvMolBase& ringSystem);

}  // namespace QvChem

#endif
