#include "http_server/embedded_http_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/descriptor_limit.h"
#include "fixtures/raw_http_client.h"
#include "fixtures/temporary_path.h"
#include "fixtures/test_server_port.h"
#include "fixtures/test_socket.h"
#include "http_server/host_header.h"
#include "data/key_value_map.h"
#include "text/text_encoding.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::RawHttpConnection;
using testing::RawHttpResponse;
using testing::rawHttpExchange;

std::string get(const std::string& target, const std::string& extraHeaders = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

// A gate a handler waits at until the test opens it (or a time-out passes,
// so that a failing test cannot hang).
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait_for(lock, 10s, [this] { return open_; });
  }
  bool waitForWaiters(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return waiting_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

// A temporary directory with files in it, removed with everything inside.
class TempDir {
 public:
  std::string write(const std::string& name, const std::string& content) {
    dir_.write(name, content);
    return dir_.dir() + "/" + name;
  }
  const std::string& path() const { return dir_.dir(); }

 private:
  testing::TemporaryPath dir_{"tavrin-http"};
};

class EmbeddedHttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = testing::startOnFreeTestPort([this](int candidate) { return server.start(candidate); });
    ASSERT_NE(port, 0);
  }
  void TearDown() override { server.stop(); }

  EmbeddedHttpServer server;
  int port = 0;
};

TEST_F(EmbeddedHttpServerTest, HandlerGetsTheRequestAndWritesTheAnswer) {
  std::mutex mutex;
  std::string seenMethod, seenPath, seenBody, seenHeader, seenPeer;
  server.registerPathHandler(
      [&](const ServedRequest& request, HttpResponse& response) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          seenMethod = request.method();
          seenPath = request.path();
          seenBody = request.postData();
          seenHeader = request.header("soapaction");
          seenPeer = request.peerAddress();
        }
        response.setHeader("Content-Type", "text/xml");
        response.setHeader("Server", "first");
        response.setHeader("server", "second");
        response.writeText(utf8ToGbk("名字 "));
        response.writeData(std::string("\xff\x00!", 3));
        return true;
      },
      "/ctl");

  const std::string body("a\0b\xd6\xd0<x>", 7);
  const RawHttpResponse answer = rawHttpExchange(
      port, "POST /ctl?x=1&y=%20 HTTP/1.1\r\nHost: 127.0.0.1\r\nSOAPACTION: \"urn#Play\"\r\nContent-Length: 7\r\n\r\n" + body);
  ASSERT_TRUE(answer.complete);
  EXPECT_EQ(answer.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(answer.body, std::string("名字 \xff\x00!", sizeof("名字 ") - 1 + 3));
  EXPECT_EQ(answer.header("Content-Type"), "text/xml");
  EXPECT_EQ(answer.header("Server"), "second");
  EXPECT_EQ(answer.header("Content-Length"), std::to_string(answer.body.size()));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(seenMethod, "POST");
  EXPECT_EQ(seenPath, "/ctl?x=1&y=%20");
  EXPECT_EQ(seenBody, body);
  EXPECT_EQ(seenHeader, "\"urn#Play\"");
  EXPECT_EQ(seenPeer, "127.0.0.1");
}

TEST_F(EmbeddedHttpServerTest, ChunkedBodyArrivesWhole) {
  std::promise<std::string> seen;
  server.registerPathHandler(
      [&](const ServedRequest& request, HttpResponse&) {
        seen.set_value(request.postData());
        return true;
      },
      "/up");
  const RawHttpResponse answer = rawHttpExchange(
      port, "POST /up HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
  EXPECT_EQ(answer.status, 200);
  auto future = seen.get_future();
  ASSERT_EQ(future.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(future.get(), "abcde");
}

TEST_F(EmbeddedHttpServerTest, RoutesByPathWithoutQueryAndFallsBackToNotFoundRoute) {
  auto answerWith = [](const std::string& text, bool result) {
    return [text, result](const ServedRequest& request, HttpResponse& response) {
      response.writeData(text + " " + request.path());
      return result;
    };
  };
  server.registerPathHandler(answerWith("one", true), "/1");
  server.registerPathHandler(answerWith("declines", false), "/declines");
  server.registerPathHandler(answerWith("old", true), "/twice");
  server.registerPathHandler(answerWith("new", true), "/twice");

  struct Case {
    const char* target;
    int status;
    const char* body;
  };
  const Case withoutFallback[] = {
      {"/1", 200, "one /1"},
      {"/1?1562297227", 200, "one /1?1562297227"},
      {"/twice", 200, "new /twice"},
      {"/1/", 404, nullptr},
      {"/10", 404, nullptr},
      {"/declines", 404, nullptr},
      {"/nothing", 404, nullptr},
  };
  auto expectRoutes = [&](const auto& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.target);
      const RawHttpResponse answer = rawHttpExchange(port, get(c.target));
      ASSERT_TRUE(answer.complete);
      EXPECT_EQ(answer.status, c.status);
      if (c.body) {
        EXPECT_EQ(answer.body, c.body);
      }
    }
  };
  expectRoutes(withoutFallback);

  server.registerPathHandler(answerWith("fallback", true), "@页面404");
  const Case withFallback[] = {
      {"/nothing?q", 200, "fallback /nothing?q"},
      {"/_urn:schemas-upnp-org:service:AVTransport_event", 200,
       "fallback /_urn:schemas-upnp-org:service:AVTransport_event"},
      {"/1", 200, "one /1"},
      {"/declines", 404, nullptr},
  };
  expectRoutes(withFallback);

  server.registerPathHandler(answerWith("declining fallback", false), "@页面404");
  EXPECT_EQ(rawHttpExchange(port, get("/nothing")).status, 404);
}

