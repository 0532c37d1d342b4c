#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <algorithm>
#include <optional>
#include <thread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/qt/PrivateFolder.h"

using namespace Qt::StringLiterals;

namespace {

// A request is one short line; anything longer is not ours.
constexpr qint64 kMaxRequestBytes = 64;
// Between two attempts to reach an instance that is starting up or shutting down.
constexpr std::chrono::milliseconds kRetryPause{25};

// The user the other end of a connected local socket runs as.
bool peerIs(qintptr socket, uid_t user) {
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    return socket >= 0 && ::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == user;
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// `path` with every link resolved, as far as it exists: a settings file not made yet is named
// after its folder (or the nearest one that exists), so that every start on it agrees.
QString canonicalPath(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() || info.isRoot()) {
        return info.canonicalFilePath();
    }
    return QDir(canonicalPath(info.absolutePath())).filePath(info.fileName());
}

}  // namespace

SingleInstance::SingleInstance(const QString& settingsPath, uid_t trustedUser, QObject* parent)
    : QObject(parent),
      m_name(nameFor(settingsPath, trustedUser)),
      m_lockFolder(QFileInfo(settingsPath).path()),
      m_trustedUser(trustedUser) {}

SingleInstance::SingleInstance(const QString& settingsPath, QObject* parent)
    : SingleInstance(settingsPath, ::getuid(), parent) {}

SingleInstance::~SingleInstance() {
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
    // The name goes last: a start that takes it finds the lock free.
    stopListening();
}

QString SingleInstance::nameFor(const QString& settingsPath, uid_t user) {
    // The abstract namespace is shared by every user: the user id keeps users apart, the hash the
    // settings files (reached through whatever links or XDG_CONFIG_HOME).
    const QByteArray key = canonicalPath(QDir::cleanPath(QFileInfo(settingsPath).absoluteFilePath())).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return u"keyloom-%1-%2"_s.arg(user).arg(QString::fromLatin1(hash));
}

QString SingleInstance::lockPath() const {
    return m_lockFolder + QLatin1Char('/') + QLatin1String(lockFileName);
}

QString SingleInstance::problem() const {
    return m_problem;
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

SingleInstance::Start SingleInstance::start(std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    const auto unreachable = std::min(patience, std::chrono::milliseconds(unreachablePatience));
    const QDeadlineTimer refusals(unreachable);
    std::optional<QDeadlineTimer> lockWait;
    QString unnamed;  // why this start goes on without the name
    for (;; std::this_thread::sleep_for(kRetryPause)) {
        const bool heldByAnother = !m_server && unnamed.isEmpty() && !listen(unnamed) && unnamed.isEmpty();
        if (heldByAnother) {
            switch (handOver(deadline)) {
                case Reached::Answered:
                    return Start::HandedOver;
                case Reached::Silent:
                    return Start::NoAnswer;
                case Reached::Closed:
                    // On its way out: the name is free once it has gone.
                    if (deadline.hasExpired()) {
                        return Start::NoAnswer;
                    }
                    continue;
                case Reached::Refused:
                    // Between taking the name and listening, or just gone. Held for longer, it is
                    // a name nothing answers on.
                    if (!refusals.hasExpired()) {
                        continue;
                    }
                    unnamed = u"nothing answers on its name"_s;
                    break;
                case Reached::Stranger:
                    unnamed = u"another user's program holds its name"_s;
                    break;
            }
        }
        if (m_lockFd < 0 && m_problem.isEmpty()) {
            openLock();
        }
        if (m_lockFd >= 0 && ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK || errno == EINTR) {
                // Held by something the name does not reach (another network namespace, another
                // machine, an older version), or by an instance on its way out.
                if (!lockWait) {
                    lockWait = QDeadlineTimer(unreachable);
                }
                if (!lockWait->hasExpired()) {
                    continue;
                }
                stopListening();
                return Start::NoAnswer;
            }
            // No locks on this file system (ENOLCK): the name alone keeps later starts out.
            m_problem = u"\"%1\" cannot be locked: %2"_s.arg(lockPath(), systemError());
            ::close(m_lockFd);
            m_lockFd = -1;
        }
        if (!m_server) {
            qWarning(m_lockFd >= 0 ? "Later starts cannot reach this instance: %s"
                                   : "Another copy of Keyloom may run beside this one: %s",
                     qPrintable(unnamed));
        }
        return Start::Running;
    }
}

