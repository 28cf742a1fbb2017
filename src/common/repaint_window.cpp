/*
 * Redraws the numbered window through the toolkit at once; the result is always 0.
 */
#include "common/repaint_window.h"

#include "platform/toolkit.h"

int RepaintWindow(int window) {
  platform::RedrawNumberedWindow(window);
  return 0;
}
