#pragma once
// Makes a control of a page as the layout table has it: placed on the tab
// control at its rectangle, with its caption where it takes one.
#include <QString>
#include <QWidget>
#include <type_traits>
#include <utility>

#include "app/page_layout.h"
#include "window/placed_tabs.h"

namespace tavrin {

template <typename Control, typename = void>
struct TakesCaption : std::false_type {};
template <typename Control>
struct TakesCaption<Control, std::void_t<decltype(std::declval<Control&>().setText(QString()))>> : std::true_type {};

// page must already be a page of tabs.
template <typename Control>
Control* makePlacedControl(PlacedTabs& tabs, QWidget* page, PageControl which, const char* objectName) {
  const PlacedControl& placed = placedControl(which);
  auto* control = new Control(page);
  control->setObjectName(objectName);
  if constexpr (TakesCaption<Control>::value) control->setText(QString::fromUtf8(placed.caption));
  tabs.place(control, placed.rect);
  return control;
}

}  // namespace tavrin
