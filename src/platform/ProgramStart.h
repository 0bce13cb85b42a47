#pragma once

// What every Kinemo program does first: the application object, its name and version, and
// Qt's own texts (message box buttons, context menus, command line help) in German, since the
// user interface is German whatever the locale.

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "state/Version.h"

namespace kinemo::platform {

// True when the arguments ask only for help or the version, which need no display.
inline bool asksForInfoOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0) return false;
        for (const char* info : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
            if (std::strcmp(a, info) == 0) return true;
    }
    return false;
}

// Loads qtbase_de.qm from Qt's translations folder. Without it Qt's texts stay English, which
// is said once on standard error.
inline void installGermanQtTexts(QCoreApplication& app, const char* program) {
    auto* translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(QStringLiteral("qtbase_de"), folder)) {
        QCoreApplication::installTranslator(translator);
        return;
    }
    delete translator;
    std::fprintf(stderr,
                 "%s: Qts deutsche Texte (qtbase_de.qm in %s) fehlen; Schaltflächen und "
                 "Kontextmenüs erscheinen englisch.\n",
                 program, qPrintable(folder));
}

// The application object for program. A plain QCoreApplication when only --help or --version
// is asked for, so that they work without a display (help2man runs them at build time);
// otherwise a QApplication. argc must outlive the object.
inline std::unique_ptr<QCoreApplication> application(int& argc, char** argv, const char* program) {
    std::unique_ptr<QCoreApplication> app;
    if (asksForInfoOnly(argc, argv)) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        // Wayland lets no program place its windows, and ours open where the last one was: on
        // a Wayland session they go through XWayland, unless the user chose a platform.
        if (std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QString::fromUtf8(program));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    installGermanQtTexts(*app, program);
    return app;
}

}  // namespace kinemo::platform
