#pragma once
// The arguments of one UPnP action, in a request or in its answer: names and
// texts in the order they are written. Texts are the program's GBK, already
// XML-escaped where they need it: they go into the envelope as they are.
#include <initializer_list>
#include <string>
#include <vector>

namespace tavrin {

struct SoapArgument {
  std::string name;
  std::string text;
};

class SoapArguments {
 public:
  SoapArguments() = default;
  // Each pair set in turn, so a later one of the same name replaces the text.
  SoapArguments(std::initializer_list<SoapArgument> arguments);

  // Sets the text; a name set before keeps its position.
  void set(const std::string& name, std::string text);

  const std::vector<SoapArgument>& items() const { return items_; }

 private:
  std::vector<SoapArgument> items_;
};

// The argument elements, "<name>text</name>" each followed by separator.
// Names and texts keep their bytes, but for a byte that begins no GBK
// character right before a quote or a control byte: it is written as "?",
// as the program has always sent and answered it.
std::string argumentElements(const SoapArguments& arguments, const std::string& separator);

}  // namespace tavrin
