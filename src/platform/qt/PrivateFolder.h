#pragma once

#include <QString>

// Makes the folder `path` and every missing folder on the way to it readable by their owner only (0700),
// whatever the umask, as configuration folders should be. Folders already there are left as they are.
// Whether `path` is a folder at the end.
bool makePrivateFolder(const QString& path);
