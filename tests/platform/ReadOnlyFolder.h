#pragma once

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// The settings folder "keyloom" in `home` made read-only while the program runs, in a way that holds for root
// too: as root the folder, what leads to it, the settings file and its lock file (both must be there) go to
// another user, as whom this thread then reaches files.
struct ReadOnlyFolder {
    explicit ReadOnlyFolder(const QTemporaryDir& home) : names{home.path(), home.filePath("keyloom")} {
        names << names[1] + "/defaults.plist" << names[1] + "/defaults.plist.lock";
        for (const QString& name : std::as_const(names)) {
            EXPECT_TRUE(!root || ::chown(QFile::encodeName(name).constData(), 65534, 65534) == 0);
        }
        ::setfsuid(root ? 65534 : ::geteuid());
        EXPECT_EQ(::chmod(QFile::encodeName(names[1]).constData(), 0555), 0);
    }
    ~ReadOnlyFolder() {
        ::chmod(QFile::encodeName(names[1]).constData(), 0700);
        ::setfsuid(::geteuid());
        for (const QString& name : std::as_const(names)) {
            EXPECT_TRUE(!root || ::chown(QFile::encodeName(name).constData(), 0, 0) == 0);
        }
    }
    QStringList names;
    const bool root = ::geteuid() == 0;
};
