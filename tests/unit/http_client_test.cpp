/*
 * Tests the HTTP client's pure helpers (URL splitting and parsing, reference resolution, header
 * completion, agent choice, cookie collection and merging), then runs httpRequest end to end
 * against a ScriptedHttpServer that records each raw request. HttpExchange carries the caller's
 * inputs (method, headers, body, cookies, proxy, noRedirect) and gets back the outputs (returned
 * headers and cookies, status, failure). withoutPlacedLines takes the lines added below the
 * caller's block, such as Host, User-Agent and Content-Length, out of a recorded request, so the
 * rest can be compared exactly and in order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "fixtures/placed_header_lines.h"
#include "fixtures/scripted_http_server.h"
#include "httpclient/cookies.h"
#include "httpclient/http_request.h"
#include "httpclient/request_headers.h"
#include "httpclient/url_parts.h"

namespace tavrin {
namespace {

using testing::RecordedRequest;
using testing::ScriptedHttpServer;
using testing::withoutPlacedLines;

// The scheme's case does not matter, a missing scheme is accepted, the host is lowercased, the
// port defaults to 80 or 443, and the path defaults to "/" while keeping any query and fragment.
TEST(UrlParts, SplitsHostPortAndPath) {
  struct Case {
    std::string url, host, hostWithPort;
    int port;
    std::string path;
  };
  const Case cases[] = {
      {"HTTP://10.0.0.7:18889/Description.xml", "10.0.0.7", "10.0.0.7:18889", 18889, "/Description.xml"},
      {"10.0.0.7:16789/1", "10.0.0.7", "10.0.0.7:16789", 16789, "/1"},
      {"https://10.0.0.7/x", "10.0.0.7", "10.0.0.7", 443, "/x"},
      {"http://10.0.0.7", "10.0.0.7", "10.0.0.7", 80, "/"},
      {"http://TV.local:8080/a/B?q=1&r=/x#f", "tv.local", "tv.local:8080", 8080, "/a/B?q=1&r=/x#f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(urlHost(c.url, false), c.host) << c.url;
    EXPECT_EQ(urlHost(c.url, true), c.hostWithPort) << c.url;
    EXPECT_EQ(urlPort(c.url), c.port) << c.url;
    EXPECT_EQ(urlPath(c.url), c.path) << c.url;
  }
}

TEST(UrlParts, PathWithoutQueryEndsBeforeQueryOrFragment) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://TV.local:8080/a/B.mp4?q=1&r=/x#f", "/a/B.mp4"},
      {"http://h/v.m3u8#t=5", "/v.m3u8"},
      {"10.0.0.7:16789/1", "/1"},
      {"http://10.0.0.7", ""},
  };
  // Unlike urlPath, a URL with no path gives "" here, not "/".
  for (const auto& c : cases) EXPECT_EQ(urlPathWithoutQuery(c.first), c.second) << c.first;
}

// The default port is filled in and user info dropped; a scheme other than http or https, or text
// that is no URL, gives "".
TEST(UrlParts, AuthorityHasTheHostAndTheFilledInPort) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://10.0.0.7:18889/Description.xml", "10.0.0.7:18889"},
      {"http://10.0.0.7/x", "10.0.0.7:80"},
      {"https://10.0.0.7/x", "10.0.0.7:443"},
      {"http://user:pw@10.0.0.7:81/x", "10.0.0.7:81"},
      {"ftp://10.0.0.7/x", ""},
      {"not a url", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(urlAuthority(c.first), c.second) << c.first;
  // A zero byte would end the URL early for the HTTP library: no URL.
  EXPECT_EQ(urlAuthority(std::string("http://10.0.0.7/\0@127.0.0.1/", 29)), "");
  // A zero byte in a reference makes resolution fail the same way.
  EXPECT_EQ(resolveUrlReference("http://10.0.0.7/", std::string("ctl\0x", 5)), "");
}

// Where a request to the URL goes: the host as an address reads whatever its
// spelling, and a URL read differently by the request is no URL at all.
TEST(UrlParts, ReadsHostsAndPortsAsTheRequestGoes) {
  // Numeric hosts are read part by part: 0177 is octal 127, and in "0x7f.1" the last part fills
  // the low 24 bits, giving 127.0.0.1. In "1.2.65535" the last part fills 16 bits, giving
  // 1.2.255.255. A port of 080 or an empty port reads as 80. Ports above 65535, signed ports,
  // doubled @ or extra slashes, spaces, an unclosed bracket and "=" in the host are all rejected.
  const std::pair<const char*, const char*> cases[] = {
      {"http://0177.0.0.1/", "http|127.0.0.1|80"},
      {"http://0x7f.1/", "http|127.0.0.1|80"},
      {"http://1.2.65535/", "http|1.2.255.255|80"},
      {"http://4294967296/", "http|4294967296|80"},  // beyond 32 bits: a name
      {"http://1.2.3.256/", "http|1.2.3.256|80"},
      {"http://08.0.0.1/", "http|08.0.0.1|80"},     // no octal digit: a name
      {"http://10.0.0.1:080/", "http|10.0.0.1|80"},
      {"http://10.0.0.1:/", "http|10.0.0.1|80"},
      {"http:/10.0.0.1/x", "http|10.0.0.1|80"},
      {"HTTPS://[::1]:8443/", "https|[::1]|8443"},
      {"http://10.0.0.1\\@127.0.0.1/", "http|127.0.0.1|80|user"},
      {"http://10.0.0.1:65536/", ""},
      {"http://10.0.0.1:+80/", ""},
      {"http://x.y:1:2/", ""},
      {"http:////10.0.0.1/", ""},
      {"http://a@b@10.0.0.1/", ""},
      {"http://10.0.0.1 /", ""},
      {"http://[::1/", ""},
      {"http://ex=a.com/", ""},
  };
  for (const auto& c : cases) {
    WebUrl url;
    // A rejected URL reads as "", and "|user" marks that user info was found before the host.
    const std::string read = parseWebUrl(c.first, url) ? url.scheme + "|" + url.host + "|" + url.port +
                                                             (url.hasUserInfo ? "|user" : "")
                                                       : "";
    EXPECT_EQ(read, c.second) << c.first;
  }
}

TEST(UrlParts, ResolvesReferencesAgainstTheDocument) {
  const std::string base = "http://10.0.0.2:49494/dev/desc.xml?q=1";
  // Dot segments cannot climb above the root. A space becomes %20 in the path and + in the query,
  // and other bytes are escaped in lowercase hex. A query-only reference replaces just the query.
  // A reference with no usable scheme, or a non-web scheme, gives "".
  const std::pair<const char*, const char*> cases[] = {
      {"../../../../x", "http://10.0.0.2:49494/x"},
      {"./a/./b/../c", "http://10.0.0.2:49494/dev/a/c"},
      {"a b?c d", "http://10.0.0.2:49494/dev/a%20b?c+d"},
      {"\xC3\xBC", "http://10.0.0.2:49494/dev/%c3%bc"},
      {"?q=2", "http://10.0.0.2:49494/dev/desc.xml?q=2"},
      {"//10.0.0.9/x", "http://10.0.0.9/x"},
      {"HTTP://10.0.0.9", "http://10.0.0.9/"},
      {"10.0.0.7:16789/1", ""},
      {"javascript:alert(1)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveUrlReference(base, c.first), c.second) << c.first;
}

TEST(RequestHeaders, CompletesTheBlockInOrder) {
  const std::string url = "http://10.0.0.7/x";
  // Each default is added only when the caller's block lacks it, after the caller's lines, in the
  // order Accept, Referer (the URL itself), Accept-Language, Content-Type.
  EXPECT_EQ(completeRequestHeaders("", url, ""),
            "Accept: */*\r\nReferer: http://10.0.0.7/x\r\nAccept-Language: zh-cn\r\n"
            "Content-Type: application/x-www-form-urlencoded");
  // "Accept-Language:" does not contain "Accept:".
  EXPECT_EQ(completeRequestHeaders("Accept-Language: en", url, ""),
            "Accept-Language: en\r\nAccept: */*\r\nReferer: http://10.0.0.7/x\r\n"
            "Content-Type: application/x-www-form-urlencoded");
  // The caller's Content-Type keeps the form type out, and a bare cookie string "a=1" becomes the
  // line "Cookie: a=1".
  EXPECT_EQ(completeRequestHeaders("Content-Type: text/xml\r\nSOAPAction: \"a#b\"", url, "a=1"),
            "Content-Type: text/xml\r\nSOAPAction: \"a#b\"\r\nAccept: */*\r\nReferer: http://10.0.0.7/x\r\n"
            "Accept-Language: zh-cn\r\nCookie: a=1");
  // A cookie argument that already starts with "Cookie:" is appended as it is, not prefixed a
  // second time.
  EXPECT_EQ(completeRequestHeaders("Accept: x\r\nReferer: r\r\nAccept-Language: l\r\nContent-Type: t", url,
                                   "Cookie: a=1"),
            "Accept: x\r\nReferer: r\r\nAccept-Language: l\r\nContent-Type: t\r\nCookie: a=1");
}

