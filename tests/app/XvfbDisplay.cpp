#include "XvfbDisplay.h"

#ifdef KEYLOOM_HAVE_XCB
#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb replies are malloc'ed.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply) {
    return {reply, &std::free};
}

}  // namespace

XvfbDisplay::XvfbDisplay() {
    // Xvfb writes the display it took once it accepts clients.
    m_server.start(QStringLiteral("Xvfb"),
                   QStringLiteral("-displayfd 1 -nolisten tcp -screen 0 1280x1024x24").split(' '));
    while (m_server.waitForReadyRead(10000) && !m_server.canReadLine()) {
    }
    const QByteArray number = m_server.readLine().trimmed();
    m_name = QLatin1Char(':') + QString::fromLatin1(number);
    xcb_connection_t* connection = number.isEmpty() ? nullptr : xcb_connect(m_name.toLatin1().constData(), nullptr);
    if (connection && !xcb_connection_has_error(connection)) {
        m_connection = connection;
    } else if (connection) {
        xcb_disconnect(connection);
    }
}

XvfbDisplay::~XvfbDisplay() {
    if (m_connection) {
        xcb_disconnect(m_connection);
    }
    m_server.kill();
    m_server.waitForFinished(10000);
}

quint32 XvfbDisplay::atom(const char* name) const {
    const auto reply = owned(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : quint32(XCB_ATOM_NONE);
}

QByteArray XvfbDisplay::property(quint32 window, quint32 atom) const {
    const auto reply = owned(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom, XCB_ATOM_ANY, 0, 256), nullptr));
    return reply ? QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                              xcb_get_property_value_length(reply.get()))
                 : QByteArray();
}

std::vector<quint32> XvfbDisplay::windows(pid_t pid, const QByteArray& title) const {
    // With no window manager, every top-level window is a child of the root.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const auto tree = owned(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr));
    const auto owner = static_cast<quint32>(pid);
    std::vector<quint32> found;
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = xcb_query_tree_children(tree.get())[i];
        const auto attributes = owned(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            property(window, atom("_NET_WM_PID")) == QByteArray(reinterpret_cast<const char*>(&owner), sizeof owner) &&
            property(window, XCB_ATOM_WM_NAME) == title) {
            found.push_back(window);
        }
    }
    return found;
}

void XvfbDisplay::close(quint32 window) const {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
}
#else
XvfbDisplay::XvfbDisplay() = default;
XvfbDisplay::~XvfbDisplay() = default;
std::vector<quint32> XvfbDisplay::windows(pid_t, const QByteArray&) const {
    return {};
}
void XvfbDisplay::close(quint32) const {}
#endif
