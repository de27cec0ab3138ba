// Molecule JSON: the documents the writer makes, what the reader accepts, clamps and refuses
// (with its messages), the generic-data handlers, and documents through molecule streams.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../formats/format_test_util.h"  // captured warnings
#include "../smiles/smiles_test_util.h"   // atoms and bonds in index order
#include "chem/binary/json_tokenizer.h"
#include "chem/binary/mol_json.h"
#include "chem/depict/style_json.h"
#include "chem/depict/style_model.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/group.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/mol_handles.h"
#include "chem/model/tag_data.h"
#include "chem/perception/aromaticity.h"
#include "chem/model/residue.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/base_data.h"
#include "foundation/byte_stream.h"
#include "records/json_helpers.h"

namespace {

using namespace QvChem;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;
using QvSmilesTest::Atoms;
using QvSmilesTest::Bonds;

// The compiler picks between the two Json overloads by the argument's static type, so a QvMCMol
// goes through the multi-conformer writer below and a QvGraphMolecule through this one. The
// flavour replaces the default rather than adding to it: callers that want the default members as
// well have to combine it with QvOFlavor::JSON::Default themselves.
std::string Json(const QvMolBase& mol, unsigned flavour = QvOFlavor::JSON::Default) {
  std::string out;
  QvJSONMolToString(out, mol, flavour);
  return out;
}

std::string Json(const QvMCMolBase& mol, unsigned flavour = QvOFlavor::JSON::Default) {
  std::string out;
  QvJSONMCMolToString(out, mol, flavour);
  return out;
}

// EXPECT rather than ASSERT because the function returns a value, and gtest's ASSERT macros need a
// void function. After a SMILES that does not parse, the test is marked failed but carries on with
// whatever the molecule then holds.
QvGraphMolecule FromSmiles(const char* smiles) {
  QvGraphMolecule mol;
  EXPECT_TRUE(QvSmilesToMol(mol, smiles));
  return mol;
}

// The document around a body of atoms and other members.
std::string Doc(const std::string& members) {
  // The members are raw JSON text without outer braces or a leading comma. The comma is added
  // here, and left out for an empty body, as a trailing comma would not be valid JSON.
  return R"({"type":"mol","version":"0.91")" + (members.empty() ? "" : "," + members) + "}";
}

TEST(MolJSONWriter, EmptyMoleculesAndDefaultAtoms) {
  EXPECT_EQ(Json(QvGraphMolecule()), R"({"type":"mol","version":"0.91"})");
  // The molecule has a conformer from construction, so NewConf makes a second one. The expected
  // array therefore has two entries, and the first one stays active.
  QvMCMol<float> mc;  // with one conformer already
  mc.NewConf();
  EXPECT_EQ(Json(mc), R"({"type":"mol","version":"0.91","conformers":[{"active":true},{}]})");

  QvGraphMolecule carbon;
  // A plain carbon is what the format takes as its default atom, so nothing has to be written for
  // it and the entry is an empty object.
  carbon.NewAtom(6);
  EXPECT_EQ(Json(carbon), R"({"type":"mol","version":"0.91","atoms":[{}]})");
}

TEST(MolJSONWriter, DefaultsEscapingAndRounding) {
  QvGraphMolecule mol = FromSmiles("CC(O)N");
  mol.SetTitle("a<b>");
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  mol.SetDimension(3);
  // Coordinates are rounded to five decimals as floor(x*1e5+0.5)/1e5. 1.234567 becomes 1.23457;
  // -0.000004 gives floor(0.1) = 0, written as 0.0 without a sign; -0.000006 gives floor(-0.1) =
  // -1, written as -0.00001.
  mol.SetCoords(atoms[0], 1.234567, -0.000004, -0.000006);
  // CC(O)N has four atoms, so marking two of them leaves two chiral and two not. Marking one more
  // or one fewer would no longer test the tie.
  atoms[1]->SetChirality(true);
  atoms[2]->SetChirality(true);  // a tie: the default is chiral
  const std::string text = Json(mol, QvOFlavor::JSON::Default | QvOFlavor::JSON::EscapeAngleBrackets);
  EXPECT_TRUE(Contains(text, R"("title":"a&lt;b&gt;")")) << text;
  EXPECT_TRUE(Contains(text, R"("atomdefaults":{"chiral":true)")) << text;
  EXPECT_TRUE(Contains(text, R"([1.23457,0.0,-0.00001])")) << text;
  // Read back, the title stays escaped.
  QvGraphMolecule back;
  ASSERT_TRUE(QvJSONParseMol(back, text));
  EXPECT_STREQ(back.GetTitle(), "a&lt;b&gt;");
  // Writing with the same flag again changes nothing, which shows that the ampersand is left
  // alone. If it were escaped too, the title would grow to "a&amp;lt;b&amp;gt;" on the second
  // pass.
  EXPECT_EQ(Json(back, QvOFlavor::JSON::Default | QvOFlavor::JSON::EscapeAngleBrackets), text);
}

TEST(MolJSONWriter, SmilesFlagsByAtomCount) {
  // 499 atoms get the canonical SMILES, 500 the SMILES in atom order.
  for (unsigned atoms : {499u, 500u}) {
    SCOPED_TRACE(atoms);
    // A chain that starts with an oxygen and goes on with carbons. The loop starts at 1 because
    // the oxygen is already there, so the molecule ends up with exactly the number of atoms asked
    // for.
    QvGraphMolecule mol;
    QvAtomBase* last = mol.NewAtom(8);
    for (unsigned i = 1; i < atoms; ++i) {
      QvAtomBase* next = mol.NewAtom(6);
      mol.NewBond(last, next, 1);
      last = next;
    }
    const std::string text = Json(mol, QvOFlavor::JSON::SMILES);
    // The condition repeats the writer's own threshold: 499 < 500 takes 4221, while 500 takes
    // 4157. If the writer's limit or its SMILES flags change, this line and the two counts above
    // have to follow.
    const std::string expected = atoms < 500 ? QvCreateSmiles(mol, 4221) : QvCreateSmiles(mol, 4157);
    // The quotes on both sides make the whole SMILES count, so a longer string that merely starts
    // with the expected one does not match. Printing stops at 80 characters because the documents
    // hold hundreds of atoms.
    EXPECT_TRUE(Contains(text, "\"smiles\":\"" + expected + "\"")) << text.substr(0, 80);
  }
}

TEST(MolJSONWriter, NonFiniteValuesAreWrittenAsZero) {
  QvGraphMolecule mol = FromSmiles("CO");
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  mol.SetDimension(3);
  // The bad component is replaced on its own and its neighbours stay: infinity, 1, 2 becomes
  // [0.0,1.0,2.0], and 1, NaN, 2 becomes [1.0,0.0,2.0].
  mol.SetCoords(atoms[0], std::numeric_limits<float>::infinity(), 1.0f, 2.0f);
  mol.SetCoords(atoms[1], 1.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f);
  atoms[1]->SetPartialCharge(std::numeric_limits<double>::infinity());
  std::string text;
  const std::string warnings =
      Warnings([&] { text = Json(mol, QvOFlavor::JSON::Default | QvOFlavor::JSON::PartialCharges); });
  EXPECT_TRUE(Contains(warnings, "written as 0")) << warnings;
  EXPECT_TRUE(Contains(text, R"("coords":[[0.0,1.0,2.0],[1.0,0.0,2.0]])")) << text;
  EXPECT_TRUE(Contains(text, R"("partialcharge":0.0)")) << text;
  QvGraphMolecule back;
  // JSON has no form for infinity or NaN, and the reader refuses a text with such a token. Reading
  // the document back shows that the zeros keep it usable.
  EXPECT_TRUE(QvJSONParseMol(back, text));
}

TEST(MolJSONWriter, MapIndicesResiduesAndStereoMarks) {
  QvGraphMolecule mol = FromSmiles("*C=CC");
  std::vector<QvAtomBase*> atoms = Atoms(mol);
  // The same map index is written in two ways. On the atom with atomic number 0 it becomes
  // "rgroup":[3], on the carbon it stays "mapidx":3. Without the RGroups flag the first atom gets
  // a mapidx as well, as checked further down.
  atoms[0]->SetMapIdx(3);
  atoms[1]->SetMapIdx(3);
  QvResidue residue;
  residue.SetName("ALA");
  residue.SetOccupancy(0.5f);
  QvAtomSetResidue(*atoms[1], residue);
  // The two residues differ in occupancy alone, and that must not split them. Occupancy is written
  // with the atom, so both atoms point to entry 0 of a residues array with a single element, and
  // the first atom still has to show 0.5 after this change.
  residue.SetOccupancy(0.25f);
  QvAtomSetResidue(*atoms[2], residue);
  // Bond 1 is the double bond of *C=CC. The number 2 stored under BondStereo is written by name,
  // as "Wedge", and has to come back as 2.
  Bonds(mol)[1]->SetData<int>(QvSystem::QvFixedTag::BondStereo, 2);
  const std::string text = Json(mol);
  EXPECT_TRUE(Contains(text, R"({"atno":0,"imphcount":0,"rgroup":[3]})")) << text;
  EXPECT_TRUE(Contains(text, R"("mapidx":3)")) << text;
  EXPECT_TRUE(Contains(text, R"("residues":[{"resnumber":1,"resname":"ALA"}])")) << text;
  EXPECT_TRUE(Contains(text, R"("resindex":0,"occupancy":0.5})")) << text;
  EXPECT_TRUE(Contains(text, R"("resindex":0,"occupancy":0.25})")) << text;
  EXPECT_TRUE(Contains(text, R"("stereo":"Wedge")")) << text;
  EXPECT_TRUE(Contains(Json(mol, QvOFlavor::JSON::Default & ~QvOFlavor::JSON::RGroups),
                       R"({"atno":0,"imphcount":0,"mapidx":3})"));
  QvGraphMolecule back;
  ASSERT_TRUE(QvJSONParseMol(back, text));
  EXPECT_EQ(Bonds(back)[1]->GetData<int>(QvSystem::QvFixedTag::BondStereo), 2);
  EXPECT_EQ(QvAtomGetResidue(*Atoms(back)[2]).GetOccupancy(), 0.25f);
  EXPECT_EQ(Json(back), text);
}

TEST(MolJSONWriter, ReservedGenericDataNames) {
  QvGraphMolecule mol;
  // "atoms" is a member of the document itself, so data of that name is written with an underscore
  // in front. A name that already looks like the result must get one more, or both values would
  // end up under "_atoms". The reader takes one underscore off again.
  mol.SetData<int>("atoms", 1);
  mol.SetData<int>("_atoms", 2);
  const std::string text = Json(mol);
  EXPECT_TRUE(Contains(text, R"("_atoms":1)")) << text;
  EXPECT_TRUE(Contains(text, R"("__atoms":2)")) << text;
  QvGraphMolecule back;
  ASSERT_TRUE(QvJSONParseMol(back, text));
  EXPECT_EQ(back.GetData<int>(QvSystem::QvGetTag("atoms")), 1);
  EXPECT_EQ(back.GetData<int>(QvSystem::QvGetTag("_atoms")), 2);
}

// The result and the message are independent. A case can succeed in silence, succeed with a
// warning after a value was clamped or skipped, or fail with a message.
struct ReadCase {
  const char* members;
  bool ok;
  const char* warning;  // a part of what is printed; "" for nothing
};

TEST(MolJSONReader, AcceptsClampsAndRefuses) {
  // Numbers outside their range are clamped to the nearest bound, such as a formal charge of 40 to
  // 32 or a bond order of -1 to 0. The type is checked on the written form, so 6.0 is no unsigned
  // although it is whole. Bad bond indices fail the document, whereas a bad group costs the group
  // alone and the read succeeds. A stereo name on a hydrogen is not looked at, so "cis" passes
  // there without a message.
  const ReadCase cases[] = {
      {R"("atoms":[{}])", true, ""},
      {R"("atoms":[{"formalcharge":40}])", true,
       "JSON: atoms[0].formalcharge has an invalid value, using 32 instead"},
      {R"("atoms":[{"isotope":600}])", true, "JSON: atoms[0].isotope has an invalid value, using 512 instead"},
      {R"("atoms":[{"atno":130}])", true, "JSON: atoms[0].atno has an invalid value, using 119 instead"},
      {R"("atoms":[{},{}],"bonds":[{"atoms":[0,1],"order":-1}])", true,
       "JSON: bonds[0].order has an invalid value, using 0 instead"},
      {R"("atoms":[{"atno":6.0}])", false, "JSON: expects type of: unsigned, key: atno"},
      {R"("atoms":[{"atno":null}])", false, "JSON: expects type of: unsigned, key: atno"},
      {R"("atoms":[{},{},{}],"bonds":[{"atoms":[0,5]}])", false,
       "JSON: bonds[0].atoms array contains an invalid index to atoms"},
      {R"("atoms":[{},{},{}],"bonds":[{"atoms":[1,1]}])", false,
       "JSON: bonds[0].atoms array contains an invalid index to atoms"},
      {R"("atoms":[{},{},{}],"bonds":[{"atoms":[0]}])", false,
       "JSON: bonds[0].atoms must have an array length of 2"},
      {R"("atoms":[{},{},{}],"bonds":[{"atoms":[0,-1]}])", false,
       "JSON: bonds[0].atoms must be an array of unsigned ints"},
      {R"("atoms":[{"stereo":"cis"}])", false,
       "JSON: QvGetAtomStereoFromName: 'cis' is not a valid stereo name"},
      {R"("atoms":[{"atno":1,"stereo":"cis","chiral":true}])", true, ""},
      {R"("atoms":[{},{}],"bonds":[{"atoms":[0,1],"stereo":"cis"}])", false,
       "JSON: GetBondStereoFromName: cis is not a valid stereo name"},
      {R"("atoms":[{},{}],"bonds":[{"atoms":[0,1],"order":2,"stereo":"Trans"}])", true,
       "JSON: bonds[0].stereo has incorrect stereo"},
      {R"("atoms":[{"rgroup":[4],"mapidx":2}])", true,
       "JSON: atoms[0] has both mapidx and rgroup, ignoring mapidx"},
      {R"("atoms":[{"rgroup":[4,5]}])", true,
       "JSON: atoms[0].rgroup has a multi-value array, reading first element only"},
      {R"("atoms":[{"resindex":0}])", false, "JSON: atoms[0] has an invalid residue index"},
      {R"("atoms":[{"anisou":[1,2,3]}])", true,
       "JSON: atoms[0] has invalid anisou value; must be array of six ints"},
      {R"("atoms":[{}],"residues":[{"anisou":[]}])", true,
       "JSON: Anisou data in residues array ignored (for now), can't attach to atom; member: 0"},
      {R"("perceived":{"flags":["rings"]})", false,
       "JSON: perceived[0] has an unrecognized perception: 'rings'"},
      {R"("perceived":{"flags":[1]})", false, "JSON: perceived[0] must be a string"},
      {R"("sddata":[["a"]])", false, "sddata[0] must be an array of size 2"},
      {R"("sddata":["a"])", false, "sddata[0] attribute must have an array type"},
      {R"("sddata":[["a",1]])", false, "sddata[0] data pairs must be an array of strings"},
      {R"("atoms":[{}],"conformers":[{"dimension":4,"coords":[[0,0,0,0]]}])", false,
       "JSON: conformers[0].dimension must be 2 or 3, got 4"},
      {R"("atoms":[{}],"conformers":[{"dimension":3,"coords":[[0,0]]}])", false,
       "JSON: conformers[0].coords[0] array length must be equal to mol.dimension"},
      {R"("atoms":[{}],"conformers":[{"dimension":3,"coords":[]}])", false,
       "JSON: conformers[0].coords array length does not match the number of atoms"},
      {R"("atoms":[{}],"conformers":[{"dimension":2,"coords":[["x",0]]}])", false,
       "JSON: conformers[0].coords[0][0] must be a number"},
      {R"("atoms":[{}],"conformers":[{"dimension":2,"coords":[[1e300,0]]}])", false,
       "JSON: conformers[0].coords[0][0] is out of range"},
      {R"("atoms":[{}],"conformers":[{"groups":[{"gtype":"abs","atoms":[0,3]}]}])", true,
       "JSON: groups[0].atoms holds an invalid index, skipping group"},
      {R"("atoms":[{}],"conformers":[{"groups":[{"gtype":"xyz","atoms":[0]}]}])", true,
       "JSON: Invalid group type: xyz, skipping group"},
      {R"("atoms":[{}],"conformers":[{"groups":[{"atoms":[0]}]}])", true,
       "JSON: No group type provided, skipping group"},
      {R"("atoms":[{}],"conformers":[{"groups":[{"gtype":"abs","atoms":[-1]}]}])", true,
       "JSON: groups[0].atoms must be an array of unsigned ints"},
      {R"("atoms":[{"rxnrole":"x"}])", true, "JSON: decodeRxnRole: x is not a valid reaction role value"},
      {R"("atoms":{})", false, "JSON: must be an array type, key: atoms"},
      {R"("atoms":[1])", false, "JSON: atoms[0] must be an object"},
      {R"("atoms":[{}],"bonds":[1])", false, "JSON: bonds[0] must be an object"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.members);
    // A new molecule for every case, so that nothing left by a refused document can affect the
    // next one.
    QvGraphMolecule mol;
    bool ok = false;
    const std::string printed = Warnings([&] { ok = QvJSONParseMol(mol, Doc(c.members)); });
    EXPECT_EQ(ok, c.ok);
    // An empty expectation is strict: nothing may be printed at all. Otherwise the expected text
    // has to appear somewhere in the output, which may hold more.
    if (c.warning[0] == '\0') {
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_TRUE(Contains(printed, c.warning)) << printed;
    }
  }
}

TEST(MolJSONReader, VersionsTypesAndNumbers) {
  struct Case {
    const char* text;
    bool ok;
  };
  // A version needs a digit before the point, and versions below 1 are accepted, so "0" and "0.5"
  // pass while "1.0" and ".5" do not. NaN and Infinity are not JSON tokens, and 1e999 is well
  // formed but beyond the largest double, about 1.8e308. The unknown member "x" is there just to
  // carry such a value.
  const Case cases[] = {
      {R"({"type":"mol","version":"0"})", true},
      {R"({"type":"mol","version":"0.5"})", true},
      {R"({"type":"mol","version":"1.0"})", false},
      {R"({"type":"mol","version":".5"})", false},
      {R"({"type":"mol"})", false},
      {R"({"type":"grid","version":"0.91"})", false},
      {R"({"version":"0.91"})", false},
      {R"({"type":"mol","version":"0.91","x":NaN})", false},
      {R"({"type":"mol","version":"0.91","x":-Infinity})", false},
      {R"({"type":"mol","version":"0.91","x":1e999})", false},
      {R"([])", false},
      {"not json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QvGraphMolecule mol;
    mol.SetTitle("kept");
    bool ok = false;
    Warnings([&] { ok = QvJSONParseMol(mol, c.text); });
    EXPECT_EQ(ok, c.ok);
  }
  QvGraphMolecule mol;
  mol.SetTitle("kept");
  EXPECT_TRUE(Contains(Warnings([&] { QvJSONParseMol(mol, "{\"x\":NaN}"); }), "JSON: parse error"));
  EXPECT_STREQ(mol.GetTitle(), "kept");  // a text that does not parse leaves the molecule alone
  // This text parses but has the wrong type, so it gets a message of its own rather than a parse
  // error. It comes after the title check, which speaks for texts that do not parse.
  EXPECT_TRUE(Contains(Warnings([&] { QvJSONParseMol(mol, R"({"type":"x"})"); }),
                       R"(JSON: Top level document must be "type":"mol")"));
  // A hundred thousand open brackets must end in a message about nesting. A parser that went one
  // call deeper for each bracket without a limit could run out of stack and take the test program
  // down.
  std::string deep(100000, '[');
  EXPECT_TRUE(Contains(Warnings([&] { QvJSONParseMol(mol, "{\"x\":" + deep); }), "nested"));
}

TEST(MolJSONReader, DefaultsStereoNamesAndPerception) {
  QvGraphMolecule mol;
  // The empty atom takes its atomic number from atomdefaults, giving 7 instead of the usual
  // carbon.
  ASSERT_TRUE(QvJSONParseMol(mol, Doc(R"("atomdefaults":{"atno":7},"atoms":[{}])")));
  EXPECT_EQ(Atoms(mol)[0]->GetAtomicNum(), 7u);

  ASSERT_TRUE(QvJSONParseMol(
      mol, Doc(R"("perceived":{"flags":["aromaticity"],"aromodel":"MDL"},"atoms":[{}])")));
  // The named model counts when the flags list aromaticity. The next document names MDL again but
  // lists "chiral" alone, and the model is then 0; as the same molecule is read into, this also
  // shows that the earlier 5 does not linger.
  EXPECT_EQ(QvGetAromaticityModel(mol), 5u);
  EXPECT_TRUE(mol.HasPerceived(QvPerceived::Aromaticity));
  ASSERT_TRUE(QvJSONParseMol(mol, Doc(R"("perceived":{"flags":["chiral"],"aromodel":"MDL"})")));
  EXPECT_EQ(QvGetAromaticityModel(mol), 0u);

  for (const char* name : {"Tetra", "Left", "Right", "Undefined"}) {
    // 99 is a start value that the lookup has to replace; the name made from the result then has
    // to be the one that went in. The spelling includes the capitals: the refusal table above
    // shows "cis" failing for a bond, where "Cis" is known.
    unsigned value = 99;
    EXPECT_TRUE(QvGetAtomStereoFromName(name, value)) << name;
    EXPECT_EQ(QvGetAtomStereoName(value), name);
  }
  for (const char* name : {"CisTrans", "Hash", "Wedge", "Cis", "Trans", "Wavy", "DoubleEither"}) {
    unsigned value = 99;
    EXPECT_TRUE(QvGetBondStereoFromName(name, value)) << name;
    EXPECT_EQ(QvGetBondStereoName(value), name);
  }

  // A hash mark stays a mark, not cis/trans stereo.
  ASSERT_TRUE(QvJSONParseMol(
      mol, Doc(R"("atoms":[{},{}],"bonds":[{"atoms":[0,1],"stereo":"Hash"}])")));
  EXPECT_EQ(Bonds(mol)[0]->GetData<int>(QvSystem::QvFixedTag::BondStereo), 1);
  EXPECT_TRUE(Contains(Json(mol), R"("stereo":"Hash")"));
}

TEST(MolJSONReader, ConformersIntoSingleAndMultiConformerMolecules) {
  // Written exactly as the writer would do it, with its member order and forms such as 7.0,
  // because the multi-conformer part below compares the document byte by byte. A change to this
  // text has to keep to that form.
  const std::string text = Doc(
      R"("atoms":[{},{}],"bonds":[{"atoms":[0,1]}],"conformers":[)"
      R"({"dimension":3,"coords":[[1.0,2.0,3.0],[4.0,5.0,6.0]],"groups":[{"gtype":"abs","atoms":[0]}]},)"
      R"({"active":true,"title":"second","dimension":2,"coords":[[7.0,8.0],[9.0,10.0]],)"
      R"("groups":[{"gtype":"or","atoms":[1],"bonds":[0]}]}])");
  QvGraphMolecule mol;
  std::string printed;
  // The ASSERT inside the lambda leaves the lambda and not the test, so the checks below still run
  // after a failed read.
  printed = Warnings([&] { ASSERT_TRUE(QvJSONParseMol(mol, text)); });
  EXPECT_TRUE(Contains(printed, "multiple conformers are ignored")) << printed;
  EXPECT_TRUE(Contains(printed, "conformer data is ignored")) << printed;
  float x = 0, y = 0, z = 0;
  // Atom 1 is at (4,5,6) in the first conformer and at (9,10) in the second, so x = 9 shows that
  // the second one's coordinates are kept. z must be 0 and not the 6 from before.
  mol.GetCoords(Atoms(mol)[1], x, y, z);
  EXPECT_EQ(x, 9.0f);
  EXPECT_EQ(z, 0.0f);  // 2D after 3D
  EXPECT_EQ(mol.GetDimension(), 2u);
  // Groups add up where coordinates are replaced: one from each conformer makes two. In the
  // multi-conformer molecule below they stay with their conformer, so the active one has a single
  // group.
  EXPECT_EQ(mol.NumGroups(), 2u);

  QvMCMol<float> mc;
  ASSERT_TRUE(QvJSONParseMCMol(mc, text));
  // The conformer a multi-conformer molecule starts with must not remain beside those of the
  // document, or there would be three.
  ASSERT_EQ(mc.NumConfs(), 2u);
  EXPECT_STREQ(mc.GetActive()->GetTitle(), "second");
  EXPECT_EQ(mc.GetActive()->NumGroups(), 1u);
  EXPECT_EQ(Json(mc), text);

  // A 3D conformer without coordinates is all zero.
  ASSERT_TRUE(QvJSONParseMol(mol, Doc(R"("atoms":[{}],"conformers":[{"dimension":3}])")));
  // Leaving "coords" out is allowed, unlike the empty array in the refusal table, which fails
  // because its length differs from the number of atoms.
  EXPECT_EQ(mol.GetDimension(), 3u);

  // Without atoms the SMILES makes the graph, and the conformer refers to its atoms.
  ASSERT_TRUE(QvJSONParseMol(
      mol, Doc(R"("smiles":"CO","conformers":[{"dimension":2,"coords":[[1,0],[2,0]]}])")));
  EXPECT_EQ(mol.NumAtoms(), 2u);
  mol.GetCoords(Atoms(mol)[1], x, y, z);
  EXPECT_EQ(x, 2.0f);
  ASSERT_TRUE(QvJSONParseMol(mol, Doc(R"("smiles":"CO","atoms":[{}])")));
  // Atoms in the document win over the SMILES, which would have given two. The SMILES of the
  // following check opens ring 1 without closing it, so it cannot be parsed.
  EXPECT_EQ(mol.NumAtoms(), 1u);
  EXPECT_TRUE(Contains(Warnings([&] { QvJSONParseMol(mol, Doc(R"("smiles":"C1CC")")); }),
                       "JSON: Failed to parse smiles"));
}

TEST(MolJSONReader, QueryStereoCareFrom2D) {
  // Trans-2-butene drawn in 2D, its double bond marked for stereo care.
  const std::string text = Doc(
      R"("MDLQuery":true,"atoms":[{},{},{},{}],)"
      R"("bonds":[{"atoms":[0,1]},{"atoms":[1,2],"order":2,"MDLQueryBondStereoCare":1},{"atoms":[2,3]}],)"
      R"("conformers":[{"dimension":2,"coords":[[0,0],[1,0.5],[2,0],[3,0.5]]}])");
  // The bond has no stereo member, so its geometry must come from the drawing. The double bond
  // runs from (1,0.5) to (2,0); its line passes y = 1 at x = 0 and y = -0.5 at x = 3. Atom 0 at y
  // = 0 lies below it and atom 3 at y = 0.5 above it, on opposite sides, hence trans.
  QvGraphMolecule mol;
  ASSERT_TRUE(QvJSONParseMol(mol, text));
  const QvBondBase* bond = Bonds(mol)[1];
  ASSERT_TRUE(bond->HasStereoSpecified(QvBondStereo::CisTrans));
  EXPECT_EQ(bond->GetStereo({Atoms(mol)[0], Atoms(mol)[3]}, QvBondStereo::CisTrans),
            QvBondStereo::Trans);
}

TEST(MolJSONHandlers, MoleculesAsGenericData) {
  QvGraphMolecule host;
  host.SetData("ligand", QvGraphMol(FromSmiles("CCO")));
  const std::string text = Json(host);
  EXPECT_TRUE(Contains(text, R"("ligand":{"type":"mol","version":"0.91","perceived":)")) << text;
  QvGraphMolecule back;
  ASSERT_TRUE(QvJSONParseMol(back, text));
  // Stored as a QvGraphMol but fetched as a QvMol: the document says just "type":"mol", so the
  // kind of handle is not kept through JSON.
  const QvMol& ligand = back.GetData<QvMol>(QvSystem::QvGetTag("ligand"));
  EXPECT_EQ(ligand->NumAtoms(), 3u);

  QvGraphMolecule vectors;
  vectors.SetData("pair", std::vector<QvMol>{QvMol(FromSmiles("C")), QvMol(FromSmiles("N"))});
  const std::string pair = Json(vectors);
  QvSystem::QvJSONDocument document;
  ASSERT_TRUE(QvSystem::QvJSONParseDocument(document, pair));
  const QvSystem::QvJSONValue array = document.Root().FindMember("pair");
  QvMCMolJSONHandler handler;
  QvGraphMolecule separate, together;
  // The last argument decides how an array is stored. With true every element becomes an entry of
  // its own under the tag, two here; with false there is one entry, a vector of two molecules.
  ASSERT_TRUE(handler.VRead(separate, "pair", array, true));
  ASSERT_TRUE(handler.VRead(together, "pair", array, false));
  unsigned entries = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> it(
      separate.GetDataIter(QvSystem::QvGetTag("pair")));
  for (; it->IsValid(); it->Next()) ++entries;
  EXPECT_EQ(entries, 2u);
  EXPECT_EQ(together.GetData<std::vector<QvMol>>(QvSystem::QvGetTag("pair")).size(), 2u);

  // Read on the graph handler has to refuse and say so, since molecule documents come back as
  // QvMol through the other handler.
  QvGraphMolJSONHandler graph;
  EXPECT_TRUE(Contains(Warnings([&] { EXPECT_FALSE(graph.Read(host, "x", array)); }),
                       "JSON: Internal error, graphmol Read handler called"));
}

TEST(MolJSONEntryPoints, FromJSONAndToJSON) {
  QvMCMol<float> mol;
  // Starts as true, so that the false checked below can only come from the call.
  bool ok = true;
  Warnings([&] { ok = QvMolFromJSON(mol, "not json"); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(mol.NumAtoms(), 0u);
  EXPECT_TRUE(Contains(Warnings([&] { QvMolFromJSON(mol, R"({"type":"grid","version":"0"})"); }),
                       R"("type":"mol")"));
  QvMCMol<float> source(FromSmiles("c1ccccc1O"));
  std::string text;
  QvMolToJSON(text, source, QvOFlavor::JSON::Default);
  ASSERT_TRUE(QvMolFromJSON(mol, text));
  EXPECT_EQ(QvCreateSmiles(mol), QvCreateSmiles(source));
}

TEST(MolJSONStreams, DocumentsOneAfterAnother) {
  qvmolostream out;
  ASSERT_TRUE(out.openstring());
  out.SetFormat(QvFormat::JSON);
  QvGraphMolecule first = FromSmiles("CCO"), second = FromSmiles("c1ccccc1");
  // The lone brace in the title is deliberate: a reader that counted braces inside strings would
  // not find the end of the first document.
  first.SetTitle("first {");
  second.SetTitle("second");
  EXPECT_EQ(QvWriteMolecule(out, first), QvWriteStatus::Written);
  EXPECT_EQ(QvWriteMolecule(out, second), QvWriteStatus::Written);
  const std::string text = out.GetString();

  // The second input is the same two documents as a JSON array with a comma and white space
  // between them. In valid JSON two objects never touch, so outside strings "}{" occurs just where
  // the documents meet; the + 1 leaves the closing brace with the first and the opening one with
  // the second.
  for (const std::string& input : {text, "[" + text.substr(0, text.find("}{") + 1) + ",\n " +
                                             text.substr(text.find("}{") + 1) + "]"}) {
    SCOPED_TRACE(input.substr(0, 40));
    qvmolistream in;
    ASSERT_TRUE(in.openstring(input));
    in.SetFormat(QvFormat::JSON);
    QvGraphMolecule mol;
    std::vector<std::string> titles;
    while (QvReadMolecule(in, mol)) titles.push_back(mol.GetTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{"first {", "second"}));
  }
}

TEST(MolJSONStreams, ABadDocumentIsCountedAndTheOthersRead) {
  const std::string one = Doc(R"("title":"one","atoms":[{}])");
  // Well-formed JSON whose bond points to atom 5 of a molecule with one atom. Its end can be
  // found, so the reader can report it by title and go on with the next document.
  const std::string bad = Doc(R"("title":"two","atoms":[{}],"bonds":[{"atoms":[0,5]}])");
  const std::string three = Doc(R"("title":"three","atoms":[{}])");
  const std::string four = Doc(R"("title":"four","atoms":[{"atno":8}])");
  struct Case {
    std::string text;
    std::vector<std::string> titles;
    const char* warning;
  };
  // The last text is cut after 45 characters, right behind "title":"four". The title is there in
  // full, but a document that does not parse yields none. The offset in the message counts from
  // the start of that document, not of the stream.
  const Case cases[] = {
      {one + bad + three + four, {"one", "three", "four"}, "Error reading molecule \"two\""},
      {"[" + one + ",\n" + bad + ",\n" + four + "]\n",
       {"one", "four"},
       "Error reading molecule \"two\""},
      // Cut inside the last document, which gives no title to name.
      {one + three + four.substr(0, 45), {"one", "three"}, "JSON: parse error offset 45"},
  };
  for (const Case& c : cases) {
    for (bool multi : {false, true}) {
      // The cases share their beginning, so the trace shows the last 20 characters, where they
      // differ.
      SCOPED_TRACE(c.text.substr(c.text.size() - 20) +
                   (multi ? " multi-conformer" : " single-conformer"));
      const QvFormatTest::ReadAll read =
          multi
              ? QvFormatTest::ReadEveryRecord<qvmolistream, QvMCMol<float>>(c.text, QvFormat::JSON)
              : QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(c.text,
                                                                             QvFormat::JSON);
      EXPECT_EQ(read.titles, c.titles);
      EXPECT_EQ(read.failures, 1u) << read.warnings;
      EXPECT_TRUE(Contains(read.warnings, c.warning)) << read.warnings;
    }
  }
}

TEST(MolJSONStreams, Tokenizer) {
  struct Case {
    const char* input;
    std::vector<std::string> records;
  };
  // Braces and escaped quotes inside strings do not count, and the brackets, commas and spaces
  // around documents are dropped. A document that is cut short is handed out as it stands, which
  // leaves the error to the parser. A stray character before the first brace ends the reading with
  // no records, although "{}" follows.
  const Case cases[] = {
      {R"( [ {"a":"}"} , {"b":{"c":"\"}"}} ] )", {R"({"a":"}"})", R"({"b":{"c":"\"}"}})"}},
      {R"({"a":1}{"b":2})", {R"({"a":1})", R"({"b":2})"}},
      {R"({"a":{)", {R"({"a":{)"}},
      {"", {}},
      {"x{}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    QvPlatform::qvisstream in;
    const std::string bytes = c.input;
    in.openstring(bytes.data(), bytes.size(), false);
    QvJSONTokenizer tokenizer;
    std::vector<std::string> records;
    Warnings([&] {
      while (auto record = tokenizer.GetNextRecord(in)) records.push_back(*record);
    });
    EXPECT_EQ(records, c.records);
  }
}

}  // namespace

