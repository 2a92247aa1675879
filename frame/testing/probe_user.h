// A probe over the user component for the host's tests: the login is no automation member, so
// this class hands a page the call that business code makes, by name, on the same object. Only
// for tests.
#pragma once

#include <cstdint>
#include <string>

#include "users/ucom_user/ucom_user.h"

namespace quorin::probe {

class probe_user : public ucom_user {
  QUORIN_DECLARE_CLASS(probe_user)

 public:
  // uof_login(as_login, as_senha, ab_bio) called by name, as the run-time libraries call it;
  // with ab_bio false the two-argument form.
  std::int16_t of_login(const std::string& as_login, const std::string& as_senha, bool ab_bio);
};

}  // namespace quorin::probe
