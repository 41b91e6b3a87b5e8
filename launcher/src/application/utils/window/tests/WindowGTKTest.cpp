/*
 * Drives real windows on the private X display and checks them from two sides: the probe reports
 * the widgets as the GUI thread sees them, and a separate X connection reports what another client
 * sees. Window calls take effect on the GUI thread, so a test reads state only after a probe, a
 * counter wait, a log wait or the join in closeWindow. Windows are made with make_shared because
 * the GUI thread holds a reference while it runs; one test shows the refusal without it.
 */
#include "GuiTest.h"
#include "XClient.h"
#include "log_capture.h"
#include "utils/threadpool/ThreadName.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// The WM_CLASS pair is compared exactly and must match what the window sets. With a wrong pair the
// lookups find nothing, and a check that the window is gone would then prove nothing.
const char* const Instance = "Tundrel Launcher";
const char* const Class = "tundrel-launcher";

// One row of the table: what to do before and after showWindow, then what the probe must report. A
// null function is skipped. setProgress takes percent while fraction runs from 0 to 1, so 40 is
// expected as 0.4.
struct ProbeCase {
    const char* name;
    std::function<void(WindowGTK&)> beforeShow;
    std::function<void(WindowGTK&)> afterShow;
    double fraction;
    std::string progressText;
    std::string label;
};

// What the update run does right after showing the window.
void startRun(WindowGTK& window) {
    window.setProgress(0);
    window.setProgressText("Updating Tundrel");
    window.setStatusText("");
}

}  // namespace

TEST_F(GuiTest, ProbeShowsOnlyAcceptedValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<ProbeCase> cases = {
        {"run start", nullptr, startRun, 0.0, "Updating Tundrel", ""},
        {"40 then 30 keeps 40", nullptr,
         [](WindowGTK& w) {
             // The bar never moves back: 30 is below the accepted 40, so the fraction stays 0.4.
             w.setProgress(40);
             w.setProgress(30);
         },
         0.4, "", ""},
        {"then 55", nullptr,
         [](WindowGTK& w) {
             w.setProgress(40);
             w.setProgress(30);
             w.setProgress(55);
         },
         0.55, "", ""},
        {"negative dropped", nullptr, [](WindowGTK& w) { w.setProgress(-5); }, 0.0, "", ""},
        {"NaN dropped", nullptr,
         [nan](WindowGTK& w) {
             // A NaN must not become the value that later reports are compared with. 25 is still
             // accepted after it because the last accepted value is 20.
             w.setProgress(20);
             w.setProgress(nan);
             w.setProgress(25);
         },
         0.25, "", ""},
        {"150 is a full bar", nullptr, [](WindowGTK& w) { w.setProgress(150); }, 1.0, "", ""},
        {"texts before show are lost",
         [](WindowGTK& w) {
             // Nothing is kept for later: after showWindow both texts are empty and the fraction
             // is 0.0, not 0.3.
             w.setStatusText("early");
             w.setProgressText("early");
             w.setProgress(30);
         },
         nullptr, 0.0, "", ""},
        {"indeterminate changes nothing", nullptr,
         [](WindowGTK& w) {
             w.setProgress(60);
             w.setIndeterminate(true);
             w.setIndeterminate(false);
         },
         0.6, "", ""},
        {"latest texts win", nullptr,
         [](WindowGTK& w) {
             w.setStatusText("Downloading");
             w.setStatusText("Installing");
             w.setProgressText("a");
             w.setProgressText("b");
         },
         0.0, "b", "Installing"},
    };
    // One window after the other in this process, as the update run makes them.
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_shared<WindowGTK>();
        if (c.beforeShow) c.beforeShow(*window);
        window->showWindow();
        if (c.afterShow) c.afterShow(*window);
        const WindowGTK::Probe seen = probe(*window);
        ASSERT_TRUE(seen.built);
        EXPECT_DOUBLE_EQ(seen.fraction, c.fraction);
        EXPECT_EQ(seen.progressText, c.progressText);
        EXPECT_EQ(seen.label, c.label);
        EXPECT_TRUE(seen.visible);
        // The spinner runs in each case, even after setIndeterminate(false).
        EXPECT_TRUE(seen.spinning);
        window->closeWindow();
    }
}

