#include "platform/Console.h"

#include <QAbstractEventDispatcher>
#include <QThread>

namespace {

// A turn that prints more than this writes at once rather than holding everything until its end.
constexpr qsizetype kMaxPending = 256;

}  // namespace

StdoutConsole::StdoutConsole(std::FILE* out) : m_out(out) {}

StdoutConsole::~StdoutConsole() {
    QObject::disconnect(m_awake);
    QObject::disconnect(m_aboutToBlock);
    flush();
}

void StdoutConsole::print(const QString& line) {
    if (!m_thread) {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher) {
            write({line});
            return;
        }
        // Every turn of the loop begins with one of the two: "awake" when it will not wait for
        // events, "aboutToBlock" when it may.
        m_thread = QThread::currentThreadId();
        m_pending.reserve(kMaxPending);
        m_awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { flush(); });
        m_aboutToBlock = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { flush(); });
    }
    if (QThread::currentThreadId() != m_thread) {
        write({line});
        return;
    }
    m_pending.append(line);
    if (m_pending.size() >= kMaxPending) {
        flush();
    }
}

void StdoutConsole::flush() {
    if (m_pending.isEmpty()) {
        return;
    }
    write(m_pending);
    m_pending.clear();  // keeps its room
}

void StdoutConsole::write(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes.append(line.toUtf8());
        bytes.append('\n');
    }
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_out);
    std::fflush(m_out);
}
