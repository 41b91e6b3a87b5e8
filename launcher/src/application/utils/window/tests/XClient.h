#pragma once
// XClient: a small X client of its own connection, for GUI tests: finds toplevel windows by
// their WM_CLASS, tells whether one is viewable, sends the window manager's close request,
// clicks through the XTEST extension and saves the screen as a PNG.
#include <string>
#include <vector>

struct _XDisplay;

class XClient {
public:
    XClient();  // connects to $DISPLAY
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool connected() const { return display_ != nullptr; }

    // The windows whose WM_CLASS is (instance, className).
    std::vector<unsigned long> findByClass(const std::string& instance, const std::string& className);
    bool viewable(unsigned long window);
    // A WM_PROTOCOLS ClientMessage with WM_DELETE_WINDOW, as a window manager sends it.
    void requestClose(unsigned long window);
    // A press and release of the first button at (x, y) on the screen.
    bool click(int x, int y);
    // The whole screen as a PNG file.
    bool screenshot(const std::string& file, std::string& error);

private:
    _XDisplay* display_ = nullptr;
};
