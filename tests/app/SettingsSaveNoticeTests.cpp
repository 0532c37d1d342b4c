#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>

#include "app/SettingsSaveNotice.h"
#include "platform/LockHolder.h"
#include "platform/ReadOnlyFolder.h"
#include "platform/qt/PlistUserDefaults.h"
#include "platform/qt/QtScheduler.h"

// While settings wait for a folder that takes no writes, the user is told why, once, in a window that goes
// when they are written; a new spell is told again. A held lock (seconds at most) tells nothing, nor does the
// memory-only mode, which is told at start.
TEST(SettingsSaveNoticeTest, TellsOnceWhileSettingsCannotBeSaved) {
    QTemporaryDir home;
    const QString file = home.filePath("keyloom/defaults.plist");
    PlistUserDefaults defaults(file);
    defaults.setBool(false, "isPaused");
    QStringList shown;
    auto makeWindow = [&shown](const QString& text) {
        shown << text;
        return new QMessageBox(QMessageBox::Warning, QStringLiteral("Keyloom"), text);
    };
    QtScheduler scheduler;
    SettingsSaveNotice notice(defaults, scheduler, makeWindow);

    const auto holder = holdWriteLock(file);
    defaults.setBool(true, "isPaused");
    release(*holder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return defaults.saveState("isPaused") == UserDefaults::SaveState::Saved; }));
    QTest::qWait(100);
    EXPECT_TRUE(shown.isEmpty());

    qint64 uses = 0;
    for (int spell = 1; spell <= 2; ++spell) {
        {
            ReadOnlyFolder readOnly(home);
            defaults.setInteger(++uses, "uses");
            EXPECT_EQ(shown.size(), spell - 1) << "not on the path of the write";
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == spell; }));
            ASSERT_TRUE(defaults.saveProblem().has_value());
            EXPECT_TRUE(defaults.saveProblem()->contains(file));
            EXPECT_EQ(shown.last(), SettingsSaveNotice::text(*defaults.saveProblem()));
            ASSERT_TRUE(notice.window() && notice.window()->isVisible());
            if (spell == 1) {
                std::cout << "[ notice ] " << shown.last().toStdString() << "\n";
                notice.window()->close();  // by the user
            }
            defaults.setInteger(++uses, "uses");
            QTest::qWait(100);
            EXPECT_EQ(shown.size(), spell) << "told once";
        }
        defaults.setInteger(++uses, "uses");
        EXPECT_FALSE(defaults.saveProblem().has_value());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !notice.window() || !notice.window()->isVisible(); }))
            << "gone once saved";
    }

    PlistUserDefaults memoryOnly(file, PlistUserDefaults::Mode::InMemoryOnly);
    SettingsSaveNotice memoryOnlyNotice(memoryOnly, scheduler, makeWindow);
    memoryOnly.setBool(true, "isPaused");
    QTest::qWait(100);
    EXPECT_EQ(shown.size(), 2);
}
