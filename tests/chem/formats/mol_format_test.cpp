// The format table: extensions, formats, gzip and extension-only names, flavour acceptance,
// default flavours and the generic flavour bits.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "chem/formats/mol_format.h"
#include "chem/model/graph_molecule.h"
#include "chem/perception/aromaticity.h"
#include "chem/smiles/smiles_parser.h"
#include "foundation/error_handler.h"

namespace {

using namespace QvChem;

// Checks the queries of the format table: the tests with a table of cases walk names, format
// numbers or flavour words and compare the answers with the expected columns. Warnings runs a call
// while stderr is captured and returns the text, so a test can check a result and its message
// together; the result is checked inside the call or handed out through a captured variable. Where
// a message is provoked, the tests first tell the error handler not to treat errors as fatal. The
// last test goes beyond queries and applies flavour bits to a parsed benzene ring.
std::string Warnings(const std::function<void()>& call) {
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

TEST(MolFormatTest, ExtensionsAndFormatsOfNames) {
  struct Case {
    const char* name;
    const char* extension;  // null: none
    unsigned format;
    bool gzip;
  };
  // The extension comes back in the case of the name and with its gzip suffix, while the format
  // lookup ignores both: "MOL.SDF.GZ" gives "SDF.GZ" and still SDF. A dot in a folder name does
  // not count, so "a.sdf/b" has no extension, and neither has a name that ends in its dot. Digits
  // may follow "pdb" but a letter may not, which separates "pdb12" from "pdbx".
  const Case cases[] = {
      {"dir/a.sdf.gz", "sdf.gz", QvFormat::SDF, true},
      {"MOL.SDF.GZ", "SDF.GZ", QvFormat::SDF, true},
      {"a.gz", nullptr, 0, true},
      {"a.sdf/b", nullptr, 0, false},
      {"dir.d/file", nullptr, 0, false},
      {"file", nullptr, 0, false},
      {"a.b.c", "c", 0, false},
      {"x.pdb", "pdb", QvFormat::PDB, false},
      {"x.pdb7", "pdb7", QvFormat::PDB, false},
      {"x.pdb12", "pdb12", QvFormat::PDB, false},
      {"x.pdbx", "pdbx", 0, false},
      {"x.mol2", "mol2", QvFormat::MOL2, false},
      {"x.mol2h", "mol2h", QvFormat::MOL2H, false},
      {"x.mol", "mol", QvFormat::MDL, false},
      {"x.isosmi", "isosmi", QvFormat::ISM, false},
      {"x.inchikey", "inchikey", QvFormat::INCHIKEY, false},
      {"x.cxsmiles", "cxsmiles", QvFormat::CXSMILES, false},
      {"x.mmcif", "mmcif", QvFormat::MMCIF, false},
      {"X.MMCIF.GZ", "MMCIF.GZ", QvFormat::MMCIF, true},
      {"c:\\data\\x.Smi", "Smi", QvFormat::SMI, false},
      {"trailing.", nullptr, 0, false},
      {"x.averyveryverylongextension", "averyveryverylongextension", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* extension = QvGetFileExtension(c.name);
    if (c.extension == nullptr) {
      EXPECT_EQ(extension, nullptr);
    } else {
      ASSERT_NE(extension, nullptr);
      EXPECT_STREQ(extension, c.extension);
    }
    // The extension is passed on even when it is null, so rows without one also check that null
    // maps to format 0. Gzip is asked of the whole name instead: "a.gz" has a null extension and
    // format 0, yet counts as gzipped.
    EXPECT_EQ(QvGetFileFormat(extension), c.format);
    EXPECT_EQ(QvIsGzipFileName(c.name), c.gzip);
  }
  EXPECT_EQ(QvGetFileExtension(nullptr), nullptr);
  EXPECT_EQ(QvGetFileFormat(nullptr), 0u);
  EXPECT_FALSE(QvIsGzipFileName(nullptr));
}

TEST(MolFormatTest, ExtensionOnlyNamesStandForStandardStreams) {
  for (const char* name : {".smi", ".smi.gz", ".sdf", ".SMI"}) EXPECT_TRUE(QvIsExtensionOnlyName(name)) << name;
  // A folder in front makes ".sdf" an ordinary file name, and ".gz" alone tells the packing but no
  // format, so neither stands for a stream.
  for (const char* name : {"-", "smi", "a.smi", "dir/.sdf", ".gz"}) EXPECT_FALSE(QvIsExtensionOnlyName(name)) << name;
  EXPECT_FALSE(QvIsExtensionOnlyName(nullptr));
}

TEST(MolFormatTest, DescriptionsAndDirections) {
  EXPECT_STREQ(QvGetFormatDescription(QvFormat::SMI), "Canonical stereo SMILES");
  EXPECT_STREQ(QvGetFormatDescription(QvFormat::ISM), "Canonical stereo SMILES");
  EXPECT_STREQ(QvGetFormatDescription(QvFormat::RDF), "MDL RDF");
  EXPECT_STREQ(QvGetFormatDescription(QvFormat::CXSMILES), "Chemaxon Extended SMILES");
  // Format 28 raises a message; with errors not fatal the call returns, and its empty string can
  // be checked.
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  const std::string message = Warnings([] { EXPECT_STREQ(QvGetFormatDescription(28), ""); });
  EXPECT_NE(message.find("Stream format tag out of range 28"), std::string::npos);

  // The range runs past both ends of the valid numbers: 0 below, 28 and 29 above, and all three
  // must be neither readable nor writable.
  for (unsigned format = 0; format < 30; ++format) {
    SCOPED_TRACE(format);
    // The two sets differ in both directions: 10, 13, 16 and 21 are written but not read, 17 and
    // 19 are read but not written.
    const bool readable = format >= 1 && format <= 27 && format != 10 && format != 13 &&
                          format != 16 && format != 21;
    const bool writable = (format >= 1 && format <= 16) || format == 18 ||
                          (format >= 20 && format <= 27);
    EXPECT_EQ(QvIsReadableFormat(format), readable);
    EXPECT_EQ(QvIsWritableFormat(format), writable);
  }
}

TEST(MolFormatTest, DefaultFlavours) {
  struct Case {
    unsigned format, input, output;
  };
  // Numbers that name no format, 0 and 40, still get the input default 0x4000 but an output
  // default of 0. RDF, which is read and not written, has the same pair.
  const Case cases[] = {
      {QvFormat::SMI, 0x4000, 0x407D}, {QvFormat::PDB, 0x7F16, 0x6744},
      {QvFormat::MOL2H, 0x4001, 0x401F}, {QvFormat::SDF, 0x4000, 0x4117},
      {QvFormat::XYZ, 0x401F, 0x4003}, {QvFormat::CDX, 0x4001, 0x4001},
      {QvFormat::CSV, 0x4001, 0x4001}, {QvFormat::CIF, 0x41FF, 0x4000},
      {QvFormat::MMCIF, 0x403F, 0x4000}, {QvFormat::MF, 0x4000, 0x4001},
      {QvFormat::RDF, 0x4000, 0}, {QvFormat::CXSMILES, 0x4000, 0x507D},
      {0, 0x4000, 0}, {40, 0x4000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(QvGetDefaultIFlavor(c.format), c.input);
    EXPECT_EQ(QvGetDefaultOFlavor(c.format), c.output);
    // Every default flavour passes its own acceptance test.
    if (QvIsReadableFormat(c.format)) {
      // The readable test is needed because a format that is not read reports an input default
      // too: QvFormat::MF gives 0x4000, which the acceptance test for input refuses.
      EXPECT_TRUE(QvIsValidIFlavor(c.format, c.input));
    }
    if (c.output != 0) {
      EXPECT_TRUE(QvIsValidOFlavor(c.format, c.output));
    }
  }
}

TEST(MolFormatTest, InputFlavourAcceptance) {
  struct Case {
    unsigned format, flavour;
    bool valid;
  };
  // Rows come mostly in pairs around one deciding bit. CIF takes 0x41FF but not 0x41FE, so its
  // lowest bit must be set, as for CDX. SMI takes 0x4003 but not 0x4004, a bit outside its set.
  // 0x18000 is 0x10000 plus 0x8000, two model bits at once, while 0xC000 holds only one of them
  // next to 0x4000.
  const Case cases[] = {
      {QvFormat::CDX, 0x4000, false}, {QvFormat::CDX, 0x4001, true},
      {QvFormat::CIF, 0x41FE, false}, {QvFormat::CIF, 0x41FF, true},
      {QvFormat::SMI, 0x18000, false},  // two aromaticity models
      {QvFormat::SMI, 0xC000, true},    {QvFormat::SMI, 0x8000, true},
      {QvFormat::SMI, 0x4003, true},    {QvFormat::SMI, 0x4004, false},
      {QvFormat::SDF, 0x400F, true},    {QvFormat::SDF, 0x4010, false},
      {QvFormat::MOL2, 0x4003, true},   {QvFormat::MOL2H, 0x4002, false},
      {QvFormat::XYZ, 0x401F, true},    {QvFormat::XYZ, 0x4020, false},
      {QvFormat::MMOD, 0x4080, true},   {QvFormat::MMOD, 0x4001, false},
      {QvFormat::CSV, 0x4002, false},   {QvFormat::MMCIF, 0x407F, true},
      {QvFormat::PDB, 0x7FFF, true},    {QvFormat::ISM, 0x4001, false},
      {QvFormat::MF, 0x4000, false},    {0, 0x4000, false},
  };
  for (const Case& c : cases) {
    // The format goes in before std::hex, so a failure shows it in decimal and the flavour in
    // hexadecimal.
    SCOPED_TRACE(testing::Message() << c.format << " " << std::hex << c.flavour);
    EXPECT_EQ(QvIsValidIFlavor(c.format, c.flavour), c.valid);
  }
}

TEST(MolFormatTest, OutputFlavourAcceptance) {
  struct Case {
    unsigned format, flavour;
    bool valid;
    // True only where the refusal must name mutually exclusive options; a false here with an
    // invalid flavour means that this text must be absent.
    bool message;
  };
  // For XYZ the bits 0x4 and 0x8 are each accepted alone, as 0x4004 and 0x4008, but 0x400C sets
  // both and is refused with the message. MDL shows a required bit: 0x4107 lacks the 0x10 that
  // 0x4117 has.
  const Case cases[] = {
      {QvFormat::XYZ, 0x400C, false, true}, {QvFormat::XYZ, 0x4004, true, false},
      {QvFormat::XYZ, 0x4008, true, false}, {QvFormat::XYZ, 0x8004, false, false},
      {QvFormat::CSV, 0x4000, false, false}, {QvFormat::CSV, 0x4001, true, false},
      {QvFormat::MDL, 0x4107, false, false}, {QvFormat::MDL, 0x4117, true, false},
      {QvFormat::SMI, 0x6000, false, false}, {QvFormat::SMI, 0x9FFF, true, false},
      {QvFormat::PDB, 0xC000, false, false}, {QvFormat::RDF, 0x4000, false, false},
      {QvFormat::SKC, 0x4000, false, false}, {QvFormat::MOL2H, 0x4040, false, false},
      {QvFormat::MOL2, 0x40FF, true, false}, {QvFormat::MMCIF, 0x4001, true, false},
      {QvFormat::JSON, 0x7FFF, true, false}, {QvFormat::MOPAC, 0x4004, false, false},
  };
  QvSystem::QvErrorHandler::SetErrorsFatal(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << std::hex << c.flavour);
    bool valid = false;
    const std::string message = Warnings([&] { valid = QvIsValidOFlavor(c.format, c.flavour); });
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(message.find("mutually exclusive options") != std::string::npos, c.message);
  }
}

TEST(MolFormatTest, GenericBitsChooseRingsAndAromaticityModel) {
  struct Case {
    unsigned flavour;
    unsigned model;  // stored aromaticity model afterwards
  };
  const Case cases[] = {
      {0x4000, 2},  // no model bit: the default model
      {0xC000, 5},
      {0x20000, 3},
      {0x84000, 1},
      {0x10000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flavour);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvParseSmiles(mol, "c1ccccc1"));
    // The 2 is the model to fall back on, which only the first row ends with; in the other rows a
    // model bit in the flavour overrides it, as 0x8000 within 0xC000 gives model 5.
    QvApplyGenericFlavor(mol, c.flavour, 2, true, 0, false);
    EXPECT_EQ(QvGetAromaticityModel(mol), c.model);
    // Rings must be perceived in every row, also for 0x20000 and 0x10000, which do not carry the
    // 0x4000 bit.
    EXPECT_TRUE(mol.HasPerceived(QvPerceived::Rings));
  }
}

}  // namespace
