// What the invocation tests share: a session of the system over a fresh drive, and the items of
// an exchange or progress file read back as (identifier, text) pairs through the message list.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/session_drive.h"
#include "invoke/u_nv_async_progress.h"
#include "invoke/ucom_invoke_function.h"
#include "messages/ucom_msg.h"
#include "objects/system_library.h"
#include "platform/runtime/session.h"
#include "platform/win/temp_folder_test.h"

namespace quorin::testing {

using Items = std::vector<std::pair<std::string, std::string>>;

// The items of an XML text in the message list's form; a text that does not read gives one item
// ("?", the import's answer).
inline Items items_of(platform::rt::Session& session, const std::string& xml) {
  auto list = session.make<ucom_msg>();
  const std::int32_t n = list->uof_fromstring(xml);
  if (n < 0) return {{"?", std::to_string(n)}};
  Items items;
  for (std::int32_t i = 1; i <= list->uof_get_msg_count(); ++i)
    items.emplace_back(list->uof_get_id(i).value_or(""), list->uof_get_msg(i).value_or(""));
  return items;
}

class InvokeSession : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto* def : {&ucom_msg::static_class(), &nv_array_assoc::static_class(), &uof_gen::static_class(),
                            &u_nv_async_progress::static_class(), &ucom_invoke_function::static_class()})
      registry->add(*def);
    session = std::make_shared<platform::rt::Session>(registry, system_library_list());
    set_session_drive(*session, platform::win::DriveMap::at(drive(), tmp.path()));
    std::filesystem::create_directories(drive() / "quorin" / "temp");
  }
  std::filesystem::path drive() const { return tmp.path() / "drive"; }
  std::filesystem::path temp(const std::string& name) const { return drive() / "quorin" / "temp" / name; }
  Items file_items(const std::string& name) { return items_of(*session, platform::win::testing::read_bytes(temp(name))); }

  platform::win::testing::TempFolder tmp;
  std::shared_ptr<platform::rt::ClassRegistry> registry = std::make_shared<platform::rt::ClassRegistry>();
  std::shared_ptr<platform::rt::Session> session;
};

}  // namespace quorin::testing
