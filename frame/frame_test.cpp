// The COM object family and the member wrappers, in process: creation, QueryInterface, the
// reference and lock counts, the derived interface, every wrapper status code through a host that
// fails a chosen step, and by-reference texts on failure and success.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "frame/com_object.h"
#include "frame/status.h"
#include "frame/testing/probe_classes.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/utf16.h"
#include "platform/comrt/module.h"

namespace quorin::frame {
namespace {

using namespace platform::automation;

std::atomic<std::int32_t> lock_count{0};
void test_lock(int flag) { comrt::module_lock(&lock_count, flag); }

// The probe classes' in-process module: probe_component, then a class with no business class.
const comrt::ModuleDescriptor& descriptor() { return probe::probe_descriptor(); }
const comrt::ClassEntry* entries() { return probe::probe_descriptor().classes; }
const GUID& iid = *probe::probe_descriptor().classes[0].interface.iid;

// A host that fails the n-th call of one operation once it is armed.
class FaultHost : public Host {
 public:
  std::string op;
  int nth = 1;
  bool armed = false;
  std::map<std::string, int> calls;

  bool fail(const char* name) {
    if (!armed || op != name) return false;
    return ++calls[name] == nth;
  }
  int make_name(std::string_view t, std::string* o) override { return fail("make_name") ? -7 : Host::make_name(t, o); }
  int create_session(const char16_t* a, const std::string& l, int x, int y, const rt::ClassRegistry* c,
                     std::shared_ptr<rt::Session>* o) override {
    return fail("create_session") ? -1 : Host::create_session(a, l, x, y, c, o);
  }
  int create_object(const std::string& n, rt::Session& s, rt::ObjectRef* o) override {
    return fail("create_object") ? -1 : Host::create_object(n, s, o);
  }
  int type_library(const comrt::ModuleDescriptor& m, ITypeLib** o) override {
    return fail("type_library") ? -1 : Host::type_library(m, o);
  }
  int object_session(rt::Object& b, rt::Session** o) override { return fail("object_session") ? -1 : Host::object_session(b, o); }
  int allocate_call(std::size_t n) override { return fail("allocate_call") ? -1 : Host::allocate_call(n); }
  int typed_value(rt::Kind k, rt::Session& s, rt::Value* o) override { return fail("typed_value") ? -1 : Host::typed_value(k, s, o); }
  int store_value(rt::Value& t, rt::Value&& f) override { return fail("store_value") ? -1 : Host::store_value(t, std::move(f)); }
  int call_argument(rt::Value& v, rt::ArgMode m, rt::Argument* o) override {
    return fail("call_argument") ? -1 : Host::call_argument(v, m, o);
  }
  int read_value(rt::Value&& v, rt::Kind k, rt::Value* o) override {
    return fail("read_value") ? -1 : Host::read_value(std::move(v), k, o);
  }
  int invoke(rt::Object& b, const rt::InterfaceMember& m, const std::string& f, std::span<rt::Argument> a,
             rt::Value* r) override {
    return fail("invoke") ? -1 : Host::invoke(b, m, f, a, r);
  }
  int find_property(rt::Object& b, const std::string& n, const rt::PropertyDef** o) override {
    return fail("find_property") ? -1 : Host::find_property(b, n, o);
  }
  int get_property(rt::Object& b, const rt::PropertyDef& p, rt::Value* o) override {
    return fail("get_property") ? -1 : Host::get_property(b, p, o);
  }
  int set_property(rt::Object& b, const std::string& n, const rt::Value& v) override {
    return fail("set_property") ? -1 : Host::set_property(b, n, v);
  }
  int make_converter(rt::Session& s, std::optional<comrt::ConversionContext>* o) override {
    return fail("make_converter") ? -1 : Host::make_converter(s, o);
  }
  int convert(comrt::ConversionContext& c, int code, void* d, const void* s) override {
    return fail("convert") ? -1 : Host::convert(c, code, d, s);
  }
  int thread_session(ThreadSessions& t, std::shared_ptr<rt::Session>* o) override {
    return fail("thread_session") ? -1 : Host::thread_session(t, o);
  }
  int register_thread_session(ThreadSessions& t, const std::shared_ptr<rt::Session>& s) override {
    if (forget_registration) return 0;  // answers success and registers nothing
    return fail("register_thread_session") ? -1 : Host::register_thread_session(t, s);
  }
  bool forget_registration = false;
};

// One referenced object of the probe class, made through the host (sharing the thread's session
// of `thread_sessions` when given).
ComPtr<IDispatch> make_object(Host& host, const comrt::ClassEntry& entry, HRESULT* status = nullptr,
                              ThreadSessions* thread_sessions = nullptr) {
  void* raw = nullptr;
  HRESULT hr = ComObject::create(descriptor(), entry, &test_lock, host, &raw, thread_sessions);
  if (status) *status = hr;
  ComPtr<IDispatch> out;
  if (SUCCEEDED(hr)) static_cast<IDispatch*>(raw)->QueryInterface(IID_IDispatch, out.out_void());
  return out;
}

HRESULT call(IDispatch* o, const char* name, std::uint16_t flags, std::vector<Variant> args, Variant* r = nullptr) {
  Variant ignored;
  return invoke_by_name(o, name, flags, std::move(args), r ? r : &ignored);
}

class FrameTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(lock_count.load(), 0) << "an object or lock outlived its test"; }
  FaultHost host;
};

