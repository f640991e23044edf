#pragma once

#include "ui/window_description.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QWidget;

namespace tavrik {

struct DeferredControls;

// A window made from its description; controls are found by their names.
class BuiltWindow {
public:
  QWidget* window = nullptr;
  // The control of that name, or null; a deferred edit box is found once
  // MakeDeferredEditBoxes() has made it.
  QWidget* Control(const std::string& name) const;
  QWidget* Control(ControlName name) const;

  template <typename T>
  T* Control(const std::string& name) const {
    return qobject_cast<T*>(Control(name));
  }
  template <typename T>
  T* Control(ControlName name) const {
    return qobject_cast<T*>(Control(name));
  }

  // What BuildOptions::deferLineEdits left for later, each made once: the
  // edit fields of the editable combo boxes, and the edit boxes on hidden
  // pages, in their places in the stacking and tab orders with their events
  // connected.
  void MakeComboEditFields();
  void MakeDeferredEditBoxes();

  std::map<std::string, QWidget*> controls;
  std::shared_ptr<DeferredControls> deferred;  // null when nothing is left for later
};

struct BuildOptions {
  // Qt's first line edits cost more than the rest of a window: leave the
  // edit fields of editable combo boxes and the edit boxes on hidden pages
  // (after another control the tab key reaches) to the Make... calls above.
  bool deferLineEdits = false;
};

// Called for every event the description binds, with its binding (which
// names the window's handler) and the event's number (a slider position, a
// list position) or 0.
using EventSink = std::function<void(const EventBinding& binding, int value)>;

// Creates the window and its controls, hidden, and connects exactly the
// events the description lists to `sink`.
BuiltWindow BuildWindow(const WindowDescription& description, QWidget* window, EventSink sink,
                        BuildOptions options = {});

// COLORREF (0x00BBGGRR) as a style-sheet colour.
QString ColourName(unsigned colorref);

}  // namespace tavrik
