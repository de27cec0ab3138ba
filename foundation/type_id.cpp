// Ids that records written by other programs carry; a change to the name table must not move them.

#include "foundation/type_id.h"

namespace QvSystem {
namespace {

#if QV_CONSTEXPR_STRINGS
static_assert(QvGetTypeId<bool>() == 0xcd2fd49bc6b014bdull);
static_assert(QvGetTypeId<int>() == 0x2b9fff192bd4c83eull);
static_assert(QvGetTypeId<unsigned int>() == QvGetTypeId<int>());
static_assert(QvGetTypeId<float>() == 0xa00a62a942b20165ull);
static_assert(QvGetTypeId<double>() == 0xa0880a9ce131dea8ull);
static_assert(QvGetTypeId<std::string>() == 0x8985767d77fcf1d8ull);
static_assert(QvGetTypeId<std::vector<int>>() == 0xb6bf91190e045715ull);
#endif

}  // namespace
}  // namespace QvSystem
