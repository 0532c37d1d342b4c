#include <gtest/gtest.h>

#include <QPushButton>

#include "platform/qt/widgets/UpdateDialog.h"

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
