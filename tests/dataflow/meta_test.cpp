/*
 * Checks the metadata attached to fields and records: the key vocabulary, the byte encoding of
 * values, and the flag and value entries kept in a meta object. A key code selects the group,
 * which decides what kind of value the key accepts and which flags push each other out. Names and
 * codes are compared in both directions against a table written out by hand. The meta tests then
 * build objects through chained calls and compare sorted entries, so the expected lists depend on
 * the order of the encoded bytes and not on the order of insertion.
 */
#include "dataflow/meta.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dataflow/meta_keys.h"

namespace QvDataFlow {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every key: name, code, and the kind of value it takes (S string, I integer, D double, -
// flag only), transcribed from the key vocabulary.
struct KeyRow {
  // Unique within the field keys and within the record keys, but not across both: "Flags.ID"
  // appears in each.
  const char* name;
  // The top byte is the group, the next byte the subgroup and the low two bytes the item, so
  // 0x05010002 is item 2 of subgroup 1 in group 5.
  std::uint32_t code;
  // Compared with the result of KindOf, so the letters here and there must stay the same.
  char kind;
};
// A key added to the maps needs a row here and a new size in the test below, otherwise the
// comparison fails. Gaps in the numbering, such as 0x07000001, are real and are checked as unknown
// codes.
const KeyRow kGoldenKeys[] = {
    {"Flags.ID", 0x01000001, 'S'},
    {"Flags.Annotation", 0x01000002, 'S'},
    {"Flags.IsSchema", 0x01000003, 'S'},
    {"Annotation.Description", 0x02000001, 'S'},
    {"Annotation.Author", 0x02000002, 'S'},
    {"Annotation.Comments", 0x02000003, 'S'},
    {"Source.ID", 0x03000001, 'S'},
    {"Source.JobID", 0x03000002, 'S'},
    {"Source.ServiceID", 0x03000003, 'S'},
    {"Source.Version", 0x03000004, 'S'},
    {"Source.Query", 0x03000005, 'S'},
    {"Flags.ID", 0x04000001, '-'},
    {"Flags.Deprecated", 0x04000002, '-'},
    {"Flags.Range", 0x04000003, '-'},
    {"Flags.Categorical", 0x04000004, '-'},
    {"Flags.Ordinal", 0x04000005, '-'},
    {"Flags.Invalid", 0x04000006, '-'},
    {"Flags.Readonly", 0x04000007, '-'},
    {"Flags.DoNotSave", 0x04000008, '-'},
    {"Flags.Independent", 0x04000009, '-'},
    {"Flags.Experimental", 0x0400000A, '-'},
    {"Flags.Calculated", 0x0400000B, '-'},
    {"Flags.SDData", 0x0400000C, '-'},
    {"Flags.GenericData", 0x0400000D, '-'},
    {"Flags.PDBData", 0x0400000E, '-'},
    {"Flags.UserCreated", 0x0400000F, '-'},
    {"Flags.Optional", 0x04000010, '-'},
    {"Flags.Predicted", 0x04000011, '-'},
    {"Hints.Image", 0x05000001, '-'},
    {"Hints.Image_SVG", 0x05000002, '-'},
    {"Hints.Image_PNG", 0x05000003, '-'},
    {"Hints.Image_JPG", 0x05000004, '-'},
    {"Hints.Date", 0x05000005, '-'},
    {"Hints.URL", 0x05000006, '-'},
    {"Hints.ImageURL", 0x05000007, '-'},
    {"Hints.LargerValuesBetter", 0x05000008, '-'},
    {"Hints.SmallerValuesBetter", 0x05000009, '-'},
    {"Hints.ShardID", 0x0500000A, '-'},
    {"Hints.Chem.PrimaryMol", 0x05010001, '-'},
    {"Hints.Chem.SMILES", 0x05010002, '-'},
    {"Hints.Chem.SMARTS", 0x05010003, '-'},
    {"Hints.Chem.Protein", 0x05010004, '-'},
    {"Hints.Chem.Receptor", 0x05010005, '-'},
    {"Hints.Chem.Conformer", 0x05010006, '-'},
    {"Hints.Chem.Reaction", 0x05010007, '-'},
    {"Hints.Chem.Markush", 0x05010008, '-'},
    {"Hints.Chem.FingerPrint", 0x05010009, '-'},
    {"Hints.Chem.SelectivityTarget", 0x0501000A, '-'},
    {"Hints.Chem.PrimaryTarget", 0x0501000B, '-'},
    {"Hints.Chem.Ligand", 0x0501000C, '-'},
    {"Hints.Chem.Query", 0x0501000D, '-'},
    {"Hints.Chem.MolReference", 0x0501000E, '-'},
    {"Hints.Chem.ProteinSequence", 0x0501000F, '-'},
    {"Hints.Chem.DNASequence", 0x05010010, '-'},
    {"Hints.Chem.RNASequence", 0x05010011, '-'},
    {"Hints.Chem.InChi", 0x05010012, '-'},
    {"Hints.Chem.InChiKey", 0x05010013, '-'},
    {"Hints.Chem.NimbraMolURL", 0x05010014, '-'},
    {"Hints.Chem.ChemicalName", 0x05010015, '-'},
    {"Hints.Chem.RotorOffsetCompression", 0x05010016, '-'},
    {"Hints.Chem.GraphMol", 0x05010017, '-'},
    {"Hints.Chem.Virtual", 0x05010018, '-'},
    {"Hints.Chem.VirtualID", 0x05010019, '-'},
    {"Hints.Chem.CXSMILES", 0x0501001A, '-'},
    {"Display.Hidden", 0x06000001, '-'},
    {"Display.AsMean", 0x06000002, '-'},
    {"Display.AsRange", 0x06000003, '-'},
    {"Display.Precision1", 0x06000004, '-'},
    {"Display.Precision2", 0x06000005, '-'},
    {"Display.Precision3", 0x06000006, '-'},
    {"Display.Precision4", 0x06000007, '-'},
    {"Display.PreferLog", 0x06000008, '-'},
    {"Display.ColorBy", 0x06000009, '-'},
    {"Display.MarkerBy", 0x0600000A, '-'},
    {"Display.SizeBy", 0x0600000B, '-'},
    {"Display.XAxis", 0x0600000C, '-'},
    {"Display.YAxis", 0x0600000D, '-'},
    {"Display.Rating", 0x0600000E, '-'},
    {"Display.HiddenFrom3D", 0x0600000F, '-'},
    {"Display.HiddenFromSpreadsheet", 0x06000010, '-'},
    {"Display.HiddenFromPlot", 0x06000011, '-'},
    {"Display.HiddenFromTileView", 0x06000012, '-'},
    {"Display.HiddenByDefault", 0x06000013, '-'},
    {"Display.Chem.AsDepiction", 0x06010001, '-'},
    {"Display.Values.Priority", 0x06020001, 'I'},
    {"Display.Values.Precision", 0x06020002, 'I'},
    {"Relations.ErrorsFor", 0x07000002, 'S'},
    {"Relations.ChildOf", 0x07000003, 'S'},
    {"Relations.UnitsFor", 0x07000004, 'S'},
    {"Relations.DetailsFor", 0x07000005, 'S'},
    {"Relations.MeanFor", 0x07000007, 'S'},
    {"Relations.GroupID", 0x07000008, 'S'},
    {"Relations.ReplacedBy", 0x07000009, 'S'},
    {"Relations.AppliesTo", 0x0700000A, 'S'},
    {"Relations.CommentFor", 0x0700000C, 'S'},
    {"Relations.MeasurementUpperLimitFor", 0x0700000D, 'S'},
    {"Relations.MeasurementLowerLimitFor", 0x0700000E, 'S'},
    {"Relations.QualifierFor", 0x0700000F, 'S'},
    {"Relations.SplitFrom", 0x07000010, 'S'},
    {"Relations.Chem.MolDataFor", 0x07010001, 'S'},
    {"Relations.Chem.ConfDataFor", 0x07010002, 'S'},
    {"Relations.Chem.AtomDataFor", 0x07010003, 'S'},
    {"Relations.Chem.BondDataFor", 0x07010004, 'S'},
    {"Relations.Chem.LigandFor", 0x07010005, 'S'},
    {"Relations.Chem.ReceptorFor", 0x07010006, 'S'},
    {"Relations.Chem.QueryFor", 0x07010007, 'S'},
    {"Units.Concentration.M", 0x08010001, '-'},
    {"Units.Concentration.mM", 0x08010002, '-'},
    {"Units.Concentration.uM", 0x08010003, '-'},
    {"Units.Concentration.nM", 0x08010004, '-'},
    {"Units.Concentration.mg_per_kg", 0x08010005, '-'},
    {"Units.Concentration.ng_per_ml", 0x08010006, '-'},
    {"Units.Concentration.ppm", 0x08010007, '-'},
    {"Units.Concentration.ppb", 0x08010008, '-'},
    {"Units.Energy.Cal", 0x08020001, '-'},
    {"Units.Energy.kCal", 0x08020002, '-'},
    {"Units.Energy.J", 0x08020003, '-'},
    {"Units.Energy.kJ", 0x08020004, '-'},
    {"Units.Energy.Hartree", 0x08020005, '-'},
    {"Units.Energy.eV", 0x08020006, '-'},
    {"Units.Energy.kCal_per_mol", 0x08020007, '-'},
    {"Units.Energy.kJ_per_mol", 0x08020008, '-'},
    {"Units.Energy.kT", 0x08020009, '-'},
    {"Units.Energy.RT", 0x0802000A, '-'},
    {"Units.Length.m", 0x08030001, '-'},
    {"Units.Length.mm", 0x08030002, '-'},
    {"Units.Length.um", 0x08030003, '-'},
    {"Units.Length.nm", 0x08030004, '-'},
    {"Units.Length.Ang", 0x08030005, '-'},
    {"Units.Length.Bohr", 0x08030006, '-'},
    {"Units.Time.s", 0x08040001, '-'},
    {"Units.Time.ms", 0x08040002, '-'},
    {"Units.Time.us", 0x08040003, '-'},
    {"Units.Time.ns", 0x08040004, '-'},
    {"Units.Time.ps", 0x08040005, '-'},
    {"Units.Time.fs", 0x08040006, '-'},
    {"Units.Time.days", 0x08040007, '-'},
    {"Units.Time.min", 0x08040008, '-'},
    {"Units.Time.hours", 0x08040009, '-'},
    {"Units.Mass.kg", 0x08050001, '-'},
    {"Units.Mass.g", 0x08050002, '-'},
    {"Units.Mass.mg", 0x08050003, '-'},
    {"Units.Mass.ug", 0x08050004, '-'},
    {"Units.Mass.ng", 0x08050005, '-'},
    {"Units.Mass.Da", 0x08050006, '-'},
    {"Units.Volume.l", 0x08060001, '-'},
    {"Units.Volume.ml", 0x08060002, '-'},
    {"Units.Volume.ul", 0x08060003, '-'},
    {"Units.Volume.nl", 0x08060004, '-'},
    {"Units.Volume.A3", 0x08060005, '-'},
    {"Units.Frequency.Hz", 0x08070001, '-'},
    {"Units.Frequency.kHz", 0x08070002, '-'},
    {"Units.Frequency.MHz", 0x08070003, '-'},
    {"Units.Frequency.GHz", 0x08070004, '-'},
    {"Units.Frequency.THz", 0x08070005, '-'},
    {"Units.Frequency.Recip_cm", 0x08070006, '-'},
    {"Units.Temp.C", 0x08080001, '-'},
    {"Units.Temp.F", 0x08080002, '-'},
    {"Units.Temp.K", 0x08080003, '-'},
    {"Units.Entropy.kCal_per_mol_K", 0x08090001, '-'},
    {"Units.Entropy.kJ_per_mol_K", 0x08090002, '-'},
    {"Units.Velocity.m_per_s", 0x080A0001, '-'},
    {"Units.Velocity.A_per_ps", 0x080A0002, '-'},
    {"Units.Density.e_per_A3", 0x080B0001, '-'},
    {"Units.Density.n_per_A3", 0x080B0002, '-'},
    {"Units.Density.item_per_m3", 0x080B0003, '-'},
    {"Units.Density.item_per_cm3", 0x080B0004, '-'},
    {"Units.Amount.Mol", 0x080C0001, '-'},
    {"Units.Amount.Item", 0x080C0002, '-'},
    {"Units.Charge.Coulomb", 0x080D0001, '-'},
    {"Units.Charge.PlanckCharge", 0x080D0002, '-'},
    {"Units.Angle.rad", 0x080E0001, '-'},
    {"Units.Angle.deg", 0x080E0002, '-'},
    {"Units.Force.N", 0x080F0001, '-'},
    {"Units.Force.dyn", 0x080F0002, '-'},
    {"Units.Force.H_per_Bohr", 0x080F0003, '-'},
    {"Units.Force.eV_per_A", 0x080F0004, '-'},
    {"Units.Force.kJ_per_mol_rad", 0x080F0005, '-'},
    {"Units.Force.kJ_per_mol_nm", 0x080F0006, '-'},
    {"Units.Force.kJ_per_mol_A", 0x080F0007, '-'},
    {"Units.Force.kCal_per_mol_rad", 0x080F0008, '-'},
    {"Units.Force.kCal_per_mol_nm", 0x080F0009, '-'},
    {"Units.Force.kCal_per_mol_A", 0x080F000A, '-'},
    {"Units.Power.W", 0x08100001, '-'},
    {"Units.Current.A", 0x08110001, '-'},
    {"Units.Current.mA", 0x08110002, '-'},
    {"Units.Current.uA", 0x08110003, '-'},
    {"Units.ElectricalPotential.V", 0x08120001, '-'},
    {"Units.MagneticField.T", 0x08130001, '-'},
    {"Units.MagneticField.G", 0x08130002, '-'},
    {"Units.Pressure.Pa", 0x08140001, '-'},
    {"Units.Pressure.kPa", 0x08140002, '-'},
    {"Units.Pressure.bar", 0x08140003, '-'},
    {"Units.Pressure.atm", 0x08140004, '-'},
    {"Units.Pressure.mmHg", 0x08140005, '-'},
    {"Units.Pressure.tor", 0x08140006, '-'},
    {"Units.DipoleMoment.D", 0x08150001, '-'},
    {"Units.DipoleMoment.statCm", 0x08150002, '-'},
    {"Limits.Lower", 0x09000001, 'D'},
    {"Limits.Upper", 0x09000002, 'D'},
    {"Constraints.AllowedValues", 0x0A000001, '-'},
    {"Constraints.Limits", 0x0A000002, '-'},
};

// Derives the letter from the library's group lists, so the table checks those lists as well. A
// code that matches none of them is a plain flag. The match can be as narrow as a subgroup:
// 0x06020001 is an integer key, while 0x06000001, in the same top group, takes no value.
char KindOf(std::uint32_t code) {
  if (QvMatchesMetaGroups(code, QvIntMetaGroups())) return 'I';
  if (QvMatchesMetaGroups(code, QvDoubleMetaGroups())) return 'D';
  if (QvMatchesMetaGroups(code, QvStringMetaGroups())) return 'S';
  return '-';
}

TEST(MetaKeysTest, GoldenTableMatchesBothMapsBothWays) {
  const auto& fieldKeys = QvMetaKeyNames();
  // Record keys live in a map of their own, which lets both levels use the name "Flags.ID".
  const auto& recordKeys = QvRecordMetaKeyNames();
  EXPECT_EQ(fieldKeys.size(), 199u);
  EXPECT_EQ(recordKeys.size(), 3u);
  std::size_t fieldRows = 0;
  for (const KeyRow& row : kGoldenKeys) {
    SCOPED_TRACE(row.name);
    // Group 1 holds the record keys, and it decides which map and which name lookup the row is
    // checked against.
    const bool recordLevel = QvGroupCode(row.code) == 0x01000000;
    const auto& map = recordLevel ? recordKeys : fieldKeys;
    const auto found = map.find(row.code);
    // The iterator is dereferenced on the next line, so the test must stop here if the code is
    // missing.
    ASSERT_NE(found, map.end());
    EXPECT_EQ(found->second, row.name);
    // Looking up a name by code needs no level, since codes are unique across both maps. Looking
    // up a code by name does, which is why the next check picks one of two functions.
    EXPECT_EQ(QvGetMetaKeyName(row.code), row.name);
    EXPECT_EQ(recordLevel ? QvGetRecordMetaKeyCode(row.name) : QvGetMetaKeyCode(row.name), row.code);
    EXPECT_EQ(KindOf(row.code), row.kind);
    // Only field rows are counted; the three record keys are covered by the size check at the top.
    fieldRows += recordLevel ? 0 : 1;
  }
  EXPECT_EQ(fieldRows, fieldKeys.size());  // nothing in the maps beyond the table
  // The two keys named "Flags.ID"; unassigned items and the missing subgroup stay unknown.
  EXPECT_EQ(QvGetMetaKeyCode("Flags.ID"), 0x04000001u);
  EXPECT_EQ(QvGetRecordMetaKeyCode("Flags.ID"), 0x01000001u);
  // 0x04000012 comes directly after the last flag, 0x04000011. 0x08000001 names an item straight
  // under Units, where every key sits in a subgroup.
  for (std::uint32_t unknown : {0x07000001u, 0x07000006u, 0x0700000Bu, 0x08000001u, 0x04000012u}) {
    EXPECT_EQ(QvGetMetaKeyName(unknown), "") << std::hex << unknown;
  }
  EXPECT_EQ(QvGetMetaKeyCode("Hints.Chem.SMILES"), 0x05010002u);
  EXPECT_EQ(QvGetMetaKeyCode("Units.Length.Ang"), 0x08030005u);
  // Names are case-sensitive, and 0 is the answer for a name that is not known.
  EXPECT_EQ(QvGetMetaKeyCode("Hints.Chem.InChI"), 0u);  // the kept spelling is "InChi"
}

TEST(MetaKeysTest, ExclusionMasks) {
  // A mask of 0xFF000000 compares only the top byte, so a unit of energy conflicts with a unit of
  // length although their subgroups differ.
  EXPECT_EQ(QvFlagExclusionMask(0x08020004), 0xFF000000u);
  // With every bit in the mask only an identical code matches, so the bare group code stands
  // beside the real units.
  EXPECT_EQ(QvFlagExclusionMask(0x08000000), 0xFFFFFFFFu);
  // Flags outside the units, such as this one, have no exclusion mask.
  EXPECT_EQ(QvFlagExclusionMask(0x04000007), 0u);
  // Flags from groups 4 and 5 get the full mask at record level, while a key from the record group
  // itself gets 0.
  EXPECT_EQ(QvRecordFlagMask(0x04000001), 0xFFFFFFFFu);
  EXPECT_EQ(QvRecordFlagMask(0x05010001), 0xFFFFFFFFu);
  EXPECT_EQ(QvRecordFlagMask(0x01000001), 0u);
}

TEST(MetaTest, EncodedValues) {
  struct Case {
    Bytes bytes;
    Bytes expected;
  };
  // Small values such as 5 are a single byte. Others start with 0x80 plus the number of bytes,
  // lowest first: 300 is 0x012C and becomes 82 2C 01. 128 needs the extra 00 because 80 alone
  // would read as negative, and -128 is written with two bytes as well. Strings carry their length
  // in front, doubles are their eight raw bytes.
  const Case cases[] = {
      {QvEncodeMetaInt(128), {0x82, 0x80, 0x00}},
      {QvEncodeMetaInt(-1), {0x81, 0xFF}},
      {QvEncodeMetaInt(-128), {0x82, 0x80, 0xFF}},
      {QvEncodeMetaInt(0x08010001), {0x84, 0x01, 0x00, 0x01, 0x08}},
      {QvEncodeMetaInt(300), {0x82, 0x2C, 0x01}},
      {QvEncodeMetaInt(5), {0x05}},
      {QvEncodeMetaString("abc"), {0x03, 0x61, 0x62, 0x63}},
      {QvEncodeMetaDouble(1.0), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, c.expected);
}

TEST(MetaTest, FlagsAndUnitExclusion) {
  const std::uint32_t metre = QvGetMetaKeyCode("Units.Length.m");
  const std::uint32_t kJ = QvGetMetaKeyCode("Units.Energy.kJ");
  const std::uint32_t readonly = QvGetMetaKeyCode("Flags.Readonly");
  QvFieldMeta meta;
  // Adding kJ removes the metre flag, because both have the top byte 0x08. Readonly is in another
  // group and stays.
  meta.AddFlag(readonly).AddFlag(metre).AddFlag(kJ);
  EXPECT_EQ(meta.GetFlags(), (std::vector<std::uint32_t>{readonly, kJ}));
  meta.AddFlag(0x08000000);  // the group code itself excludes nothing
  // The list is in ascending numeric order, so the group code comes before kJ although it was
  // added later.
  EXPECT_EQ(meta.GetFlags(), (std::vector<std::uint32_t>{readonly, 0x08000000, kJ}));
  QvFieldMeta listed;
  // The repeated 7 is kept once: flags form a set, unlike the values below.
  listed.AddFlags({7, 3, 7, 5});
  EXPECT_EQ(listed.GetFlags(), (std::vector<std::uint32_t>{3, 5, 7}));
  // Removing a flag that is not there changes nothing and does not break the chain.
  listed.RemoveFlag(5).RemoveFlag(99);
  EXPECT_EQ(listed.GetFlags(), (std::vector<std::uint32_t>{3, 7}));
}

TEST(MetaTest, ValueKindsSortingAndRemoval) {
  const std::uint32_t priority = QvGetMetaKeyCode("Display.Values.Priority");
  const std::uint32_t lower = QvGetMetaKeyCode("Limits.Lower");
  const std::uint32_t author = QvGetMetaKeyCode("Annotation.Author");
  QvRecordMeta meta;
  // Set replaces what the key held, so the 3 is gone and one entry remains.
  meta.SetInt(priority, 3).SetInt(priority, 5);
  EXPECT_EQ(meta.GetValues(priority), (std::vector<QvMetaEntry>{{priority, {0x05}}}));
  // Add keeps duplicates, so the same number twice makes two entries. RemoveKey first clears the 5
  // left from above.
  meta.RemoveKey(priority).AddInt(priority, 3).AddInt(priority, 3);
  EXPECT_EQ(meta.GetValues(priority).size(), 2u);

  QvRecordMeta ignored;
  // Each call offers a kind the key does not take: an integer for a double key, a double for a
  // string key and a string for a flag. Such calls are dropped without an entry, as is a string
  // under the unknown group 0x0B, so a caller learns of the mismatch only by looking.
  ignored.SetInt(lower, 1).SetDouble(author, 1.0).AddString(QvGetMetaKeyCode("Flags.Readonly"), "x");
  ignored.SetString(0x0B000001, "unknown group");
  EXPECT_TRUE(ignored.IsEmpty());

  meta.AddString(author, "b").AddString(author, "a").AddString(author, "ab");
  // Entries sort by their encoded bytes, where the length comes first: "a" is 01 61, "b" is 01 62
  // and "ab" is 02 61 62.
  const auto authors = meta.GetValues(author);
  ASSERT_EQ(authors.size(), 3u);
  EXPECT_EQ(authors[0].second, QvEncodeMetaString("a"));
  EXPECT_EQ(authors[1].second, QvEncodeMetaString("b"));  // length first: "ab" sorts after "b"
  // Key 0 stands for all keys: two priorities and three authors.
  EXPECT_EQ(meta.GetValues(0).size(), 5u);
  EXPECT_TRUE(meta.GetValues(lower).empty());

  // Values are removed by comparing bytes, not numbers. 0.0 and -0.0 are equal as doubles but
  // differ in the sign bit, so this removal finds nothing.
  meta.AddDouble(lower, 0.0).RemoveDouble(lower, -0.0);
  EXPECT_EQ(meta.GetValues(lower).size(), 1u);  // -0.0 has other bytes
  // One call removes both equal entries with the value 3, so no duplicate is left behind.
  meta.RemoveDouble(lower, 0.0).RemoveInt(priority, 3);
  EXPECT_TRUE(meta.GetValues(lower).empty());
  EXPECT_TRUE(meta.GetValues(priority).empty());
}

TEST(MetaTest, MergeAndSubset) {
  const std::uint32_t upper = QvGetMetaKeyCode("Limits.Upper");
  const std::uint32_t description = QvGetMetaKeyCode("Annotation.Description");
  QvFieldMeta target;
  // The target starts with a unit that conflicts with the other side, a description that the other
  // side lacks, and a limit that both have.
  target.AddFlag(QvGetMetaKeyCode("Units.Length.m")).SetString(description, "kept");
  target.AddDouble(upper, 9.0);
  QvFieldMeta other;
  other.AddFlag(QvGetMetaKeyCode("Units.Energy.kJ")).AddDouble(upper, 1.0).AddDouble(upper, 2.0);
  // Merging treats the three cases differently: the incoming unit displaces the metre, the
  // description stays, and the limit ends up with a single value.
  target.Merge(other);
  EXPECT_EQ(target.GetFlags(), (std::vector<std::uint32_t>{0x08020004}));
  // The greatest entry in byte order wins: 1.0 ends F0 3F, 2.0 ends 00 40.
  EXPECT_EQ(target.GetValues(upper), (std::vector<QvMetaEntry>{{upper, QvEncodeMetaDouble(1.0)}}));
  EXPECT_EQ(target.GetValues(description).size(), 1u);

  // An empty meta is a subset of anything, because it has no entry that could be missing.
  EXPECT_TRUE(QvFieldMeta().IsSubsetOf(other));
  // After the merge the target holds 1.0 but not 2.0, so the second limit in other has no
  // counterpart.
  EXPECT_FALSE(other.IsSubsetOf(target));  // 1.0 under upper is not in target
  QvFieldMeta differentBytes;
  differentBytes.AddDouble(upper, 3.0);
  // Having the same key is not enough: the bytes for 3.0 must be present under it too.
  EXPECT_FALSE(differentBytes.IsSubsetOf(target));
  QvFieldMeta part;
  part.AddFlag(0x08020004).AddDouble(upper, 1.0);
  // Both the flag and the value are found in the merged target, while the target's description
  // does not matter, since extra entries on the larger side are allowed.
  EXPECT_TRUE(part.IsSubsetOf(target));
}

}  // namespace
}  // namespace QvDataFlow
