#pragma once

#include <QWidget>
#include <stdexcept>
#include <string>

// The control of a window by its object name; a test that names a control the
// window lacks fails there.
template <typename W> W *Child(const QWidget &window, const char *name)
{
    W *control = window.findChild<W *>(QString::fromLatin1(name));
    if (!control)
        throw std::runtime_error(std::string("the window has no control ") + name);
    return control;
}
