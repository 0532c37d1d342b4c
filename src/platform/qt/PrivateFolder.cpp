#include "platform/qt/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

bool makePrivateFolder(const QString& path) {
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(absolute).isDir()) {
        return true;
    }
    for (qsizetype at = absolute.indexOf(u'/', 1);; at = absolute.indexOf(u'/', at + 1)) {
        const QByteArray name = QFile::encodeName(at < 0 ? absolute : absolute.left(at));
        if (::mkdir(name.constData(), 0700) == 0) {
            // A umask with owner bits would leave it unusable; set through the folder itself, never a link
            // put in its place.
            const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat info {};
            if (fd >= 0 && ::fstat(fd, &info) == 0 && (info.st_mode & 07777) != 0700) {
                ::fchmod(fd, 0700);
            }
            if (fd >= 0) {
                ::close(fd);
            }
        } else if (errno != EEXIST) {
            return false;
        }
        if (at < 0) {
            break;
        }
    }
    return QFileInfo(absolute).isDir();
}
