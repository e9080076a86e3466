// Refusals that are the same for every resource.
#include "tests/unit/simulator/PlatformTest.h"

namespace simulator {
namespace {

class RequestsTest : public PlatformTest {};

TEST_F(RequestsTest, WithoutAuthorizationIsUnauthorized) {
  const Received answer = client.request("GET", "/alarm/alarms", "", {{"Authorization", ""}});
  expectError(answer, 401, "unauthorized", "the request has no authorization");
  EXPECT_EQ(answer.headers.at("www-authenticate"), "Basic realm=\"marlovance\"");
}

TEST_F(RequestsTest, WrongPasswordIsUnauthorized) {
  expectError(client.request("GET", "/alarm/alarms", "", {{"Authorization", "Basic ZmxlZXQ6d3Jvbmc="}}), 401,
              "unauthorized", "user name or password is wrong");
  expectError(client.request("GET", "/alarm/alarms", "", {{"Authorization", "Bearer ZmxlZXQ6ZmxlZXQtc2VjcmV0"}}), 401,
              "unauthorized", "user name or password is wrong");
}

TEST_F(RequestsTest, SchemeOfAuthorizationIsFreeInCase) {
  EXPECT_EQ(client.request("GET", "/alarm/alarms", "", {{"Authorization", "basic ZmxlZXQ6ZmxlZXQtc2VjcmV0"}}).status,
            200);
}

TEST_F(RequestsTest, AuthorizationIsCheckedBeforeThePath) {
  EXPECT_EQ(client.request("GET", "/nowhere", "", {{"Authorization", ""}}).status, 401);
}

TEST_F(RequestsTest, UnknownPathIsNotFound) {
  expectError(client.get("/nowhere"), 404, "notFound", R"(nothing is served at "/nowhere")");
  expectError(client.get("/alarm"), 404, "notFound", R"(nothing is served at "/alarm")");
  expectError(client.get("/alarm/alarms/1/2"), 404, "notFound", R"(nothing is served at "/alarm/alarms/1/2")");
  expectError(client.get("/alarm/alarms2"), 404, "notFound", R"(nothing is served at "/alarm/alarms2")");
}

TEST_F(RequestsTest, EncodedPathIsDecoded) {
  expectError(client.get("/alarm/al%61rms/a%20b"), 404, "notFound", R"(there is no alarm with the id "a b")");
}

TEST_F(RequestsTest, OtherMethodIsNotAllowed) {
  const Received onCollection = client.request("DELETE", "/alarm/alarms");
  expectError(onCollection, 405, "methodNotAllowed", R"(DELETE is not served at "/alarm/alarms", but GET, POST)");
  EXPECT_EQ(onCollection.headers.at("allow"), "GET, POST");
  const Received onDocument = client.request("PATCH", "/alarm/alarms/7", "{}");
  expectError(onDocument, 405, "methodNotAllowed", R"(PATCH is not served at "/alarm/alarms/7", but GET, PUT)");
  EXPECT_EQ(onDocument.headers.at("allow"), "GET, PUT");
}

TEST_F(RequestsTest, WrongContentTypeIsRefused) {
  expectError(client.request("POST", "/alarm/alarms", "{}", {{"Content-Type", "text/plain"}}), 415,
              "unsupportedMediaType",
              R"(the content type is "text/plain", where application/json or )"
              R"(application/vnd.com.rdx.marlovance.alarm+json is expected)");
  expectError(client.request("POST", "/alarm/alarms", "{}", {{"Content-Type", ""}}), 415, "unsupportedMediaType",
              R"(the request has no content type, where application/json or )"
              R"(application/vnd.com.rdx.marlovance.alarm+json is expected)");
}

TEST_F(RequestsTest, OwnMediaTypeWithParametersIsAccepted) {
  EXPECT_EQ(client
                .request("POST", "/registry/managed-objects", "{}",
                         {{"Content-Type", "Application/VND.com.rdx.marlovance.managedobject+json ;charset=utf-8"}})
                .status,
            201);
}

TEST_F(RequestsTest, MalformedBodyIsRefusedWithItsPlace) {
  expectError(client.post("/registry/managed-objects", "{\"name\":\"Pump\",\n\"type\":}"), 400, "badRequest",
              "the body is no JSON: line 2, column 8: syntax error");
}

TEST_F(RequestsTest, EmptyBodyIsRefused) {
  expectError(client.request("POST", "/registry/managed-objects", "", {{"Content-Type", "application/json"}}), 400,
              "badRequest", "the body is no JSON: line 1, column 1: incomplete JSON");
}

TEST_F(RequestsTest, BodyThatIsNoObjectIsRefused) {
  expectError(client.post("/registry/managed-objects", "[1]"), 422, "unprocessable",
              "the body must be a JSON object, not an array");
}

TEST_F(RequestsTest, LongTextsAreCutInMessages) {
  expectError(client.get("/" + std::string(200, 'x')), 404, "notFound",
              "nothing is served at \"/" + std::string(79, 'x') + "...\"");
}

TEST_F(RequestsTest, HeadIsGetWithoutABody) {
  const Received head = client.request("HEAD", "/alarm/alarms");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers.at("content-length"), std::to_string(client.get("/alarm/alarms").body.size()));
  EXPECT_EQ(head.body, "");
}

TEST_F(RequestsTest, ApplicationKeyIsRecordedAndNothingElse) {
  EXPECT_EQ(client.request("GET", "/alarm/alarms", "", {{"X-Marlovance-Application-Key", "fleet-key"}}).status, 200);
  const std::vector<JournalEntry> journal = platform.journal();
  ASSERT_EQ(journal.size(), 1u);
  std::string key;
  for (const Header& header : journal[0].headers) {
    if (header.name == "X-Marlovance-Application-Key") key = header.value;
  }
  EXPECT_EQ(key, "fleet-key");
}

TEST_F(RequestsTest, JournalTellsRequestsAndStatuses) {
  client.post("/registry/managed-objects", R"({"name":"Pump"})");
  client.get("/nowhere?a=b");
  client.get("/admin/counts");
  const std::vector<JournalEntry> journal = platform.journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].method, "POST");
  EXPECT_EQ(journal[0].target, "/registry/managed-objects");
  EXPECT_EQ(journal[0].body, R"({"name":"Pump"})");
  EXPECT_EQ(journal[0].status, 201);
  EXPECT_EQ(journal[1].number, 2u);
  EXPECT_EQ(journal[1].target, "/nowhere?a=b");
  EXPECT_EQ(journal[1].status, 404);
}

TEST_F(RequestsTest, EveryAnswerIsCounted) {
  device();
  client.get("/nowhere");
  EXPECT_EQ(platform.requestsServed(), 2u);
}

}  // namespace
}  // namespace simulator
