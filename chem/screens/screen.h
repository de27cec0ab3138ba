// Substructure screens: a bit vector whose bits name structural features, tied to the screen
// type that fixes their count and meaning. A molecule can hold a match of a query only when
// its screen holds every bit of the query's screen of the same type.

#ifndef QV_CHEM_SCREENS_SCREEN_H
#define QV_CHEM_SCREENS_SCREEN_H

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/bit_vector.h"
#include "foundation/type_id.h"

namespace QvChem {

// The constant description of one screen type.
struct QvSubSearchScreenTypeData {
  std::int32_t typeId = 0;    // 1 molecule, 2 MDL, 3 SMARTS
  std::int32_t bitCount = 0;  // bits of every screen of the type
  std::string name;
  std::int32_t version = 0;   // packed major * 4096 + minor * 16 + patch, low 16 bits used
};

// Owns one type description; lives as long as its creator, screens only point to it.
class QvSubSearchScreenType {
 public:
  explicit QvSubSearchScreenType(QvSubSearchScreenTypeData data)
      : data_(std::make_unique<QvSubSearchScreenTypeData>(std::move(data))) {}
  QvSubSearchScreenType(const QvSubSearchScreenType&) = delete;
  QvSubSearchScreenType& operator=(const QvSubSearchScreenType&) = delete;

  int GetType() const { return data_->typeId; }
  std::string GetName() const { return data_->name; }
  std::uint16_t GetVersion() const { return static_cast<std::uint16_t>(data_->version); }
  unsigned GetBitCount() const { return static_cast<unsigned>(data_->bitCount); }
  const QvSubSearchScreenTypeData& GetData() const { return *data_; }

 private:
  std::unique_ptr<QvSubSearchScreenTypeData> data_;
};

class QvSubSearchScreen : public QvSystem::QvBitVector {
 public:
  // 32 clear bits, no type.
  QvSubSearchScreen() = default;
  QvSubSearchScreen(const QvSubSearchScreen& other) = default;
  QvSubSearchScreen& operator=(const QvSubSearchScreen& other) = default;
  ~QvSubSearchScreen() override;

  // Sizes the screen to the type's bit count (a null type keeps the size) and clears it.
  void SetType(const QvSubSearchScreenType* type);
  bool IsValid() const { return type_ != nullptr; }
  const QvSubSearchScreenType* GetScreenType() const { return type_; }

 private:
  const QvSubSearchScreenType* type_ = nullptr;
};

// The screen a molecule keeps as its own generic data; a distinct type so that the data
// store tells it apart from other bit vectors.
class QvPrimarySubSearchScreen : public QvSubSearchScreen {
 public:
  QvPrimarySubSearchScreen() = default;
  QvPrimarySubSearchScreen(const QvPrimarySubSearchScreen& other) = default;
  explicit QvPrimarySubSearchScreen(const QvSubSearchScreen& screen) : QvSubSearchScreen(screen) {}
  QvPrimarySubSearchScreen& operator=(const QvPrimarySubSearchScreen& other) = default;
  ~QvPrimarySubSearchScreen() override;
};

// Whether a molecule with moleculeScreen may hold a match of a query with queryScreen: both
// typed with the same type and every query bit set in the molecule. False for untyped or
// mixed screens. A screen can only rule a match out, never in.
bool QvScreenMayContain(const QvSubSearchScreen& moleculeScreen,
                        const QvSubSearchScreen& queryScreen);

}  // namespace QvChem

QV_CLASS_TYPE_NAME(QvChem::QvSubSearchScreen)
QV_CLASS_TYPE_NAME(QvChem::QvPrimarySubSearchScreen)

#endif
