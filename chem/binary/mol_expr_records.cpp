/*
 * Stores query expression trees as nested records and rebuilds them. A node's body is a kind byte
 * followed by a small payload or by its operands, each a complete expression record, so the depth
 * of the tree becomes the depth of recursion. For a query molecule one record lists the atom
 * expressions and then the bond expressions without any index; they are matched by position alone,
 * so the graph must be read first and both sides must walk the members in the same order. Bodies
 * are built in memory because their length goes ahead of them.
 */
#include "chem/binary/mol_expr_records.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/binary/mol_records.h"
#include "chem/smiles/query_expr.h"
#include "foundation/error_handler.h"
#include "foundation/iterator.h"
#include "records/generic_record_fxns.h"
#include "records/record_decode.h"
#include "records/record_framing.h"
#include "records/record_reader.h"

namespace QvChem {

using QvSystem::QvBReturn;

namespace {

// A stream holds a 64 KiB buffer, so the streams of nested levels live on the heap: a deep
// expression must not take the stack with it.
using InStream = std::unique_ptr<QvPlatform::qvisstream>;
using OutStream = std::unique_ptr<QvPlatform::qvosstream>;

void PutByte(QvPlatform::qvostream& out, unsigned char byte) { out.write(&byte, 1); }

// The low 8 bits of the value; values outside low..high do not survive and are reported.
void PutSmall(QvPlatform::qvostream& out, long long value, long long low = 0,
              long long high = 255) {
  // A value out of range is reported but still written, cut to its low byte: 300 is stored as 44.
  if (value < low || value > high)
    QvSystem::QvErrorHandler::Warning(
        "expression value %lld does not fit the one byte QvBinary keeps of it", value);
  PutByte(out, static_cast<unsigned char>(value & 0xFF));
}

// Five bytes in all: the flag, then the value with its low byte first, so 258 follows the flag as
// 2, 1, 0, 0.
void PutInt32(QvPlatform::qvostream& out, uint32_t value) {
  PutByte(out, QvSystem::QvBHostByteOrderFlag());
  const unsigned char bytes[4] = {static_cast<unsigned char>(value),
                                  static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 24)};
  out.write(bytes, 4);
}

// One hydrogen count stands for the term: "exactly one" for two open bounds, the count of a
// closed one; a true range has no stored form.
int HCountOf(const QvHCountExpr& expr) {
  if (expr.GetLow() < 0 && expr.GetHigh() < 0) return 1;
  // One open bound also counts as a range: 2 with an open upper bound of -1 warns and gives 2,
  // just as 2 to 4 does.
  if (expr.GetLow() != expr.GetHigh())
    QvSystem::QvErrorHandler::Warning(
        "hydrogen count range %d to %d is kept as its lower bound in QvBinary file",
        expr.GetLow(), expr.GetHigh());
  return expr.GetLow() >= 0 ? expr.GetLow() : expr.GetHigh();
}

// Null when the object is not an E. WriteBody selects by the kind number and then checks the class
// with this, so a kind that does not match its class ends in the warning there and not in a bad
// cast.
template <class E>
const E* As(const QvExprBase& expr) {
  return dynamic_cast<const E*>(&expr);
}

bool WriteOperand(QvPlatform::qvostream& out, const QvExprBase* operand,
                  QvSystem::QvBinaryIOHandlerBase& handler) {
  // A combinator without its operand keeps the kind byte alone, which reads back as nothing.
  return operand == nullptr || QvSystem::QvBWriteTypedRecord<QvExprBase>(out, *operand, handler);
}

// The payload of expr (kind byte included); false when an operand could not be written.
bool WriteBody(QvPlatform::qvostream& body, const QvExprBase& expr,
               QvSystem::QvBinaryIOHandlerBase& handler) {
  const unsigned kind = expr.GetExprType();
  // The kind goes out before any branch is taken, so a branch that finds no matching class still
  // leaves a readable one-byte body.
  PutByte(body, static_cast<unsigned char>(kind & 0xFF));
  // Branches that handled their payload return; those that break meet at the warning below the
  // switch and still give true, since a body of the kind alone is a valid record.
  switch (kind) {
    case QvExprKind::And:
      // Left goes before right, and a failing left stops the right from being tried. With only one
      // operand present the body holds a single record, from which ReadCombinator builds nothing.
      if (const auto* e = As<QvAndExpr>(expr))
        return WriteOperand(body, e->GetLeft(), handler) &&
               WriteOperand(body, e->GetRight(), handler);
      break;
    case QvExprKind::Or:
      if (const auto* e = As<QvOrExpr>(expr))
        return WriteOperand(body, e->GetLeft(), handler) &&
               WriteOperand(body, e->GetRight(), handler);
      break;
    case QvExprKind::Not:
      if (const auto* e = As<QvNotExpr>(expr)) return WriteOperand(body, e->GetChild(), handler);
      break;
    // These kinds have no payload; the kind byte says it all.
    case QvExprKind::Const:
    case QvExprKind::DefaultEdge:
    case QvExprKind::Metal:
    case QvExprKind::Halogen:
      return true;
    case QvExprKind::Recurs:
      QvSystem::QvErrorHandler::Warning(
          "recursive expression written to QvBinary file without its pattern");
      return true;
    case QvExprKind::Element:
      // PutSmall returns nothing, so the comma operator supplies the true that this and the
      // following branches return.
      if (const auto* e = As<QvElementExpr>(expr)) return PutSmall(body, e->GetElem()), true;
      break;
    case QvExprKind::AromElem:
      if (const auto* e = As<QvAromElemExpr>(expr)) {
        PutSmall(body, e->GetElem());
        PutByte(body, e->GetAromatic() ? 1 : 0);
        return true;
      }
      break;
    case QvExprKind::Aromatic:
      if (const auto* e = As<QvAromaticExpr>(expr)) return PutByte(body, e->GetAromatic()), true;
      break;
    case QvExprKind::Mass:
      if (const auto* e = As<QvMassExpr>(expr)) return PutSmall(body, e->GetMass()), true;
      break;
    case QvExprKind::HCount:
      if (const auto* e = As<QvHCountExpr>(expr)) return PutSmall(body, HCountOf(*e)), true;
      break;
    case QvExprKind::MinHCount:
      if (const auto* e = As<QvMinHCountExpr>(expr)) return PutSmall(body, e->GetMinimum()), true;
      break;
    case QvExprKind::Charge:
      // The one signed payload: -2 is within range and stored as 254, which ReadPrimitive turns
      // back into -2.
      if (const auto* e = As<QvChargeExpr>(expr))
        return PutSmall(body, e->GetCharge(), -128, 127), true;
      break;
    case QvExprKind::Connect:
      if (const auto* e = As<QvConnectExpr>(expr)) return PutSmall(body, e->GetCount()), true;
      break;
    // Two classes are accepted for this kind and stored alike; ReadPrimitive makes a QvDegreeExpr
    // from either.
    case QvExprKind::Degree:
      if (const auto* e = As<QvDegreeExpr>(expr)) return PutSmall(body, e->GetCount()), true;
      if (const auto* e = As<QvHvyDegreeExpr>(expr)) return PutSmall(body, e->GetCount()), true;
      break;
    case QvExprKind::MinDegree:
      if (const auto* e = As<QvMinDegreeExpr>(expr)) return PutSmall(body, e->GetMinimum()), true;
      break;
    case QvExprKind::Implicit:
      if (const auto* e = As<QvImplicitExpr>(expr)) return PutSmall(body, e->GetCount()), true;
      break;
    case QvExprKind::Ring:
      if (const auto* e = As<QvRingExpr>(expr)) return PutByte(body, e->GetRing()), true;
      break;
    case QvExprKind::Size:
      if (const auto* e = As<QvSizeExpr>(expr)) return PutSmall(body, e->GetSize()), true;
      break;
    case QvExprKind::RingBondCount:
      if (const auto* e = As<QvRingBondCountExpr>(expr)) return PutSmall(body, e->GetCount()), true;
      break;
    case QvExprKind::Valence:
      if (const auto* e = As<QvValenceExpr>(expr)) return PutSmall(body, e->GetValence()), true;
      break;
    case QvExprKind::Hyb:
      if (const auto* e = As<QvHybExpr>(expr)) return PutSmall(body, e->GetHyb()), true;
      break;
    case QvExprKind::Stereo:
      if (const auto* e = As<QvStereoExpr>(expr)) return PutSmall(body, e->GetStereo()), true;
      break;
    case QvExprKind::BondOrder:
      if (const auto* e = As<QvBondOrderExpr>(expr)) return PutSmall(body, e->GetOrder()), true;
      break;
    case QvExprKind::IntType:
      // Stored in full 32 bits. The cast keeps the bit pattern of a negative type, and ReadInt32
      // casts it back: -1 travels as 0xFFFFFFFF.
      if (const auto* e = As<QvIntTypeExpr>(expr))
        return PutInt32(body, static_cast<uint32_t>(e->GetIntType())), true;
      break;
    case QvExprKind::StringType:
      if (const auto* e = As<QvStringTypeExpr>(expr)) {
        const std::string& text = e->GetTypeName();
        // The length goes before the text and no terminator is written. An empty text gives length
        // 0, from which the reader builds nothing.
        QvSystem::QvBWriteDataLength(body, static_cast<uint64_t>(text.size()));
        body.write(text);
        return true;
      }
      break;
    case QvExprKind::SymClass:
      if (const auto* e = As<QvSymClassExpr>(expr)) return PutInt32(body, e->GetSymClass()), true;
      break;
    default:
      break;
  }
  QvSystem::QvErrorHandler::Warning("attempt to write unknown expression to QvBinary file");
  return true;
}

// One nested expression record into a fresh slot, owned by the caller.
QvBReturn ReadOperand(QvPlatform::qvistream& in, std::unique_ptr<QvExprBase>& operand,
                      QvSystem::QvBinaryIOHandlerBase& handler) {
  // The slot starts null, so a record that builds nothing gives Success with an empty operand;
  // callers have to check both. The pointer is taken over before returning, so a node left by a
  // failed read is freed too.
  QvExprBase* slot = nullptr;
  const QvBReturn result = QvSystem::QvBReadTypedRecord<QvExprBase*>(in, slot, handler);
  operand.reset(slot);
  return result;
}

// The combinators: operands from the bytes after the kind byte.
QvBReturn ReadCombinator(unsigned kind, QvSystem::QvBByteCursor& cursor,
                         QvSystem::QvBinaryIOHandlerBase& handler,
                         std::unique_ptr<QvExprBase>& made) {
  // A kind byte without operands is no error: made stays empty and the caller builds nothing.
  if (cursor.AtEnd()) return QvBReturn::Success;
  InStream operands = std::make_unique<QvPlatform::qvisstream>();
  // The stream covers only what is left of this body, so an operand cannot read into the record
  // after it.
  operands->openstring(cursor.Position(), cursor.Remaining(), false);
  std::unique_ptr<QvExprBase> first, second;
  if (const QvBReturn read = ReadOperand(*operands, first, handler); read != QvBReturn::Success)
    return read;
  if (kind == QvExprKind::Not) {
    if (first) made = std::make_unique<QvNotExpr>(first.release());
    return QvBReturn::Success;
  }
  // A lone operand under And or Or is dropped, not promoted to stand for the combinator.
  if (QvSystem::QvBAtEnd(*operands)) return QvBReturn::Success;
  if (const QvBReturn read = ReadOperand(*operands, second, handler); read != QvBReturn::Success)
    return read;
  // Both operands are needed; one without the other is freed on return. An And whose left side is
  // a Recurs record is therefore not built, and neither is any combinator above it.
  if (first && second) {
    if (kind == QvExprKind::And)
      made = std::make_unique<QvAndExpr>(first.release(), second.release());
    else
      made = std::make_unique<QvOrExpr>(first.release(), second.release());
  }
  return QvBReturn::Success;
}

int32_t ReadInt32(QvSystem::QvBByteCursor& cursor) {
  const int flag = cursor.get();
  // Zeroed so that bytes missing from a short body count as 0; without a flag byte nothing is
  // swapped.
  unsigned char bytes[4] = {0, 0, 0, 0};
  cursor.read(bytes, 4);
  if (flag >= 0 && QvSystem::QvBByteOrderDiffers(static_cast<unsigned char>(flag)))
    QvSystem::QvBSwapElements(bytes, 4, 4);
  // Each byte is widened to 32 unsigned bits before the shift, since shifting a byte of 128 or
  // more by 24 would reach the sign bit of an int.
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) |
                              static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 |
                              static_cast<uint32_t>(bytes[3]) << 24);
}

