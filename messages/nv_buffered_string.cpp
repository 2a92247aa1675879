// nv_buffered_string (nv_buffered_string.h).
#include "messages/nv_buffered_string.h"

#include <algorithm>

namespace quorin {

void nv_buffered_string::concat(const std::optional<std::string>& as_value) {
  if (as_value) is_buffer += *as_value;
}

void nv_buffered_string::setbuffersize(std::uint32_t al_buffersize) {
  il_bufferinitialsize = al_buffersize;
  // A hint only: reserving more than a few megabytes up front would let a caller's number
  // decide the process's memory.
  is_buffer.reserve(std::min<std::uint32_t>(al_buffersize, 4u << 20));
}

void nv_buffered_string::clear() {
  il_bufferusedsize = 1;
  il_buffersize = 0;
  is_buffer.clear();
}

QUORIN_CLASS(nv_buffered_string, platform::rt::Object) {
  c.property("ib_buffer", &nv_buffered_string::ib_buffer);
  c.property("il_bufferusedsize", &nv_buffered_string::il_bufferusedsize);
  c.property("il_buffersize", &nv_buffered_string::il_buffersize);
  c.property("il_bufferinitialsize", &nv_buffered_string::il_bufferinitialsize);
  c.property("is_buffer", &nv_buffered_string::is_buffer);
  c.function("concat", &nv_buffered_string::concat, {"as_value"});
  c.function("tostring", &nv_buffered_string::tostring, {});
  c.function("to_string_2", &nv_buffered_string::to_string_2, {});
  c.function("setbuffersize", &nv_buffered_string::setbuffersize, {"al_buffersize"});
  c.function("clear", &nv_buffered_string::clear, {});
}

}  // namespace quorin
