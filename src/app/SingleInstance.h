#pragma once

#include <sys/types.h>
#include <QObject>
#include <QString>
#include <chrono>

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;

// One running application per settings file. The running instance listens on a local socket in
// the abstract namespace, named after the user and the settings file: there is no file to delete
// and no path to outgrow, the name is held by one socket at a time, and the kernel frees it when
// the process ends, however it ends. Every other start connects to it, asks it to reopen, waits for
// its answer and exits; the running instance then shows its main window if none of its windows is
// on screen. Both ends check that the other side runs as the same user: another user's program
// that holds the name is never spoken to, and does not stop this one from running.
//
// Beside the settings file the running instance also holds an exclusive lock for its whole life,
// so that nothing the name cannot see (another network namespace, another machine) writes the same
// settings. Where no such lock can be trusted or taken (see problem()), the name alone keeps later
// starts out, and the settings file must be left alone. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Start {
        Running,     // this process is the running instance and answers later starts
        HandedOver,  // the running instance took the reopen request: this process should exit
        NoAnswer,    // an instance holds the name or the lock but did not answer in time
    };

    static constexpr const char* reopenRequest = "reopen\n";
    static constexpr const char* reopenAccepted = "ok\n";
    // Not the settings writer's own lock file, which is held only around each write.
    static constexpr const char* lockFileName = "keyloom.instance.lock";
    // How long a later start waits for a running instance it reached (one still starting up
    // answers once its event loop runs), and for a lock whose holder it cannot reach at all.
    static constexpr std::chrono::milliseconds defaultPatience{15000};
    static constexpr std::chrono::milliseconds unreachablePatience{3000};

    // One instance per `settingsPath`, whose folder holds the lock. `trustedUser` is the only user
    // whose requests are taken and whose instance is asked (tests give another).
    explicit SingleInstance(const QString& settingsPath, uid_t trustedUser, QObject* parent = nullptr);
    explicit SingleInstance(const QString& settingsPath, QObject* parent = nullptr);
    // Releases the lock, then stops answering: a start that takes the name finds the lock free.
    ~SingleInstance() override;

    // Becomes the running instance or hands a reopen request to it, waiting at most `patience`
    // for a running instance to answer. Blocks: call before the application runs.
    Start start(std::chrono::milliseconds patience = defaultPatience);
    bool isListening() const;
    // Why no lock beside the settings file could be trusted or taken; empty when it is held.
    QString problem() const;

    // The socket's name in the abstract namespace.
    QString name() const { return m_name; }
    // The lock beside the settings file.
    QString lockPath() const;
    static QString nameFor(const QString& settingsPath, uid_t user);

signals:
    void reopenRequested();

private:
    enum class Reached {
        Answered,  // took the request
        Silent,    // no answer in time
        Closed,    // closed the connection without an answer: on its way out
        Refused,   // not listening
        Stranger,  // another user's
    };

    // Takes the name; where it cannot be used at all (not merely held by another), says why in `failure`.
    bool listen(QString& failure);
    Reached handOver(const QDeadlineTimer& deadline);
    bool openLock();
    void stopListening();
    void acceptConnections();
    void readRequest(QLocalSocket* socket);

    QString m_name;
    QString m_lockFolder;
    QString m_problem;
    uid_t m_trustedUser;
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};