class FileServingTest : public EmbeddedHttpServerTest {
 protected:
  void SetUp() override {
    EmbeddedHttpServerTest::SetUp();
    for (int i = 0; i < 1000; ++i) content.push_back(static_cast<char>(i * 7 % 251));
    file = dir.write("film.MP4", content);
    server.registerPathHandler(
        [this](const ServedRequest&, HttpResponse& response) {
          std::lock_guard<std::mutex> lock(mutex);
          return response.sendFile(servedPath);
        },
        "/1");
    std::lock_guard<std::mutex> lock(mutex);
    servedPath = file;
  }

  TempDir dir;
  std::string content;
  std::string file;
  std::mutex mutex;
  std::string servedPath;
};

TEST_F(FileServingTest, RangesGiveTheRightStatusHeadersAndBytes) {
  struct Case {
    const char* range;  // nullptr: no Range header
    int status;
    const char* contentRange;  // nullptr: none expected
    size_t first;
    size_t length;
  };
  const Case cases[] = {
      {nullptr, 200, nullptr, 0, 1000},
      {"bytes=0-99", 206, "bytes 0-99/1000", 0, 100},
      {"bytes=0-0", 206, "bytes 0-0/1000", 0, 1},
      {"bytes=990-", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=0-", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=500-999", 206, "bytes 500-999/1000", 500, 500},
      {"bytes=500-5000", 206, "bytes 500-999/1000", 500, 500},
      {"bytes=-10", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=1000-", 416, "bytes */1000", 0, 0},
      {"bytes=-0", 416, "bytes */1000", 0, 0},
      {"bytes=0-1,5-6", 200, nullptr, 0, 1000},
      {"bytes=x-y", 200, nullptr, 0, 1000},
  };
  // All on one kept-alive connection, as a player does.
  RawHttpConnection connection(port);
  ASSERT_TRUE(connection.isOpen());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range ? c.range : "(no range)");
    const std::string extra = c.range ? std::string("Range: ") + c.range + "\r\n" : std::string();
    ASSERT_TRUE(connection.send(get("/1?1562297227", extra)));
    const RawHttpResponse answer = connection.readResponse();
    ASSERT_TRUE(answer.complete);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(answer.header("Content-Type"), "video/mp4");
    EXPECT_EQ(answer.hasHeader("Content-Range"), c.contentRange != nullptr);
    if (c.contentRange) {
      EXPECT_EQ(answer.header("Content-Range"), c.contentRange);
    }
    EXPECT_EQ(answer.header("Content-Length"), std::to_string(c.length));
    EXPECT_EQ(answer.body, content.substr(c.first, c.length));
  }
}

