#include "platform/qt/PlistUserDefaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <cerrno>

#include "platform/qt/PlistWriteLock.h"
#include "platform/qt/PlistXmlReader.h"
#include "platform/qt/PlistXmlWriter.h"
#include "platform/qt/PrivateFolder.h"

Q_DECLARE_LOGGING_CATEGORY(lcDefaults)

PlistUserDefaults::PlistUserDefaults(const QString& path, QObject* parent)
    : PlistUserDefaults(path, Mode::SavedToFile, parent) {}

PlistUserDefaults::PlistUserDefaults(const QString& path, Mode mode, QObject* parent)
    : UserDefaults(parent), m_path(path), m_mode(mode) {
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &PlistUserDefaults::fileMayHaveChanged);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &PlistUserDefaults::fileMayHaveChanged);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { writeUnsaved(0); });
    FileContents contents = readFile();
    parse(contents);
    if (mode == Mode::InMemoryOnly) {
        takeIn(contents, false);  // an unreadable file reads as empty and stays where it is; nothing is watched
        return;
    }
    if (contents.exists && !contents.document) {
        moveAside(contents.problem);
    } else {
        takeIn(contents, false);
    }
    watch();
}

PlistUserDefaults::~PlistUserDefaults() {
    // What is not in the file yet is written now: a holder of the lock is given what is left of its time, then
    // passed over. No one is told any more.
    if (m_mode == Mode::SavedToFile && !m_unsaved.isEmpty()) {
        blockSignals(true);
        const qint64 wait = m_holderPassed ? 0
                            : m_pending    ? m_passDeadline.remainingTime()
                                           : qint64(PlistWriteLock::maxWaitMs);
        writeUnsaved(int(qMax<qint64>(0, wait)), true);
    }
}

QString PlistUserDefaults::defaultPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative values are to be ignored, as the base directory convention says.
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/keyloom/defaults.plist");
}

PlistUserDefaults::FileContents PlistUserDefaults::readFile() const {
    FileContents contents;
    const QByteArray name = QFile::encodeName(m_path);
    // Non-blocking, so that a FIFO put in the file's place cannot stall the program.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        struct stat link {};
        contents.exists = errno != ENOENT || ::lstat(name.constData(), &link) == 0;  // a dangling link exists
        contents.problem = QStringLiteral("cannot be opened");
        return contents;
    }
    contents.exists = true;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        contents.problem = QStringLiteral("is not a regular file");
        return contents;
    }
    // It holds the install secret: a file others can read (an old copy, restored from a backup) is made
    // owner-only as soon as it is seen, whether or not a value changes, and even where this process never
    // writes it (its mode is all that changes then).
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && info.st_uid == ::geteuid()) {
        if (::fchmod(fd, info.st_mode & S_IRWXU) != 0) {
            qCWarning(lcDefaults) << "Could not make" << m_path << "readable by its owner only";
        }
    }
    // Read up to one byte more than the limit, which tells a file that is too large.
    QByteArray bytes;
    qsizetype length = 0;
    for (;;) {
        if (length == bytes.size()) {
            bytes.resize(
                qMin(qMax<qsizetype>(2 * length, qsizetype(info.st_size) + 1), PlistDocument::maxFileSize + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + length, size_t(bytes.size() - length));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(fd);
            contents.problem = QStringLiteral("cannot be read");
            return contents;
        }
        length += got;
        if (got == 0 || length > PlistDocument::maxFileSize) {
            break;
        }
    }
    ::close(fd);
    bytes.truncate(length);
    contents.bytes = bytes;
    if (bytes.isEmpty()) {
        contents.problem = QStringLiteral("is empty");
    } else if (length > PlistDocument::maxFileSize) {
        contents.problem = QStringLiteral("is too large");
    }
    return contents;
}

void PlistUserDefaults::parse(FileContents& contents) {
    if (contents.exists && contents.problem.isEmpty()) {
        contents.document = PlistXmlReader::read(contents.bytes);
        if (!contents.document) {
            contents.problem = QStringLiteral("is not a property list that can be read");
        } else if (!PlistXmlWriter::write(*contents.document)) {
            // Only a file made by hand can get here (text that grows when escaped): taken in, it would make
            // every later write fail.
            contents.document.reset();
            contents.problem = QStringLiteral("holds more than the defaults can write back");
        }
    }
}

bool PlistUserDefaults::isKnown(const FileContents& contents) const {
    return contents.exists ? m_knownBytes == contents.bytes : !m_knownBytes;
}

