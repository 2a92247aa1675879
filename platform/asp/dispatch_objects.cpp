// IDispatch faces of the ASP objects, built on the automation layer's DispatchObject.
#include "platform/asp/dispatch_objects.h"

#include <functional>

#include "platform/asp/encoding.h"
#include "platform/automation/coerce.h"
#include "platform/automation/dispatch_object.h"

namespace platform::asp {

namespace {

using namespace platform::automation;

// ---- argument and result helpers -------------------------------------------------------------

// The value of an argument, read through a reference.
HRESULT value_of(const VARIANT* arg, Variant* out) { return VariantCopyInd(out->get(), arg); }

HRESULT text_of(const VARIANT* arg, std::string* out) {
  Variant text;
  const HRESULT hr = VariantChangeType(text.get(), arg, VARIANT_ALPHABOOL, VT_BSTR);
  if (FAILED(hr)) return hr;
  *out = bstr_to_utf8(text.raw().bstrVal);
  return S_OK;
}

HRESULT int_of(const VARIANT* arg, std::int32_t* out) {
  Variant n;
  const HRESULT hr = VariantChangeType(n.get(), arg, 0, VT_I4);
  if (FAILED(hr)) return hr;
  *out = n.raw().lVal;
  return S_OK;
}

HRESULT bool_of(const VARIANT* arg, bool* out) {
  Variant b;
  const HRESULT hr = VariantChangeType(b.get(), arg, 0, VT_BOOL);
  if (FAILED(hr)) return hr;
  *out = b.raw().boolVal != VARIANT_FALSE;
  return S_OK;
}

bool is_number(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_UI1: case VT_UI2: case VT_UI4:
    case VT_UI8: case VT_INT: case VT_UINT: case VT_R4: case VT_R8:
      return true;
    default:
      return false;
  }
}

// A collection argument: a key, or an index when the caller passed a number.
struct KeyOrIndex {
  std::string key;
  std::size_t index = 0;  // 1-based; 0 when a key
};

HRESULT key_or_index(const VARIANT* arg, KeyOrIndex* out) {
  Variant v;
  HRESULT hr = value_of(arg, &v);
  if (FAILED(hr)) return hr;
  if (is_number(v.vt())) {
    std::int32_t i = 0;
    hr = int_of(v.get(), &i);
    if (FAILED(hr)) return hr;
    if (i < 1) return DISP_E_BADINDEX;
    out->index = static_cast<std::size_t>(i);
    return S_OK;
  }
  return text_of(v.get(), &out->key);
}

HRESULT put_text(VARIANT* out, std::string_view text) {
  BSTR b = bstr_from_utf8(text);
  if (!b) return E_OUTOFMEMORY;
  out->vt = VT_BSTR;
  out->bstrVal = b;
  return S_OK;
}

HRESULT put_i4(VARIANT* out, std::int32_t v) {
  out->vt = VT_I4;
  out->lVal = v;
  return S_OK;
}

HRESULT put_bool(VARIANT* out, bool v) {
  out->vt = VT_BOOL;
  out->boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT put_dispatch(VARIANT* out, const ComPtr<IDispatch>& d) {
  out->vt = VT_DISPATCH;
  out->pdispVal = ComPtr<IDispatch>(d).detach();
  return S_OK;
}

HRESULT put_count(VARIANT* out, std::size_t n) {
  return put_i4(out, n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(n));
}

// Checks the argument count of a call: puts count their value apart.
HRESULT expect_args(const DispatchCall& c, std::size_t n) {
  return c.args.size() == n ? S_OK : DISP_E_BADPARAMCOUNT;
}

// A get-only property or a method refuses puts.
HRESULT no_put(const DispatchCall& c) { return c.is_put() ? DISP_E_MEMBERNOTFOUND : S_OK; }

#define ASP_TRY(expr)              \
  do {                             \
    const HRESULT hr_ = (expr);    \
    if (FAILED(hr_)) return hr_;   \
  } while (0)

// ---- collections ------------------------------------------------------------------------------

// A 1-based index names the key at that place; Key(i) beyond the collection is DISP_E_BADINDEX.
template <class Collection>
HRESULT resolve_key(const Collection& c, KeyOrIndex& k) {
  if (k.index) {
    auto key = c.key(k.index);
    if (!key) return DISP_E_BADINDEX;
    k.key = *key;
  }
  return S_OK;
}

// The Count and Key(i) members every collection has.
class CollectionObject : public DispatchObject {
 protected:
  template <class Collection>
  void add_count_and_key(std::shared_ptr<Collection> c) {
    add_member("Count", [c](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 0));
      return put_count(out, c->count());
    });
    add_member("Key", [c](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 1));
      std::int32_t i = 0;
      ASP_TRY(int_of(call.args[0], &i));
      auto k = i > 0 ? c->key(static_cast<std::size_t>(i)) : std::nullopt;
      if (!k) return DISP_E_BADINDEX;
      return put_text(out, *k);
    });
  }
};

