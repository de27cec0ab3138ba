// The gemmi 0.5.7 facilities the CIF code uses, and the adaptation where that version lacks
// what the CIF code relies on: component descriptions with their full "_chem_comp." rows,
// component tables with model coordinates and quoted ids, numeric entity ids, and the write
// style of one block. Included by cif_gemmi.cpp only, so gemmi is compiled once.

#ifndef QV_CHEM_STRUCTURE_GEMMI_COMPAT_HPP
#define QV_CHEM_STRUCTURE_GEMMI_COMPAT_HPP

#include <gemmi/version.hpp>

static_assert(GEMMI_VERSION[0] == '0' && GEMMI_VERSION[1] == '.' && GEMMI_VERSION[2] == '5' &&
                  GEMMI_VERSION[3] == '.',
              "the CIF code is adapted to gemmi 0.5");

#include <gemmi/align.hpp>     // assign_label_seq_id
#include <gemmi/chemcomp.hpp>  // make_chemcomp_from_block
#include <gemmi/cif.hpp>       // read_memory
#include <gemmi/mmcif.hpp>     // make_structure_from_block, make_seqid
#include <gemmi/pdb.hpp>       // read_pdb_string
#include <gemmi/polyheur.hpp>  // entity set-up
#include <gemmi/to_cif.hpp>    // write_cif_block_to_stream
#include <gemmi/to_mmcif.hpp>  // update_mmcif_block
#include <gemmi/to_pdb.hpp>    // make_pdb_headers

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace QvChem::QvGemmiCompat {

// One "_chem_comp." row: 0.5.7's structures keep no component descriptions.
struct ChemCompInfo {
  std::string id;
  std::string type;
  std::string monNstdFlag;
  std::string name;
  std::string synonyms;
  std::string formula;
  double formulaWeight = 0;
};

// One "_struct_ref_seq_dif." row: a residue where the sequence differs from its database
// reference. 0.5.7's entities keep neither these nor the microheterogeneity flag.
struct SeqDif {
  std::string residueName;
  std::string chain;
  gemmi::SeqId seqid;         // author number
  std::string insertionCode;  // as the row gives it: a code of more than one character is kept
  std::string dbName;
  std::string accession;
  std::string dbResidueName;
  gemmi::SeqId::OptionalNum dbSeqNum;
  std::string details;
};

struct EntityNotes {
  std::vector<SeqDif> seqDifs;
  // The full sequence lists alternative residues (as "_entity_poly_seq" does).
  bool reflectsMicrohetero = false;
};

// The structure the writers fill, with the component descriptions and the entity notes (by
// entity name) beside it.
struct Structure {
  gemmi::Structure st;
  std::vector<ChemCompInfo> chemComps;
  std::map<std::string, EntityNotes> entityNotes;
};

// A residue type as component tables: ids as stored, positions only with coordinates.
struct Component {
  struct Atom {
    std::string id;
    gemmi::Element element = gemmi::El::X;
    int charge = 0;
    double x = 0, y = 0, z = 0;
  };
  struct Bond {
    std::string id1;
    std::string id2;
    gemmi::BondType type = gemmi::BondType::Unspec;
    bool aromatic = false;
    double length = 0;
  };
  std::string name;
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
  bool hasCoordinates = false;
};

// The 33 output groups of the writers in their bit order; 0.5.7 has no modres and auth_all
// (it always writes the author name columns and never the modified-residue category).
struct OutputGroups {
  bool atoms = false, block_name = false, entry = false, database_status = false,
       author = false, cell = false, symmetry = false, entity = false, entity_poly = false,
       struct_ref = false, chem_comp = false, exptl = false, diffrn = false, reflns = false,
       refine = false, title_keywords = false, ncs = false, struct_asym = false,
       origx = false, struct_conf = false, struct_sheet = false, struct_biol = false,
       assembly = false, conn = false, cis = false, modres = false, scale = false,
       atom_type = false, entity_poly_seq = false, tls = false, software = false,
       group_pdb = false, auth_all = false;

  gemmi::MmcifOutputGroups ToGemmi() const {
    gemmi::MmcifOutputGroups g(false);
    g.atoms = atoms; g.block_name = block_name; g.entry = entry;
    g.database_status = database_status; g.author = author; g.cell = cell;
    g.symmetry = symmetry; g.entity = entity; g.entity_poly = entity_poly;
    g.struct_ref = struct_ref; g.chem_comp = chem_comp; g.exptl = exptl; g.diffrn = diffrn;
    g.reflns = reflns; g.refine = refine; g.title_keywords = title_keywords; g.ncs = ncs;
    g.struct_asym = struct_asym; g.origx = origx; g.struct_conf = struct_conf;
    g.struct_sheet = struct_sheet; g.struct_biol = struct_biol; g.assembly = assembly;
    g.conn = conn; g.cis = cis; g.scale = scale; g.atom_type = atom_type;
    g.entity_poly_seq = entity_poly_seq; g.tls = tls; g.software = software;
    g.group_pdb = group_pdb;
    return g;
  }
};

// The values a loop will hold when its rows are one to a line, as mmCIF writers make them:
// its tags times its lines, counted from the first value at to the line that starts the next
// item, and never more than one value per two bytes of those lines; 0 when the first line
// does not hold one row (by a split at blanks) or a text field begins a line.
inline std::size_t EstimateLoopValues(const char* at, const char* end, std::size_t tags) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  const auto lineEnd = [end](const char* p) {
    const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return found != nullptr ? static_cast<const char*>(found) : end;
  };
  const char* p = at;
  const char* stop = lineEnd(p);
  std::size_t values = 0;
  while (p < stop) {
    while (p < stop && blank(*p)) ++p;
    if (p == stop || *p == '#') break;
    ++values;
    while (p < stop && !blank(*p)) ++p;
  }
  if (values != tags || tags == 0) return 0;
  std::size_t lines = 1;
  for (p = stop; p < end;) {
    const char* line = p + 1;
    stop = lineEnd(line);
    p = stop;
    while (line < stop && blank(*line)) ++line;
    if (line == stop) continue;
    const char c = *line;
    if (c == ';') return 0;
    if (c == '_' || c == '#') break;
    const auto starts = [line, stop](const char* word, std::size_t length) {
      if (static_cast<std::size_t>(stop - line) < length) return false;
      for (std::size_t i = 0; i < length; ++i)
        if ((line[i] | 0x20) != word[i]) return false;
      return true;
    };
    if ((c | 0x20) == 'l' && starts("loop_", 5)) break;
    if ((c | 0x20) == 'd' && starts("data_", 5)) break;
    if ((c | 0x20) == 's' && (starts("save_", 5) || starts("stop_", 5))) break;
    if ((c | 0x20) == 'g' && starts("global_", 7)) break;
    ++lines;
  }
  return std::min(tags * lines, static_cast<std::size_t>(p - at) / 2 + 1);
}