void PlistUserDefaults::takeIn(const FileContents& contents, bool announce) {
    PlistDocument document = contents.document.value_or(PlistDocument());
    const QVariantMap before = dictionaryRepresentation();
    // What could not be saved here is not given up for what the file holds.
    for (const QString& key : std::as_const(m_unsaved)) {
        document.unreadable.remove(key);
        if (before.contains(key)) {
            document.values.insert(key, before.value(key));
        } else {
            document.values.remove(key);
        }
    }
    bool changed = before.size() != document.values.size();
    for (auto it = before.cbegin(); !changed && it != before.cend(); ++it) {
        changed = !sameValue(it.value(), document.values.value(it.key()));
    }
    m_knownBytes = contents.exists ? std::optional<QByteArray>(contents.bytes) : std::nullopt;
    m_unreadable = document.unreadable;
    m_unreadableEntries = document.unreadableEntries;
    replaceAllWithoutNotice(document.values);
    if (!m_unreadable.isEmpty()) {
        qCWarning(lcDefaults).noquote() << "Defaults file" << m_path << "holds values that cannot be read under"
                                        << m_unreadable.keys().join(QStringLiteral(", "))
                                        << "- they are kept until written";
    }
    if (announce && changed) {
        emit didChange();
    }
}

void PlistUserDefaults::fileMayHaveChanged() {
    watch();
    FileContents contents = readFile();
    if (isKnown(contents)) {
        return;
    }
    parse(contents);
    // A file that cannot be read may be half-written by another program: it is dealt with at the next write.
    if (contents.exists && !contents.document) {
        return;
    }
    takeIn(contents, true);
}

void PlistUserDefaults::willWrite() {
    if (m_mode == Mode::InMemoryOnly) {
        return;
    }
    // From here to the file's replacement no other process changes it. Observers told of others' changes
    // below may write in turn: the lock is taken once.
    if (m_writeDepth++ == 0) {
        makePrivateFolder(QFileInfo(m_path).absolutePath());
        m_writeLock = takeLock(0);
        const bool held = m_writeLock->state() == PlistWriteLock::State::HeldElsewhere;
        m_holderPassed = m_holderPassed && held;
        m_deferring = held && !m_holderPassed;
    }
    // Others' changes are taken in when the file is written.
    if (!m_deferring) {
        takeInLatest();
    }
}

void PlistUserDefaults::takeInLatest() {
    FileContents contents = readFile();
    if (isKnown(contents)) {
        return;
    }
    parse(contents);
    if (contents.exists && !contents.document) {
        // The file that took its place is kept aside, and this store's values go back into a new one.
        moveAside(contents.problem);
        m_knownBytes.reset();
        const QStringList keys = dictionaryRepresentation().keys();
        m_unsaved.unite(QSet<QString>(keys.cbegin(), keys.cend()));
        if (const auto bytes =
                PlistXmlWriter::write(PlistDocument{dictionaryRepresentation(), m_unreadable, m_unreadableEntries})) {
            writeFile(*bytes);
        }
        return;
    }
    takeIn(contents, true);
}

std::unique_ptr<PlistWriteLock> PlistUserDefaults::takeLock(int waitMs) {
    auto lock = std::make_unique<PlistWriteLock>(m_path, waitMs);
    // Said when it starts, not at every write and retry.
    if (lock->problem() != m_lockProblem) {
        m_lockProblem = lock->problem();
        if (!m_lockProblem.isEmpty()) {
            qCWarning(lcDefaults).noquote() << m_lockProblem << "- writing the defaults unlocked";
        }
    }
    return lock;
}

void PlistUserDefaults::didWrite() {
    if (m_mode == Mode::SavedToFile && --m_writeDepth == 0) {
        m_writeLock.reset();
        m_deferring = false;
        scheduleRetry();
    }
}

UserDefaults::SaveState PlistUserDefaults::saveState(const QString& key) const {
    if (!m_unsaved.contains(key)) {
        return SaveState::Saved;
    }
    return m_pending ? SaveState::Pending : SaveState::Unsaved;
}

std::optional<QString> PlistUserDefaults::saveProblem() const {
    return m_saveProblem.isEmpty() ? std::nullopt : std::optional<QString>(m_saveProblem);
}

void PlistUserDefaults::setWriteState(bool pending, const QString& problem) {
    if (pending == m_pending && problem == m_saveProblem) {
        return;
    }
    if (problem != m_saveProblem) {
        if (!problem.isEmpty()) {
            qCWarning(lcDefaults).noquote() << "Could not write the defaults:" << problem << "- kept in memory, tried"
                                            << "again every" << retryIntervalMs / 1000 << "s";
        } else {
            qCInfo(lcDefaults).noquote() << "The defaults are written to" << m_path << "again";
        }
    }
    m_pending = pending;
    m_saveProblem = problem;
    emit saveStateChanged();
}

void PlistUserDefaults::waitForLock() {
    m_retryPause = 1;
    m_passDeadline.setRemainingTime(PlistWriteLock::maxWaitMs);
    setWriteState(true, m_saveProblem);
}