TEST_F(GuiTest, FoundByClassAndPhotographed) {
    testsupport::LogCapture log;
    std::vector<std::string> threadNames;
    // The observer writes to a local vector without a lock, so the vector is read only after
    // closeWindow, and the observer is removed before the vector goes out of scope.
    threadpool::setThreadNameObserverForTesting([&](const std::string& name) { threadNames.push_back(name); });
    auto window = std::make_shared<WindowGTK>();
    window->showWindow();
    startRun(*window);
    window->setProgress(55);
    window->setStatusText("Downloading update files");
    const WindowGTK::Probe seen = probe(*window);
    ASSERT_TRUE(seen.built);

    XClient x;
    ASSERT_TRUE(x.connected());
    // Exactly one match also shows that no child window carries the same class, since the search
    // walks the whole tree.
    const std::vector<unsigned long> found = x.findByClass(Instance, Class);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], seen.xid);
    EXPECT_TRUE(x.viewable(found[0]));

    // Once the window has drawn its latest state, photograph the screen.
    ASSERT_TRUE(probe(*window, true).built);
    const std::string shot = std::string(WINDOW_ARTEFACT_DIR) + "/window_screenshot.png";
    std::string error;
    ASSERT_TRUE(x.screenshot(shot, error)) << error;
    GError* failure = nullptr;
    // The picture is read back from disk, so this also proves that a valid PNG was written. The
    // offsets below use 3 bytes a pixel because screenshot saves RGB without alpha.
    GdkPixbuf* image = gdk_pixbuf_new_from_file(shot.c_str(), &failure);
    ASSERT_NE(image, nullptr) << (failure ? failure->message : "");
    // The black background shows a lighter window around its centre.
    const guchar* centre = gdk_pixbuf_get_pixels(image) +
                           (gdk_pixbuf_get_height(image) / 2) * gdk_pixbuf_get_rowstride(image) +
                           (gdk_pixbuf_get_width(image) / 2) * 3;
    // The sum of the three channels ranges from 0 for black to 765 for white, so passing 300 needs
    // an average above 100.
    EXPECT_GT(centre[0] + centre[1] + centre[2], 300);
    // The filled part of the bar is the only blue there is.
    int blue = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(image); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(image); ++x) {
            const guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) + x * 3;
            // Adds 1 for a pixel whose blue exceeds its red by more than 80. Grey has equal
            // channels and adds 0; (50, 130, 220) adds 1 because 220 is above 130.
            blue += p[2] > p[0] + 80;
        }
    EXPECT_GT(blue, 100);
    g_object_unref(image);

    window->closeWindow();
    threadpool::setThreadNameObserverForTesting(nullptr);
    EXPECT_EQ(threadNames, std::vector<std::string>{"WindowGTK::WindowThread"});
    EXPECT_EQ(log.count("Showing GTK window"), 1u);
    EXPECT_EQ(log.count("Created GTK window"), 1u);
    EXPECT_EQ(log.count("Closing the window"), 1u);
    EXPECT_EQ(log.find("Showing GTK window")->level, "Info");
}

struct CancelWay {
    const char* name;
    std::function<void(XClient&, const WindowGTK::Probe&)> act;
};

TEST_F(GuiTest, CancelButtonAndCloseRequestEachRunTheCallbackOnce) {
    const std::vector<CancelWay> ways = {
        {"Cancel clicked", [](XClient& x, const WindowGTK::Probe& p) { ASSERT_TRUE(x.click(p.cancelX, p.cancelY)); }},
        {"WM_DELETE_WINDOW", [](XClient& x, const WindowGTK::Probe& p) { x.requestClose(p.xid); }},
    };
    XClient x;
    ASSERT_TRUE(x.connected());
    for (const CancelWay& way : ways) {
        SCOPED_TRACE(way.name);
        auto calls = std::make_shared<CallCounter>();
        auto window = std::make_shared<WindowGTK>();
        // The callback shares ownership of the counter, so the counter lives as long as the window
        // keeps the callback.
        window->setCancelCallback([calls] { (*calls)(); });
        window->showWindow();
        startRun(*window);
        window->setStatusText("Downloading update files");
        const WindowGTK::Probe before = probe(*window);
        ASSERT_TRUE(before.built);
        EXPECT_FALSE(window->isCancelled());

        way.act(x, before);
        ASSERT_TRUE(calls->waitFor(1));
        // waitFor can return while the handler that ran the callback is still at work. Reading
        // after that handler has ended makes the label final and would reveal a second run of the
        // callback.
        const WindowGTK::Probe after = probeAfterHandler(*window);
        EXPECT_EQ(calls->calls(), 1);
        EXPECT_TRUE(window->isCancelled());
        EXPECT_EQ(after.label, "Cancelling Update");
        // The window stays up until the update run closes it.
        EXPECT_TRUE(after.built);
        EXPECT_TRUE(after.visible);
        EXPECT_EQ(after.xid, before.xid);
        EXPECT_TRUE(x.viewable(before.xid));

        // Each further request runs the callback again.
        way.act(x, after);
        ASSERT_TRUE(calls->waitFor(2));
        EXPECT_EQ(probeAfterHandler(*window).label, "Cancelling Update");
        window->closeWindow();
        // Closing from the program is not a cancel request, so the count stays at 2.
        EXPECT_EQ(calls->calls(), 2);
    }
}