// gemmi's actions, the first value of a loop reserving room for the loop's values: a table
// of atom sites otherwise grows by doubling, moving every value string at each step. Each
// value is made in place, as gemmi's action stores it.
template <typename Rule>
struct ReservingAction : gemmi::cif::Action<Rule> {};

template <>
struct ReservingAction<gemmi::cif::rules::loop_value> {
  template <typename Input>
  static void apply(const Input& in, gemmi::cif::Document& out) {
    gemmi::cif::Loop& loop = out.items_->back().loop;
    if (loop.values.empty())
      loop.values.reserve(EstimateLoopValues(in.begin(), in.input().end(), loop.tags.size()));
    loop.values.emplace_back(in.begin(), in.size());
  }
};

// gemmi's read_memory with the reserving actions: the same document.
inline gemmi::cif::Document ReadDocument(const std::string& text) {
  tao::pegtl::memory_input<> in(text.data(), text.size(), "string");
  gemmi::cif::Document doc;
  doc.source = in.source();
  tao::pegtl::parse<gemmi::cif::rules::file, ReservingAction, gemmi::cif::Errors>(in, doc);
  gemmi::cif::check_for_missing_values(doc);
  gemmi::cif::check_for_duplicates(doc);
  return doc;
}

// Pdbx is 0.5.7's name for pairs before single-row loops and "#" between categories.
inline void WriteBlock(std::ostream& os, const gemmi::cif::Block& block) {
  gemmi::cif::write_cif_block_to_stream(os, block, gemmi::cif::Style::Pdbx);
}

inline bool HasTag(gemmi::cif::Block& block, const std::string& tag) {
  return block.find_values(tag).item() != nullptr;
}

inline bool HasCategory(gemmi::cif::Block& block, const std::string& category) {
  return block.find_mmcif_category(category).ok();
}

