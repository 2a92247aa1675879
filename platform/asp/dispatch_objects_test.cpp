// The ASP objects reached late bound, by name, through the request context.
#include "platform/asp/dispatch_objects.h"

#include <gtest/gtest.h>

#include "platform/asp/request_context.h"
#include "platform/automation/dispatch_object.h"

namespace platform::asp {
namespace {

using namespace platform::automation;

constexpr std::uint16_t kGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// Calls a member by name and gives the result's text ("<empty>" for Empty, "<hr>" on failure).
std::string text_of_call(IDispatch* d, std::string_view name, std::vector<Variant> args = {},
                         std::uint16_t flags = kGet) {
  Variant r;
  const HRESULT hr = invoke_by_name(d, name, flags, std::move(args), &r);
  if (FAILED(hr)) return "<" + std::to_string(hr) + ">";
  if (r.is_empty()) return "<empty>";
  return r.to_text().value_or("<notext>");
}

ComPtr<IDispatch> object_of_call(IDispatch* d, std::string_view name) {
  Variant r;
  if (FAILED(invoke_by_name(d, name, kGet, {}, &r)) || r.vt() != VT_DISPATCH) return nullptr;
  return ComPtr<IDispatch>(r.raw().pdispVal);
}

class AspObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.add_pair(Scope::session, "userLoged=ANA");
    ctx.add_pair(Scope::session, "gr_ses_id=12");
    ctx.session().set_session_id(987654);
    ctx.add_pair(Scope::form, "campo=um");
    ctx.add_pair(Scope::form, "CAMPO=dois");
    ctx.add_pair(Scope::form, "nome=João");
    ctx.add_pair(Scope::query, "id=5");
    ctx.add_pair(Scope::query, "q=a b&c");
    ctx.add_pair(Scope::server, "SERVER_NAME=intra.local");
    ctx.add_pair(Scope::server, "SERVER_PORT=80");
    ctx.add_pair(Scope::server, "REMOTE_ADDR=10.0.0.7");
    ctx.complete_server_variables();
  }
  RequestContext ctx{[](std::string_view p) -> std::optional<std::string> {
    if (p.find("..") != std::string_view::npos) return std::nullopt;
    return "/srv/www" + std::string(p);
  }};
};

TEST_F(AspObjects, ItemNamesAnyCase) {
  EXPECT_TRUE(ctx.item("Session"));
  EXPECT_TRUE(ctx.item("REQUEST"));
  EXPECT_TRUE(ctx.item("response"));
  EXPECT_TRUE(ctx.item("Server"));
  EXPECT_TRUE(ctx.item("application"));
  EXPECT_FALSE(ctx.item("ObjectContext"));
  EXPECT_EQ(ctx.item("session").get(), ctx.item("Session").get()) << "one face per object";
}

