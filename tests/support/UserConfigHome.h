// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Points the user's configuration folder somewhere of the test's own for as
// long as it lives, and back to what it was after.
struct UserConfigHome {
    explicit UserConfigHome(const QString& path)
        : saved(qgetenv("XDG_CONFIG_HOME")), had(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", path.toLocal8Bit());
    }
    ~UserConfigHome()
    {
        if (had)
            qputenv("XDG_CONFIG_HOME", saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    UserConfigHome(const UserConfigHome&) = delete;
    UserConfigHome& operator=(const UserConfigHome&) = delete;

    QByteArray saved;
    bool had;
};
