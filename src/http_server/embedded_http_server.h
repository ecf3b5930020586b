#pragma once
// The program's embedded HTTP server: path handlers run on worker threads of
// the server, files go out zero-copy with byte ranges. Built on
// libmicrohttpd (epoll thread pool); handlers run apart from the network
// threads, so one that blocks never stalls other connections. Requests that
// can be answered at once may be answered on the network thread instead,
// which spares the hand-off (see InlineHandler).
#include <functional>
#include <memory>
#include <string>

#include "http_server/http_response.h"
#include "http_server/served_request.h"

namespace tavrin {

class KeyValueMap;

// Runs on a worker thread of the server and may block; other connections are
// served meanwhile. Returns true when it has handled the request (the status
// it set, 200 unless another, with what it wrote, or the file it sent); false
// leaves the answer to the server (404); an exception gives 500.
using PathHandler = std::function<bool(const ServedRequest& request, HttpResponse& response)>;

// Runs on a network thread of the server, before any hand-off to a worker,
// for requests it can answer at once: it must never block (no waiting for
// another thread, the window or the network), or every connection of that
// thread waits with it. True when it has answered, as a PathHandler does;
// false hands the request on to the path's handler on a worker thread. An
// exception gives 500.
using InlineHandler = std::function<bool(const ServedRequest& request, HttpResponse& response)>;

// The path under which a handler takes every request that no other path
// takes ("@页面404"; its GBK form is accepted too).
extern const char kNotFoundRoute[];

// TVs take a closed connection for the end of the film, so an idle one (a
// paused player) is kept for a long time unless the server is told less.
constexpr unsigned kDefaultIdleTimeoutSeconds = 600;

class EmbeddedHttpServer {
 public:
  EmbeddedHttpServer();
  // Stops the server when it runs.
  ~EmbeddedHttpServer();
  EmbeddedHttpServer(const EmbeddedHttpServer&) = delete;
  EmbeddedHttpServer& operator=(const EmbeddedHttpServer&) = delete;

  // A request whose path without its query string equals `path` goes to the
  // handler, after `quick` (when given) has declined it; registering a path
  // again replaces both. kNotFoundRoute registers the handlers for requests
  // that no other path takes.
  void registerPathHandler(PathHandler handler, const std::string& path, InlineHandler quick = nullptr);

  // Listens on every local IPv4 address on the TCP port that the
  // configuration holds under "端口" (an integer; the key in GBK or UTF-8);
  // true when the server runs there (also when it already ran on that port).
  // The first start in a process has the allocator keep up to 8 MiB of
  // freed memory (each connection's memory comes from it and goes back).
  bool start(const KeyValueMap& config);
  bool start(int port);
  // How long a connection may stay silent; takes effect at the next start.
  void setIdleTimeout(unsigned seconds);
  // Closes the port at once and every connection; waits a short while for
  // handlers still running.
  void stop();
  bool isRunning() const;
  // The port while running, else 0.
  int port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrin
