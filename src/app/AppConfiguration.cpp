#include "app/AppConfiguration.h"

#include "BuildConfig.h"
#include "platform/qt/PlistUserDefaults.h"

AppConfiguration AppConfiguration::fromBuild() {
    AppConfiguration config;
    config.apiBaseUrl = QUrl(QString::fromUtf8(keyloom::build::apiBaseUrl));
    config.analyticsUrl = QUrl(QString::fromUtf8(keyloom::build::analyticsUrl));
    config.sentryDsn = QString::fromUtf8(keyloom::build::sentryDsn);
    config.appcastUrl = QUrl(QString::fromUtf8(keyloom::build::appcastUrl));
    config.defaultsPath = PlistUserDefaults::defaultPath();
    return config;
}
