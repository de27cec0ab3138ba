/*
 * Compiles SMARTS texts into a list of searches ready for use.
 */
#include "fp/mordred/shared_searches.h"

namespace QvFP {

SharedSearchList compile_shared_searches(const std::vector<std::string>& smarts) {
  SharedSearchList searches;
  searches.reserve(smarts.size());
  for (const std::string& text : smarts) {
    auto search = std::make_unique<QvChem::QvSubSearch>(text.c_str());
    if (!search->IsValid()) {
      // The null keeps the slot, so entry i still belongs to smarts[i]; users must test for it.
      searches.push_back(nullptr);
      continue;
    }
    search->SetMaxMatches(0);
    search->SetWarnHydrogens(false);
    searches.push_back(std::move(search));
  }
  return searches;
}

}  // namespace QvFP
