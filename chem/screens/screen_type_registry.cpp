/*
 * Answers which screen type and creator belong to a type id. Instance builds the creators on first
 * use and the constructor indexes them by id; both indexes hold plain pointers into objects that
 * creators_ owns, so a result must not outlive the registry. QvGetSubSearchScreenType adds the
 * version check and turns either failure into a warning and a null result.
 */
#include "chem/screens/screen_type_registry.h"

#include <atomic>

#include "foundation/error_handler.h"

namespace QvChem {

namespace {

std::atomic<bool>& BuiltFlag() {
  static std::atomic<bool> built{false};
  return built;
}

}  // namespace

QvSubSearchScreenTypeRegistry::QvSubSearchScreenTypeRegistry()
    : creators_(QvMakeSubSearchScreenCreators()) {
  // The first creator of an id wins.
  for (const auto& creator : creators_) {
    const int id = creator->GetScreenType().GetType();
    // An id of 0 to 7 also fills smallIds_, but only when the map took it, so both name the same
    // type for a repeated id.
    if (types_.emplace(id, &creator->GetScreenType()).second && id >= 0 &&
        static_cast<std::size_t>(id) < smallIds_.size())
      smallIds_[static_cast<std::size_t>(id)] = &creator->GetScreenType();
    creatorsById_.emplace(id, creator.get());
  }
}

QvSubSearchScreenTypeRegistry::~QvSubSearchScreenTypeRegistry() {
  // The borrowed pointers go before the creators they point into.
  types_.clear();
  smallIds_.fill(nullptr);
  creatorsById_.clear();
  for (auto& creator : creators_) creator.reset();
}

const QvSubSearchScreenTypeRegistry& QvSubSearchScreenTypeRegistry::Instance() {
  static const QvSubSearchScreenTypeRegistry registry;
  // Initialized after registry, so the flag turns true only once the constructor has finished.
  static const bool marked = [] {
    BuiltFlag().store(true, std::memory_order_release);
    return true;
  }();
  (void)marked;
  return registry;
}

bool QvSubSearchScreenTypeRegistry::IsBuilt() {
  return BuiltFlag().load(std::memory_order_acquire);
}

const QvSubSearchScreenType* QvSubSearchScreenTypeRegistry::GetType(int typeId) const {
  if (typeId >= 0 && static_cast<std::size_t>(typeId) < smallIds_.size())
    return smallIds_[static_cast<std::size_t>(typeId)];
  const auto found = types_.find(typeId);
  return found == types_.end() ? nullptr : found->second;
}

const QvSubSearchScreenCreatorBase* QvSubSearchScreenTypeRegistry::GetCreator(int typeId) const {
  const auto found = creatorsById_.find(typeId);
  return found == creatorsById_.end() ? nullptr : found->second;
}

const QvSubSearchScreenType* QvGetSubSearchScreenType(std::uint32_t typeId,
                                                      std::uint32_t version) {
  // An id above the int range would turn negative in the cast.
  const QvSubSearchScreenType* type =
      typeId > 0x7FFFFFFFu
          ? nullptr
          : QvSubSearchScreenTypeRegistry::Instance().GetType(static_cast<int>(typeId));
  if (!type) {
    QvSystem::QvErrorHandler::Warning("QvGetSubSearchScreenType() : cannot find screen type!");
    return nullptr;
  }
  // Only the low 16 bits count: 0x10002 passes for version 2.
  if (type->GetVersion() != static_cast<std::uint16_t>(version)) {
    QvSystem::QvErrorHandler::Warning(
        "QvGetSubSearchScreenType() : screen type version mismatch!");
    return nullptr;
  }
  return type;
}

}  // namespace QvChem
