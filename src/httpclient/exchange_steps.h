#pragma once
// The steps of an exchange that do not depend on the HTTP library: which
// method goes out, where the request goes, and what the answer's header
// block leaves in the exchange.
#include <string>

#include "httpclient/http_request.h"

namespace tavrin {

// The method sent: GET for a number out of range; with a verb of the
// caller's own, the body goes as with POST.
int requestMethod(const HttpExchange& exchange);

// The URL the request goes to: the scheme, the URL's host with its port and
// its object path.
std::string requestTarget(const std::string& url);

// Fills returnedHeaders (spaces for no block or one too long to keep),
// returnedCookies and, when the caller gave cookies, the merged cookies.
void keepAnswerHeaders(HttpExchange& exchange, const std::string& headers, const std::string& sentCookies);

}  // namespace tavrin
