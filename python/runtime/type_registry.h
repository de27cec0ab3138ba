// The pointer-type registry shared by every module of the family: the record layouts, the
// name hash of the cast tables, joining a module's types to the ring, and the two lookups.
// Other modules read and write these records with their own code, so every field order and
// width below is a binary interface. Nothing here touches the interpreter.

#ifndef QV_PYTHON_RUNTIME_TYPE_REGISTRY_H
#define QV_PYTHON_RUNTIME_TYPE_REGISTRY_H

#include <cstddef>
#include <cstdint>
#include <memory>   // the records a module table owns
#include <vector>

struct _object;  // PyObject, without the interpreter headers

namespace QvPy {

struct RegistryType;

// Turns a pointer of the source type into one of the target type. Sets *madeNew when it
// made a new object the caller must free.
using CastConverter = void* (*)(void* from, int* madeNew);

struct RegistryCast {
  RegistryType* type;       // source type; null ends an initial cast array
  CastConverter converter;  // null: the pointer is used unchanged
  RegistryCast* link;       // first entry: next block; others: entry of the k-th smallest hash
  std::uint32_t value;      // first entry: number of further entries; others: the hash
};

struct ProxyClassInfo {
  _object* klass;
  _object* newraw;   // set only for class objects that are not types
  _object* newargs;
  _object* destroy;  // the class's "__swig_destroy__"
  int delargs;       // the destroy function takes an argument tuple
  int implicitconv;  // always 0
  void* pytype;      // always null
};

struct RegistryType {
  const char* name;   // "_p_QvFP__QvFP"
  const char* str;    // display form, alternatives separated by '|'
  void* dcast;        // unused
  RegistryCast* cast;
  ProxyClassInfo* clientdata;
  int owndata;        // this record frees clientdata at shutdown
};

struct RegistryModule {
  RegistryType** types;  // name order, null after the last once joined
  std::size_t size;
  RegistryModule* next;  // the ring; the record itself when alone
  RegistryType** type_initial;
  RegistryCast** cast_initial;
  void* clientdata;
};

static_assert(sizeof(void*) == 8, "the shared record layouts are those of 64-bit processes");
static_assert(sizeof(RegistryCast) == 32);
static_assert(sizeof(ProxyClassInfo) == 48);
static_assert(sizeof(RegistryType) == 48);
static_assert(sizeof(RegistryModule) == 48);
static_assert(offsetof(RegistryType, clientdata) == 32 && offsetof(RegistryType, owndata) == 40);
static_assert(offsetof(RegistryCast, value) == 24);

// The 32-bit hash that orders the further entries of a cast block.
std::uint32_t py_type_name_hash(const char* name);

// The cast entry of target that accepts wrapped pointers of the named source type, or null.
RegistryCast* py_cast_lookup(const char* sourceName, const RegistryType* target);

// The record named exactly name in a module's name-sorted types, or null.
RegistryType* RegistryFindInModule(const RegistryModule& module, const char* name);

// Puts self into the ring right after head unless it is already in it; false when it was.
bool RegistryRingInsert(RegistryModule& head, RegistryModule& self);

// Adopts the records of other ring members for types they already registered and attaches
// self's cast blocks to the records in use. Run once per process, after the ring insert.
void RegistryMerge(RegistryModule& self);

// A type by registry name or, failing that, by any '|'-separated alternative of a display
// form with blanks ignored on both sides, searched over the whole ring from head.
RegistryType* RegistryFindByDisplay(RegistryModule& head, const char* text);

// A module's static description of its types: names in byte order with display forms, and
// the casts beyond each type's own.
struct TypeDesc {
  const char* name;
  const char* display;
};
struct CastDesc {
  unsigned target;  // index of the type that accepts
  unsigned source;  // index of the type accepted
  CastConverter converter;
};

// The records a module contributes to the ring, built from its description. The records
// live as long as the process: other modules keep pointers into them.
class RegistryTable {
 public:
  RegistryTable(const TypeDesc* types, std::size_t count, const CastDesc* casts,
                std::size_t castCount);
  RegistryTable(const RegistryTable&) = delete;
  RegistryTable& operator=(const RegistryTable&) = delete;

  RegistryModule& Module() { return module_; }
  // The record in use for type i: the module's own before the merge, the shared one after.
  RegistryType* Type(unsigned i) const { return module_.types[i]; }
  std::size_t Size() const { return module_.size; }

 private:
  RegistryModule module_{};
  std::unique_ptr<RegistryType[]> records_;
  std::vector<RegistryType*> types_;     // size + 1 slots, for the null end
  std::vector<RegistryType*> initial_;
  std::vector<std::unique_ptr<RegistryCast[]>> castArrays_;
  std::vector<RegistryCast*> castInitial_;
};

// True when the names are in strictly increasing byte order, as the binary searches need.
bool RegistryNamesSorted(const TypeDesc* types, std::size_t count);

}  // namespace QvPy

#endif
