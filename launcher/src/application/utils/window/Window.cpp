/*
 * Stores the cancel callback and keeps the outcome of cancel() in an atomic flag, which other
 * threads can poll without a lock.
 */
#include "application/utils/window/Window.h"

void Window::setCancelCallback(const std::function<void()>& callback) {
    cancelCallback = callback;
}

void Window::requestCancel() {
    cancelled = cancel();
}

bool Window::isCancelled() const {
    return cancelled;
}
