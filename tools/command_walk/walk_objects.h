// The walk's steps of object work in the page window, done as the user does
// them with the mouse, the object menu and the commands: inserting each
// kind of object (text boxes, picture boxes, shapes, lines with arrows,
// groups, embedded items carried over the clipboard), selecting by a click
// and by a rectangle, dragging, resizing, turning by the knob, the object
// menu's arrangement, layer, alignment, lock and layout commands, anchoring
// objects in the text and freeing them, grouping and ungrouping, and
// cutting, copying and pasting between documents. Each step is checked as
// every step is (its undo records undone and redone at once, the page
// objects compared by their stored bytes). Every choice comes from the
// walk's own generator, so that a replay takes the same steps.
//
// The same module reaches lines near the line's byte limit: a document of
// long lines, typed into, joined and given blocks copied and moved into
// them, where a line over the limit is cut and the cut recorded for undo.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace app {
class CEFADApp;
}
namespace document {
class CEFADDoc;
}
namespace pageview {
class CMainView;
class CBaseCom;
}  // namespace pageview

namespace walk {

struct ObjectWorkContext {
  // The walk's generator: a number below n.
  std::function<int(int)> pick;
  std::function<app::CEFADApp*()> app;
  // The page window of the active document, made the active view.
  std::function<pageview::CMainView*()> pageView;
  std::function<void(const std::string&)> log;
  std::function<void(const std::string&)> setPlace;
  std::function<void()> settle;
  // The documents of objects and of long lines (made by the walk).
  std::filesystem::path objectsFixture;
  std::filesystem::path longLinesFixture;
};

class ObjectWork {
 public:
  explicit ObjectWork(ObjectWorkContext context) : c_(std::move(context)) {}

  // One step of object work; its description.
  std::string Step();
  // One step in a line near the byte limit; its description.
  std::string LongLineStep();
  // What the steps did, by kind, for the walk's figures.
  std::map<std::string, int> reached;

 private:
  int Pick(int n) { return c_.pick(n); }
  bool Chance(int percent) { return Pick(100) < percent; }
  void Log(const std::string& text) { c_.log(text); }
  void Place(const std::string& action) { c_.setPlace(action); }

  // The page window of a document with objects (the objects fixture opened
  // now and then, or when the active document has too few).
  pageview::CMainView* ObjectWindow(int wanted);
  // An object of the window's document, shown in the window: its device
  // area. Null when the document has none (or none can be shown).
  pageview::CBaseCom* ShownObject(pageview::CMainView& view, int* page = nullptr);
  bool Shown(pageview::CMainView& view, pageview::CBaseCom& object);
  // A point on a visible page of the window.
  bool PointOnPage(pageview::CMainView& view, int& x, int& y);
  // An entry of the object menu of the object under a point, run as the
  // user runs it: the right press shows the menu, the entry is clicked.
  // False when the menu has no such entry enabled.
  bool RunObjectMenu(pageview::CMainView& view, int x, int y, int id, std::string& name);

  std::string Insert(pageview::CMainView& view);
  std::string Click(pageview::CMainView& view);
  std::string RubberBand(pageview::CMainView& view);
  std::string Drag(pageview::CMainView& view, int how);
  std::string Arrange(pageview::CMainView& view);
  std::string PickAlign(pageview::CMainView& view);
  std::string Anchor(pageview::CMainView& view);
  std::string Free(pageview::CMainView& view);
  std::string Group(pageview::CMainView& view);
  std::string Clipboard(pageview::CMainView& view);

  ObjectWorkContext c_;
};

}  // namespace walk
