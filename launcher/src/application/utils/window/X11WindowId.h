#pragma once
// The X window behind a GDK window (0 on other backends). Kept apart because Xlib's `Window`
// type clashes with the Window interface.
struct _GdkWindow;

unsigned long x11WindowId(_GdkWindow* window);