// Kinds with a wider payload come first, then those with none, and the rest share one fetched
// byte. A null result means that nothing is built, not that reading failed.
std::unique_ptr<QvExprBase> ReadPrimitive(unsigned kind, QvSystem::QvBByteCursor& cursor) {
  if (kind == QvExprKind::IntType) return std::make_unique<QvIntTypeExpr>(ReadInt32(cursor));
  if (kind == QvExprKind::SymClass)
    return std::make_unique<QvSymClassExpr>(static_cast<uint32_t>(ReadInt32(cursor)));
  if (kind == QvExprKind::StringType) {
    uint64_t length = 0;
    if (!QvSystem::QvBDecode::Length(cursor, 0xFFFFFFFFull, length) || length == 0) return nullptr;
    // Cut at the end of the body and at the first zero byte.
    const uint64_t size = std::min<uint64_t>(length, cursor.Remaining());
    const char* text = reinterpret_cast<const char*>(cursor.Position());
    const void* zero = std::memchr(text, 0, size);
    // With a length of 10 but only 5 bytes left, holding a, b, 0, c, d, size is 5 and kept is 2,
    // giving "ab".
    const size_t kept = zero ? static_cast<const char*>(zero) - text : size;
    return std::make_unique<QvStringTypeExpr>(std::string(text, kept));
  }
  // These return before the payload byte is fetched, so a body of the kind alone is complete for
  // them.
  switch (kind) {
    case QvExprKind::Const: return std::make_unique<QvConstExpr>();
    case QvExprKind::DefaultEdge: return std::make_unique<QvDefaultEdgeExpr>();
    case QvExprKind::Metal: return std::make_unique<QvMetalExpr>();
    case QvExprKind::Halogen: return std::make_unique<QvHalogenExpr>();
    default: break;
  }
  // One payload byte; a missing one reads as 0xFF.
  const int stored = cursor.get();
  const int byte = stored < 0 ? 0xFF : stored;
  // The signed view of the same byte, used for charges only: 254 is -2 here but 254 for a mass,
  // and a missing byte becomes charge -1.
  const int charge = static_cast<signed char>(static_cast<unsigned char>(byte));
  switch (kind) {
    case QvExprKind::Element: return std::make_unique<QvElementExpr>(byte);
    // The element comes first in the body and the flag second, the reverse of the constructor's
    // order. A missing flag reads as a negative number, which counts as aromatic.
    case QvExprKind::AromElem: {
      const int flag = cursor.get();
      return std::make_unique<QvAromElemExpr>(flag != 0, byte);
    }
    case QvExprKind::Aromatic: return std::make_unique<QvAromaticExpr>(byte != 0);
    case QvExprKind::Mass: return std::make_unique<QvMassExpr>(byte);
    // The count becomes both bounds, so 2 reads back as exactly 2; this is the reading side of
    // HCountOf.
    case QvExprKind::HCount: return std::make_unique<QvHCountExpr>(byte, byte);
    case QvExprKind::MinHCount: return std::make_unique<QvMinHCountExpr>(byte);
    case QvExprKind::Charge: return std::make_unique<QvChargeExpr>(charge);
    case QvExprKind::Connect: return std::make_unique<QvConnectExpr>(byte);
    case QvExprKind::Degree: return std::make_unique<QvDegreeExpr>(byte);
    case QvExprKind::MinDegree: return std::make_unique<QvMinDegreeExpr>(byte);
    case QvExprKind::Implicit: return std::make_unique<QvImplicitExpr>(byte);
    case QvExprKind::Ring: return std::make_unique<QvRingExpr>(byte != 0);
    case QvExprKind::Size: return std::make_unique<QvSizeExpr>(byte, true);
    case QvExprKind::RingBondCount: return std::make_unique<QvRingBondCountExpr>(byte);
    case QvExprKind::Valence: return std::make_unique<QvValenceExpr>(byte);
    case QvExprKind::Hyb: return std::make_unique<QvHybExpr>(byte);
    case QvExprKind::Stereo: return std::make_unique<QvStereoExpr>(byte);
    case QvExprKind::BondOrder: return std::make_unique<QvBondOrderExpr>(byte);
    default: return nullptr;
  }
}