class ContentsObject : public CollectionObject {
 public:
  explicit ContentsObject(std::shared_ptr<Contents> c) : c_(std::move(c)) {
    add_member("Item", [this](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(expect_args(call, 1));
      return item(call.args[0], call.put_value, out);
    }, DISPID_VALUE);
    add_count_and_key(c_);
    add_member("Remove", [this](const DispatchCall& call, VARIANT*) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 1));
      KeyOrIndex k;
      ASP_TRY(key_or_index(call.args[0], &k));
      ASP_TRY(resolve_key(*c_, k));
      c_->remove(k.key);
      return S_OK;
    });
    add_member("RemoveAll", [this](const DispatchCall& call, VARIANT*) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 0));
      c_->remove_all();
      return S_OK;
    });
  }

  // Item(key) get or put, shared with the default members of Session and Application.
  static HRESULT item(Contents& c, const VARIANT* arg, const VARIANT* put_value, VARIANT* out) {
    KeyOrIndex k;
    ASP_TRY(key_or_index(arg, &k));
    ASP_TRY(resolve_key(c, k));
    if (put_value) {
      Variant v;
      ASP_TRY(value_of(put_value, &v));
      c.set(k.key, std::move(v));
      return S_OK;
    }
    const Variant* v = c.find(k.key);
    return v ? VariantCopy(out, v->get()) : S_OK;  // a missing key is Empty
  }

 private:
  HRESULT item(const VARIANT* arg, const VARIANT* put_value, VARIANT* out) {
    return item(*c_, arg, put_value, out);
  }
  std::shared_ptr<Contents> c_;
};

class RequestCollectionObject : public CollectionObject {
 public:
  // `whole` gives the collection's text when Item is asked without an argument.
  RequestCollectionObject(std::shared_ptr<const RequestCollection> c,
                          std::function<std::string()> whole)
      : c_(std::move(c)), whole_(std::move(whole)) {
    add_member("Item", [this](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(no_put(call));
      if (call.args.empty()) return put_text(out, whole_());
      ASP_TRY(expect_args(call, 1));
      return item(*c_, call.args[0], out);
    }, DISPID_VALUE);
    add_count_and_key(c_);
  }

  static HRESULT item(const RequestCollection& c, const VARIANT* arg, VARIANT* out) {
    KeyOrIndex k;
    ASP_TRY(key_or_index(arg, &k));
    const std::optional<std::string> v = k.index ? c.item(k.index) : c.get(k.key);
    if (!v) return k.index ? DISP_E_BADINDEX : S_OK;  // a missing key is Empty
    return put_text(out, *v);
  }

 private:
  std::shared_ptr<const RequestCollection> c_;
  std::function<std::string()> whole_;
};

// "k=v&k=v" with keys and values URL-encoded.
std::string encoded_pairs(const RequestCollection& c) {
  std::string out;
  for (std::size_t i = 1; i <= c.count(); ++i) {
    const std::string key = *c.key(i);
    for (const std::string& v : *c.values(key)) {
      if (!out.empty()) out += '&';
      out += url_encode(key) + "=" + url_encode(v);
    }
  }
  return out;
}

// ---- the intrinsic objects --------------------------------------------------------------------