TEST_F(FileServingTest, FinishedTellsWhetherTheWholeAnswerWentOut) {
  // Far more than the socket buffers hold, so a client that leaves early
  // really cuts the answer short.
  const std::string big = dir.write("big.mp4", "");
  std::error_code error;
  std::filesystem::resize_file(std::filesystem::u8path(big), 256 << 20, error);
  ASSERT_FALSE(error) << error.message();
  std::mutex finishedMutex;
  std::condition_variable finishedChanged;
  std::vector<std::string> finished;
  server.registerPathHandler(
      [&](const ServedRequest& request, HttpResponse& response) {
        response.onFinished([&, path = request.path()](bool whole) {
          std::lock_guard<std::mutex> lock(finishedMutex);
          finished.push_back(path + (whole ? " whole" : " cut"));
          finishedChanged.notify_all();
        });
        return response.sendFile(request.path() == "/big" ? big : file);
      },
      "@页面404");
  const auto waitForFinished = [&](size_t count) {
    std::unique_lock<std::mutex> lock(finishedMutex);
    finishedChanged.wait_for(lock, 10s, [&] { return finished.size() >= count; });
    return finished;
  };

  RawHttpConnection connection(port);
  ASSERT_TRUE(connection.send(get("/small", "Range: bytes=10-19\r\n")));
  EXPECT_EQ(connection.readResponse().body, content.substr(10, 10));
  EXPECT_EQ(waitForFinished(1), std::vector<std::string>{"/small whole"});

  // Leaves once the answer has begun to arrive.
  testing::TestSocket leaving = testing::TestSocket::connected("127.0.0.1", port, 5000);
  ASSERT_TRUE(leaving.isOpen());
  ASSERT_TRUE(leaving.sendAll(get("/big")));
  char start[4096];
  ASSERT_TRUE(leaving.waitReadable(5000));
  EXPECT_GT(leaving.receive(start, sizeof start), 0);
  leaving.close();
  EXPECT_EQ(waitForFinished(2), (std::vector<std::string>{"/small whole", "/big cut"}));
}