namespace {

TEST(MolJSONStreams, LargeDocumentsOneAfterAnother) {
  // Documents far larger than a stream buffer, with coordinates and residues.
  std::string text;
  for (unsigned n : {30000u, 20000u}) {
    QvGraphMolecule mol;
    mol.SetTitle("chain " + std::to_string(n));
    mol.SetDimension(3);
    QvResidue residue;
    QvAtomBase* previous = nullptr;
    for (unsigned i = 0; i < n; ++i) {
      QvAtomBase* atom = mol.NewAtom(6);
      // Integer division puts ten atoms into each residue, so atom 29999 belongs to residue 2999,
      // the number checked below.
      residue.SetResidueNumber(static_cast<int>(i / 10));
      QvAtomSetResidue(*atom, residue);
      mol.SetCoords(atom, 1.5f * i, 0.0f, 1.0f);
      if (previous) mol.NewBond(previous, atom, 1);
      previous = atom;
    }
    std::string one;
    QvJSONMolToString(one, mol, QvOFlavor::JSON::Default);
    // Joined without a separator, so the reader must find the boundary itself, and must not lose
    // what it has read past the end of the first document.
    text += one;
  }
  qvmolistream in;
  ASSERT_TRUE(in.openstring(text));
  in.SetFormat(QvFormat::JSON);
  QvGraphMolecule mol;
  ASSERT_TRUE(QvReadMolecule(in, mol));
  EXPECT_EQ(mol.NumAtoms(), 30000u);
  EXPECT_EQ(QvAtomGetResidue(*Atoms(mol)[29999]).GetResidueNumber(), 2999);
  ASSERT_TRUE(QvReadMolecule(in, mol));
  EXPECT_STREQ(mol.GetTitle(), "chain 20000");
  EXPECT_EQ(mol.NumAtoms(), 20000u);
  EXPECT_FALSE(QvReadMolecule(in, mol));
}

TEST(MolJSONStyles, StylesRoundTripWithTheirMolecule) {
  constexpr unsigned kFlavour = QvOFlavor::JSON::Default | QvOFlavor::JSON::Styles;
  // The three styles cover three kinds of value, a number, a colorer and a text, so the round trip
  // tests the written form of each.
  QvStyleList list(3);
  list[0].SetNumber(QvStyleProperty::AtomStyle, 2);
  list[1].SetColorer(QvStyleProperty::AtomColorer, QvMakeStyleColorer(QvStyleScheme::Element));
  list[2].SetText(QvStyleProperty::LabelText, "x");

  QvGraphMolecule mol = FromSmiles("CC(=O)N");
  mol.SetData<int>("n", 4);  // the styles follow the molecule's generic data
  QvSetStyleList(mol, list);
  QvSetStyleID(*Atoms(mol)[1], 2);
  QvSetStyleID(*Atoms(mol)[3], 1);
  const std::string text = Json(mol, kFlavour);
  const std::string tail = ",\"styles\":" + QvStyleToJSON(mol) + "}";
  // Guards the subtraction in the next line: sizes are unsigned, and a text shorter than the tail
  // would wrap to a huge offset, for which substr throws.
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_FALSE(Contains(Json(mol), "styles"));  // not in the default flavour
  QvGraphMolecule back;
  ASSERT_TRUE(QvJSONParseMol(back, text));
  EXPECT_TRUE(QvGetStyleList(back) == list);
  std::vector<unsigned> ids;
  for (QvAtomBase* atom : Atoms(back)) ids.push_back(QvGetStyleID(*atom));
  // Atoms that were given no style answer 0, so the ids 2 and 1 set on atoms 1 and 3 give 0, 2, 0,
  // 1.
  EXPECT_EQ(ids, (std::vector<unsigned>{0, 2, 0, 1}));
  EXPECT_EQ(Json(back, kFlavour), text);

  // The atom map follows the atoms' positions in the document, also after a deleted atom.
  QvGraphMolecule gapped = FromSmiles("CC(=O)N");
  QvSetStyleList(gapped, list);
  QvSetStyleID(*Atoms(gapped)[2], 1);
  QvSetStyleID(*Atoms(gapped)[3], 2);
  // Before the deletion the ids are 0, 0, 1, 2; removing the first atom leaves 0, 1, 2. A map that
  // went by the atoms' old indices would shift them by one when the document is read.
  gapped.DeleteAtom(Atoms(gapped)[0]);
  ASSERT_TRUE(QvJSONParseMol(back, Json(gapped, kFlavour)));
  ids.clear();
  for (QvAtomBase* atom : Atoms(back)) ids.push_back(QvGetStyleID(*atom));
  EXPECT_EQ(ids, (std::vector<unsigned>{0, 1, 2}));

  // Multi-conformer molecules: the conformers' styles are read once the conformers exist.
  QvMCMol<float> mc(mol);
  // A second conformer made from the active one. The style goes on this one, so the map has to
  // tell the conformers apart.
  mc.NewConf(mc.GetActive());
  std::vector<QvConfBase*> confs;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> it(mc.GetConfs());
  for (; it->IsValid(); it->Next()) confs.push_back(it->Target());
  QvSetStyleList(mc, list);
  QvSetStyleID(*confs[1], 2);
  const std::string mcText = Json(mc, kFlavour);
  // Makes sure that the map is really written. Without it the comparison of bytes below could pass
  // with the conformer's style lost on both sides.
  ASSERT_TRUE(Contains(mcText, "confstylemap")) << mcText;
  QvMCMol<float> mcBack;
  ASSERT_TRUE(QvJSONParseMCMol(mcBack, mcText));
  EXPECT_EQ(Json(mcBack, kFlavour), mcText);

  // An empty list has no written form; a styles object that does not read fails the read.
  QvSetStyleList(mol, QvStyleList{});
  // The atoms still carry their style ids from above, but without a list there is nothing for them
  // to refer to, so the whole member is left out.
  EXPECT_FALSE(Contains(Json(mol, kFlavour), "styles"));
  Warnings([&] { EXPECT_FALSE(QvJSONParseMol(back, Doc(R"("atoms":[{}],"styles":{"stylelist":[]})"))); });
  Warnings([&] { EXPECT_FALSE(QvJSONParseMol(back, Doc(R"("atoms":[{}],"styles":[])"))); });
}

}  // namespace
