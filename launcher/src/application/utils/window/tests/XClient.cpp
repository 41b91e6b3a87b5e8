/*
 * Looks at and acts on the display through a connection separate from GTK's, so tests see windows
 * as the server knows them. A caller checks connected() first, since the other methods use the
 * connection without testing it. Methods that send input or a close request end with XSync: the
 * server has then processed the request, but the window's own thread may not have handled it yet.
 */
#include "XClient.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>

namespace {

// Walks the window tree depth first and adds each match to found. Matching windows are searched
// too, so a nested match is also reported.
void collect(Display* display, Window parent, const std::string& instance, const std::string& className,
             std::vector<unsigned long>& found) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // A window can vanish during the walk; if the query fails, its subtree is skipped and the
    // search goes on.
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        XClassHint hint{};
        if (XGetClassHint(display, children[i], &hint)) {
            if (hint.res_name && hint.res_class && instance == hint.res_name && className == hint.res_class)
                found.push_back(children[i]);
            // Xlib allocates both strings for the caller, so they are freed whether or not they
            // matched.
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        collect(display, children[i], instance, className, found);
    }
    if (children) XFree(children);
}

}  // namespace

XClient::XClient() : display_(XOpenDisplay(nullptr)) {}

XClient::~XClient() {
    if (display_) XCloseDisplay(display_);
}

std::vector<unsigned long> XClient::findByClass(const std::string& instance, const std::string& className) {
    std::vector<unsigned long> found;
    XSync(display_, False);
    collect(display_, DefaultRootWindow(display_), instance, className, found);
    return found;
}

bool XClient::viewable(unsigned long window) {
    XWindowAttributes attributes{};
    // IsViewable needs the window and all its ancestors to be mapped; being mapped alone is not
    // enough.
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

void XClient::requestClose(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    // Format 32 selects the data.l array, whose elements are longs even where a long has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

bool XClient::click(int x, int y) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) return false;
    // The pointer moves first because the button events go to whatever lies under it; -1 means the
    // screen it is on.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    return true;
}

bool XClient::screenshot(const std::string& file, std::string& error) {
    const Window root = DefaultRootWindow(display_);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, root, &attributes);
    XImage* image = XGetImage(display_, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        error = "XGetImage failed";
        return false;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, image->width, image->height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            guchar* out = pixels + y * stride + x * 3;
            // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
            // 0x3366cc becomes 0x33, 0x66, 0xcc.
            out[0] = static_cast<guchar>((pixel & image->red_mask) >> 16);
            out[1] = static_cast<guchar>((pixel & image->green_mask) >> 8);
            out[2] = static_cast<guchar>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    GError* failure = nullptr;
    const bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &failure, nullptr);
    if (!saved) {
        error = failure ? failure->message : "gdk_pixbuf_save failed";
        g_clear_error(&failure);
    }
    g_object_unref(pixbuf);
    return saved;
}