TEST_F(FileServingTest, HeadSendsTheHeadersWithoutBody) {
  RawHttpConnection connection(port);
  ASSERT_TRUE(connection.send("HEAD /1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  RawHttpResponse head = connection.readResponse(true);
  ASSERT_TRUE(head.complete);
  EXPECT_EQ(head.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(head.header("Content-Length"), "1000");
  EXPECT_EQ(head.header("Content-Type"), "video/mp4");
  EXPECT_EQ(head.header("Accept-Ranges"), "bytes");

  ASSERT_TRUE(connection.send("HEAD /1 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=10-19\r\n\r\n"));
  head = connection.readResponse(true);
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.header("Content-Range"), "bytes 10-19/1000");
  EXPECT_EQ(head.header("Content-Length"), "10");

  // Had a body followed either HEAD, it would stand where this answer does.
  ASSERT_TRUE(connection.send(get("/1", "Range: bytes=0-3\r\n")));
  const RawHttpResponse next = connection.readResponse();
  ASSERT_TRUE(next.complete);
  EXPECT_EQ(next.statusLine, "HTTP/1.1 206 Partial Content");
  EXPECT_EQ(next.body, content.substr(0, 4));
}

TEST_F(FileServingTest, MissingOrUnreadableFileIsNotSent) {
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {dir.path() + "/gone.mp4", "missing"},
      {dir.path(), "a directory"},
      {"", "empty path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    HttpResponse response;
    EXPECT_FALSE(response.sendFile(c.path));
    {
      std::lock_guard<std::mutex> lock(mutex);
      servedPath = c.path;
    }
    EXPECT_EQ(rawHttpExchange(port, get("/1")).status, 404);
  }
}

TEST_F(FileServingTest, FileIsTheOneSelectedWhenTheRequestArrives) {
  const std::string second = dir.write("second.m3u8", "#EXTM3U\n");
  const RawHttpResponse first = rawHttpExchange(port, get("/1?1"));
  {
    std::lock_guard<std::mutex> lock(mutex);
    servedPath = second;
  }
  const RawHttpResponse later = rawHttpExchange(port, get("/1?1"));
  EXPECT_EQ(first.body, content);
  EXPECT_EQ(later.body, "#EXTM3U\n");
  EXPECT_EQ(later.header("Content-Type"), "application/vnd.apple.mpegurl");
}

TEST_F(FileServingTest, FailedSendFileCancelsAPendingFile) {
  server.registerPathHandler(
      [this](const ServedRequest&, HttpResponse& response) {
        response.writeData("text instead");
        EXPECT_TRUE(response.sendFile(file));
        EXPECT_FALSE(response.sendFile(""));
        return true;
      },
      "/cancel");
  const RawHttpResponse answer = rawHttpExchange(port, get("/cancel"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "text instead");
}

TEST_F(EmbeddedHttpServerTest, LargeBodiesAreRefusedWithoutReadingThem) {
  std::atomic<int> calls{0};
  std::atomic<size_t> largestSeen{0};
  server.registerPathHandler(
      [&](const ServedRequest& request, HttpResponse&) {
        ++calls;
        largestSeen = std::max(largestSeen.load(), request.postData().size());
        return true;
      },
      "/post");
  constexpr size_t kLimit = 1024 * 1024;

  // Announced too large: refused before any body byte is sent.
  RawHttpConnection announced(port);
  ASSERT_TRUE(announced.send("POST /post HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2097152\r\n\r\n"));
  const RawHttpResponse refused = announced.readResponse();
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.header("Connection"), "close");
  EXPECT_TRUE(announced.waitForClose(2s));

  RawHttpConnection expecting(port);
  ASSERT_TRUE(expecting.send(
      "POST /post HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 99999999999\r\n\r\n"));
  EXPECT_EQ(expecting.readResponse().status, 413);

  // Chunked past the limit: the answer comes once the body has ended.
  RawHttpConnection chunked(port);
  ASSERT_TRUE(chunked.send("POST /post HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"));
  const std::string piece(64 * 1024, 'x');
  char sizeLine[32];
  snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", piece.size());
  bool sent = true;
  for (size_t total = 0; total <= kLimit && sent; total += piece.size()) {
    sent = chunked.send(sizeLine + piece + "\r\n");
  }
  if (sent) chunked.send("0\r\n\r\n");
  const RawHttpResponse chunkedAnswer = chunked.readResponse();
  EXPECT_EQ(chunkedAnswer.status, 413);
  EXPECT_EQ(chunkedAnswer.header("Connection"), "close");
  EXPECT_EQ(calls.load(), 0);

  // Exactly at the limit: taken.
  const RawHttpResponse taken = rawHttpExchange(
      port, "POST /post HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(kLimit) + "\r\n\r\n" +
                std::string(kLimit, 'y'));
  EXPECT_EQ(taken.status, 200);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(largestSeen.load(), kLimit);
}

// A route with an inline handler: it answers bodies that say "quick" and
// declines the rest (after writing into its response, which must not leak
// into the worker's answer); "throw" makes it throw.
class InlineRouteTest : public EmbeddedHttpServerTest {
 protected:
  void SetUp() override {
    EmbeddedHttpServerTest::SetUp();
    server.registerPathHandler(worker(), "/q", quick());
  }
  PathHandler worker() {
    return [this](const ServedRequest& request, HttpResponse& response) {
      ++workerCalls;
      response.writeData("worker " + request.postData());
      return true;
    };
  }
  InlineHandler quick() {
    return [this](const ServedRequest& request, HttpResponse& response) {
      ++inlineCalls;
      if (request.postData() == "throw") throw std::runtime_error("inline");
      response.onFinished([this](bool whole) {
        if (whole) ++inlineFinished;
      });
      if (request.postData() == "quick") return response.writeData("inline");
      response.writeData("half-written ");
      return false;
    };
  }
  static std::string post(const std::string& body, const std::string& extraHeaders = "") {
    return "POST /q HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  std::atomic<int> workerCalls{0};
  std::atomic<int> inlineCalls{0};
  std::atomic<int> inlineFinished{0};
};

TEST_F(InlineRouteTest, AnswersInlineOrHandsOnToTheWorker) {
  struct Case {
    const char* body;
    int status;
    const char* answer;  // nullptr: not checked
    int workerCalls;     // how many times the worker ran, counted from the start
  };
  const Case cases[] = {
      {"quick", 200, "inline", 0},
      {"slow", 200, "worker slow", 1},
      {"throw", 500, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const RawHttpResponse answer = rawHttpExchange(port, post(c.body));
    ASSERT_TRUE(answer.complete);
    EXPECT_EQ(answer.status, c.status);
    if (c.answer) {
      EXPECT_EQ(answer.body, c.answer);
    }
    EXPECT_EQ(workerCalls.load(), c.workerCalls);
  }
  EXPECT_EQ(inlineCalls.load(), 3);

  // Registered again without one, the route has no inline handler left.
  server.registerPathHandler(worker(), "/q");
  EXPECT_EQ(rawHttpExchange(port, post("quick")).body, "worker quick");
  EXPECT_EQ(inlineCalls.load(), 3);

  // The not-found route takes one too.
  server.registerPathHandler(worker(), "@页面404", quick());
  const RawHttpResponse fallback = rawHttpExchange(
      port, "POST /elsewhere HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nquick");
  EXPECT_EQ(fallback.body, "inline");
  EXPECT_EQ(workerCalls.load(), 2);
}

TEST_F(InlineRouteTest, InlineAnswersKeepOrCloseTheConnectionAsAsked) {
  RawHttpConnection connection(port);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(connection.send(post("quick")));
    const RawHttpResponse answer = connection.readResponse();
    EXPECT_EQ(answer.body, "inline");
    EXPECT_NE(answer.header("Connection"), "close");
  }
  // A request handed on still follows on the same connection.
  ASSERT_TRUE(connection.send(post("slow")));
  EXPECT_EQ(connection.readResponse().body, "worker slow");
  ASSERT_TRUE(connection.send(post("quick", "Connection: close\r\n")));
  const RawHttpResponse last = connection.readResponse();
  EXPECT_EQ(last.body, "inline");
  EXPECT_EQ(last.header("Connection"), "close");
  EXPECT_TRUE(connection.waitForClose(2s));
  EXPECT_EQ(inlineFinished.load(), 4);
}

TEST_F(InlineRouteTest, BodiesOverTheCapNeverReachTheInlineHandler) {
  RawHttpConnection announced(port);
  ASSERT_TRUE(announced.send("POST /q HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2097152\r\n\r\n"));
  EXPECT_EQ(announced.readResponse().status, 413);

  RawHttpConnection chunked(port);
  ASSERT_TRUE(chunked.send("POST /q HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"));
  const std::string piece(64 * 1024, 'x');
  char sizeLine[32];
  snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", piece.size());
  bool sent = true;
  for (size_t total = 0; total <= 1024 * 1024 && sent; total += piece.size()) {
    sent = chunked.send(sizeLine + piece + "\r\n");
  }
  if (sent) chunked.send("0\r\n\r\n");
  EXPECT_EQ(chunked.readResponse().status, 413);
  EXPECT_EQ(inlineCalls.load(), 0);
  EXPECT_EQ(workerCalls.load(), 0);
}

TEST_F(EmbeddedHttpServerTest, BlockingHandlersDoNotStopOtherConnections) {
  Gate gate;
  server.registerPathHandler(
      [&](const ServedRequest&, HttpResponse& response) {
        gate.wait();
        response.writeData("late");
        return true;
      },
      "/block");
  server.registerPathHandler(
      [](const ServedRequest&, HttpResponse& response) {
        response.writeData("quick");
        return true;
      },
      "/quick");

  // A player's connection, kept alive from before the handlers block.
  RawHttpConnection kept(port);
  ASSERT_TRUE(kept.send(get("/quick")));
  ASSERT_EQ(kept.readResponse().body, "quick");

  // More blocked handlers than the server has network threads.
  constexpr int kBlocked = 8;
  std::vector<RawHttpConnection> blocked;
  for (int i = 0; i < kBlocked; ++i) {
    blocked.emplace_back(port, 15s);
    ASSERT_TRUE(blocked.back().send(get("/block")));
  }
  ASSERT_TRUE(gate.waitForWaiters(kBlocked));

  const auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(kept.send(get("/quick")));
  EXPECT_EQ(kept.readResponse().body, "quick");
  for (int i = 0; i < 8; ++i) {
    const RawHttpResponse answer = rawHttpExchange(port, get("/quick"));
    EXPECT_EQ(answer.body, "quick");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);

  gate.open();
  for (RawHttpConnection& connection : blocked) {
    const RawHttpResponse answer = connection.readResponse();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "late");
  }
}

TEST_F(EmbeddedHttpServerTest, HandlerThatThrowsGivesServerError) {
  server.registerPathHandler([](const ServedRequest&, HttpResponse&) -> bool { throw std::runtime_error("x"); },
                             "/throws");
  EXPECT_EQ(rawHttpExchange(port, get("/throws")).status, 500);
  EXPECT_EQ(rawHttpExchange(port, get("/other")).status, 404);
}

TEST_F(EmbeddedHttpServerTest, RestartsOnTheSamePortAndRefusesATakenOne) {
  server.registerPathHandler(
      [](const ServedRequest&, HttpResponse& response) {
        response.writeData("ok");
        return true;
      },
      "/ok");
  EXPECT_TRUE(server.isRunning());
  EXPECT_EQ(server.port(), port);

  EmbeddedHttpServer other;
  EXPECT_FALSE(other.start(port));
  EXPECT_FALSE(other.isRunning());

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The server closes first, leaving its side of the connection in TIME_WAIT.
    const RawHttpResponse answer = rawHttpExchange(port, get("/ok", "Connection: close\r\n"));
    EXPECT_EQ(answer.body, "ok");
    EXPECT_EQ(answer.header("Connection"), "close");
    RawHttpConnection idle(port);
    ASSERT_TRUE(idle.isOpen());

    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_TRUE(idle.waitForClose(2s));
    EXPECT_FALSE(RawHttpConnection(port).isOpen());
    ASSERT_TRUE(server.start(port));
    EXPECT_TRUE(server.isRunning());
  }
  EXPECT_EQ(rawHttpExchange(port, get("/ok")).body, "ok");
}

TEST_F(EmbeddedHttpServerTest, StoppingWithAHandlerStillRunningReturnsAndClosesItsConnection) {
  Gate gate;
  std::atomic<bool> handlerDone{false};
  server.registerPathHandler(
      [&](const ServedRequest&, HttpResponse& response) {
        gate.wait();
        response.writeData("too late");
        handlerDone = true;
        return true;
      },
      "/block");
  RawHttpConnection waiting(port);
  ASSERT_TRUE(waiting.send(get("/block")));
  ASSERT_TRUE(gate.waitForWaiters(1));

  // Bounded by the stop's grace for handlers (2 s), with room for a loaded
  // machine.
  const auto began = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  EXPECT_FALSE(server.isRunning());
  EXPECT_TRUE(waiting.waitForClose(5s));

  gate.open();
  for (int i = 0; i < 1000 && !handlerDone; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(handlerDone);
  ASSERT_TRUE(server.start(port));
}

TEST(EmbeddedHttpServerConfigTest, TakesThePortFromTheConfiguration) {
  struct Case {
    const char* why;
    std::function<KeyValueMap(int port)> config;
  };
  const Case cases[] = {
      {"GBK key, integer", [](int port) { return KeyValueMap::createMapFromPairs({{utf8ToGbk("端口"), port}}); }},
      {"UTF-8 key, integer", [](int port) { return KeyValueMap::createMapFromPairs({{"端口", port}}); }},
      {"GBK key, decimal text",
       [](int port) { return KeyValueMap::createMapFromPairs({{utf8ToGbk("端口"), std::to_string(port)}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EmbeddedHttpServer server;
    const int port = testing::startOnFreeTestPort([&](int candidate) { return server.start(c.config(candidate)); });
    ASSERT_NE(port, 0);
    EXPECT_TRUE(server.isRunning());
    EXPECT_EQ(server.port(), port);
    EXPECT_TRUE(RawHttpConnection(port).isOpen());
  }

  const KeyValueMap refused[] = {
      KeyValueMap(),
      KeyValueMap::createMapFromPairs({{utf8ToGbk("端口"), "none"}}),
      KeyValueMap::createMapFromPairs({{utf8ToGbk("端口"), 0}}),
      KeyValueMap::createMapFromPairs({{utf8ToGbk("端口"), 70000}}),
      KeyValueMap::createMapFromPairs({{"port", 20000}}),
  };
  for (const KeyValueMap& config : refused) {
    SCOPED_TRACE(config.toJson());
    EmbeddedHttpServer server;
    EXPECT_FALSE(server.start(config));
    EXPECT_FALSE(server.isRunning());
  }
}

TEST_F(EmbeddedHttpServerTest, DestroyingARunningServerStopsIt) {
  auto second = std::make_unique<EmbeddedHttpServer>();
  const int secondPort = testing::startOnFreeTestPort([&](int candidate) { return second->start(candidate); });
  ASSERT_NE(secondPort, 0);
  RawHttpConnection idle(secondPort);
  ASSERT_TRUE(idle.isOpen());
  second.reset();
  EXPECT_TRUE(idle.waitForClose(2s));
  EXPECT_FALSE(RawHttpConnection(secondPort).isOpen());
}

TEST_F(EmbeddedHttpServerTest, ManyIdleConnectionsLeaveRoomForMore) {
  constexpr int kIdle = 1000;
  // Each connection costs two descriptors here: the client's and the server's.
  std::string whyNot;
  if (!testing::allowOpenDescriptors(2 * kIdle + 256, whyNot)) GTEST_SKIP() << whyNot;
  server.registerPathHandler(
      [](const ServedRequest&, HttpResponse& response) {
        response.writeData("ok");
        return true;
      },
      "/ok");

  // Half of them idle after a request, half idle before sending anything;
  // a hundred from each of ten clients, within what one client may hold.
  std::vector<RawHttpConnection> idle;
  idle.reserve(kIdle);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (int i = 0; i < kIdle && std::chrono::steady_clock::now() < deadline; ++i) {
    const std::string client = "127.0.0." + std::to_string(2 + i / 100);
    idle.emplace_back(port, 5s, client.c_str());
    ASSERT_TRUE(idle.back().isOpen()) << "connection " << i;
    if (i % 2 == 0) {
      ASSERT_TRUE(idle.back().send(get("/ok")));
      ASSERT_EQ(idle.back().readResponse().body, "ok") << "connection " << i;
    }
  }
  ASSERT_EQ(idle.size(), static_cast<size_t>(kIdle));

  const RawHttpResponse fresh = rawHttpExchange(port, get("/ok"));
  EXPECT_EQ(fresh.body, "ok");
  for (int i : {0, 1, kIdle / 2, kIdle - 2, kIdle - 1}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(idle[static_cast<size_t>(i)].send(get("/ok")));
    EXPECT_EQ(idle[static_cast<size_t>(i)].readResponse().body, "ok");
  }
}

// One client holds at most its share of the connections: the server closes
// the ones beyond it at once, and serves other clients as before.
TEST_F(EmbeddedHttpServerTest, OneClientGetsNoMoreThanItsShare) {
  constexpr int kShare = 128;
  server.registerPathHandler(
      [](const ServedRequest&, HttpResponse& response) {
        response.writeData("ok");
        return true;
      },
      "/ok");
  std::vector<RawHttpConnection> held;
  for (int i = 0; i < kShare; ++i) {
    held.emplace_back(port, 5s, "127.0.0.20");
    ASSERT_TRUE(held.back().isOpen()) << i;
  }
  // Each held connection is answered, so each is counted: the server's
  // threads accept side by side, and one still counting an earlier
  // connection could otherwise let a later one in.
  for (RawHttpConnection& connection : held) {
    ASSERT_TRUE(connection.send(get("/ok")));
    ASSERT_EQ(connection.readResponse().body, "ok");
  }
  RawHttpConnection beyond(port, 5s, "127.0.0.20");
  ASSERT_TRUE(beyond.isOpen());
  EXPECT_TRUE(beyond.waitForClose(5s));
  RawHttpConnection other(port, 5s, "127.0.0.21");
  ASSERT_TRUE(other.send(get("/ok")));
  EXPECT_EQ(other.readResponse().body, "ok");
}

TEST_F(EmbeddedHttpServerTest, ClosingConnectionsSayConnectionClose) {
  const RawHttpResponse http10 = rawHttpExchange(port, "GET /x HTTP/1.0\r\n\r\n");
  EXPECT_EQ(http10.status, 404);
  EXPECT_EQ(http10.header("Connection"), "close");

  RawHttpConnection asked(port);
  ASSERT_TRUE(asked.send(get("/x", "Connection: close\r\n")));
  EXPECT_EQ(asked.readResponse().header("Connection"), "close");
  EXPECT_TRUE(asked.waitForClose(2s));

  RawHttpConnection kept(port);
  ASSERT_TRUE(kept.send(get("/x")));
  const RawHttpResponse keptAnswer = kept.readResponse();
  EXPECT_NE(keptAnswer.header("Connection"), "close");
  EXPECT_FALSE(kept.waitForClose(300ms));
}

TEST_F(EmbeddedHttpServerTest, BrokenRequestsGetAnErrorStatus) {
  std::atomic<bool> called{false};
  server.registerPathHandler(
      [&](const ServedRequest&, HttpResponse&) {
        called = true;
        return true;
      },
      "@页面404");
  const std::string cases[] = {
      "GET /\r\n\r\n",
      "GET / HTTP/9.9\r\nHost: 127.0.0.1\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nNo colon here\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + std::string(200000, 'a') + "\r\n\r\n",
      "GET /" + std::string(200000, 'p') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: abc\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello",
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
      // Two ends for one body: a length and a transfer coding.
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nhello\r\n0\r\n\r\n",
  };
  for (const std::string& request : cases) {
    SCOPED_TRACE(request.substr(0, 60));
    const RawHttpResponse answer = rawHttpExchange(port, request);
    EXPECT_TRUE(answer.complete);
    EXPECT_GE(answer.status, 400);
    EXPECT_LT(answer.status, 600);
  }
  // A request line without any space is not HTTP at all: the library closes
  // such a connection without an answer.
  for (const char* request : {"garbage\r\n\r\n", "GET\r\n\r\n"}) {
    SCOPED_TRACE(request);
    RawHttpConnection connection(port);
    ASSERT_TRUE(connection.send(request));
    EXPECT_TRUE(connection.waitForClose(2s));
  }
  EXPECT_FALSE(called);
  const RawHttpResponse good = rawHttpExchange(port, get("/"));
  EXPECT_EQ(good.status, 200);
  EXPECT_TRUE(called);
}

// Each connection's request line and headers must fit the server's memory
// for it: a request with a few kilobytes of cookies or metadata headers is
// served whole; one far beyond gets 431 and its connection is closed.
TEST_F(EmbeddedHttpServerTest, HeadersAreServedUpToTheConnectionMemory) {
  std::mutex mutex;
  std::string seenLast, seenBody;
  server.registerPathHandler(
      [&](const ServedRequest& request, HttpResponse& response) {
        std::lock_guard<std::mutex> lock(mutex);
        seenLast = request.header("X-Fill-7");
        seenBody = request.postData();
        response.writeText("served");
        return true;
      },
      "/ctl");
  const struct {
    size_t headerBytes;
    int status;
  } cases[] = {{8 * 1024, 200}, {20 * 1024, 431}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headerBytes);
    {
      std::lock_guard<std::mutex> lock(mutex);
      seenLast.clear();
    }
    // Eight header lines whose values share the bytes.
    const std::string value(c.headerBytes / 8 - 16, 'v');
    std::string headers;
    for (int i = 0; i < 8; ++i) headers += "X-Fill-" + std::to_string(i) + ": " + value + "\r\n";
    RawHttpConnection connection(port);
    ASSERT_TRUE(connection.send("POST /ctl HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                                "Content-Length: 5\r\nConnection: close\r\n\r\nhello"));
    const RawHttpResponse answer = connection.readResponse();
    EXPECT_TRUE(answer.complete);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_TRUE(connection.waitForClose(2s));
    std::lock_guard<std::mutex> lock(mutex);
    if (c.status == 200) {
      EXPECT_EQ(answer.body, "served");
      EXPECT_EQ(seenLast.size(), value.size());
      EXPECT_TRUE(seenLast == value);
      EXPECT_EQ(seenBody, "hello");
    } else {
      EXPECT_TRUE(seenLast.empty()) << "the handler ran";
    }
  }
  // The refusal left the server as it was.
  EXPECT_EQ(rawHttpExchange(port, "POST /ctl HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n").body,
            "served");
}

// Only an address in Host: a name is a browser's, led here by a page that
// had the name resolve to this host.
TEST_F(EmbeddedHttpServerTest, AHostThatIsNoAddressIsForbidden) {
  std::atomic<int> handled{0};
  server.registerPathHandler(
      [&](const ServedRequest&, HttpResponse&) {
        ++handled;
        return true;
      },
      "/1");
  struct Case {
    std::string hostLine;
    int status;
  };
  const Case cases[] = {
      {"Host: 127.0.0.1\r\n", 200},
      {"Host: 10.77.0.1:16789\r\n", 200},
      {"Host: [::1]:18889\r\n", 200},
      {"Host: evil.example\r\n", 403},
      {"Host: evil.example:16789\r\n", 403},
      {"Host: localhost\r\n", 403},
      {"Host: 127.1\r\n", 403},
      {"Host: 2130706433\r\n", 403},
      {"Host: 0x7f000001\r\n", 403},
      {"Host: 127.0.0.1:80:80\r\n", 403},
      {"Host: [::1]x\r\n", 403},
      {"Host: \r\n", 403},
  };
  int expectedHandled = 0;
  for (const Case& c : cases) {
    const RawHttpResponse answer = rawHttpExchange(port, "GET /1 HTTP/1.1\r\n" + c.hostLine + "\r\n");
    EXPECT_EQ(answer.status, c.status) << c.hostLine;
    if (c.status == 200) ++expectedHandled;
  }
  // A zero byte cannot hide a name behind an address.
  EXPECT_FALSE(isAddressLiteralHost(std::string("10.0.0.7\0.evil.example", 22)));
  // HTTP/1.0 needs no Host.
  EXPECT_EQ(rawHttpExchange(port, "GET /1 HTTP/1.0\r\n\r\n").status, 200);
  EXPECT_EQ(handled, expectedHandled + 1);
}

}  // namespace
}  // namespace tavrin
