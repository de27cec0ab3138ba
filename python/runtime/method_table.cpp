/*
 * Turns groups of entries into the array the interpreter reads, first indexing the entries by
 * name, then laying them out in the requested or declared order with their docstrings. The maps
 * and lists hold views and pointers into the caller's arrays, and the finished rows still point at
 * the caller's names and docs, so those must outlive the table.
 */
#include "python/runtime/method_table.h"

#include <string_view>
#include <unordered_map>

namespace QvPy {

std::vector<PyMethodDef> py_build_method_table(std::span<const std::span<const Entry>> groups,
                                               std::span<const char* const> order,
                                               std::span<const DocEntry> docs,
                                               std::string* error) {
  std::unordered_map<std::string_view, const Entry*> byName;
  std::vector<const Entry*> declared;
  for (std::span<const Entry> group : groups) {
    for (const Entry& entry : group) {
      if (!byName.emplace(entry.name, &entry).second) {
        *error = std::string("entry defined twice: ") + entry.name;
        return {};
      }
      declared.push_back(&entry);
    }
  }
  std::unordered_map<std::string_view, const char*> docByName;
  // emplace keeps the first docstring when a name is repeated.
  for (const DocEntry& doc : docs) docByName.emplace(doc.name, doc.doc);

  std::vector<const Entry*> ordered;
  if (order.empty()) {
    ordered = declared;
  } else {
    std::unordered_map<std::string_view, bool> placed;
    for (const char* name : order) {
      auto found = byName.find(name);
      if (found == byName.end()) {
        *error = std::string("ordered name has no entry: ") + name;
        return {};
      }
      if (!placed.emplace(name, true).second) {
        *error = std::string("name ordered twice: ") + name;
        return {};
      }
      ordered.push_back(found->second);
    }
    // The names placed are distinct and known, so equal sizes prove the order complete. With three
    // entries and two ordered names, the loop reports the first declared entry not placed.
    if (ordered.size() != declared.size()) {
      for (const Entry* entry : declared) {
        if (!placed.contains(entry->name)) {
          *error = std::string("entry missing from the order: ") + entry->name;
          return {};
        }
      }
    }
  }

  std::vector<PyMethodDef> table;
  table.reserve(ordered.size() + 1);
  for (const Entry* entry : ordered) {
    auto doc = docByName.find(entry->name);
    table.push_back(PyMethodDef{entry->name, entry->function, entry->flags,
                                doc != docByName.end() ? doc->second : nullptr});
  }
  // Even with no entries the table holds this row, so an empty result can only mean failure.
  table.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
  return table;
}

}  // namespace QvPy
