#include "core/service/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/CaptureServer.h"
#include "support/TempDir.h"
#include "support/TinyProxy.h"

namespace quillet {
namespace {

using testing::CaptureServer;
using testing::TempDir;
using testing::WithPlaceholders;
using namespace std::chrono_literals;

constexpr const char* kTail =
    "Accept: text/html, */*\r\n"
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
constexpr const char* kBoundary = "--------121026105403123";

// A client that fails a broken test instead of hanging it.
struct BoundedClient : HttpClient {
  BoundedClient() { SetRequestTimeoutForTests(30s); }
};

MultipartForm SmallForm() {
  MultipartForm form(kBoundary);
  form.AddText("login", "anna");
  form.AddText("password", "s3cret");
  return form;
}

const std::string kSmallFormBody = std::string("----------121026105403123\r\n") +
                                   "Content-Disposition: form-data; name=\"login\"\r\n\r\n"
                                   "anna\r\n"
                                   "----------121026105403123\r\n"
                                   "Content-Disposition: form-data; name=\"password\"\r\n\r\n"
                                   "s3cret\r\n"
                                   "\r\n----------121026105403123--\r\n";

TEST(MultipartForm, LaysOutTextAndFilePartsAndTheClosingDelimiter) {
  TempDir dir;
  const std::string path = dir.Write("Temp/sun set.jpg", std::string("\xFF\xD8\x00\r\nxy", 6));
  MultipartForm form(kBoundary);
  form.AddText("login", "anna");
  ASSERT_TRUE(form.AddFile("logofile", path, "image/unknown"));
  // Only the file's own name goes out, never the folders it lies in.
  const std::string expected = std::string("----------121026105403123\r\n") +
                               "Content-Disposition: form-data; name=\"login\"\r\n\r\n"
                               "anna\r\n"
                               "----------121026105403123\r\n"
                               "Content-Disposition: form-data; name=\"logofile\"; "
                               "filename=\"sun set.jpg\"\r\n"
                               "Content-Type: image/unknown\r\n\r\n" +
                               std::string("\xFF\xD8\x00\r\nxy", 6) +
                               "\r\n"
                               "\r\n----------121026105403123--\r\n";
  EXPECT_EQ(form.Body(), expected);
}

TEST(MultipartForm, AFormPostedTwiceSendsTheLaterPartsToo) {
  MultipartForm form = SmallForm();
  const std::string first = form.Body();
  form.AddText("fakefield", "qqq");
  const std::string second = form.Body();
  EXPECT_TRUE(second.starts_with(first.substr(0, first.size() - 31)));
  EXPECT_NE(second.find("name=\"fakefield\"\r\n\r\nqqq\r\n"), std::string::npos);
}

TEST(MultipartForm, AQuoteOrLineBreakInAFileNameCannotEndTheHeader) {
  TempDir dir;
  const std::string path = dir.Write("a\"b\nc.png", "x");
  MultipartForm form(kBoundary);
  ASSERT_TRUE(form.AddFile("logofile", path, "image/unknown"));
  EXPECT_NE(form.Body().find("filename=\"a%22b%0Ac.png\"\r\n"), std::string::npos);
}

TEST(MultipartForm, AFileThatCannotBeReadAddsNothing) {
  MultipartForm form(kBoundary);
  EXPECT_FALSE(form.AddFile("logofile", "/nonexistent/logo.png", "image/unknown"));
  EXPECT_EQ(form.Body(), "\r\n----------121026105403123--\r\n");
}

TEST(MultipartForm, BoundaryIsEightHyphensAndTheLocalTimeToTheMillisecond) {
  const auto when = std::chrono::system_clock::from_time_t(1765000000) + 42ms;
  const std::string boundary = MultipartForm::BoundaryAt(when);
  ASSERT_EQ(boundary.size(), 23u);
  EXPECT_EQ(boundary.substr(0, 8), "--------");
  EXPECT_TRUE(std::all_of(boundary.begin() + 8, boundary.end(), ::isdigit)) << boundary;
  std::time_t seconds = 1765000000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char expected[32];
  std::snprintf(expected, sizeof expected, "%02d%02d%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100);
  EXPECT_EQ(boundary.substr(8, 6), expected);
  EXPECT_EQ(boundary.substr(20), "042");
}

// Each case: what the client is asked to do and the exact bytes expected at
// the server (the request head, and the body for a POST).
struct LayoutCase {
  const char* name;
  bool post;
  bool viaProxy;
  bool proxyCredentials;
  const char* url;  // HOST:PORT stands for the capture server
  std::string expected;
};

std::vector<LayoutCase> LayoutCases() {
  const std::string tail = kTail;
  const std::string postHead =
      std::string("Content-Type: multipart/form-data; boundary=") + kBoundary +
      "\r\nContent-Length: " + std::to_string(kSmallFormBody.size()) + "\r\n";
  return {
      {"get direct", false, false, false, "http://HOST:PORT/curversion.php?x=1",
       "GET /curversion.php?x=1 HTTP/1.1\r\nContent-Type: text/html\r\nHost: HOST:PORT\r\n" + tail +
           "\r\n"},
      {"get proxied", false, true, false, "http://wap.example.test/curversion.php",
       "GET http://wap.example.test/curversion.php HTTP/1.1\r\nContent-Type: text/html\r\n"
       "Host: wap.example.test\r\n" +
           tail + "\r\n"},
      {"get proxied, other port, credentials", false, true, true,
       "http://wap.example.test:8080/pics/cat.jpg",
       "GET http://wap.example.test:8080/pics/cat.jpg HTTP/1.1\r\nContent-Type: text/html\r\n"
       "Host: wap.example.test:8080\r\n" +
           tail + "Proxy-Authorization: Basic dXNlcjpwYXNzd29yZA==\r\n\r\n"},
      {"post direct", true, false, false, "http://HOST:PORT/upload.php",
       "POST /upload.php HTTP/1.0\r\nConnection: keep-alive\r\n" + postHead +
           "Host: HOST:PORT\r\n" + tail + "\r\n" + kSmallFormBody},
      {"post proxied, credentials", true, true, true, "http://wap.example.test/upload.php",
       "POST http://wap.example.test/upload.php HTTP/1.0\r\nProxy-Connection: keep-alive\r\n" +
           postHead + "Host: wap.example.test\r\n" + tail +
           "Proxy-Authorization: Basic dXNlcjpwYXNzd29yZA==\r\n\r\n" + kSmallFormBody},
  };
}

TEST(HttpClient, SendsExactlyTheProgramsRequestLayout) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.name);
    CaptureServer server;
    server.Script({CaptureServer::Ok("SUCCESS\r\n")});
    BoundedClient client;
    // A proxy that is the capture server itself shows what a proxy receives.
    if (c.viaProxy)
      client.ApplyProxy({"127.0.0.1", server.Port(), c.proxyCredentials, "user", "password"});
    std::string url = c.url;
    if (const size_t at = url.find("HOST:PORT"); at != std::string::npos)
      url.replace(at, 9, server.HostAndPort());
    std::string reply;
    HttpResult result =
        c.post ? client.PostForm(url, SmallForm(), reply) : client.GetText(url, reply);
    EXPECT_TRUE(result.Succeeded()) << result.Description();
    EXPECT_EQ(reply, "SUCCESS\r\n");
    const std::vector<std::string> requests = server.WaitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(WithPlaceholders(requests[0], server.Port()), c.expected);
  }
}