// A cast across to the part that holds the expression, null when the member has none. The two
// overloads let the member templates below serve atoms and bonds alike.
QvQBase* HolderOf(QvAtomBase* member) { return dynamic_cast<QvQBase*>(member); }
QvQBase* HolderOf(QvBondBase* member) { return dynamic_cast<QvQBase*>(member); }

// Every member's expression as a nested record; false (and a warning) at the first without.
template <class Member>
bool WriteMembers(QvPlatform::qvostream& body, QvSystem::QvIterBase<Member>* members,
                  const char* missing, QvSystem::QvBinaryIOHandlerBase& handler) {
  for (QvSystem::QvOwnedIter<Member> it(members); it && it->IsValid(); it->Next()) {
    const QvQBase* holder = HolderOf(it->Target());
    const QvExprBase* expr = holder != nullptr ? holder->GetExpr() : nullptr;
    // Writing has to stop here: the records carry no index, so a skipped member would shift each
    // later expression onto the wrong atom or bond.
    if (expr == nullptr) {
      QvSystem::QvErrorHandler::Warning("%s", missing);
      return false;
    }
    if (!QvSystem::QvBWriteTypedRecord<QvExprBase>(body, *expr, handler)) return false;
  }
  return true;
}

// Atoms and bonds are read from the same stream, each call going on where the last one stopped:
// with 3 atoms and 2 bonds, records 1 to 3 go to the atoms and 4 and 5 to the bonds. Too few
// records give IncorrectSize; any after the last bond are not looked at.
template <class Member>
QvBReturn ReadMembers(QvPlatform::qvistream& records, QvSystem::QvIterBase<Member>* members,
                      QvSystem::QvBinaryIOHandlerBase& handler) {
  for (QvSystem::QvOwnedIter<Member> it(members); it && it->IsValid(); it->Next()) {
    if (QvSystem::QvBAtEnd(records)) return QvBReturn::IncorrectSize;
    std::unique_ptr<QvExprBase> expr;
    if (const QvBReturn read = ReadOperand(records, expr, handler); read != QvBReturn::Success)
      return read;
    // The pointer is only lent: expr deletes the node at the end of this pass. It is null when the
    // record built nothing, and a member without a holder still uses up its record.
    if (QvQBase* holder = HolderOf(it->Target())) holder->SetExpr(expr.get());
  }
  return QvBReturn::Success;
}

}  // namespace

