#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/SingleInstance.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A client that speaks to the instance the way a later start does, without blocking this thread.
QByteArray ask(const QString& name, const QByteArray& request) {
    QLocalSocket client;
    client.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    client.connectToServer(name);
    if (!client.waitForConnected(2000)) {
        return "not connected";
    }
    client.write(request);
    client.flush();
    QByteArray answer;
    const bool ended = QTest::qWaitFor(
        [&] {
            answer += client.readAll();
            return client.state() == QLocalSocket::UnconnectedState || answer.endsWith('\n');
        },
        2000);
    return ended ? answer : QByteArray("no answer");
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir folder;  // 0700
    const QString settings = folder.filePath(u"defaults.plist"_s);
};

}  // namespace

TEST_F(SingleInstanceTest, ALaterStartHandsItsReopenToTheRunningInstance) {
    SingleInstance first(settings);
    ASSERT_EQ(first.start(1s), SingleInstance::Start::Running);
    EXPECT_TRUE(first.isListening());
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    // A later start blocks until the running one answers, as a second process would.
    std::atomic<int> outcome{-1};
    std::thread later([&] {
        SingleInstance second(settings);
        outcome = static_cast<int>(second.start(10s));
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome != -1; }, 15000));
    later.join();
    EXPECT_EQ(outcome, static_cast<int>(SingleInstance::Start::HandedOver));
    EXPECT_EQ(reopened.count(), 1);
}

TEST_F(SingleInstanceTest, WithNobodyAnsweringAStartWaitsThenGivesUp) {
    // Holds the name like an instance that hangs before its event loop runs.
    SingleInstance hung(settings);
    ASSERT_EQ(hung.start(1s), SingleInstance::Start::Running);
    SingleInstance second(settings);
    EXPECT_EQ(second.start(300ms), SingleInstance::Start::NoAnswer);
    EXPECT_FALSE(second.isListening());
}

TEST_F(SingleInstanceTest, OnlyTheUsersOwnWellFormedRequestIsTaken) {
    SingleInstance instance(settings);
    ASSERT_EQ(instance.start(1s), SingleInstance::Start::Running);
    QSignalSpy reopened(&instance, &SingleInstance::reopenRequested);
    EXPECT_EQ(ask(instance.name(), QByteArray(200, 'x')), QByteArray());
    EXPECT_EQ(ask(instance.name(), "open\n"), QByteArray());
    EXPECT_EQ(ask(instance.name(), SingleInstance::reopenRequest), QByteArray(SingleInstance::reopenAccepted));
    EXPECT_EQ(reopened.count(), 1);

    // Another user's request is refused, whatever it says.
    QTemporaryDir otherSettings;
    SingleInstance guarded(otherSettings.filePath(u"defaults.plist"_s), ::getuid() + 1);
    ASSERT_EQ(guarded.start(1s), SingleInstance::Start::Running);
    QSignalSpy strangerReopened(&guarded, &SingleInstance::reopenRequested);
    EXPECT_EQ(ask(guarded.name(), SingleInstance::reopenRequest), QByteArray());
    EXPECT_EQ(strangerReopened.count(), 0);
}

TEST_F(SingleInstanceTest, TheNameGoesWithTheInstanceAndTheLockPassesOn) {
    auto first = std::make_unique<SingleInstance>(settings);
    ASSERT_EQ(first->start(1s), SingleInstance::Start::Running);
    first.reset();
    EXPECT_EQ(ask(SingleInstance::nameFor(settings, ::getuid()), SingleInstance::reopenRequest), "not connected");
    SingleInstance next(settings);
    EXPECT_EQ(next.start(1s), SingleInstance::Start::Running);
}

// The lock's folders are the user's alone whatever the umask: others could otherwise swap the lock.
TEST_F(SingleInstanceTest, TheFoldersMadeForTheLockAreTheOwnersOnly) {
    const QString nested = folder.filePath(u"config/keyloom/defaults.plist"_s);
    const mode_t previous = ::umask(0);
    SingleInstance instance(nested);
    const SingleInstance::Start started = instance.start(1s);
    ::umask(previous);
    ASSERT_EQ(started, SingleInstance::Start::Running);
    EXPECT_TRUE(instance.problem().isEmpty()) << instance.problem().toStdString();
    for (const QString& made : {folder.filePath(u"config"_s), folder.filePath(u"config/keyloom"_s)}) {
        EXPECT_EQ(QFileInfo(made).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser |
                                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
                  QFile::Permissions())
            << made.toStdString();
    }
}

