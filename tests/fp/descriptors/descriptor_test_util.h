// Helpers shared by the descriptor tests.

#ifndef QV_TESTS_FP_DESCRIPTORS_DESCRIPTOR_TEST_UTIL_H
#define QV_TESTS_FP_DESCRIPTORS_DESCRIPTOR_TEST_UTIL_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"

namespace QvDescriptorTest {

// Runs the call and expects it to throw exactly Error with this message.
template <class Error, class Call>
void ExpectThrowMessage(Call&& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no exception; expected: " << message;
  } catch (const Error& error) {
    EXPECT_EQ(typeid(error), typeid(Error)) << message;
    EXPECT_EQ(error.what(), message);
  } catch (const std::exception& error) {
    ADD_FAILURE() << "wrong exception type: " << error.what() << "; expected: " << message;
  }
}

// A perceived molecule read from SMILES; the test fails when the text does not parse.
inline std::unique_ptr<QvChem::QvGraphMolecule> Smiles(const std::string& text) {
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  EXPECT_TRUE(QvChem::QvSmilesToMol(*mol, text)) << text;
  return mol;
}

}  // namespace QvDescriptorTest

#endif
