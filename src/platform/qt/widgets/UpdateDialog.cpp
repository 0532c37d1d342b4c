#include "platform/qt/widgets/UpdateDialog.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

UpdateDialog::UpdateDialog(const AppcastUpdater::InteractiveResult& result, LinkOpener openLink, QWidget* parent)
    : QDialog(parent) {
    using Kind = AppcastUpdater::InteractiveResult::Kind;
    setWindowTitle(QStringLiteral("Software Update"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* icon = new QLabel(this);
    const auto symbol = result.kind == Kind::Failed ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
    icon->setPixmap(style()->standardIcon(symbol, nullptr, this).pixmap(48, 48));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_message, 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    layout->addWidget(buttons);

    switch (result.kind) {
        case Kind::UpdateAvailable: {
            m_message->setText(QStringLiteral("Keyloom %1 is available.").arg(result.item.displayVersionString));
            const QUrl link = result.item.link;
            const QString scheme = link.scheme().toLower();
            // Only web links are opened; a feed cannot make us launch anything else.
            if (link.isValid() && (scheme == u"http" || scheme == u"https")) {
                m_download = buttons->addButton(QStringLiteral("Download…"), QDialogButtonBox::ActionRole);
                m_download->setDefault(true);
                // A link that could not be opened leaves the dialog up, beside what the opener said.
                connect(m_download, &QPushButton::clicked, this, [this, link, openLink = std::move(openLink)] {
                    if (openLink ? openLink(link) : QDesktopServices::openUrl(link)) {
                        accept();
                    }
                });
            }
            buttons->addButton(QStringLiteral("Later"), QDialogButtonBox::RejectRole);
            break;
        }
        case Kind::UpToDate:
            m_message->setText(QStringLiteral("You’re up to date."));
            buttons->addButton(QDialogButtonBox::Ok);
            break;
        case Kind::Failed:
            m_message->setText(QStringLiteral("The update check failed. %1").arg(result.error));
            buttons->addButton(QDialogButtonBox::Ok);
            break;
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Sized by its content alone the dialog was 200 px wide, and the title bar cut the title to
    // make room for the window manager's buttons. Leave the title room for those buttons (a few
    // lines wide each, at either end), and the message a line of a comfortable length.
    QFont titleFont = font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    setMinimumWidth(
        std::max(title.horizontalAdvance(windowTitle()) + 10 * title.height(), 45 * fontMetrics().averageCharWidth()));
}

QString UpdateDialog::message() const {
    return m_message->text();
}