TEST_F(FrameTest, CreationHandsOutAnUnreferencedObjectAndTheFirstReferenceLocksTheModule) {
  void* raw = nullptr;
  ASSERT_EQ(ComObject::create(descriptor(), entries()[0], &test_lock, host, &raw), S_OK);
  auto* object = static_cast<ComObject*>(static_cast<IDispatch*>(raw));
  EXPECT_EQ(object->ref_count(), 0u);
  EXPECT_EQ(lock_count.load(), 0);
  IDispatch* a = nullptr;
  IUnknown* b = nullptr;
  ASSERT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&a)), S_OK);
  EXPECT_EQ(lock_count.load(), 1);
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(lock_count.load(), 1);  // later references take no further lock
  EXPECT_EQ(static_cast<void*>(a), static_cast<void*>(b));
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->QueryInterface(IID_ITypeLib, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  b->Release();
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(lock_count.load(), 0);
}

TEST_F(FrameTest, ObjectControlAdapterIsMadeOnceAndRelaysTheEvents) {
  ComPtr<IDispatch> o = make_object(host, entries()[0]);
  ASSERT_TRUE(o);
  IObjectControl* first = nullptr;
  IObjectControl* second = nullptr;
  ASSERT_EQ(o->QueryInterface(IID_IObjectControl, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(o->QueryInterface(IID_IObjectControl, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->Activate(), S_OK);
  first->Deactivate();
  Variant events;
  ASSERT_EQ(call(o.get(), "of_events", DISPATCH_METHOD, {}, &events), S_OK);
  EXPECT_EQ(events.to_text(), "constructor;activate;deactivate;");
  first->Release();
  second->Release();
}

TEST_F(FrameTest, TypeInformationAnswers) {
  ComPtr<IDispatch> o = make_object(host, entries()[0]);
  std::uint32_t n = 0;
  EXPECT_EQ(o->GetTypeInfoCount(&n), S_OK);
  EXPECT_EQ(n, 1u);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(o->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
  ASSERT_EQ(o->GetTypeInfo(0, 0, &info), S_OK);
  TypeAttr attr;
  info->GetTypeAttr(&attr);
  EXPECT_EQ(attr.guid, iid);
  EXPECT_TRUE(attr.flags & TYPEFLAG_FDUAL);
  info->Release();
}

TEST_F(FrameTest, TwoObjectsNeverShareSessionState) {
  ComPtr<IDispatch> a = make_object(host, entries()[0]);
  ComPtr<IDispatch> b = make_object(host, entries()[0]);
  ASSERT_EQ(call(a.get(), "of_set_global", DISPATCH_METHOD, {Variant::string("só de a")}), S_OK);
  Variant va, vb;
  ASSERT_EQ(call(a.get(), "of_get_global", DISPATCH_METHOD, {}, &va), S_OK);
  ASSERT_EQ(call(b.get(), "of_get_global", DISPATCH_METHOD, {}, &vb), S_OK);
  EXPECT_EQ(va.to_text(), "só de a");
  EXPECT_EQ(vb.to_text(), "");
}

// A business object that outlives the COM object it came from keeps its session: a returned
// object, and a component kept by another component, are called after the release (under ASan a
// freed session would be reported), and their destructor events still run with their session.
TEST_F(FrameTest, ObjectsKeptAfterTheirComponentIsReleasedKeepTheirSession) {
  Variant child;
  {
    ComPtr<IDispatch> o = make_object(host, entries()[0]);
    ASSERT_EQ(call(o.get(), "of_set_global", DISPATCH_METHOD, {Variant::string("da sessão")}), S_OK);
    ASSERT_EQ(call(o.get(), "of_child", DISPATCH_METHOD, {Variant::string("filho")}, &child), S_OK);
    ASSERT_EQ(child.vt(), VT_DISPATCH);
  }  // the page releases the component; it had the only reference to its session
  Variant r;
  ASSERT_EQ(call(child.get()->pdispVal, "of_global", DISPATCH_METHOD, {}, &r), S_OK);
  EXPECT_EQ(r.to_text(), "da sessão");
  child = Variant();
  EXPECT_EQ(probe::child_farewell(), "filho: da sessão");

  // A component handed to an object of another session, which keeps it.
  const int destroyed_before = probe::destroyed_count();
  Variant keeper;
  {
    ComPtr<IDispatch> maker = make_object(host, entries()[0]);
    ASSERT_EQ(call(maker.get(), "of_child", DISPATCH_METHOD, {Variant::string("guarda")}, &keeper), S_OK);
    ComPtr<IDispatch> kept = make_object(host, entries()[0]);
    ASSERT_EQ(call(kept.get(), "of_set_global", DISPATCH_METHOD, {Variant::string("de a")}), S_OK);
    ASSERT_EQ(call(keeper.get()->pdispVal, "of_keep", DISPATCH_METHOD, {Variant::dispatch(kept.get())}), S_OK);
  }
  EXPECT_EQ(probe::destroyed_count(), destroyed_before + 1);  // the maker; the kept one lives on
  ASSERT_EQ(call(keeper.get()->pdispVal, "of_kept_global", DISPATCH_METHOD, {}, &r), S_OK);
  EXPECT_EQ(r.to_text(), "de a");
  keeper = Variant();
  EXPECT_EQ(probe::destroyed_count(), destroyed_before + 2);  // and nothing is left behind
}

// A page hands an object back to the component whose session made it, and the component keeps
// it in its session's state: that must not keep the session alive once the page lets go.
TEST_F(FrameTest, AnObjectKeptInItsOwnSessionStateMakesNoCycle) {
  std::weak_ptr<rt::Session> watch;
  {
    ComPtr<IDispatch> o = make_object(host, entries()[0]);
    watch = static_cast<ComObject*>(o.get())->session()->weak_from_this();
    ASSERT_EQ(call(o.get(), "of_set_global", DISPATCH_METHOD, {Variant::string("g")}), S_OK);
    Variant child;
    ASSERT_EQ(call(o.get(), "of_child", DISPATCH_METHOD, {Variant::string("guardado")}, &child), S_OK);
    ASSERT_EQ(call(o.get(), "of_store", DISPATCH_METHOD, {child}), S_OK);
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(probe::child_farewell(), "guardado: g");  // went with the session's state, while it stood
}

TEST_F(FrameTest, CreationStatuses) {
  struct Case {
    const char* op;
    const comrt::ClassEntry* entry;
    HRESULT expected;
    const char* what;
  };
  const Case cases[] = {
      {"create_session", &entries()[0], status_session_create, "the session cannot be made"},
      {"create_object", &entries()[0], status_object_create, "the business object cannot be made"},
      {"", &entries()[1], status_object_create, "a class whose business class is not built"},
      {"type_library", &entries()[0], status_no_type_library, "no type library"},
      {"make_name", &entries()[0], -7, "a name object fails with its own status"},
  };
  for (const Case& c : cases) {
    FaultHost h;
    h.op = c.op;
    h.armed = true;
    HRESULT hr = 0;
    ComPtr<IDispatch> o = make_object(h, *c.entry, &hr);
    EXPECT_EQ(hr, c.expected) << c.what;
    EXPECT_FALSE(o) << c.what;
    EXPECT_EQ(lock_count.load(), 0) << c.what;
  }
}

rt::Session* session_of(IDispatch* o) { return static_cast<ComObject*>(o)->session(); }

TEST_F(FrameTest, ObjectsOfOneThreadShareItsSessionWhileOneLives) {
  ThreadSessions table;
  ComPtr<IDispatch> a = make_object(host, entries()[0], nullptr, &table);
  ComPtr<IDispatch> b = make_object(host, entries()[0], nullptr, &table);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(session_of(a.get()), session_of(b.get())) << "the second object reuses the thread's session";
  ComPtr<IDispatch> own = make_object(host, entries()[0]);
  ASSERT_TRUE(own);
  EXPECT_NE(session_of(own.get()), session_of(a.get())) << "without the table every object has its own";
  rt::Session* elsewhere = nullptr;
  std::thread([&] {
    ComPtr<IDispatch> c = make_object(host, entries()[0], nullptr, &table);
    ASSERT_TRUE(c);
    elsewhere = session_of(c.get());
    EXPECT_NE(elsewhere, session_of(a.get())) << "another thread has a session of its own";
  }).join();
  EXPECT_NE(elsewhere, nullptr);
  const rt::Session* shared = session_of(a.get());
  a.reset();
  EXPECT_EQ(session_of(b.get()), shared) << "the session stays while one of its objects lives";
  b.reset();
  EXPECT_FALSE(table.find(std::this_thread::get_id())) << "the session ends with the thread's last object";
  ComPtr<IDispatch> fresh = make_object(host, entries()[0], nullptr, &table);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(table.find(std::this_thread::get_id()).get(), session_of(fresh.get())) << "a new one is registered";
}

TEST_F(FrameTest, ThreadSessionStatuses) {
  struct Case {
    const char* op;
    int nth;
    bool forget;
    HRESULT expected;
    const char* what;
  };
  const Case cases[] = {
      {"register_thread_session", 1, false, status_thread_register, "the thread's session cannot be registered"},
      {"", 1, true, status_no_thread_session, "after registering, the thread has no session"},
      {"thread_session", 2, false, status_no_thread_session, "the registered session cannot be read back"},
      {"create_session", 1, false, status_session_create, "the thread's first session cannot be made"},
  };
  for (const Case& c : cases) {
    ThreadSessions table;
    FaultHost h;
    h.op = c.op;
    h.nth = c.nth;
    h.armed = true;
    h.forget_registration = c.forget;
    HRESULT hr = 0;
    ComPtr<IDispatch> o = make_object(h, entries()[0], &hr, &table);
    EXPECT_EQ(hr, c.expected) << c.what;
    EXPECT_FALSE(o) << c.what;
    EXPECT_EQ(lock_count.load(), 0) << c.what;
  }
  // A first lookup that fails is no failure: the object makes and registers a session.
  ThreadSessions table;
  FaultHost h;
  h.op = "thread_session";
  h.armed = true;
  HRESULT hr = 0;
  ComPtr<IDispatch> o = make_object(h, entries()[0], &hr, &table);
  EXPECT_EQ(hr, S_OK);
  ASSERT_TRUE(o);
  EXPECT_EQ(table.find(std::this_thread::get_id()).get(), session_of(o.get()));
}

TEST_F(FrameTest, InterfaceIsDerivedFromTheClassDescription) {
  ComPtr<IDispatch> o = make_object(host, entries()[0]);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(o->GetTypeInfo(0, 0, info.out()), S_OK);
  auto dispid = [&](const char* name) {
    std::u16string w = utf8_to_utf16(name);
    const OLECHAR* names[] = {w.c_str()};
    DISPID id = 0;
    return SUCCEEDED(info->GetIDsOfNames(names, 1, &id)) ? id : DISPID_UNKNOWN;
  };
  EXPECT_EQ(dispid("i_smensagem"), 1);
  EXPECT_EQ(dispid("I_BUSARODBC"), 2);
  EXPECT_EQ(dispid("il_counter"), 3);
  EXPECT_EQ(dispid("is_version"), 4);
  EXPECT_EQ(dispid("debugend"), 5);  // the override comes first among the class's own
  EXPECT_EQ(dispid("of_upper"), 6);
  EXPECT_EQ(dispid("of_echo"), 21);  // the ancestor's block comes last
  EXPECT_EQ(dispid("of_over"), DISPID_UNKNOWN);  // overloaded
  EXPECT_EQ(dispid("of_any"), DISPID_UNKNOWN);   // untyped result
  // The read-only variable has a get and no put.
  EXPECT_EQ(call(o.get(), "is_version", DISPATCH_PROPERTYPUT, {Variant::string("2.0")}), DISP_E_MEMBERNOTFOUND);
  FuncDesc put;
  ASSERT_EQ(info->GetFuncDesc(0, &put), S_OK);
  EXPECT_EQ(put.kind, InvokeKind::property_put);  // a property's put comes before its get
}

TEST_F(FrameTest, MembersOfEveryKind) {
  ComPtr<IDispatch> o = make_object(host, entries()[0]);
  Variant r;
  EXPECT_EQ(call(o.get(), "of_upper", DISPATCH_METHOD, {Variant::string("ação")}, &r), S_OK);
  EXPECT_EQ(r.to_text(), "AÇÃO");
  EXPECT_EQ(call(o.get(), "of_add", DISPATCH_METHOD, {Variant::i4(2), Variant::r8(3.0)}, &r), S_OK);
  EXPECT_EQ(r.vt(), VT_I4);
  EXPECT_EQ(r.get()->lVal, 5);
  EXPECT_EQ(call(o.get(), "of_not", DISPATCH_METHOD, {Variant::boolean(true)}, &r), S_OK);
  EXPECT_EQ(r.get()->boolVal, VARIANT_FALSE);
  EXPECT_EQ(call(o.get(), "i_smensagem", DISPATCH_PROPERTYPUT, {Variant::string("msg")}), S_OK);
  EXPECT_EQ(call(o.get(), "i_smensagem", DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.to_text(), "msg");
  EXPECT_EQ(call(o.get(), "il_counter", DISPATCH_PROPERTYPUT, {Variant::i4(9)}), S_OK);
  EXPECT_EQ(call(o.get(), "il_counter", DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r.get()->lVal, 9);
  EXPECT_EQ(call(o.get(), "of_reverse", DISPATCH_METHOD, {Variant::array(make_byte_array(std::vector<std::uint8_t>{1, 2, 3}).release())}, &r), S_OK);
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(read_byte_array(r.get()->parray, &bytes), S_OK);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{3, 2, 1}));
  // An object result reaches the caller as an automation object, and goes back in as the same.
  Variant child;
  ASSERT_EQ(call(o.get(), "of_child", DISPATCH_METHOD, {Variant::string("maria")}, &child), S_OK);
  ASSERT_EQ(child.vt(), VT_DISPATCH);
  EXPECT_EQ(call(child.get()->pdispVal, "of_name", DISPATCH_METHOD, {}, &r), S_OK);
  EXPECT_EQ(r.to_text(), "maria");
  EXPECT_EQ(call(o.get(), "of_child_name", DISPATCH_METHOD, {child}, &r), S_OK);
  EXPECT_EQ(r.to_text(), "maria");
  // A member name is matched exactly: of_echo is not of_echoes.
  EXPECT_EQ(call(o.get(), "of_echoes", DISPATCH_METHOD, {Variant::string("x")}), DISP_E_UNKNOWNNAME);
}

TEST_F(FrameTest, ByReferenceTextIsReplacedOnSuccessAndKeptOnFailure) {
  ComPtr<IDispatch> o = make_object(host, entries()[0]);
  Bstr text("abc");
  Variant ref;
  ref.get()->vt = VT_BYREF | VT_BSTR;
  ref.get()->pbstrVal = text.out();
  *ref.get()->pbstrVal = bstr_from_utf8("abc");
  Variant r;
  ASSERT_EQ(call(o.get(), "of_append", DISPATCH_METHOD, {ref, Variant::string("dé")}, &r), S_OK);
  EXPECT_EQ(text.utf8(), "abcdé");
  EXPECT_EQ(r.get()->lVal, 5);

  ASSERT_EQ(call(o.get(), "of_fail", DISPATCH_METHOD, {ref}), status_invoke);
  EXPECT_EQ(text.utf8(), "abcdé");  // the function changed it, then failed: the caller keeps it

  host.op = "convert";
  host.nth = 3;  // in (by reference), in (by value), then the way back
  host.armed = true;
  EXPECT_EQ(call(o.get(), "of_append", DISPATCH_METHOD, {ref, Variant::string("x")}), status_byref_convert);
  EXPECT_EQ(text.utf8(), "abcdé");
}

TEST_F(FrameTest, EveryWrapperStatusCode) {
  struct Case {
    const char* op;
    int nth;
    const char* member;
    std::uint16_t flags;
    HRESULT expected;
  };
  const Case cases[] = {
      {"object_session", 1, "of_upper", DISPATCH_METHOD, status_session},
      {"object_session", 1, "i_smensagem", DISPATCH_PROPERTYGET, status_session},
      {"object_session", 1, "i_smensagem", DISPATCH_PROPERTYPUT, status_session},
      {"allocate_call", 1, "of_upper", DISPATCH_METHOD, status_call_arrays},
      {"make_converter", 1, "of_upper", DISPATCH_METHOD, status_argument_convert},
      {"convert", 1, "of_upper", DISPATCH_METHOD, status_argument_convert},
      {"make_name", 1, "of_upper", DISPATCH_METHOD, status_function_name},
      {"typed_value", 1, "of_upper", DISPATCH_METHOD, status_argument_value},
      {"store_value", 1, "of_upper", DISPATCH_METHOD, status_argument_store},
      {"call_argument", 1, "of_upper", DISPATCH_METHOD, status_call_argument},
      {"invoke", 1, "of_upper", DISPATCH_METHOD, status_invoke},
      {"read_value", 1, "of_upper", DISPATCH_METHOD, status_result_read},
      {"convert", 2, "of_upper", DISPATCH_METHOD, status_result_convert},
      {"read_value", 1, "of_append", DISPATCH_METHOD, status_byref_read},
      {"convert", 3, "of_append", DISPATCH_METHOD, status_byref_convert},
      {"make_name", 1, "i_smensagem", DISPATCH_PROPERTYGET, status_property_name},
      {"find_property", 1, "i_smensagem", DISPATCH_PROPERTYGET, status_property_lookup},
      {"get_property", 1, "i_smensagem", DISPATCH_PROPERTYGET, status_property_read},
      {"read_value", 1, "i_smensagem", DISPATCH_PROPERTYGET, status_property_read},
      {"convert", 1, "i_smensagem", DISPATCH_PROPERTYGET, status_get_convert},
      {"convert", 1, "i_smensagem", DISPATCH_PROPERTYPUT, status_put_convert},
      {"make_name", 1, "i_smensagem", DISPATCH_PROPERTYPUT, status_property_name},
      {"typed_value", 1, "i_smensagem", DISPATCH_PROPERTYPUT, status_property_value},
      {"store_value", 1, "i_smensagem", DISPATCH_PROPERTYPUT, status_property_store},
      {"set_property", 1, "i_smensagem", DISPATCH_PROPERTYPUT, status_property_set},
  };
  for (const Case& c : cases) {
    FaultHost h;
    ComPtr<IDispatch> o = make_object(h, entries()[0]);
    ASSERT_TRUE(o);
    h.op = c.op;
    h.nth = c.nth;
    h.armed = true;
    std::vector<Variant> args;
    Bstr text("abc");
    if (std::string(c.member) == "of_append") {
      Variant ref;
      ref.get()->vt = VT_BYREF | VT_BSTR;
      ref.get()->pbstrVal = text.out();
      *ref.get()->pbstrVal = bstr_from_utf8("abc");
      args = {ref, Variant::string("d")};
    } else if (c.flags != DISPATCH_PROPERTYGET) {
      args = {Variant::string("x")};
    }
    Variant r;
    EXPECT_EQ(call(o.get(), c.member, c.flags, args, &r), c.expected) << c.op << " #" << c.nth << " " << c.member;
    if (std::string(c.member) == "of_append") {
      EXPECT_EQ(text.utf8(), "abc") << c.op;
    }
    // The object stays usable after any failure.
    h.armed = false;
    EXPECT_EQ(call(o.get(), "of_echo", DISPATCH_METHOD, {Variant::string("ok")}), S_OK) << c.op;
  }
}

TEST_F(FrameTest, MembersWithoutABusinessObjectAnswer8302) {
  ComPtr<IDispatch> o = make_object(host, entries()[0]);
  static_cast<ComObject*>(o.get())->drop_business_object_for_test();
  EXPECT_EQ(call(o.get(), "of_upper", DISPATCH_METHOD, {Variant::string("x")}), status_no_business_object);
  EXPECT_EQ(call(o.get(), "i_smensagem", DISPATCH_PROPERTYGET, {}), status_no_business_object);
  EXPECT_EQ(call(o.get(), "i_smensagem", DISPATCH_PROPERTYPUT, {Variant::string("x")}), status_no_business_object);
}

// Counts the conversion contexts made, to show that numeric members make none.
class CountingHost : public Host {
 public:
  int converters = 0;
  std::vector<std::size_t> arrays;  // the argument counts of the call arrays made
  int allocate_call(std::size_t n) override {
    arrays.push_back(n);
    return Host::allocate_call(n);
  }
  int make_converter(rt::Session& s, std::optional<comrt::ConversionContext>* o) override {
    ++converters;
    return Host::make_converter(s, o);
  }
};

TEST_F(FrameTest, NumericMembersMakeNoConversionContext) {
  CountingHost h;
  ComPtr<IDispatch> o = make_object(h, entries()[0]);
  Variant r;
  ASSERT_EQ(call(o.get(), "of_add", DISPATCH_METHOD, {Variant::i4(1), Variant::r8(2)}, &r), S_OK);
  ASSERT_EQ(call(o.get(), "il_counter", DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(h.converters, 0);
  ASSERT_EQ(call(o.get(), "of_upper", DISPATCH_METHOD, {Variant::string("a")}, &r), S_OK);
  EXPECT_EQ(h.converters, 1);
}

TEST_F(FrameTest, AMethodWithoutArgumentsMakesNoCallArrays) {
  CountingHost h;
  ComPtr<IDispatch> o = make_object(h, entries()[0]);
  Variant r;
  ASSERT_EQ(call(o.get(), "of_events", DISPATCH_METHOD, {}, &r), S_OK);
  EXPECT_TRUE(h.arrays.empty());
  ASSERT_EQ(call(o.get(), "of_add", DISPATCH_METHOD, {Variant::i4(1), Variant::r8(2)}, &r), S_OK);
  EXPECT_EQ(h.arrays, std::vector<std::size_t>{2});
}

}  // namespace
}  // namespace quorin::frame