TEST(HttpClient, CookiesOfAReplyGoBackLastOnLaterRequestsOfTheSameClientOnly) {
  CaptureServer server;
  server.Script({CaptureServer::Answer(200, "OK", "1", true,
                                       "Set-Cookie: session=abc; Path=/\r\n"
                                       "Set-Cookie: gone=1; Max-Age=0\r\n"),
                 CaptureServer::Ok("2"), CaptureServer::Ok("3")});
  BoundedClient client, other;
  const std::string url = "http://" + server.HostAndPort() + "/memberstatus.php";
  std::string reply;
  ASSERT_TRUE(client.GetText(url, reply).Succeeded());
  ASSERT_TRUE(client.PostForm(url, SmallForm(), reply).Succeeded());
  ASSERT_TRUE(other.GetText(url, reply).Succeeded());
  const std::vector<std::string> requests = server.WaitForRequests(3);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].find("Cookie:"), std::string::npos);
  EXPECT_NE(requests[1].find(std::string(kTail) + "Cookie: session=abc\r\n\r\n"), std::string::npos)
      << requests[1];
  EXPECT_EQ(requests[2].find("Cookie:"), std::string::npos);
}

// Each case: the server's behaviour and how the request must end.
struct FailureCase {
  const char* name;
  CaptureServer::Reply reply;
  HttpResultKind kind;
  int status;
  const char* reason;
};

