// The messages by which the custom controls report to their parents,
// registered by name once for the whole program ("FlatStateChanged",
// "ArrowMove", "FlatAllButton", "DrawButton", "LineChanged", ...): a
// ControlMessageEvent of the registered type carries the two message
// parameters to the parent, sent (answered at once) or posted.
//
// NeedTipTextEvent is the tooltip question of the program's tip window:
// controls with a tip text answer it.
#pragma once

#include <QEvent>
#include <QPoint>
#include <cstdint>
#include <string>
#include <string_view>

class QObject;

namespace dialogs {

// The event type registered for the name; the same name always gives the
// same type.
QEvent::Type RegisteredMessage(std::string_view name);
// Registers the messages of the shared controls; the program calls it at
// start-up, before any window exists.
void RegisterControlMessages();

inline constexpr std::string_view kFlatStateChanged = "FlatStateChanged";
inline constexpr std::string_view kArrowMove = "ArrowMove";
inline constexpr std::string_view kFlatAllButton = "FlatAllButton";
inline constexpr std::string_view kDrawButton = "DrawButton";
inline constexpr std::string_view kLineChanged = "LineChanged";
inline constexpr std::string_view kColorChanged = "ColorChanged";

class ControlMessageEvent : public QEvent {
 public:
  ControlMessageEvent(QEvent::Type type, std::intptr_t wParam, std::intptr_t lParam)
      : QEvent(type), wParam(wParam), lParam(lParam) {}
  std::intptr_t wParam;
  std::intptr_t lParam;
  // What the receiver answers to a sent message.
  std::intptr_t result = 0;
};

// Sends the message to the receiver and returns its answer (0 without a
// receiver).
std::intptr_t SendControlMessage(QObject* receiver, std::string_view name, std::intptr_t wParam, std::intptr_t lParam);
// Posts it; the receiver handles it later from the event loop.
void PostControlMessage(QObject* receiver, std::string_view name, std::intptr_t wParam, std::intptr_t lParam);
// The message's parameters when the event is that registered message.
const ControlMessageEvent* AsControlMessage(const QEvent* event, std::string_view name);

// The question "what is your tip at this point?". The receiver puts its text
// (GBK) into `text` and accepts the event; a receiver without a tip leaves it
// empty. The position is in the receiver's client coordinates.
class NeedTipTextEvent : public QEvent {
 public:
  explicit NeedTipTextEvent(QPoint clientPos) : QEvent(Type()), pos(clientPos) {}
  // The event type, registered under the name NeedTipText.
  static QEvent::Type Type();

  QPoint pos;
  std::string text;
};

}  // namespace dialogs
