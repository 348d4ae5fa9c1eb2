/*
 * Gives each message name one Qt event type and carries control messages to a receiver. Senders
 * and receivers share only the name: sending, posting and recognising an event go through the same
 * lookup in RegisteredMessage, which registers an unknown name on first use.
 */
#include "dialogs/controls/control_messages.h"

#include <QCoreApplication>
#include <QObject>
#include <map>
#include <mutex>

namespace dialogs {

QEvent::Type RegisteredMessage(std::string_view name) {
  static std::mutex guard;
  static std::map<std::string, QEvent::Type, std::less<>> types;
  // The lock covers both lookup and insertion, so two threads asking for a new name get the same
  // type.
  const std::lock_guard lock(guard);
  if (auto it = types.find(name); it != types.end()) return it->second;
  const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  types.emplace(std::string(name), type);
  return type;
}

void RegisterControlMessages() {
  // Every control message of the program, registered once before any
  // window exists.
  for (std::string_view name :
       {kFlatStateChanged, kArrowMove, kFlatAllButton, kDrawButton, kLineChanged, kColorChanged,
        std::string_view("CharChangeSel"), std::string_view("AMComboArrowMove"), std::string_view("ActivateAMCombo"),
        std::string_view("AMComboUndo"), std::string_view("FillAMCombo"), std::string_view("AMComboInputOK"),
        std::string_view("AMCombMoveRecord"), std::string_view("PressReturnKey")})
    RegisteredMessage(name);
  NeedTipTextEvent::Type();
}

std::intptr_t SendControlMessage(QObject* receiver, std::string_view name, std::intptr_t wParam, std::intptr_t lParam) {
  if (!receiver) return 0;
  // The event can live on the stack because sendEvent returns after the receiver has handled it,
  // leaving the answer in result.
  ControlMessageEvent event(RegisteredMessage(name), wParam, lParam);
  QCoreApplication::sendEvent(receiver, &event);
  return event.result;
}

void PostControlMessage(QObject* receiver, std::string_view name, std::intptr_t wParam, std::intptr_t lParam) {
  if (!receiver) return;
  // The event must come from the heap: postEvent takes ownership and the event queue deletes it,
  // so an answer in result is lost.
  QCoreApplication::postEvent(receiver, new ControlMessageEvent(RegisteredMessage(name), wParam, lParam));
}

const ControlMessageEvent* AsControlMessage(const QEvent* event, std::string_view name) {
  // The cast relies on the name alone, so pass only names that travel as ControlMessageEvent;
  // "NeedTipText" belongs to another class.
  if (!event || event->type() != RegisteredMessage(name)) return nullptr;
  return static_cast<const ControlMessageEvent*>(event);
}

QEvent::Type NeedTipTextEvent::Type() { return RegisteredMessage("NeedTipText"); }

}  // namespace dialogs
