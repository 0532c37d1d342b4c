#include "app/SettingsSaveNotice.h"

#include <QMessageBox>

#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"

using namespace Qt::StringLiterals;

SettingsSaveNotice::SettingsSaveNotice(UserDefaults& defaults, Scheduler& scheduler, MakeWindow makeWindow,
                                       QObject* parent)
    : QObject(parent), m_defaults(defaults), m_scheduler(scheduler), m_makeWindow(std::move(makeWindow)) {
    connect(&m_defaults, &UserDefaults::saveStateChanged, this, &SettingsSaveNotice::update);
    update();
}

SettingsSaveNotice::~SettingsSaveNotice() {
    delete m_window;
}

QString SettingsSaveNotice::text(const QString& problem) {
    return u"Keyloom cannot save its settings right now: %1. It keeps your changes and saves them as soon as it "
           "can; changes still unsaved when Keyloom quits are lost."_s.arg(problem);
}

void SettingsSaveNotice::update() {
    if (!m_defaults.saveProblem()) {
        m_told = false;
        if (m_window) {
            m_window->close();
        }
    } else if (!m_told) {
        m_told = true;
        // Built on a later turn of the event loop, never on the key path that wrote.
        m_scheduler.post([notice = QPointer<SettingsSaveNotice>(this)] {
            if (notice) {
                notice->show();
            }
        });
    }
}

void SettingsSaveNotice::show() {
    const auto problem = m_defaults.saveProblem();
    if (problem && !m_window) {
        m_window = m_makeWindow(text(*problem));
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        m_window->show();
    }
}