bool QvExprWriteFxn::Write(QvPlatform::qvostream& out, const QvExprBase& expr,
                           QvSystem::QvBinaryIOHandlerBase& handler) {
  OutStream body = std::make_unique<QvPlatform::qvosstream>();
  // The body is finished before out is touched, so a failing operand leaves no half-written
  // record. For Not over element 6 the inner body is two bytes, the kind and 6, and the outer body
  // is its kind followed by the whole inner record.
  if (!WriteBody(*body, expr, handler)) return false;
  QvSystem::QvBWriteTag(out, kTag);
  const std::string bytes = body->TakeString();
  QvSystem::QvBWriteDataLength(out, static_cast<uint64_t>(bytes.size()));
  out.write(bytes);
  return true;
}

QvBReturn QvExprReadFxn::Read(QvPlatform::qvistream& in, QvExprBase*& slot, uint64_t length,
                              QvSystem::QvBinaryIOHandlerBase& handler) {
  std::vector<unsigned char> body;
  if (!QvSystem::QvBReadBytes(in, length, body)) return QvBReturn::IncorrectSize;
  QvSystem::QvBByteCursor cursor(body.data(), body.size());
  const int stored = cursor.get();
  // An empty body builds nothing and leaves the slot alone.
  if (stored < 0) return QvBReturn::Success;
  const unsigned kind = static_cast<unsigned>(stored);
  std::unique_ptr<QvExprBase> made;
  if (kind == QvExprKind::And || kind == QvExprKind::Or || kind == QvExprKind::Not) {
    if (const QvBReturn read = ReadCombinator(kind, cursor, handler, made);
        read != QvBReturn::Success)
      return read;
  } else if (kind == QvExprKind::Recurs) {
    // A warning, not an error: with errors fatal, one stored pattern would end the program.
    QvSystem::QvErrorHandler::Warning("Recurs not implemented yet, dammit!");
  } else if (kind != 0 && kind < 30) {
    // Kind 0 and kinds from 30 up never get here: 45, say, gives Success without a warning and an
    // untouched slot. The body was taken from the stream whole, so the next record can still be
    // read.
    made = ReadPrimitive(kind, cursor);
  }
  // The slot is overwritten without deleting what it pointed to, so callers should pass one that
  // owns nothing, as ReadOperand does with its null.
  if (made) slot = made.release();
  return QvBReturn::Success;
}