TEST(HttpClient, TellsFailuresApartByKind) {
  const std::string big(2 << 20, 'x');
  const std::vector<FailureCase> cases = {
      {"not found", CaptureServer::Answer(404, "Not Found", "<html>gone</html>"),
       HttpResultKind::HttpStatus, 404, "Not Found"},
      {"redirect not followed",
       CaptureServer::Answer(302, "Found", "", true, "Location: http://127.0.0.1:1/\r\n"),
       HttpResultKind::HttpStatus, 302, "Found"},
      {"server error", CaptureServer::Answer(500, "Internal Server Error", "x"),
       HttpResultKind::HttpStatus, 500, "Internal Server Error"},
      {"dropped mid-body",
       {CaptureServer::Reply::Kind::DropMidBody,
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nSUCCESS\r\n"},
       HttpResultKind::Network,
       0,
       ""},
      {"reply longer than a service reply may be", CaptureServer::Ok(big), HttpResultKind::Network,
       0, ""},
      {"endless reply",
       {CaptureServer::Reply::Kind::Endless, "HTTP/1.1 200 OK\r\n\r\n"},
       HttpResultKind::Network,
       0,
       ""},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureServer server;
    server.Script({c.reply});
    BoundedClient client;
    std::string reply;
    HttpResult result =
        client.PostForm("http://" + server.HostAndPort() + "/upload.php", SmallForm(), reply);
    EXPECT_EQ(result.kind, c.kind) << result.Description();
    EXPECT_EQ(result.status, c.status);
    if (c.kind == HttpResultKind::HttpStatus) {
      EXPECT_EQ(result.reason, c.reason);
    }
  }
}

TEST(HttpClient, ReadsABodyWithoutContentLengthToTheEndAndSkipsInterimReplies) {
  CaptureServer server;
  server.Script({CaptureServer::Answer(200, "OK", "1.1.3", false),
                 {CaptureServer::Reply::Kind::Send,
                  "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n"
                  "Connection: close\r\n\r\nDONE"}});
  BoundedClient client;
  std::string body;
  ASSERT_TRUE(client.GetText("http://" + server.HostAndPort() + "/v", body).Succeeded());
  EXPECT_EQ(body, "1.1.3");
  ASSERT_TRUE(
      client.PostForm("http://" + server.HostAndPort() + "/u", SmallForm(), body).Succeeded());
  EXPECT_EQ(body, "DONE");
}

TEST(HttpClient, ARefusedConnectionIsANetworkFailure) {
  BoundedClient client;
  std::string body;
  const int port = testing::FreeLoopbackPort();
  HttpResult result = client.GetText("http://127.0.0.1:" + std::to_string(port) + "/", body);
  EXPECT_EQ(result.kind, HttpResultKind::Network);
  EXPECT_FALSE(result.reason.empty());
}

TEST(HttpClient, AnAddressThatCouldPutTextIntoTheHeadSendsNothing) {
  CaptureServer server;
  const std::string base = "http://" + server.HostAndPort();
  const std::vector<std::string> addresses = {
      base + "/upload.php HTTP/1.1\r\nX-Injected: 1",
      base + "/up load.php",
      "http://127.0.0.1\r\n:" + std::to_string(server.Port()) + "/upload.php",
      base + std::string("/upload.php\0x", 13),
      base + "/up\tload.php",
      "ftp://" + server.HostAndPort() + "/x",
      "http://user:pw@" + server.HostAndPort() + "/x",
      "http:///nohost",
  };
  BoundedClient client;
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    std::string reply;
    HttpResult result = client.PostForm(address, SmallForm(), reply);
    EXPECT_EQ(result.kind, HttpResultKind::Network);
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.Connections(), 0);
}

class RecordingSink : public ByteSink {
 public:
  bool Write(const char* data, std::size_t size) override {
    bytes.append(data, size);
    return !failAfter || bytes.size() < failAfter;
  }
  std::string bytes;
  std::size_t failAfter = 0;
};

TEST(HttpClient, GetIntoASinkStopsAtItsLimitAndWhenTheSinkFails) {
  CaptureServer server;
  const std::string picture(300000, 'p');
  server.Script(
      {CaptureServer::Ok(picture), CaptureServer::Ok(picture), CaptureServer::Ok(picture)});
  const std::string url = "http://" + server.HostAndPort() + "/pics/cat.jpg";
  BoundedClient client;
  RecordingSink whole;
  ASSERT_TRUE(client.Get(url, whole, 1 << 30).Succeeded());
  EXPECT_EQ(whole.bytes, picture);
  RecordingSink limited;
  EXPECT_EQ(client.Get(url, limited, 1000).kind, HttpResultKind::Network);
  RecordingSink full;
  full.failAfter = 1;
  EXPECT_EQ(client.Get(url, full, 1 << 30).kind, HttpResultKind::LocalWrite);
}