// Every start on one settings file meets under one name, whichever way it reaches the file; other
// files and other users have names of their own.
TEST_F(SingleInstanceTest, TheNameIsTheUsersAndTheSettingsFiles) {
    const QString name = SingleInstance::nameFor(settings, ::getuid());
    const QString linked = folder.filePath(u"linked"_s);
    ASSERT_TRUE(QFile::link(folder.path(), linked));
    EXPECT_EQ(SingleInstance::nameFor(linked + u"/defaults.plist"_s, ::getuid()), name);
    EXPECT_EQ(SingleInstance::nameFor(folder.filePath(u"sub/../defaults.plist"_s), ::getuid()), name);
    // Made between two starts, the file and its folder do not change the name.
    const QString later = folder.filePath(u"later/keyloom/defaults.plist"_s);
    const QString before = SingleInstance::nameFor(later, ::getuid());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(later).path()));
    QFile file(later);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(SingleInstance::nameFor(later, ::getuid()), before);
    EXPECT_NE(before, name);
    EXPECT_NE(SingleInstance::nameFor(settings, ::getuid() + 1), name);
}

// A lock that someone else could hold or replace proves nothing: it is neither used nor followed, and
// the start says why. The name alone then keeps a later start on the same settings out.
TEST(SingleInstanceLock, AnUntrustworthyLockIsNeitherUsedNorFollowed) {
    QTemporaryDir linked, foreign, open;
    ASSERT_TRUE(QFile::link(open.filePath(u"x"_s), linked.filePath(QLatin1String(SingleInstance::lockFileName))));
    const bool root = ::geteuid() == 0;  // only root can give a folder away
    ASSERT_TRUE(!root || ::chown(QFile::encodeName(foreign.path()).constData(), ::getuid() + 1, 0) == 0);
    for (const QString& folder : {linked.path(), root ? foreign.path() : u"relative"_s}) {
        const QString settings = folder + u"/defaults.plist"_s;
        auto instance = std::make_unique<SingleInstance>(settings);
        EXPECT_EQ(instance->start(100ms), SingleInstance::Start::Running) << qPrintable(folder);
        EXPECT_TRUE(instance->problem().contains(folder)) << qPrintable(instance->problem());
        EXPECT_FALSE(QFile::exists(open.filePath(u"x"_s)));
        SingleInstance later(settings);
        EXPECT_EQ(later.start(100ms), SingleInstance::Start::NoAnswer) << qPrintable(folder);
        instance.reset();
        EXPECT_EQ(later.start(100ms), SingleInstance::Start::Running) << qPrintable(folder);
    }
    // Ours, merely too open: closed and used. A lock file others may read is made owner-only.
    ::chmod(QFile::encodeName(open.path()).constData(), 0777);
    QFile lock(open.filePath(QLatin1String(SingleInstance::lockFileName)));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    ASSERT_TRUE(lock.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    SingleInstance instance(open.filePath(u"defaults.plist"_s));
    EXPECT_EQ(instance.start(1s), SingleInstance::Start::Running);
    EXPECT_TRUE(instance.problem().isEmpty()) << qPrintable(instance.problem());
    EXPECT_EQ(QFileInfo(open.path()).permissions() & (QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_EQ(lock.permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

// Another user's program that took the name first (this process stands in for it: the instance
// trusts another user) hears nothing and stops nothing. With the lock, the start runs unreached and
// a later start gives up; without it, both run, neither saving.
TEST(SingleInstanceName, AStrangerHoldingTheNameIsNeverSpokenTo) {
    for (const bool listening : {true, false}) {
        for (const bool lockable : {true, false}) {
            QTemporaryDir folder;
            if (!lockable) {
                ASSERT_TRUE(
                    QFile::link(u"/nonexistent"_s, folder.filePath(QLatin1String(SingleInstance::lockFileName))));
            }
            const QString settings = folder.filePath(u"defaults.plist"_s);
            const uid_t user = ::getuid() + 1;
            const QByteArray name = SingleInstance::nameFor(settings, user).toUtf8();
            QLocalServer stranger;
            stranger.setSocketOptions(QLocalServer::AbstractNamespaceOption);
            sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
            std::memcpy(address.sun_path + 1, name.constData(), static_cast<size_t>(name.size()));
            const int bound = listening ? -1 : ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_TRUE(listening ? stranger.listen(QString::fromUtf8(name))
                                  : ::bind(bound, reinterpret_cast<const sockaddr*>(&address),
                                           static_cast<socklen_t>(sizeof(sa_family_t) + 1 + name.size())) == 0);
            const auto trace = testing::Message()
                               << (listening ? "listening" : "bound") << ", " << (lockable ? "lock" : "no lock");

            SingleInstance first(settings, user);
            EXPECT_EQ(first.start(300ms), SingleInstance::Start::Running) << trace;
            EXPECT_FALSE(first.isListening()) << trace;
            EXPECT_EQ(first.problem().isEmpty(), lockable) << trace;
            SingleInstance later(settings, user);
            EXPECT_EQ(later.start(300ms), lockable ? SingleInstance::Start::NoAnswer : SingleInstance::Start::Running)
                << trace;
            if (listening) {
                QTest::qWait(50);
                int connections = 0;
                while (QLocalSocket* heard = stranger.nextPendingConnection()) {
                    ++connections;
                    EXPECT_EQ(heard->readAll(), QByteArray()) << trace;
                }
                EXPECT_EQ(connections, 2) << trace;  // each looked, neither spoke
            }
            if (bound >= 0) {
                ::close(bound);
            }
        }
    }
}