// The default Value member and the Contents collection that Session and Application share.
class ContentsOwnerObject : public DispatchObject {
 protected:
  template <class Owner>
  void add_contents_members(std::shared_ptr<Owner> owner) {
    Contents* contents = &owner->contents();
    add_member("Value", [contents](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(expect_args(call, 1));
      return ContentsObject::item(*contents, call.args[0], call.put_value, out);
    }, DISPID_VALUE);
    add_member("Contents", [owner, contents](const DispatchCall& call, VARIANT* out) {
      if (!call.args.empty()) {
        ASP_TRY(expect_args(call, 1));
        return ContentsObject::item(*contents, call.args[0], call.put_value, out);
      }
      ASP_TRY(no_put(call));
      return put_dispatch(out, make_com<ContentsObject>(std::shared_ptr<Contents>(owner, contents)));
    });
  }
};

class SessionObject : public ContentsOwnerObject {
 public:
  explicit SessionObject(std::shared_ptr<Session> s) : s_(std::move(s)) {
    add_contents_members(s_);
    add_member("SessionID", [this](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 0));
      return put_i4(out, s_->session_id());
    });
    add_member("Timeout", [this](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(expect_args(call, 0));
      if (call.is_put()) {
        std::int32_t minutes = 0;
        ASP_TRY(int_of(call.put_value, &minutes));
        return s_->set_timeout(minutes) ? S_OK : E_INVALIDARG;
      }
      return put_i4(out, s_->timeout());
    });
    add_member("Abandon", [this](const DispatchCall& call, VARIANT*) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 0));
      s_->abandon();
      return S_OK;
    });
  }

 private:
  std::shared_ptr<Session> s_;
};

class ApplicationObject : public ContentsOwnerObject {
 public:
  explicit ApplicationObject(std::shared_ptr<Application> a) : a_(std::move(a)) {
    add_contents_members(a_);
    add_member("Lock", [this](const DispatchCall& call, VARIANT*) {
      ASP_TRY(no_put(call));
      a_->lock();
      return S_OK;
    });
    add_member("UnLock", [this](const DispatchCall& call, VARIANT*) {
      ASP_TRY(no_put(call));
      a_->unlock();
      return S_OK;
    });
  }

 private:
  std::shared_ptr<Application> a_;
};

class RequestObject : public DispatchObject {
 public:
  explicit RequestObject(std::shared_ptr<Request> r) : r_(std::move(r)) {
    add_member("Item", [this](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 1));
      std::string key;
      ASP_TRY(text_of(call.args[0], &key));
      auto v = r_->item(key);
      return v ? put_text(out, *v) : S_OK;
    }, DISPID_VALUE);
    add_collection("Form", &Request::form, [r = r_.get()] { return encoded_pairs(r->form()); });
    add_collection("QueryString", &Request::query_string, [r = r_.get()] {
      auto raw = r->server_variables().get("QUERY_STRING");
      return raw ? *raw : encoded_pairs(r->query_string());
    });
    add_collection("ServerVariables", &Request::server_variables,
                   [r = r_.get()] { return encoded_pairs(r->server_variables()); });
  }

 private:
  void add_collection(std::string name, RequestCollection& (Request::*which)(),
                      std::function<std::string()> whole) {
    add_member(std::move(name), [this, which, whole](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(no_put(call));
      RequestCollection& c = ((*r_).*which)();
      if (!call.args.empty()) {
        ASP_TRY(expect_args(call, 1));
        return RequestCollectionObject::item(c, call.args[0], out);
      }
      // The collection object keeps the request alive; `whole` only reads through it.
      return put_dispatch(out, make_com<RequestCollectionObject>(
                                   std::shared_ptr<const RequestCollection>(r_, &c), whole));
    });
  }
  std::shared_ptr<Request> r_;
};

