/*
 * Tests for null and the X11 backend first, since GDK_WINDOW_XID is valid only for X11 windows.
 */
#include "application/utils/window/X11WindowId.h"

#include <gdk/gdkx.h>

unsigned long x11WindowId(GdkWindow* window) {
    return window && GDK_IS_X11_WINDOW(window) ? GDK_WINDOW_XID(window) : 0;
}