TEST_F(GuiTest, CloseJoinsTheGuiThread) {
    testsupport::LogCapture log;
    XClient x;
    ASSERT_TRUE(x.connected());

    auto first = std::make_shared<WindowGTK>();
    first->closeWindow();  // never shown: nothing to do
    first->showWindow();
    first->showWindow();  // shown already: no second thread
    const WindowGTK::Probe seen = probe(*first);
    ASSERT_TRUE(seen.built);
    first->closeWindow();
    // Joined: the GUI thread has given up its reference, and the X window is gone.
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_TRUE(x.findByClass(Instance, Class).empty());
    // A probe of a closed window is still answered, with built false, so callers do not hang.
    EXPECT_FALSE(probe(*first).built);
    first->closeWindow();
    first->setProgress(80);  // closed: dropped
    EXPECT_EQ(log.count("Showing GTK window"), 1u);
    EXPECT_EQ(log.count("Closing the window"), 1u);

    // A second window in the same process.
    auto second = std::make_shared<WindowGTK>();
    second->showWindow();
    second->setProgress(70);
    const WindowGTK::Probe other = probe(*second);
    ASSERT_TRUE(other.built);
    // 70 is accepted although the first window was given 80: each window keeps its own progress.
    EXPECT_DOUBLE_EQ(other.fraction, 0.7);
    EXPECT_NE(other.xid, seen.xid);
    EXPECT_EQ(x.findByClass(Instance, Class), std::vector<unsigned long>{other.xid});
    second->closeWindow();
    EXPECT_EQ(second.use_count(), 1);
    second.reset();
    // One line for each window: destroying one that is already closed logs nothing more.
    EXPECT_EQ(log.count("Closing the window"), 2u);
    EXPECT_TRUE(x.findByClass(Instance, Class).empty());
}

TEST_F(GuiTest, WindowNotOwnedBySharedPointerIsNotShown) {
    testsupport::LogCapture log;
    // A unique_ptr gives the window no shared reference to hand to its GUI thread, so showWindow
    // logs an error and later calls are dropped.
    auto window = std::make_unique<WindowGTK>();
    window->showWindow();
    window->setStatusText("dropped");
    EXPECT_FALSE(probe(*window).built);
    EXPECT_EQ(log.find("not owned by a shared pointer")->level, "Error");
    window.reset();
    EXPECT_EQ(log.count("Closing the window"), 0u);
}

// A cancel callback that closes the window runs on the GUI thread, which cannot join itself:
// the window closes, and the object goes away once that thread has ended.
TEST_F(GuiTest, CloseFromTheCancelCallbackDoesNotJoinItself) {
    testsupport::LogCapture log;
    // Reports its own destruction. The callback holds the last reference, so the count rises when
    // the window releases the callback, which here marks the end of the window object.
    struct Gone {
        explicit Gone(std::shared_ptr<CallCounter> counter) : destroyed(std::move(counter)) {}
        ~Gone() { (*destroyed)(); }
        std::shared_ptr<CallCounter> destroyed;
    };
    auto destroyed = std::make_shared<CallCounter>();
    auto window = std::make_shared<WindowGTK>();
    std::weak_ptr<WindowGTK> weak = window;
    auto gone = std::make_shared<Gone>(destroyed);
    // The window owns this callback, so capturing a shared pointer to it would make a cycle and
    // the window would never be destroyed.
    window->setCancelCallback([weak, gone] {
        if (auto self = weak.lock()) self->closeWindow();
    });
    gone.reset();
    window->showWindow();
    const WindowGTK::Probe seen = probe(*window);
    ASSERT_TRUE(seen.built);

    XClient x;
    ASSERT_TRUE(x.connected());
    x.requestClose(seen.xid);
    // The close runs on the GUI thread, so the test waits for its log line before dropping its own
    // reference. That thread may still hold one, hence the second wait below.
    ASSERT_TRUE(log.waitFor("Closing the window"));
    window.reset();
    ASSERT_TRUE(destroyed->waitFor(1));
    EXPECT_TRUE(x.findByClass(Instance, Class).empty());
    EXPECT_EQ(log.count("Closing the window"), 1u);
}
