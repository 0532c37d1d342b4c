#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <vector>

struct xcb_connection_t;

// An X server of the test's own (Xvfb on the first free display), and what a test asks of it about
// another process's windows. Not up where Xvfb or the X client library is missing.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();

    bool isUp() const { return m_connection != nullptr; }
    QString name() const { return m_name; }  // for DISPLAY
    // The top-level windows of process `pid` titled `title` that are on screen.
    std::vector<quint32> windows(pid_t pid, const QByteArray& title) const;
    // Asks `window` to close, as a window manager's close button does.
    void close(quint32 window) const;

private:
    quint32 atom(const char* name) const;
    QByteArray property(quint32 window, quint32 atom) const;

    QProcess m_server;
    QString m_name;
    xcb_connection_t* m_connection = nullptr;
};
