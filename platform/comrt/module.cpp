// Module descriptor lookups and the module lock routine.
#include "platform/comrt/module.h"

namespace platform::comrt {

const ClassEntry* ModuleDescriptor::find(const CLSID& clsid) const {
  for (const ClassEntry& e : *this)
    if (e.clsid && *e.clsid == clsid) return &e;
  return nullptr;
}

const rt::ClassDef* ModuleDescriptor::business_class_of(const ClassEntry& entry) const {
  if (!business_classes) return nullptr;
  const rt::ClassRegistry* reg = business_classes();
  return reg ? reg->find(entry.business_class) : nullptr;
}

const std::vector<rt::InterfaceMember>* ModuleDescriptor::interface_of(const ClassEntry& entry) const {
  if (entry.members) return entry.members;
  const rt::ClassDef* def = business_class_of(entry);
  return def ? &def->interface_members() : nullptr;
}

void module_lock(std::atomic<std::int32_t>* count, int flag) {
  if (!count) return;
  if (flag) {
    count->fetch_add(1, std::memory_order_acq_rel);
    return;
  }
  // A stray unlock must not drive the count negative and make a busy module look idle later.
  std::int32_t n = count->load(std::memory_order_acquire);
  while (n > 0 && !count->compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
  }
}

}  // namespace platform::comrt
