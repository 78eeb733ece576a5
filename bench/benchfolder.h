#pragma once

#include "store/registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

// A benchmark's own program folder and store in a new temporary folder (below
// $LOBRANA_BENCH_DIR when set, to measure another disk), so that it starts from nothing and
// touches no real configuration; none when the folder cannot be made (said on stderr).
inline std::unique_ptr<QTemporaryDir> MakeBenchFolder() {
    const QString base = qEnvironmentVariable("LOBRANA_BENCH_DIR", QDir::tempPath());
    auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/lobrana-bench-XXXXXX"));
    if (!dir->isValid()) {
        std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(base));
        return nullptr;
    }
    qputenv("LOBRANA_HOME", QFile::encodeName(dir->filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->filePath(QStringLiteral("config"))));
    QDir().mkpath(dir->filePath(QStringLiteral("home")));
    TConfigStore::CloseHives();
    return dir;
}
