// What the toolkit's files share: the Qt application, the numbered windows, gadgets
// and images, the tray icons and the one event queue, all in one Toolkit reached
// through State(). Qt types stay inside the backend.
#pragma once

#include <QIcon>
#include <QImage>
#include <QWidget>

#include <map>

#include "platform/linux/qt_platform.h"
#include "platform/media_controls.h"
#include "platform/toolkit_common/event_queue.h"
#include "platform/toolkit_common/gadget_kind.h"

class QApplication;
class QSystemTrayIcon;

namespace platform::linux_backend {

using toolkit_common::GadgetKind;

struct Gadget {
  GadgetKind kind = GadgetKind::StaticText;
  QWidget* widget = nullptr;  // a child of its window, destroyed with it
  int window = 0;
};

struct Toolkit {
  QApplication* application = nullptr;  // null until InitToolkit and after shutdown
  QtArguments arguments;                // QApplication keeps references to them for its whole life
  std::map<int, QWidget*> windows;
  int lastOpened = -1;  // the window opened last, owner of a modal box without an active one
  std::map<int, Gadget> gadgets;
  std::map<int, QImage> images;
  int nextImage = 1;
  std::map<int, QSystemTrayIcon*> trayIcons;
  bool trayKindSettled = false;  // Qt has been asked about the tray, and chose its kind of icon
  toolkit_common::EventQueue events;
};

Toolkit& State();

// toolkit_events.cpp
// Queues an event for PollEvent/WaitEvent unless the same event is the last one
// still pending. gadget is 0 for events that carry none.
void QueueEvent(int code, int gadget = 0);
// Queues a MediaEvent, by the same rule; a seek right after a seek still pending
// replaces its target.
void QueueMediaEvent(MediaCommand command, double position = 0.0);
void ClearEvents();

// toolkit_windows.cpp
// The window of that number, or null.
QWidget* FindNumberedWindow(int window);
// The window a modal box should belong to: the active one, else the last one opened.
QWidget* ForegroundWindow();
QIcon ProgramIcon();

// toolkit_gadgets.cpp
// Records a gadget made in a window: its object name, its place, shown at once.
// A gadget of the same number made earlier is destroyed first.
void AddGadget(int number, GadgetKind kind, QWidget* widget, int window, const QRect& rect);

// toolkit_tray.cpp
void RemoveAllTrayIcons();

}  // namespace platform::linux_backend
