// The metadata key table as data: one row per subgroup, items numbered from 1 in order
// unless a row gives its own numbers.

#include <cstdint>
#include <map>
#include <string>

#include "dataflow/meta_keys.h"

namespace QvDataFlow {
namespace {

struct KeyRow {
  // The low 16 bits are zero in each row and take the item number, so items up to 0xFFFF stay
  // clear of the next subgroup.
  std::uint32_t prefix;
  // Names separated by '|'; a name written "n=Name" takes item n, later ones count on.
  const char* names;
};

// Position decides the code, so a new name belongs at the end of its row. Units.Length.Ang is
// fifth in the 0x08030000 row and gets 0x08030005; a name put in before it would make it
// 0x08030006 and give its old code to another name. The array holds only integers and pointers to
// literals, so it is ready before any dynamic initialisation runs.
const KeyRow kKeyRows[] = {
    {0x01000000, "Flags.ID|Flags.Annotation|Flags.IsSchema"},
    {0x02000000, "Annotation.Description|Annotation.Author|Annotation.Comments"},
    {0x03000000, "Source.ID|Source.JobID|Source.ServiceID|Source.Version|Source.Query"},
    {0x04000000,
     "Flags.ID|Flags.Deprecated|Flags.Range|Flags.Categorical|Flags.Ordinal|Flags.Invalid|"
     "Flags.Readonly|Flags.DoNotSave|Flags.Independent|Flags.Experimental|Flags.Calculated|"
     "Flags.SDData|Flags.GenericData|Flags.PDBData|Flags.UserCreated|Flags.Optional|"
     "Flags.Predicted"},
    {0x05000000,
     "Hints.Image|Hints.Image_SVG|Hints.Image_PNG|Hints.Image_JPG|Hints.Date|Hints.URL|"
     "Hints.ImageURL|Hints.LargerValuesBetter|Hints.SmallerValuesBetter|Hints.ShardID"},
    {0x05010000,
     "Hints.Chem.PrimaryMol|Hints.Chem.SMILES|Hints.Chem.SMARTS|Hints.Chem.Protein|"
     "Hints.Chem.Receptor|Hints.Chem.Conformer|Hints.Chem.Reaction|Hints.Chem.Markush|"
     "Hints.Chem.FingerPrint|Hints.Chem.SelectivityTarget|Hints.Chem.PrimaryTarget|"
     "Hints.Chem.Ligand|Hints.Chem.Query|Hints.Chem.MolReference|Hints.Chem.ProteinSequence|"
     "Hints.Chem.DNASequence|Hints.Chem.RNASequence|Hints.Chem.InChi|Hints.Chem.InChiKey|"
     "Hints.Chem.NimbraMolURL|Hints.Chem.ChemicalName|Hints.Chem.RotorOffsetCompression|"
     "Hints.Chem.GraphMol|Hints.Chem.Virtual|Hints.Chem.VirtualID|Hints.Chem.CXSMILES"},
    {0x06000000,
     "Display.Hidden|Display.AsMean|Display.AsRange|Display.Precision1|Display.Precision2|"
     "Display.Precision3|Display.Precision4|Display.PreferLog|Display.ColorBy|"
     "Display.MarkerBy|Display.SizeBy|Display.XAxis|Display.YAxis|Display.Rating|"
     "Display.HiddenFrom3D|Display.HiddenFromSpreadsheet|Display.HiddenFromPlot|"
     "Display.HiddenFromTileView|Display.HiddenByDefault"},
    {0x06010000, "Display.Chem.AsDepiction"},
    {0x06020000, "Display.Values.Priority|Display.Values.Precision"},
    // Items 1, 6 and 11 are not assigned.
    {0x07000000,
     "2=Relations.ErrorsFor|Relations.ChildOf|Relations.UnitsFor|Relations.DetailsFor|"
     "7=Relations.MeanFor|Relations.GroupID|Relations.ReplacedBy|Relations.AppliesTo|"
     "12=Relations.CommentFor|Relations.MeasurementUpperLimitFor|"
     "Relations.MeasurementLowerLimitFor|Relations.QualifierFor|Relations.SplitFrom"},
    {0x07010000,
     "Relations.Chem.MolDataFor|Relations.Chem.ConfDataFor|Relations.Chem.AtomDataFor|"
     "Relations.Chem.BondDataFor|Relations.Chem.LigandFor|Relations.Chem.ReceptorFor|"
     "Relations.Chem.QueryFor"},
    {0x08010000,
     "Units.Concentration.M|Units.Concentration.mM|Units.Concentration.uM|"
     "Units.Concentration.nM|Units.Concentration.mg_per_kg|Units.Concentration.ng_per_ml|"
     "Units.Concentration.ppm|Units.Concentration.ppb"},
    {0x08020000,
     "Units.Energy.Cal|Units.Energy.kCal|Units.Energy.J|Units.Energy.kJ|Units.Energy.Hartree|"
     "Units.Energy.eV|Units.Energy.kCal_per_mol|Units.Energy.kJ_per_mol|Units.Energy.kT|"
     "Units.Energy.RT"},
    {0x08030000,
     "Units.Length.m|Units.Length.mm|Units.Length.um|Units.Length.nm|Units.Length.Ang|"
     "Units.Length.Bohr"},
    {0x08040000,
     "Units.Time.s|Units.Time.ms|Units.Time.us|Units.Time.ns|Units.Time.ps|Units.Time.fs|"
     "Units.Time.days|Units.Time.min|Units.Time.hours"},
    {0x08050000,
     "Units.Mass.kg|Units.Mass.g|Units.Mass.mg|Units.Mass.ug|Units.Mass.ng|Units.Mass.Da"},
    {0x08060000,
     "Units.Volume.l|Units.Volume.ml|Units.Volume.ul|Units.Volume.nl|Units.Volume.A3"},
    {0x08070000,
     "Units.Frequency.Hz|Units.Frequency.kHz|Units.Frequency.MHz|Units.Frequency.GHz|"
     "Units.Frequency.THz|Units.Frequency.Recip_cm"},
    {0x08080000, "Units.Temp.C|Units.Temp.F|Units.Temp.K"},
    {0x08090000, "Units.Entropy.kCal_per_mol_K|Units.Entropy.kJ_per_mol_K"},
    {0x080A0000, "Units.Velocity.m_per_s|Units.Velocity.A_per_ps"},
    {0x080B0000,
     "Units.Density.e_per_A3|Units.Density.n_per_A3|Units.Density.item_per_m3|"
     "Units.Density.item_per_cm3"},
    {0x080C0000, "Units.Amount.Mol|Units.Amount.Item"},
    {0x080D0000, "Units.Charge.Coulomb|Units.Charge.PlanckCharge"},
    {0x080E0000, "Units.Angle.rad|Units.Angle.deg"},
    {0x080F0000,
     "Units.Force.N|Units.Force.dyn|Units.Force.H_per_Bohr|Units.Force.eV_per_A|"
     "Units.Force.kJ_per_mol_rad|Units.Force.kJ_per_mol_nm|Units.Force.kJ_per_mol_A|"
     "Units.Force.kCal_per_mol_rad|Units.Force.kCal_per_mol_nm|Units.Force.kCal_per_mol_A"},
    {0x08100000, "Units.Power.W"},
    {0x08110000, "Units.Current.A|Units.Current.mA|Units.Current.uA"},
    {0x08120000, "Units.ElectricalPotential.V"},
    {0x08130000, "Units.MagneticField.T|Units.MagneticField.G"},
    {0x08140000,
     "Units.Pressure.Pa|Units.Pressure.kPa|Units.Pressure.bar|Units.Pressure.atm|"
     "Units.Pressure.mmHg|Units.Pressure.tor"},
    {0x08150000, "Units.DipoleMoment.D|Units.DipoleMoment.statCm"},
    {0x09000000, "Limits.Lower|Limits.Upper"},
    {0x0A000000, "Constraints.AllowedValues|Constraints.Limits"},
};

// Code to name, ascending by code. Flags.ID heads both the 0x01000000 and the 0x04000000 row, so a
// name alone does not identify a code.
struct KeyMaps {
  std::map<std::uint32_t, std::string> fieldKeys;
  std::map<std::uint32_t, std::string> recordKeys;
};

// Splits each row at '|' and numbers the names as it goes. In the 0x07000000 row, "2=" sets item 2
// for Relations.ErrorsFor, the next three names get 3 to 5, "7=" jumps over 6, and
// Relations.AppliesTo ends up at 10, code 0x0700000A.
KeyMaps BuildKeyMaps() {
  KeyMaps maps;
  for (const KeyRow& row : kKeyRows) {
    // The group code of the prefix alone picks the map, so a whole row goes to one of them.
    auto& target = QvGroupCode(row.prefix) == 0x01000000 ? maps.recordKeys : maps.fieldKeys;
    // Restarts for each row; the increment before use makes the first plain name item 1.
    std::uint32_t item = 0;
    const std::string names = row.names;
    std::size_t start = 0;
    // With "A|B" the size is 3: the passes start at 0 and 2, and the last sets start to 4, which
    // ends the loop. A trailing '|' would leave one more pass and register an empty name.
    while (start <= names.size()) {
      std::size_t end = names.find('|', start);
      if (end == std::string::npos) end = names.size();
      std::string name = names.substr(start, end - start);
      const std::size_t equals = name.find('=');
      if (equals != std::string::npos) {
        // The number is read as decimal, and stoul throws if the text before '=' does not begin
        // with one, so '=' can serve only as the item marker.
        item = static_cast<std::uint32_t>(std::stoul(name.substr(0, equals)));
        name.erase(0, equals + 1);
      } else {
        ++item;
      }
      // emplace keeps the first name when a code comes up twice in a map, so explicit item numbers
      // in a row have to rise past those already used.
      target.emplace(row.prefix + item, std::move(name));
      start = end + 1;
    }
  }
  return maps;
}

// Builds both maps on the first call and shares them afterwards; C++ makes concurrent first calls
// wait for the one initialisation.
const KeyMaps& GetKeyMaps() {
  static const KeyMaps maps = BuildKeyMaps();
  return maps;
}

}  // namespace

// Both accessors return references into the one static object, so callers need no copy, and asking
// for either map builds both.
const std::map<std::uint32_t, std::string>& QvMetaKeyNames() { return GetKeyMaps().fieldKeys; }
const std::map<std::uint32_t, std::string>& QvRecordMetaKeyNames() {
  return GetKeyMaps().recordKeys;
}

}  // namespace QvDataFlow
