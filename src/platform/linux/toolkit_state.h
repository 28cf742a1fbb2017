// What the toolkit files share: the event queue, the numbered windows and gadgets,
// the loaded images and the program icon. Qt types stay inside the backend.
#pragma once

#include <QIcon>
#include <QImage>
#include <QWidget>

#include <map>

namespace platform::linux_backend {

// Queues an event for PollEvent/WaitEvent unless the same event is the last one
// still pending. gadget is 0 for events that carry none.
void QueueEvent(int code, int gadget = 0);

enum class GadgetKind { Link, Button, ImageButton, Trackbar, Static, Edit, CheckBox };

struct Gadget {
  GadgetKind kind;
  QWidget* widget;
  int window;
};

std::map<int, QWidget*>& Windows();
std::map<int, Gadget>& Gadgets();
std::map<int, QImage>& Images();

// The window of that number, or null.
QWidget* WindowWidget(int window);

// Records a gadget made in a window: its object name, its place, shown at once.
// A gadget of the same number made earlier is destroyed first.
void AddGadget(int number, GadgetKind kind, QWidget* widget, int window, const QRect& rect);

// The window a modal box should belong to: the active one, else the last one opened.
QWidget* ForegroundWindow();

QIcon ProgramIcon();

void RemoveAllTrayIcons();

}  // namespace platform::linux_backend
