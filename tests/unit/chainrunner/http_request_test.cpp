#include "chainrunner/http_request.h"

#include <gtest/gtest.h>

#include <cmath>

#include "chainrunner/json_reader.h"

namespace chainrunner {
namespace {

constexpr const char* platform = "http://platform:81/base";

Message messageOf(const std::string& http, const std::string& payload = "null", const std::string& contentType = "") {
  map_t metadata;
  metadata[data_t("http")] = readJson(http);
  if (!contentType.empty()) metadata[data_t("contentType")] = contentType;
  return Message(readJson(payload), std::move(metadata));
}

std::string refusalOf(const std::string& http, const std::string& payload = "null") {
  try {
    return "no refusal: " + makeHttpRequest(messageOf(http, payload), platform, TransportKeys()).url;
  } catch (const RequestRefused& refusal) {
    return refusal.what();
  }
}

std::string urlOf(const std::string& http) {
  return makeHttpRequest(messageOf(http), platform, TransportKeys()).url;
}

using Lines = std::vector<std::string>;

TEST(HttpRequestTest, WritesAPost) {
  const HttpRequest request =
      makeHttpRequest(messageOf(R"({"method": "POST", "path": "/a/b", "headers": {"authorization": "Basic eA=="}})",
                                R"({"x": 1})", "a/b+json"),
                      platform, TransportKeys());
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "http://platform:81/base/a/b");
  EXPECT_EQ(request.headers,
            (Lines{"authorization: Basic eA==", "Accept: application/json", "Content-Type: a/b+json"}));
  EXPECT_EQ(request.body, R"({"x":1})");
}

TEST(HttpRequestTest, SendsNoBodyWithAGet) {
  const HttpRequest request = makeHttpRequest(
      messageOf(R"({"method": "GET", "path": "/a"})", R"({"x": 1})", "a/b+json"), platform, TransportKeys());
  EXPECT_EQ(request.headers, (Lines{"Accept: application/json"}));
  EXPECT_EQ(request.body, "");
}

TEST(HttpRequestTest, KeepsTheEventsOwnAcceptHeader) {
  const HttpRequest request = makeHttpRequest(
      messageOf(R"({"method": "GET", "path": "/a", "headers": {"accept": "text/plain"}})"), platform, TransportKeys());
  EXPECT_EQ(request.headers, (Lines{"accept: text/plain"}));
}

TEST(HttpRequestTest, SendsAnEmptyHeaderAsEmpty) {
  const HttpRequest request = makeHttpRequest(
      messageOf(R"({"method": "GET", "path": "/a", "headers": {"X-Empty": ""}})"), platform, TransportKeys());
  EXPECT_EQ(request.headers, (Lines{"X-Empty;", "Accept: application/json"}));
}

TEST(HttpRequestTest, JoinsCookies) {
  const HttpRequest request = makeHttpRequest(
      messageOf(R"({"method": "GET", "path": "/a", "cookies": {"b": "2", "a": 1}})"), platform, TransportKeys());
  EXPECT_EQ(request.headers, (Lines{"Cookie: a=1; b=2", "Accept: application/json"}));
}

TEST(HttpRequestTest, EncodesWhatAPathMayNotHold) {
  EXPECT_EQ(urlOf(R"({"method": "GET", "path": "/a b/é?x=1#y/100%/%20/'(;)/x"})"),
            "http://platform:81/base/a%20b/%C3%A9%3Fx=1%23y/100%25/%20/'(;)/x");
}

TEST(HttpRequestTest, LetsDotsBePartOfAName) {
  EXPECT_EQ(urlOf(R"({"method": "GET", "path": "/a..b/.c/...;x/%252e%252e"})"),
            "http://platform:81/base/a..b/.c/...;x/%252e%252e");
}

TEST(HttpRequestTest, EncodesTheQueryAndSortsIt) {
  EXPECT_EQ(urlOf(R"({"method": "GET", "path": "/a",
                      "queryString": {"q": "a b&c=d+é", "$filter": "x", "n": 2, "f": 1.5, "t": true, "none": null}})"),
            "http://platform:81/base/a?%24filter=x&f=1.5&n=2&q=a%20b%26c%3Dd%2B%C3%A9&t=true");
}

TEST(HttpRequestTest, WritesDoublesOfTheQueryWhole) {
  EXPECT_EQ(urlOf(R"({"method": "GET", "path": "/a", "queryString": {"t": 1600000000.25}})"),
            "http://platform:81/base/a?t=1600000000.25");
}

struct Refused {
  const char* name;
  const char* http;
  const char* reason;
};

void PrintTo(const Refused& refused, std::ostream* out) {
  *out << refused.http;
}

class RefusedRequestTest : public testing::TestWithParam<Refused> {};

TEST_P(RefusedRequestTest, TellsWhy) {
  EXPECT_EQ(refusalOf(GetParam().http), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    All, RefusedRequestTest,
    testing::Values(
        Refused{"NoHttp", "null", "The request has no http map"},
        Refused{"NoMethod", R"({"path": "/a"})", "The request has no http.method"},
        Refused{"NoPath", R"({"method": "GET"})", "The request has no http.path"},
        Refused{"PathIsNoText", R"({"method": "GET", "path": 7})", "http.path is not a string but integer"},
        Refused{"OtherMethod", R"({"method": "TRACE", "path": "/a"})",
                "The method \"TRACE\" is none of GET, PUT, POST and DELETE"},
        Refused{"MethodWithSpace", R"({"method": "GET /x HTTP/1.1\r\nX:", "path": "/a"})",
                "The method \"GET /x HTTP/1.1\\r\\nX:\" is none of GET, PUT, POST and DELETE"},
        Refused{"EmptyPath", R"({"method": "GET", "path": ""})", "The path \"\" does not begin with a slash"},
        Refused{"AbsoluteUrl", R"({"method": "GET", "path": "http://other/x"})",
                "The path \"http://other/x\" does not begin with a slash"},
        Refused{"AtHost", R"({"method": "GET", "path": "@other/x"})",
                "The path \"@other/x\" does not begin with a slash"},
        Refused{"OtherHost", R"({"method": "GET", "path": "//other/x"})", "The path \"//other/x\" names a host"},
        Refused{"OtherHostByBackslash", R"({"method": "GET", "path": "/\\other"})",
                "The path \"/\\\\other\" names a host"},
        Refused{"LineBreakInPath", R"({"method": "GET", "path": "/a\r\nHost: b"})",
                "The path \"/a\\r\\nHost: b\" holds a control character"},
        Refused{"DotSegment", R"({"method": "GET", "path": "/a/../../b"})",
                "The path \"/a/../../b\" leaves its place with a dot segment"},
        Refused{"EncodedDotSegment", R"({"method": "GET", "path": "/a/%2E%2e"})",
                "The path \"/a/%2E%2e\" leaves its place with a dot segment"},
        Refused{"DotSegmentAtTheFront", R"({"method": "GET", "path": "/.."})",
                "The path \"/..\" leaves its place with a dot segment"},
        Refused{"DotSegmentBehindAnEncodedSlash", R"({"method": "GET", "path": "/a%2F..%2fb"})",
                "The path \"/a%2F..%2fb\" leaves its place with a dot segment"},
        Refused{"DotSegmentBehindABackslash", R"({"method": "GET", "path": "/a\\..\\b"})",
                "The path \"/a\\\\..\\\\b\" leaves its place with a dot segment"},
        Refused{"DotSegmentBehindAnEncodedBackslash", R"({"method": "GET", "path": "/a%5c.."})",
                "The path \"/a%5c..\" leaves its place with a dot segment"},
        Refused{"DotSegmentWithParameters", R"({"method": "GET", "path": "/a/..;v=1/b"})",
                "The path \"/a/..;v=1/b\" leaves its place with a dot segment"},
        Refused{"DeleteInPath", R"({"method": "GET", "path": "/a\u007f"})",
                "The path \"/a\u007f\" holds a control character"},
        Refused{"LineBreakInHeader", R"({"method": "GET", "path": "/a", "headers": {"X": "a\nb"}})",
                "The header \"X\" holds a control character"},
        Refused{"HeaderNameIsNoToken", R"({"method": "GET", "path": "/a", "headers": {"X: y": "a"}})",
                "The header name \"X: y\" is not a token"},
        Refused{"Host", R"({"method": "GET", "path": "/a", "headers": {"HOST": "b"}})",
                "The header \"HOST\" belongs to the transport"},
        Refused{"ContentLength", R"({"method": "GET", "path": "/a", "headers": {"Content-Length": "3"}})",
                "The header \"Content-Length\" belongs to the transport"},
        Refused{"TransferEncoding", R"({"method": "GET", "path": "/a", "headers": {"transfer-encoding": "chunked"}})",
                "The header \"transfer-encoding\" belongs to the transport"},
        Refused{"Connection", R"({"method": "GET", "path": "/a", "headers": {"Connection": "close"}})",
                "The header \"Connection\" belongs to the transport"},
        Refused{"Upgrade", R"({"method": "GET", "path": "/a", "headers": {"Upgrade": "h2c"}})",
                "The header \"Upgrade\" belongs to the transport"},
        Refused{"ProxyHeader", R"({"method": "GET", "path": "/a", "headers": {"Proxy-Authorization": "x"}})",
                "The header \"Proxy-Authorization\" belongs to the transport"},
        Refused{"HeadersAreNoMap", R"({"method": "GET", "path": "/a", "headers": [1]})",
                "http.headers is not a map but list"},
        Refused{"HeaderIsAList", R"({"method": "GET", "path": "/a", "headers": {"X": [1]}})",
                "The header \"X\" is neither text nor number but list"},
        Refused{"ParameterIsAMap", R"({"method": "GET", "path": "/a", "queryString": {"p": {}}})",
                "The query parameter \"p\" is neither text nor number but map"},
        Refused{"CookieName", R"({"method": "GET", "path": "/a", "cookies": {"a=b": "c"}})",
                "The cookie name \"a=b\" is not a token"},
        Refused{"CookieBreaksOut", R"({"method": "GET", "path": "/a", "cookies": {"a": "b; c=d"}})",
                "The cookie \"a\" holds a character that no cookie may hold"}),
    [](const auto& each) { return each.param.name; });

TEST(HttpRequestTest, RefusesAPayloadWithoutAJsonForm) {
  Message message = messageOf(R"({"method": "POST", "path": "/a"})");
  message.setPayload(data_t(HUGE_VAL));
  try {
    makeHttpRequest(message, platform, TransportKeys());
    FAIL() << "nothing was thrown";
  } catch (const RequestRefused& refusal) {
    EXPECT_STREQ(refusal.what(), "The payload can't be sent: A number that is not finite has no JSON form");
  }
}

TEST(PlatformAddressTest, LosesItsLastSlash) {
  EXPECT_EQ(checkedPlatform("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
  EXPECT_EQ(checkedPlatform("https://host/prefix/"), "https://host/prefix");
}

std::string addressFailure(const char* address) {
  try {
    return "no failure: " + checkedPlatform(address);
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
}

TEST(PlatformAddressTest, IsHttpWithoutCredentialsOrQuery) {
  EXPECT_EQ(addressFailure("ftp://host"), "only http and https are possible, not ftp");
  EXPECT_EQ(addressFailure("file:///etc/passwd"), "only http and https are possible, not file");
  EXPECT_EQ(addressFailure("http://user:secret@host"), "credentials come from the environment, not from the address");
  EXPECT_EQ(addressFailure("http://host/?a=b"), "it has a query or a fragment");
  EXPECT_NE(addressFailure("host:80"), "no failure: host:80");
  EXPECT_NE(addressFailure(""), "no failure: ");
}

}  // namespace
}  // namespace chainrunner