TEST(RequestHeaders, ChoosesTheAgent) {
  // Without a User-Agent line the fixed MSIE string is used; when one is found, its value is
  // trimmed of spaces.
  EXPECT_EQ(requestAgent(""), "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
  EXPECT_EQ(requestAgent("Accept: */*\r\nUser-Agent:  Tavrin/1.2 \r\nX: y"), "Tavrin/1.2");
  EXPECT_EQ(requestAgent("user-agent: X"), "X");
  // Found without regard to case, but taken from the block's first colon.
  EXPECT_EQ(requestAgent("Accept: a\r\nuser-agent: X"), "a\r\nuser-agent: X");
}

TEST(Cookies, CollectsAndMerges) {
  // Only each cookie's name=value is kept, with attributes after ";" dropped, and the cookies are
  // joined in the order of their lines.
  EXPECT_EQ(collectSetCookies("HTTP/1.1 200 OK\r\nSet-Cookie: sid=1; Path=/\r\nSet-Cookie: lang=zh\r\n\r\n"),
            "sid=1; lang=zh");
  EXPECT_EQ(collectSetCookies("HTTP/1.1 200 OK\r\nX: y\r\n\r\n"), "");
  // The new cookies come first, then old ones whose names were not replaced. A value of "deleted"
  // drops the cookie, so c vanishes and b=3 wins over b=2.
  EXPECT_EQ(mergeCookies("a=1; b=2", "b=3; c=deleted"), "b=3; a=1");
  EXPECT_EQ(mergeCookies("", "sid=1; lang=zh; sid=1"), "sid=1; lang=zh");
  EXPECT_EQ(mergeCookies("a=1", ""), "a=1");
  // Duplicates collapse, bare names such as flag survive, and spaces inside a pair are removed: "a
  // = x y" becomes "a=xy".
  EXPECT_EQ(mergeCookies("a = x y; flag", "flag; b=2"), "flag; b=2; a=xy");
}

// A device's answer may carry a large header block: it is split into lines
// in one walk, not one search from its start per line.
TEST(Cookies, ALargeHeaderBlockIsReadInLinearTime) {
  std::string headers = "HTTP/1.1 200 OK\r\nSet-Cookie: first=1; Path=/\r\n";
  // 50,000 filler lines of 13 bytes, about 650 KB, lie between the two cookies, and both must
  // still be found.
  for (int i = 0; i < 50000; ++i) headers += "X-Filler: y\r\n";
  headers += "Set-Cookie: last=2\r\n\r\n";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(collectSetCookies(headers), "first=1; last=2");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

class HttpRequestTest : public ::testing::Test {
 protected:
  // The handler reads reply_ at each request, so a test sets it before calling httpRequest; it is
  // declared before server_ so that it is built first.
  std::string reply_ = ScriptedHttpServer::answer("hello");
  ScriptedHttpServer server_{[this](const RecordedRequest&) { return reply_; }};
};

TEST_F(HttpRequestTest, GetSendsTheDefaultBlockInOrder) {
  ASSERT_TRUE(server_.listening());
  std::string url = server_.url("/Description.xml?a=1");
  HttpExchange exchange;
  // With method 7 the request still goes out as GET, and the body is not sent, as the expected raw
  // request shows.
  exchange.method = 7;
  exchange.body = "never sent";
  EXPECT_EQ(httpRequest(url, exchange), "hello");
  ASSERT_EQ(server_.requests().size(), 1u);
  std::vector<std::string> placed;
  EXPECT_EQ(withoutPlacedLines(server_.requests()[0].raw, placed),
            "GET /Description.xml?a=1 HTTP/1.1\r\n"
            "Accept: */*\r\n"
            "Referer: " + url + "\r\n"
            "Accept-Language: zh-cn\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n\r\n");
  EXPECT_EQ(placed, (std::vector<std::string>{"Host: 127.0.0.1:" + std::to_string(server_.port()),
                                              "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"}));
  // exchange.headers is overwritten with the completed block that was sent.
  EXPECT_EQ(exchange.headers, "Accept: */*\r\nReferer: " + url +
                                  "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded");
  EXPECT_EQ(exchange.returnedHeaders, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n");
}

// The caller's Content-Type stands in for the form default, the 3000-byte body goes out whole,
// Content-Length is added below the block, and bodyBytes holds the sent body.
TEST_F(HttpRequestTest, PostSendsTheBodyWithTheCallersHeaders) {
  std::string url = server_.url("/ctl");
  HttpExchange exchange;
  exchange.method = kHttpPost;
  exchange.headers = "Content-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"urn:x#Play\"";
  exchange.body = std::string(3000, 'b');
  EXPECT_EQ(httpRequest(url, exchange), "hello");
  EXPECT_EQ(exchange.bodyBytes, exchange.body);
  ASSERT_EQ(server_.requests().size(), 1u);
  std::vector<std::string> placed;
  EXPECT_EQ(withoutPlacedLines(server_.requests()[0].raw, placed),
            "POST /ctl HTTP/1.1\r\n"
            "Content-Type: text/xml; charset=\"utf-8\"\r\n"
            "SOAPAction: \"urn:x#Play\"\r\n"
            "Accept: */*\r\n"
            "Referer: " + url + "\r\n"
            "Accept-Language: zh-cn\r\n\r\n" + exchange.body);
  EXPECT_EQ(placed, (std::vector<std::string>{"Content-Length: 3000", "Host: 127.0.0.1:" + std::to_string(server_.port()),
                                              "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"}));
}

TEST_F(HttpRequestTest, HeadReturnsNoBody) {
  HttpExchange exchange;
  exchange.method = kHttpHead;
  exchange.headers = "User-Agent: Tavrin";
  // A HEAD gives an empty body, and the caller's User-Agent line is sent within the block.
  EXPECT_EQ(httpRequest(server_.url("/1"), exchange), "");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].method(), "HEAD");
  EXPECT_NE(server_.requests()[0].head.find("\r\nUser-Agent: Tavrin\r\n"), std::string::npos);
  EXPECT_EQ(exchange.returnedHeaders.substr(0, 15), "HTTP/1.1 200 OK");
}

TEST_F(HttpRequestTest, ReturnsErrorBodiesAndCollectsCookies) {
  // A 404 is not a failure: the body comes back and failure stays none. Set-Cookie lines are found
  // in any case and appear in returnedHeaders spelled "Set-Cookie".
  reply_ = ScriptedHttpServer::answer("gone", "set-cookie: sid=7f; Path=/\r\nSET-COOKIE: lang=zh\r\n",
                                      "404 Not Found");
  HttpExchange exchange;
  exchange.cookies = "a=1; sid=0";
  EXPECT_EQ(httpRequest(server_.url("/x"), exchange), "gone");
  EXPECT_NE(server_.requests()[0].head.find("\r\nCookie: a=1; sid=0\r\n"), std::string::npos);
  EXPECT_NE(exchange.returnedHeaders.find("Set-Cookie: sid=7f; Path=/\r\nSet-Cookie: lang=zh\r\n"),
            std::string::npos);
  // The server's sid=7f replaces the sent sid=0, a=1 follows, and the merge is written back to
  // exchange.cookies as well.
  EXPECT_EQ(exchange.returnedCookies, "sid=7f; lang=zh; a=1");
  EXPECT_EQ(exchange.cookies, "sid=7f; lang=zh; a=1");
  EXPECT_EQ(exchange.status, 404);
  EXPECT_EQ(exchange.failure, HttpFailure::none);
}

TEST_F(HttpRequestTest, FollowsRedirectsUnlessToldNot) {
  ScriptedHttpServer target([](const RecordedRequest&) { return ScriptedHttpServer::answer("moved here"); });
  reply_ = ScriptedHttpServer::answer("", "Location: " + target.url("/new") + "\r\n", "302 Found");
  // By default the 302 is followed to the Location. With noRedirect the empty 302 body and its
  // status come back, and target sees only the first call.
  EXPECT_EQ(httpRequest(server_.url("/old")), "moved here");
  HttpExchange exchange;
  exchange.noRedirect = true;
  EXPECT_EQ(httpRequest(server_.url("/old"), exchange), "");
  EXPECT_EQ(exchange.returnedHeaders.substr(0, 18), "HTTP/1.1 302 Found");
  EXPECT_EQ(exchange.status, 302);
  EXPECT_EQ(target.requests().size(), 1u);
}

TEST_F(HttpRequestTest, LongHeaderBlocksLeaveSpaces) {
  // Several lines: WinINet under wine cuts a single header line of more
  // than about 1400 bytes.
  std::string lines;
  for (int i = 0; i < 6; ++i) lines += "X-Long-" + std::to_string(i) + ": " + std::string(1000, 'x') + "\r\n";
  reply_ = ScriptedHttpServer::answer("body", lines + "Set-Cookie: a=1\r\n");
  HttpExchange exchange;
  EXPECT_EQ(httpRequest(server_.url("/"), exchange), "body");
  // When the header block does not fit kRawHeaderBuffer, returnedHeaders is that many spaces, and
  // the cookies in it are lost.
  EXPECT_EQ(exchange.returnedHeaders, std::string(kRawHeaderBuffer, ' '));
  EXPECT_EQ(exchange.returnedCookies, "");
}

TEST(HttpRequestFailure, RefusedConnectionGivesNothingButTheSentCookies) {
  int closedPort = 0;
  {
    // The server is destroyed at the end of this block, leaving a port that nothing listens on.
    ScriptedHttpServer gone([](const RecordedRequest&) { return std::string(); });
    closedPort = gone.port();
  }
  HttpExchange refused;
  refused.cookies = "a=1";
  EXPECT_EQ(httpRequest("http://127.0.0.1:" + std::to_string(closedPort) + "/", refused), "");
  // The same space-filled header buffer appears here; returnedCookies falls back to the cookies
  // sent, and status stays 0.
  EXPECT_EQ(refused.returnedHeaders, std::string(kRawHeaderBuffer, ' '));
  EXPECT_EQ(refused.returnedCookies, "a=1");
  EXPECT_EQ(refused.failure, HttpFailure::refused);
  EXPECT_EQ(refused.status, 0);
}

TEST_F(HttpRequestTest, StopsReadingAnEndlessBodyAtTheCap) {
  std::string big(kMaxResponseBody + 4096, 'z');
  // No Content-Length is sent, so the body ends only when the server closes, and it is longer than
  // the cap by 4096 bytes.
  reply_ = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big;
  std::string body = httpRequest(server_.url("/endless"));
  EXPECT_EQ(body.size(), kMaxResponseBody);
}

TEST(ProxyText, PrefixesPlainHttp) {
  // A proxy is prefixed with "http=" unless the second argument is true.
  EXPECT_EQ(proxyText("10.0.0.1:3128", false), "http=10.0.0.1:3128");
  EXPECT_EQ(proxyText("10.0.0.1:3128", true), "10.0.0.1:3128");
}

TEST(HttpRequestProxy, GoesThroughTheProxy) {
  ScriptedHttpServer proxy([](const RecordedRequest&) { return ScriptedHttpServer::answer("via proxy"); });
  HttpExchange exchange;
  exchange.proxy = "127.0.0.1:" + std::to_string(proxy.port());
  EXPECT_EQ(httpRequest("http://192.0.2.1:8080/x", exchange), "via proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].path(), "http://192.0.2.1:8080/x");
}

}  // namespace
}  // namespace tavrin