class ResponseObject : public DispatchObject {
 public:
  explicit ResponseObject(std::shared_ptr<Response> r) : r_(std::move(r)) {
    add_member("Write", [this](const DispatchCall& call, VARIANT*) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 1));
      Variant v;
      ASP_TRY(value_of(call.args[0], &v));
      if (v.is_null()) return S_OK;
      std::string text;
      ASP_TRY(text_of(v.get(), &text));
      r_->write(text);
      return S_OK;
    });
    add_text_property("ContentType", &Response::content_type, &Response::set_content_type);
    add_text_property("Status", &Response::status, &Response::set_status);
    add_text_property("Charset", &Response::charset, &Response::set_charset);
    add_member("Buffer", [this](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(expect_args(call, 0));
      if (call.is_put()) {
        bool b = false;
        ASP_TRY(bool_of(call.put_value, &b));
        r_->set_buffer(b);
        return S_OK;
      }
      return put_bool(out, r_->buffer());
    });
    add_member("Redirect", [this](const DispatchCall& call, VARIANT*) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 1));
      std::string url;
      ASP_TRY(text_of(call.args[0], &url));
      r_->redirect(url);
      return S_OK;
    });
    add_member("End", [this](const DispatchCall& call, VARIANT*) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 0));
      r_->end();
      return S_OK;
    });
    add_member("Clear", [this](const DispatchCall& call, VARIANT*) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 0));
      r_->clear();
      return S_OK;
    });
    add_member("Flush", [](const DispatchCall& call, VARIANT*) {
      ASP_TRY(no_put(call));
      return expect_args(call, 0);
    });
    add_member("AddHeader", [this](const DispatchCall& call, VARIANT*) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 2));
      std::string name, value;
      ASP_TRY(text_of(call.args[0], &name));
      ASP_TRY(text_of(call.args[1], &value));
      r_->add_header(name, value);
      return S_OK;
    });
    add_member("Cookies", [this](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(expect_args(call, 1));
      std::string name;
      ASP_TRY(text_of(call.args[0], &name));
      if (call.is_put()) {
        std::string value;
        ASP_TRY(text_of(call.put_value, &value));
        r_->cookies().set(name, value);
        return S_OK;
      }
      auto v = r_->cookies().get(name);
      return v ? put_text(out, *v) : S_OK;
    });
    add_member("IsClientConnected", [](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(no_put(call));
      return put_bool(out, true);
    });
  }

 private:
  void add_text_property(std::string name, const std::string& (Response::*get)() const,
                         void (Response::*set)(std::string_view)) {
    add_member(std::move(name), [this, get, set](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(expect_args(call, 0));
      if (call.is_put()) {
        std::string text;
        ASP_TRY(text_of(call.put_value, &text));
        ((*r_).*set)(text);
        return S_OK;
      }
      return put_text(out, ((*r_).*get)());
    });
  }
  std::shared_ptr<Response> r_;
};

class ServerObject : public DispatchObject {
 public:
  explicit ServerObject(std::shared_ptr<Server> s) : s_(std::move(s)) {
    add_member("MapPath", [this](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 1));
      std::string path;
      ASP_TRY(text_of(call.args[0], &path));
      auto mapped = s_->map_path(path);
      if (!mapped) return s_->has_path_mapper() ? E_INVALIDARG : E_FAIL;
      return put_text(out, *mapped);
    });
    add_member("URLEncode", [this](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 1));
      std::string text;
      ASP_TRY(text_of(call.args[0], &text));
      return put_text(out, s_->url_encode(text));
    });
    add_member("HTMLEncode", [this](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(no_put(call));
      ASP_TRY(expect_args(call, 1));
      std::string text;
      ASP_TRY(text_of(call.args[0], &text));
      return put_text(out, s_->html_encode(text));
    });
    add_member("ScriptTimeout", [this](const DispatchCall& call, VARIANT* out) {
      ASP_TRY(expect_args(call, 0));
      if (call.is_put()) {
        std::int32_t seconds = 0;
        ASP_TRY(int_of(call.put_value, &seconds));
        s_->set_script_timeout(seconds);
        return S_OK;
      }
      return put_i4(out, s_->script_timeout());
    });
  }

 private:
  std::shared_ptr<Server> s_;
};

#undef ASP_TRY

}  // namespace

ComPtr<IDispatch> session_dispatch(std::shared_ptr<Session> session) {
  if (!session) return nullptr;
  return make_com<SessionObject>(std::move(session));
}

ComPtr<IDispatch> request_dispatch(std::shared_ptr<Request> request) {
  if (!request) return nullptr;
  return make_com<RequestObject>(std::move(request));
}

ComPtr<IDispatch> response_dispatch(std::shared_ptr<Response> response) {
  if (!response) return nullptr;
  return make_com<ResponseObject>(std::move(response));
}

ComPtr<IDispatch> server_dispatch(std::shared_ptr<Server> server) {
  if (!server) return nullptr;
  return make_com<ServerObject>(std::move(server));
}

ComPtr<IDispatch> application_dispatch(std::shared_ptr<Application> application) {
  if (!application) return nullptr;
  return make_com<ApplicationObject>(std::move(application));
}

}  // namespace platform::asp
