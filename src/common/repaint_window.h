// Drawing a window again at once, after a change the toolkit would draw only later.
#pragma once

// Invalidates the whole window and repaints it with its gadgets at once. Returns 0.
int RepaintWindow(int window);