inline std::string NumberOrQmark(double value, int decimals) {
  if (!std::isfinite(value)) return "?";
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

inline std::string TextOrQmark(const std::string& text) {
  return text.empty() ? "?" : gemmi::cif::quote(text);
}

// Replaces the "_chem_comp." loop 0.5.7 writes (id and type "." of each residue name) by the
// rows of the descriptions.
inline void WriteChemCompRows(const std::vector<ChemCompInfo>& comps, gemmi::cif::Block& block) {
  gemmi::cif::Loop& loop = block.init_mmcif_loop(
      "_chem_comp.",
      {"id", "type", "mon_nstd_flag", "name", "pdbx_synonyms", "formula", "formula_weight"});
  for (const ChemCompInfo& cc : comps)
    loop.add_row({gemmi::cif::quote(cc.id), TextOrQmark(cc.type),
                  cc.monNstdFlag.empty() ? "." : gemmi::cif::quote(cc.monNstdFlag),
                  TextOrQmark(cc.name), TextOrQmark(cc.synonyms), TextOrQmark(cc.formula),
                  cc.formulaWeight > 0 ? NumberOrQmark(cc.formulaWeight, 3) : "?"});
}

// The "_struct_ref_seq_dif." rows of the entities' sequence differences, after the reference
// tables gemmi wrote: each row names the "_struct_ref_seq" alignment of its chain.
inline void WriteSeqDifRows(const Structure& structure, gemmi::cif::Block& block) {
  using gemmi::cif::quote;
  std::map<std::string, std::string> alignOfChain;
  for (auto row : block.find("_struct_ref_seq.", {"align_id", "pdbx_strand_id"}))
    alignOfChain.emplace(row.str(1), row.str(0));
  gemmi::cif::Loop& loop = block.init_mmcif_loop(
      "_struct_ref_seq_dif.",
      {"align_id", "pdbx_pdb_id_code", "mon_id", "pdbx_pdb_strand_id", "seq_num",
       "pdbx_pdb_ins_code", "pdbx_seq_db_name", "pdbx_seq_db_accession_code", "db_mon_id",
       "pdbx_seq_db_seq_num", "details", "pdbx_auth_seq_num", "pdbx_ordinal"});
  const auto entry = structure.st.info.find("_entry.id");
  const std::string code = entry != structure.st.info.end() ? quote(entry->second) : "?";
  int ordinal = 0;
  for (const auto& [name, notes] : structure.entityNotes)
    for (const SeqDif& d : notes.seqDifs) {
      const auto align = alignOfChain.find(d.chain);
      loop.add_row(
          {align != alignOfChain.end() ? align->second : "?", code, TextOrQmark(d.residueName),
           TextOrQmark(d.chain), "?",
           d.insertionCode.empty() || d.insertionCode == " " ? "?" : quote(d.insertionCode),
           TextOrQmark(d.dbName), TextOrQmark(d.accession), TextOrQmark(d.dbResidueName),
           d.dbSeqNum ? std::to_string(*d.dbSeqNum) : "?", TextOrQmark(d.details),
           d.seqid.num ? std::to_string(*d.seqid.num) : "?", std::to_string(++ordinal)});
    }
  if (ordinal == 0) block.find_mmcif_category("_struct_ref_seq_dif.").erase();
}

// Appends one component to the "_chem_comp_atom." and "_chem_comp_bond." tables, with the
// model coordinate columns when it has coordinates. 0.5.7's add_chemcomp_to_block writes
// neither coordinates nor quoted ids.
inline void AddComponentTables(const Component& cc, gemmi::cif::Block& block) {
  using gemmi::cif::quote;
  std::vector<std::string> atomTags = {"comp_id", "atom_id", "type_symbol", "type_energy",
                                       "charge"};
  if (cc.hasCoordinates)
    atomTags.insert(atomTags.end(), {"model_Cartn_x", "model_Cartn_y", "model_Cartn_z"});
  gemmi::cif::Table atoms = block.find_or_add("_chem_comp_atom.", atomTags);
  const std::string comp = quote(cc.name);
  for (const Component::Atom& a : cc.atoms) {
    std::vector<std::string> row = {comp, quote(a.id), a.element.name(), "?",
                                    std::to_string(a.charge)};
    if (cc.hasCoordinates) {
      row.push_back(NumberOrQmark(a.x, 3));
      row.push_back(NumberOrQmark(a.y, 3));
      row.push_back(NumberOrQmark(a.z, 3));
    }
    // A table made for other columns (a component of another kind before) keeps its width.
    row.resize(atoms.width(), "?");
    atoms.append_row(row);
  }
  gemmi::cif::Table bonds = block.find_or_add(
      "_chem_comp_bond.", {"comp_id", "atom_id_1", "atom_id_2", "type", "aromatic", "value_dist",
                           "value_dist_esd", "value_dist_nucleus", "value_dist_nucleus_esd"});
  for (const Component::Bond& b : cc.bonds) {
    std::vector<std::string> row = {comp, quote(b.id1), quote(b.id2),
                                    gemmi::bond_type_to_string(b.type), b.aromatic ? "y" : "n",
                                    NumberOrQmark(b.length, 3), "0", "?", "?"};
    row.resize(bonds.width(), "?");
    bonds.append_row(row);
  }
}

inline bool IsNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// 0.5.7's ensure_entities names new entities after the chain ("A"), the residue ("ALA!") or
// "water"; the writers give them numbers: the entity id of their first residue when no other
// entity has it, else the next free number.
inline void NumberEntities(gemmi::Structure& st) {
  std::set<std::string> used;
  int highest = 0;
  for (const gemmi::Entity& ent : st.entities)
    if (IsNumber(ent.name)) {
      used.insert(ent.name);
      highest = std::max(highest, std::atoi(ent.name.c_str()));
    }
  for (gemmi::Entity& ent : st.entities) {
    if (IsNumber(ent.name)) continue;
    std::string wanted;
    for (const gemmi::Model& model : st.models) {
      for (const gemmi::Chain& chain : model.chains)
        for (const gemmi::Residue& res : chain.residues)
          if (!ent.subchains.empty() && res.subchain == ent.subchains.front()) {
            wanted = res.entity_id;
            break;
          }
      break;  // the first model names them
    }
    if (!IsNumber(wanted) || used.count(wanted) != 0) wanted = std::to_string(++highest);
    highest = std::max(highest, std::atoi(wanted.c_str()));
    used.insert(wanted);
    ent.name = wanted;
  }
}

}  // namespace QvChem::QvGemmiCompat

#endif
