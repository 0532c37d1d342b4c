#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/qt/widgets/UpdateDialog.h"
#include "support/Screenshot.h"

using Kind = AppcastUpdater::InteractiveResult::Kind;

TEST(UpdateDialog, NamesTheVersionAndOpensItsLink) {
    AppcastUpdater::InteractiveResult result;
    result.kind = AppcastUpdater::InteractiveResult::Kind::UpdateAvailable;
    result.item = {QStringLiteral("210"), QStringLiteral("2.1"), QUrl(QStringLiteral("https://keyloom.example/2.1"))};
    QList<QUrl> opened;
    bool linksOpen = false;
    UpdateDialog dialog(result, [&](const QUrl& url) {
        opened.append(url);
        return linksOpen;
    });
    EXPECT_TRUE(dialog.message().contains(QStringLiteral("2.1")));
    ASSERT_NE(dialog.downloadButton(), nullptr);
    dialog.show();
    // Where nothing could open it, the dialog stays up (the opener tells the user why).
    dialog.downloadButton()->click();
    EXPECT_EQ(opened, QList<QUrl>{result.item.link});
    EXPECT_TRUE(dialog.isVisible());
    linksOpen = true;
    dialog.downloadButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // A link that is not a web address is never offered.
    result.item.link = QUrl(QStringLiteral("file:///etc/passwd"));
    UpdateDialog unsafe(result, [&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    EXPECT_EQ(unsafe.downloadButton(), nullptr);
}

TEST(UpdateDialog, OpensWideEnoughForItsTitleAndItsWholeMessage) {
    const std::pair<Kind, QString> kinds[] = {{Kind::UpdateAvailable, QStringLiteral("update_dialog_available")},
                                              {Kind::UpToDate, QStringLiteral("update_dialog_up_to_date")},
                                              {Kind::Failed, QStringLiteral("update_dialog_failed")}};
    for (const auto& [kind, name] : kinds) {
        AppcastUpdater::InteractiveResult result;
        result.kind = kind;
        result.item = {QStringLiteral("210"), QStringLiteral("2.1"),
                       QUrl(QStringLiteral("https://keyloom.example/2.1"))};
        result.error = QStringLiteral("Host updates.keyloom.example not found");
        UpdateDialog dialog(result);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // A title bar sets the window manager's buttons and icon beside the title: four, each about
        // two lines wide.
        QFont titleFont = dialog.font();
        titleFont.setBold(true);
        const QFontMetrics title(titleFont);
        EXPECT_GE(dialog.width(), title.horizontalAdvance(dialog.windowTitle()) + 8 * title.height())
            << name.toStdString();
        const QLabel* message = dialog.findChild<QLabel*>(QStringLiteral("message"));
        ASSERT_NE(message, nullptr);
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << name.toStdString();
        EXPECT_FALSE(saveScreenshot(dialog, name).isEmpty());
    }
}