TEST(HttpClient, ProgressBeginsWithTheBytesExpectedThenCountsThem) {
  CaptureServer server;
  server.Script(
      {CaptureServer::Ok(std::string(5000, 'r')), CaptureServer::Answer(200, "OK", "abc", false)});
  BoundedClient client;
  std::vector<std::pair<char, std::int64_t>> events;
  client.OnWorkBegin = [&](std::int64_t expected) { events.push_back({'B', expected}); };
  client.OnWork = [&](std::int64_t count) { events.push_back({'W', count}); };
  std::string reply;
  ASSERT_TRUE(client.PostForm("http://" + server.HostAndPort() + "/upload.php", SmallForm(), reply)
                  .Succeeded());
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), std::make_pair('B', static_cast<std::int64_t>(kSmallFormBody.size())));
  auto receiving =
      std::find(events.begin() + 1, events.end(), std::make_pair('B', std::int64_t{5000}));
  ASSERT_NE(receiving, events.end());
  EXPECT_EQ(*(receiving - 1),
            std::make_pair('W', static_cast<std::int64_t>(kSmallFormBody.size())));
  EXPECT_EQ(events.back(), std::make_pair('W', std::int64_t{5000}));

  events.clear();
  ASSERT_TRUE(client.GetText("http://" + server.HostAndPort() + "/v", reply).Succeeded());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], std::make_pair('B', std::int64_t{0}));  // no Content-Length
  EXPECT_EQ(events[1], std::make_pair('W', std::int64_t{3}));
}

// A request blocked at each stage ends as Cancelled when another thread
// cancels; the bound only keeps a broken cancel from hanging the test.
TEST(HttpClient, CancelEndsARequestBlockedAtAnyStage) {
  struct Stage {
    const char* name;
    CaptureServer::Reply reply;
    bool connecting;
  };
  const std::vector<Stage> stages = {
      {"waiting for the answer", {CaptureServer::Reply::Kind::StallBeforeHead, ""}, false},
      {"in the middle of the body",
       {CaptureServer::Reply::Kind::StallMidBody,
        "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nSUCC"},
       false},
      {"while connecting", {}, true},
  };
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    CaptureServer server;
    testing::UnansweredPort unanswered;
    server.Script({stage.reply});
    const int port = stage.connecting ? unanswered.Port() : server.Port();
    BoundedClient client;
    std::thread canceller([&] {
      std::this_thread::sleep_for(200ms);
      client.Cancel();
    });
    std::string reply;
    const auto start = std::chrono::steady_clock::now();
    HttpResult result = client.PostForm("http://127.0.0.1:" + std::to_string(port) + "/upload.php",
                                        SmallForm(), reply);
    const auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_EQ(result.kind, HttpResultKind::Cancelled) << result.Description();
    EXPECT_LT(took, 10s);
  }
}

TEST(HttpClient, ACancelledClientRefusesRequestsUntilRearmed) {
  CaptureServer server;
  server.Script({CaptureServer::Ok("again")});
  BoundedClient client;
  client.Cancel();
  std::string body;
  EXPECT_EQ(client.GetText("http://" + server.HostAndPort() + "/", body).kind,
            HttpResultKind::Cancelled);
  EXPECT_EQ(server.Connections(), 0);
  client.Rearm();
  EXPECT_TRUE(client.GetText("http://" + server.HostAndPort() + "/", body).Succeeded());
  EXPECT_EQ(body, "again");
}