TEST_F(AspObjects, SessionByName) {
  auto s = ctx.item("Session");
  EXPECT_EQ(text_of_call(s.get(), "sessionid"), "987654");
  EXPECT_EQ(text_of_call(s.get(), "Timeout"), "20");
  auto contents = object_of_call(s.get(), "Contents");
  ASSERT_TRUE(contents);
  EXPECT_EQ(text_of_call(contents.get(), "Item", {Variant::string("USERLOGED")}), "ANA");
  EXPECT_EQ(text_of_call(contents.get(), "item", {Variant::string("missing")}), "<empty>");
  EXPECT_EQ(text_of_call(contents.get(), "Count"), "2");
  EXPECT_EQ(text_of_call(contents.get(), "Key", {Variant::i4(2)}), "gr_ses_id");
  EXPECT_EQ(text_of_call(contents.get(), "Key", {Variant::i4(3)}),
            "<" + std::to_string(DISP_E_BADINDEX) + ">");
  EXPECT_EQ(text_of_call(contents.get(), "Item", {Variant::i4(1)}), "ANA") << "by index";
  // Contents("k") directly, and the default member Session("k").
  EXPECT_EQ(text_of_call(s.get(), "Contents", {Variant::string("gr_ses_id")}), "12");
  ASSERT_EQ(invoke_by_name(s.get(), "Contents", DISPATCH_PROPERTYPUT,
                           {Variant::string("novo"), Variant::i4(3)}, nullptr), S_OK);
  EXPECT_EQ(ctx.session().contents().text("NOVO"), "3");
  ASSERT_EQ(invoke_by_name(s.get(), "Timeout", DISPATCH_PROPERTYPUT, {Variant::i4(45)}, nullptr), S_OK);
  EXPECT_EQ(ctx.session().timeout(), 45);
  EXPECT_EQ(invoke_by_name(s.get(), "Timeout", DISPATCH_PROPERTYPUT, {Variant::i4(0)}, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(invoke_by_name(s.get(), "SessionID", DISPATCH_PROPERTYPUT, {Variant::i4(1)}, nullptr),
            DISP_E_MEMBERNOTFOUND) << "read-only";
  ASSERT_EQ(invoke_by_name(s.get(), "abandon", DISPATCH_METHOD, {}, nullptr), S_OK);
  EXPECT_TRUE(ctx.session().abandoned());
  // The default member through IDispatch directly.
  Variant key = Variant::string("userloged");
  DISPPARAMS dp{key.get(), nullptr, 1, 0};
  Variant r;
  ASSERT_EQ(s->Invoke(DISPID_VALUE, IID_NULL, 0, kGet, &dp, r.get(), nullptr, nullptr), S_OK);
  EXPECT_EQ(*r.to_text(), "ANA");
}

TEST_F(AspObjects, RequestCollectionsByName) {
  auto req = ctx.item("Request");
  auto form = object_of_call(req.get(), "Form");
  ASSERT_TRUE(form);
  EXPECT_EQ(text_of_call(form.get(), "Item", {Variant::string("Campo")}), "um, dois");
  EXPECT_EQ(text_of_call(form.get(), "Count"), "2");
  EXPECT_EQ(text_of_call(form.get(), "Key", {Variant::i4(2)}), "nome");
  EXPECT_EQ(text_of_call(form.get(), "Item", {Variant::i4(2)}), "João");
  EXPECT_EQ(text_of_call(form.get(), "Item", {Variant::i4(0)}),
            "<" + std::to_string(DISP_E_BADINDEX) + ">");
  EXPECT_EQ(text_of_call(form.get(), "Item", {Variant::string("nada")}), "<empty>")
      << "a missing name is Empty, which reads as the empty text";
  EXPECT_EQ(text_of_call(form.get(), "Item"), "campo=um&campo=dois&nome=Jo%E3o");
  EXPECT_EQ(text_of_call(req.get(), "ServerVariables", {Variant::string("server_name")}),
            "intra.local");
  EXPECT_EQ(text_of_call(req.get(), "SERVERVARIABLES", {Variant::string("QUERY_STRING")}),
            "id=5&q=a+b%26c") << "completed from the query values";
  EXPECT_EQ(text_of_call(req.get(), "ServerVariables", {Variant::string("REQUEST_METHOD")}), "POST");
  EXPECT_EQ(text_of_call(req.get(), "ServerVariables", {Variant::string("PATH_INFO")}), "<empty>");
  EXPECT_EQ(text_of_call(req.get(), "QueryString", {Variant::string("q")}), "a b&c");
  auto qs = object_of_call(req.get(), "QueryString");
  EXPECT_EQ(text_of_call(qs.get(), "Item"), "id=5&q=a+b%26c");
  EXPECT_EQ(text_of_call(req.get(), "Item", {Variant::string("ID")}), "5");
  EXPECT_EQ(text_of_call(req.get(), "Form", {Variant::string("x")}, DISPATCH_PROPERTYPUT),
            "<" + std::to_string(DISP_E_MEMBERNOTFOUND) + ">") << "request values are read-only";
  // A byref argument, as a script variable arrives.
  BSTR name = SysAllocString(u"NOME");
  VARIANT ref{};
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &name;
  Variant byref = Variant::attach(ref);
  EXPECT_EQ(text_of_call(form.get(), "Item", {byref}), "João");
  SysFreeString(name);
}

TEST_F(AspObjects, CollectionOutlivesTheContext) {
  ComPtr<IDispatch> form;
  {
    RequestContext local;
    local.add_pair(Scope::form, "a=1");
    form = object_of_call(local.item("Request").get(), "Form");
  }
  EXPECT_EQ(text_of_call(form.get(), "Item", {Variant::string("a")}), "1");
}

TEST_F(AspObjects, ResponseRecords) {
  auto resp = ctx.item("Response");
  ASSERT_EQ(invoke_by_name(resp.get(), "Write", DISPATCH_METHOD, {Variant::string("olá ")}, nullptr), S_OK);
  ASSERT_EQ(invoke_by_name(resp.get(), "write", DISPATCH_METHOD, {Variant::i4(42)}, nullptr), S_OK);
  ASSERT_EQ(invoke_by_name(resp.get(), "Write", DISPATCH_METHOD, {Variant::null()}, nullptr), S_OK);
  ASSERT_EQ(invoke_by_name(resp.get(), "Write", DISPATCH_METHOD, {Variant::boolean(true)}, nullptr), S_OK);
  EXPECT_EQ(ctx.response().output(), "olá 42True");
  EXPECT_EQ(invoke_by_name(resp.get(), "Write", DISPATCH_METHOD, {}, nullptr), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(text_of_call(resp.get(), "ContentType"), "text/html");
  ASSERT_EQ(invoke_by_name(resp.get(), "ContentType", DISPATCH_PROPERTYPUT,
                           {Variant::string("text/xml")}, nullptr), S_OK);
  EXPECT_EQ(ctx.response().content_type(), "text/xml");
  ASSERT_EQ(invoke_by_name(resp.get(), "Cookies", DISPATCH_PROPERTYPUT,
                           {Variant::string("tema"), Variant::string("escuro")}, nullptr), S_OK);
  EXPECT_EQ(text_of_call(resp.get(), "cookies", {Variant::string("TEMA")}), "escuro");
  ASSERT_EQ(invoke_by_name(resp.get(), "Redirect", DISPATCH_METHOD, {Variant::string("/login.asp")}, nullptr), S_OK);
  EXPECT_EQ(ctx.response().redirected_to(), "/login.asp");
  EXPECT_EQ(ctx.response().status(), "302 Object moved");
  EXPECT_TRUE(ctx.response().ended());
  EXPECT_EQ(text_of_call(resp.get(), "Status"), "302 Object moved");
}

TEST_F(AspObjects, ServerByName) {
  auto server = ctx.item("Server");
  EXPECT_EQ(text_of_call(server.get(), "MapPath", {Variant::string("/orvex/a.asp")}), "/srv/www/orvex/a.asp");
  EXPECT_EQ(text_of_call(server.get(), "MapPath", {Variant::string("/../etc")}),
            "<" + std::to_string(E_INVALIDARG) + ">") << "the mapper refused";
  EXPECT_EQ(text_of_call(server.get(), "urlencode", {Variant::string("São Paulo/SP")}), "S%E3o+Paulo%2FSP");
  EXPECT_EQ(text_of_call(server.get(), "HTMLEncode", {Variant::string("<p>Ação</p>")}),
            "&lt;p&gt;A&#231;&#227;o&lt;/p&gt;");
  ASSERT_TRUE(ctx.server().set_code_page(kCodePageUtf8));
  EXPECT_EQ(text_of_call(server.get(), "URLEncode", {Variant::string("São")}), "S%C3%A3o");
  EXPECT_FALSE(ctx.server().set_code_page(437));
  RequestContext no_mapper;
  EXPECT_EQ(text_of_call(no_mapper.item("server").get(), "MapPath", {Variant::string("/x")}),
            "<" + std::to_string(E_FAIL) + ">");
  EXPECT_EQ(text_of_call(server.get(), "CreateObject", {Variant::string("x")}),
            "<" + std::to_string(DISP_E_UNKNOWNNAME) + ">");
}

TEST_F(AspObjects, ApplicationByName) {
  auto app = ctx.item("Application");
  ASSERT_EQ(invoke_by_name(app.get(), "Lock", DISPATCH_METHOD, {}, nullptr), S_OK);
  ASSERT_EQ(invoke_by_name(app.get(), "Value", DISPATCH_PROPERTYPUT,
                           {Variant::string("Visitas"), Variant::i4(7)}, nullptr), S_OK);
  ASSERT_EQ(invoke_by_name(app.get(), "UnLock", DISPATCH_METHOD, {}, nullptr), S_OK);
  EXPECT_EQ(text_of_call(app.get(), "Contents", {Variant::string("visitas")}), "7");
  auto contents = object_of_call(app.get(), "Contents");
  ASSERT_EQ(invoke_by_name(contents.get(), "Remove", DISPATCH_METHOD, {Variant::i4(1)}, nullptr), S_OK);
  EXPECT_EQ(ctx.application().contents().count(), 0u);
}

TEST(RequestContextPairs, ParseKeyValue) {
  auto kv = parse_key_value("a=b=c");
  ASSERT_TRUE(kv);
  EXPECT_EQ(kv->key, "a");
  EXPECT_EQ(kv->value, "b=c");
  EXPECT_EQ(parse_key_value("vazio=")->value, "");
  EXPECT_FALSE(parse_key_value("=x"));
  EXPECT_FALSE(parse_key_value("semigual"));
  RequestContext ctx;
  EXPECT_FALSE(ctx.add_pair(Scope::form, "semigual"));
  EXPECT_EQ(ctx.request().form().count(), 0u);
  ctx.add(Scope::server, "QUERY_STRING", "raw=1");
  ctx.add(Scope::query, "x", "2");
  ctx.complete_server_variables();
  EXPECT_EQ(ctx.request().server_variables().get("QUERY_STRING"), "raw=1")
      << "a value the host gave is kept";
  EXPECT_EQ(ctx.request().server_variables().get("REQUEST_METHOD"), "GET");
}

}  // namespace
}  // namespace platform::asp
