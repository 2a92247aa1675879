// Stored DataWindow objects (table dwo): which stored version of an object a login sees, the
// source text of a version, the rebuild of a DataStore from it, and the marker computes that show
// an object runs on a stored version (or that a login may customise it). Shared by nv_datastore
// and the report DataStore u_ds_print, which choose among the versions by rules of their own.
// Not the column protection by function right nor the administration check (component/).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "datawindow/datastore_hooks.h"
#include "platform/runtime/session.h"

namespace quorin {

// Which versions a search looks at, besides the status and login rule.
enum class dwo_kinds {
  any,               // every version (the report DataStore)
  web,               // dwo_tipo 'W' only
  kind_and_release,  // a kind and a release both set
};

// The highest dwo_id of `object` among the versions of `kinds` that `login` sees: a test version
// ('T') naming the login in dwo_usr_login_status or dwo_usr_login_teste, or a production version
// ('P') while the object has no test version naming the login (of whatever kind). nullopt when
// none qualifies; `failed` (when given) is set when the database refused the search.
std::optional<std::int64_t> dwo_highest_version(platform::rt::Session& session, const std::string& object,
                                                const std::string& login, dwo_kinds kinds, bool* failed = nullptr);

// The version an nv_datastore is rebuilt from: the "W" search, else the kind-and-release search
// (a failed "W" search counts as finding nothing; a failed second search as no version).
std::optional<std::int64_t> dwo_choose_version(platform::rt::Session& session, const std::string& object,
                                               const std::string& login);

struct dwo_version_head {
  std::optional<std::string> tipo, release;
};
// dwo_tipo and dwo_release of a version; nullopt when there is no such row or the read failed.
std::optional<dwo_version_head> dwo_read_head(platform::rt::Session& session, std::int64_t id);

// The source of a version as text: read as a binary value (UTF-16 little-endian as
// f_convert_blob writes it, or plain bytes) when f_usar_blob("S", 0) holds or the product is
// Oracle, else as text. nullopt when there is no such row or its source is null.
std::optional<std::string> dwo_read_syntax(platform::rt::Session& session, std::int64_t id);

// Builds an object from the source of version `id` through `create` (the engine's Create: 1 and
// an empty error on success). False when there is no such version; a source the engine refuses
// raises the runtime error "Erro na montagem da datawindow (ID:" id "). " LF and the engine's text.
bool dwo_build(platform::rt::Session& session, std::int64_t id,
               const std::function<std::int32_t(const std::string& syntax, std::string& error)>& create);

// The Modify that creates the footer marker "dwo_indic" of an object built from a stored version.
std::string dwo_marker_modify();
// The Modify that creates the detail link "dwo_indic" to the object's customisation panel for a
// login with the function "ADM_DWO". `dataobject` goes into a JavaScript string inside a quoted
// property: anything but a plain object name is refused (empty result, nothing to create).
std::string dwo_admin_link_modify(const std::string& dataobject);
// The Modify that creates the custom-mode header "adwo_a_mensagens" naming the object (empty when
// the name is not a plain object name).
std::string dwo_custom_header_modify(const std::string& dataobject);

// Whether a text is a DataWindow object name as libraries store them (letters, digits, "_").
bool dwo_plain_name(const std::string& name);

// The stored-object lookup of nv_datastore: every session's default hook.
std::shared_ptr<datastore_stored_objects> make_stored_objects();

}  // namespace quorin
