/*
 * Keeps a SOAP action's arguments as an ordered list with unique names and writes them out as XML
 * elements.
 */
#include "control/soap_arguments.h"

#include <utility>

#include "data/key_value_json.h"

namespace tavrin {

SoapArguments::SoapArguments(std::initializer_list<SoapArgument> arguments) {
  for (const SoapArgument& argument : arguments) set(argument.name, argument.text);
}

void SoapArguments::set(const std::string& name, std::string text) {
  // Replacing in place keeps a name where it was first set, so the elements follow the order of
  // first setting.
  for (SoapArgument& argument : items_) {
    if (argument.name == name) {
      argument.text = std::move(text);
      return;
    }
  }
  items_.push_back({name, std::move(text)});
}

std::string argumentElements(const SoapArguments& arguments, const std::string& separator) {
  std::string elements;
  for (const SoapArgument& argument : arguments.items()) {
    // The name is escaped once and used for both the opening and the closing tag.
    const std::string name = textAsJsonWritesIt(argument.name);
    elements.append("<").append(name).append(">").append(textAsJsonWritesIt(argument.text));
    elements.append("</").append(name).append(">").append(separator);
  }
  return elements;
}

}  // namespace tavrin