bool QvQMolExprWriteFxn::Write(QvPlatform::qvostream& out, const QvQMolBase& mol,
                               QvSystem::QvBinaryIOHandlerBase& handler) {
  OutStream body = std::make_unique<QvPlatform::qvosstream>();
  // Atoms go first, as the reader expects, and a missing atom expression ends the write before any
  // bond is tried. Both go into the memory body, so failure leaves out unchanged.
  if (!WriteMembers(*body, mol.GetQAtoms(), "unable to write QvQMolBase -- missing atom expression",
                    handler) ||
      !WriteMembers(*body, mol.GetQBonds(), "unable to write QvQMolBase -- mising bond expression",
                    handler))
    return false;
  const std::string bytes = body->TakeString();
  // A record of length 0 reads as the end of the records around it, so a molecule with
  // neither atoms nor bonds writes none: reading finds nothing to set either way.
  if (bytes.empty()) return true;
  QvSystem::QvBWriteTag(out, kTag);
  QvSystem::QvBWriteDataLength(out, static_cast<uint64_t>(bytes.size()));
  out.write(bytes);
  return true;
}

QvBReturn QvQMolExprReadFxn::Read(QvPlatform::qvistream& in, QvQMolBase& mol, uint64_t length,
                                  QvSystem::QvBinaryIOHandlerBase& handler) {
  std::vector<unsigned char> body;
  if (!QvSystem::QvBReadBytes(in, length, body)) return QvBReturn::IncorrectSize;
  InStream records = std::make_unique<QvPlatform::qvisstream>();
  records->openstring(body.data(), body.size(), false);
  // The molecule's own atom and bond lists decide how many records are read. If it has atoms but
  // the body is empty, the first atom gives IncorrectSize.
  if (const QvBReturn read = ReadMembers(*records, mol.GetQAtoms(), handler);
      read != QvBReturn::Success)
    return read;
  return ReadMembers(*records, mol.GetQBonds(), handler);
}

QvBReturn QvQMolBaseReadFxn::Read(QvPlatform::qvistream& in, QvQMolBase& mol, uint64_t length,
                                  QvSystem::QvBinaryIOHandlerBase& handler) {
  // A 3D query molecule without atoms writes no graph record (its body would be empty): as
  // inside a graph record, no record of the dimension means 3D.
  mol.SetDimension(3);
  // Runs after the default is set, so that a dimension found among the sub-records replaces the 3
  // and not the other way round.
  return QvSystem::QvGroupReadFxn<QvQMolBase, QvQMolBase>(kTag).Read(in, mol, length, handler);
}

QvBReturn QvQMolGraphReadFxn::Read(QvPlatform::qvistream& in, QvQMolBase& mol, uint64_t length,
                                   QvSystem::QvBinaryIOHandlerBase& handler) {
  // A reference to the same object as its base class, so the graph reader fills the query molecule
  // itself and not a copy.
  QvMolBase& graph = mol;
  return QvMolBaseReadFxn().Read(in, graph, length, handler);
}

}  // namespace QvChem