// Soon while the lock is held elsewhere, every retryIntervalMs while the file takes no writes.
void PlistUserDefaults::scheduleRetry() {
    if (m_mode == Mode::InMemoryOnly || m_unsaved.isEmpty()) {
        m_retry.stop();
        return;
    }
    const int pause = m_pending ? m_retryPause : retryIntervalMs;
    if (!m_retry.isActive() || m_retry.remainingTime() > pause) {
        m_retry.start(pause);
    }
}

// Writes what is not in the file yet, as a write of its own, once the lock is had (waiting up to `waitMs`) or
// its holder passed over: when its time is up, or at once with `passHolder`.
void PlistUserDefaults::writeUnsaved(int waitMs, bool passHolder) {
    if (m_writeDepth > 0 || m_unsaved.isEmpty()) {  // an observer of a write runs an event loop: that write goes on
        return;
    }
    auto lock = takeLock(waitMs);
    const bool held = lock->state() == PlistWriteLock::State::HeldElsewhere;
    m_holderPassed = m_holderPassed && held;
    if (held && !m_holderPassed) {
        if (!m_pending) {
            waitForLock();
        }
        if (!passHolder && !m_passDeadline.hasExpired()) {
            m_retryPause = qMin(2 * m_retryPause, 16);
            scheduleRetry();
            return;
        }
        m_holderPassed = true;
        qCWarning(lcDefaults) << "Another process has held the lock beside" << m_path << "for"
                              << PlistWriteLock::maxWaitMs / 1000
                              << "s - writing the defaults unlocked until it is free";
    }
    ++m_writeDepth;
    m_writeLock = std::move(lock);
    takeInLatest();
    if (const auto bytes =
            PlistXmlWriter::write(PlistDocument{dictionaryRepresentation(), m_unreadable, m_unreadableEntries})) {
        writeFile(*bytes);
    }
    setWriteState(false, m_saveProblem);  // whatever the file took, nothing waits for the lock now
    didWrite();
}

void PlistUserDefaults::moveAside(const QString& reason) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = m_path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        target = m_path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    }
    if (QFile::rename(m_path, target)) {
        m_movedAsidePath = target;
        qCWarning(lcDefaults).noquote() << "Defaults file" << m_path << reason << "- moved to" << target;
    } else {
        qCWarning(lcDefaults).noquote() << "Defaults file" << m_path << reason << "and could not be moved aside";
    }
}

std::optional<QString> PlistUserDefaults::persist(const QVariantMap& values, const QString& key) {
    QMap<QString, QString> unreadable = m_unreadable;
    unreadable.remove(key);
    QString problem;
    const auto bytes = PlistXmlWriter::write(PlistDocument{values, unreadable, m_unreadableEntries}, &problem);
    if (!bytes) {
        return problem;
    }
    m_unreadable = unreadable;
    // Not in the file until it is written there.
    m_unsaved.insert(key);
    if (m_mode == Mode::InMemoryOnly) {
        return std::nullopt;  // the value lives in memory: never "saved"
    }
    if (!m_deferring) {
        writeFile(*bytes);
    } else if (!m_pending) {
        waitForLock();
    }
    return std::nullopt;
}

bool PlistUserDefaults::writeFile(const QByteArray& bytes) {
    const QString folder = QFileInfo(m_path).absolutePath();
    QSaveFile file(m_path);
    QString problem;
    if (!makePrivateFolder(folder)) {
        problem = QStringLiteral("the folder \"%1\" cannot be made").arg(folder);
    } else if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // Unbuffered: a buffered flush takes a short write (a full disk) for success and commits a cut file.
        problem = QStringLiteral("\"%1\" cannot be written: %2").arg(m_path, file.errorString());
    } else {
        // The defaults hold credentials of this installation: owner only (best effort on odd file systems).
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (file.write(bytes) != bytes.size() || !file.commit()) {
            problem = QStringLiteral("\"%1\" cannot be written: %2").arg(m_path, file.errorString());
        }
    }
    if (!problem.isEmpty()) {
        setWriteState(m_pending, problem);
        return false;
    }
    // Every value in memory is in the file now.
    m_unsaved.clear();
    setWriteState(false, QString());
    m_knownBytes = bytes;
    watch();
    return true;
}

void PlistUserDefaults::watch() {
    // Watching the folder notices a file replaced by renaming (as every atomic save does); the watch on the
    // file itself is renewed each time, since it follows the replaced file.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder) && QFileInfo(folder).isDir()) {
        m_watcher.addPath(folder);
    }
    if (m_watcher.files().contains(m_path)) {
        m_watcher.removePath(m_path);
    }
    if (QFileInfo(m_path).isFile()) {
        m_watcher.addPath(m_path);
    }
}
