// nv_buffered_string: the appending text buffer the system's run-time libraries build long texts
// in, piece by piece. Its size fields are kept for the callers that read them; the text itself is
// a plain growing string and no size ever limits it. Not the JSON encoder's own buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"

namespace quorin {

class nv_buffered_string : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(nv_buffered_string)

 public:
  platform::rt::Blob ib_buffer;             // not used for the text
  std::uint32_t il_bufferusedsize = 1;
  std::uint32_t il_buffersize = 0;
  std::uint32_t il_bufferinitialsize = 102400;  // the capacity hint
  std::string is_buffer;                    // the text built so far

  // Appends the text; a null text leaves the buffer as it was.
  void concat(const std::optional<std::string>& as_value);
  std::string tostring() const { return is_buffer; }
  std::string to_string_2() const { return is_buffer; }
  // Records a capacity hint and reserves that much; it never limits or changes the text.
  void setbuffersize(std::uint32_t al_buffersize);
  // Empties the text and resets the size fields, so the buffer can be used again.
  void clear();
};

}  // namespace quorin
