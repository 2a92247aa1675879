// The registry of the libraries' business classes, filled as the subsystems are built.
#include "frame/library_classes.h"

namespace quorin::frame {

const platform::rt::ClassRegistry* library_classes() {
  static const platform::rt::ClassRegistry registry = [] {
    platform::rt::ClassRegistry r;
    return r;
  }();
  return &registry;
}

}  // namespace quorin::frame
