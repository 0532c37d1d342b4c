#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QMessageBox;
class Scheduler;
class UserDefaults;

// Tells the user, once while settings wait for a file that takes no writes (a read-only folder, a full disk),
// that they cannot be saved right now and why: in a window made by `makeWindow`, shown when the first value
// starts to wait and closed once every value is written. The key path never waits for it. Main thread only.
class SettingsSaveNotice : public QObject {
public:
    using MakeWindow = std::function<QMessageBox*(const QString& text)>;

    SettingsSaveNotice(UserDefaults& defaults, Scheduler& scheduler, MakeWindow makeWindow, QObject* parent = nullptr);
    ~SettingsSaveNotice() override;  // closes the window

    // The window on screen, if any.
    QMessageBox* window() const { return m_window; }
    static QString text(const QString& problem);

private:
    void update();
    void show();

    UserDefaults& m_defaults;
    Scheduler& m_scheduler;
    MakeWindow m_makeWindow;
    QPointer<QMessageBox> m_window;
    bool m_told = false;  // since values last started to wait
};