// Through a real proxy: the credentials go with the first request, and a
// refusal is a status failure at once, with no second attempt.
TEST(HttpClient, ThroughTinyproxyWithBasicAuthentication) {
  testing::TinyProxy proxy("user", "password");
  ASSERT_TRUE(proxy.Running());
  CaptureServer server;
  server.Script({CaptureServer::Ok("SUCCESS\r\nhttp://wap/?id=1\r\n")});
  const std::string url = "http://" + server.HostAndPort() + "/upload.php";
  struct Case {
    const char* name;
    bool credentials;
    const char* password;
    HttpResultKind kind;
    int status;
  };
  const std::vector<Case> cases = {
      {"no credentials", false, "", HttpResultKind::HttpStatus, 407},
      // tinyproxy answers a wrong password with 401 rather than 407.
      {"wrong password", true, "wrong", HttpResultKind::HttpStatus, 401},
      {"right credentials", true, "password", HttpResultKind::Ok, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoundedClient client;
    client.ApplyProxy({"127.0.0.1", proxy.Port(), c.credentials, "user", c.password});
    std::string reply;
    HttpResult result = client.PostForm(url, SmallForm(), reply);
    EXPECT_EQ(result.kind, c.kind) << result.Description();
    EXPECT_EQ(result.status, c.status);
  }
  const std::vector<std::string> requests = server.WaitForRequests(1);
  ASSERT_EQ(requests.size(), 1u);
  // The proxy passed on the program's request with its body whole.
  EXPECT_TRUE(requests[0].starts_with("POST /upload.php HTTP/1.")) << requests[0];
  EXPECT_TRUE(requests[0].ends_with(kSmallFormBody));
  EXPECT_EQ(requests[0].find("Proxy-Authorization"), std::string::npos);
}

TEST(HttpClient, AProxyRefusingTheCredentialsFailsAtOnceWithoutASecondAttempt) {
  CaptureServer proxy;
  proxy.Script({CaptureServer::Answer(407, "Proxy Authentication Required", "", true,
                                      "Proxy-Authenticate: Basic realm=\"x\"\r\n"),
                CaptureServer::Ok("SUCCESS\r\n")});
  BoundedClient client;
  client.ApplyProxy({"127.0.0.1", proxy.Port(), true, "user", "password"});
  std::string reply;
  HttpResult result = client.PostForm("http://wap.example.test/upload.php", SmallForm(), reply);
  EXPECT_EQ(result.kind, HttpResultKind::HttpStatus);
  EXPECT_EQ(result.status, 407);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(proxy.Connections(), 1);
}

TEST(HttpClient, ClearedProxyGoesDirect) {
  CaptureServer server;
  server.Script({CaptureServer::Ok("ok")});
  BoundedClient client;
  client.ApplyProxy({"127.0.0.1", testing::FreeLoopbackPort(), false, "", ""});
  client.ClearProxy();
  EXPECT_EQ(client.Proxy(), ProxyConfig());
  std::string body;
  EXPECT_TRUE(client.GetText("http://" + server.HostAndPort() + "/x", body).Succeeded());
}

}  // namespace
}  // namespace quillet

#include "support/TestTls.h"

namespace quillet {
namespace {

class StringSink : public ByteSink {
 public:
  bool Write(const char* data, std::size_t size) override {
    bytes.append(data, size);
    return true;
  }
  std::string bytes;
};

// Pictures on today's web pages come over https: verified against the
// certificate authorities the client trusts, directly or through a proxy's
// tunnel.
TEST(HttpClient, HttpsDownloadsAreVerifiedDirectAndThroughAProxy) {
  TempDir dir;
  const testing::TestAuthority authority = testing::MakeTestAuthority(dir.Path());
  dir.Write("www/cat.png", "PNG over TLS");
  testing::HttpsFileServer server(authority, dir.Path() + "www");
  ASSERT_TRUE(server.Running());
  const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/cat.png";

  BoundedClient trusting;
  trusting.SetCertificateAuthorities(authority.caFile);
  StringSink direct;
  HttpResult result = trusting.Get(url, direct, 1 << 20);
  EXPECT_TRUE(result.Succeeded()) << result.Description();
  EXPECT_EQ(direct.bytes, "PNG over TLS");

  testing::TinyProxy proxy("user", "password");
  trusting.ApplyProxy({"127.0.0.1", proxy.Port(), true, "user", "password"});
  StringSink tunnelled;
  result = trusting.Get(url, tunnelled, 1 << 20);
  EXPECT_TRUE(result.Succeeded()) << result.Description();
  EXPECT_EQ(tunnelled.bytes, "PNG over TLS");
  trusting.ApplyProxy({"127.0.0.1", proxy.Port(), false, "", ""});
  StringSink refused;
  result = trusting.Get(url, refused, 1 << 20);
  EXPECT_EQ(result.kind, HttpResultKind::HttpStatus);
  EXPECT_EQ(result.status, 407);

  // A server whose certificate no trusted authority signed is refused.
  BoundedClient stranger;
  TempDir other;
  stranger.SetCertificateAuthorities(testing::MakeTestAuthority(other.Path()).caFile);
  StringSink none;
  EXPECT_EQ(stranger.Get(url, none, 1 << 20).kind, HttpResultKind::Network);
  EXPECT_TRUE(none.bytes.empty());
}

TEST(HttpClient, TheServiceScriptsStayOnPlainHttp) {
  BoundedClient client;
  std::string reply;
  EXPECT_EQ(client.GetText("https://127.0.0.1:1/curversion.php", reply).kind,
            HttpResultKind::Network);
}

}  // namespace
}  // namespace quillet