bool SingleInstance::listen(QString& failure) {
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server->listen(m_name)) {
        if (server->serverError() != QAbstractSocket::AddressInUseError) {
            failure = server->errorString();
        }
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::stopListening() {
    delete m_server;  // and the connections it accepted
    m_server = nullptr;
}

SingleInstance::Reached SingleInstance::handOver(const QDeadlineTimer& deadline) {
    const auto remaining = [&] { return static_cast<int>(std::max<qint64>(1, deadline.remainingTime())); };
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(remaining())) {
        return Reached::Refused;
    }
    if (!peerIs(socket.socketDescriptor(), m_trustedUser)) {
        return Reached::Stranger;  // not a word to it
    }
    // The answer comes once the running instance's event loop runs; an instance that closes the
    // connection instead is shutting down (or was killed), and the next attempt may take its place.
    socket.write(reopenRequest);
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(remaining())) {
            return deadline.hasExpired() ? Reached::Silent : Reached::Closed;
        }
    }
    return socket.readLine(kMaxRequestBytes) == QByteArray(reopenAccepted) ? Reached::Answered : Reached::Silent;
}

bool SingleInstance::openLock() {
    if (!QDir::isAbsolutePath(m_lockFolder) || !makePrivateFolder(m_lockFolder)) {
        m_problem = u"the folder \"%1\" cannot be made"_s.arg(m_lockFolder);
        return false;
    }
    // The folder is opened once and checked through that descriptor, so it cannot be swapped
    // between the check and the lock file's creation.
    const int folder = ::open(QFile::encodeName(m_lockFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (folder < 0) {
        m_problem = u"the folder \"%1\" cannot be opened: %2"_s.arg(m_lockFolder, systemError());
    } else if (::fstat(folder, &info) != 0 || info.st_uid != ::getuid()) {
        m_problem = u"the folder \"%1\" belongs to another user"_s.arg(m_lockFolder);
    } else if ((info.st_mode & 022) != 0 && ::fchmod(folder, info.st_mode & 07755) != 0) {
        // Anyone who may write there could replace the lock file under a running instance.
        m_problem = u"others may write in the folder \"%1\""_s.arg(m_lockFolder);
    } else {
        // Never through a link; a FIFO in its place neither blocks nor is written to.
        m_lockFd =
            ::openat(folder, lockFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
        if (m_lockFd < 0) {
            m_problem = errno == ELOOP ? u"\"%1\" is a link"_s.arg(lockPath())
                                       : u"\"%1\" cannot be opened: %2"_s.arg(lockPath(), systemError());
        } else if (::fstat(m_lockFd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
            m_problem = u"\"%1\" is not a file of the user's own"_s.arg(lockPath());
            ::close(m_lockFd);
            m_lockFd = -1;
        } else if ((info.st_mode & 07777) != 0600 && ::fchmod(m_lockFd, 0600) != 0) {
            // Made by an older version or under another umask.
            qWarning("Could not make %s owner-only", qPrintable(lockPath()));
        }
    }
    if (folder >= 0) {
        ::close(folder);
    }
    return m_lockFd >= 0;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIs(socket->socketDescriptor(), m_trustedUser)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        if (socket->bytesAvailable() > 0) {
            readRequest(socket);
        }
    }
}

void SingleInstance::readRequest(QLocalSocket* socket) {
    if (socket->bytesAvailable() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    if (!socket->canReadLine()) {
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequestBytes);
    if (line != QByteArray(reopenRequest)) {
        socket->abort();
        return;
    }
    socket->write(reopenAccepted);
    socket->disconnectFromServer();  // after the answer is written
    emit reopenRequested();
}
