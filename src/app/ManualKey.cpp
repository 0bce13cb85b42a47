/*
 * Finds the manual and opens it on F1. manualPath picks the first existing file among the
 * installed HTML, the installed Markdown and the given others. ManualKey, as an event filter,
 * hands that path to a DocumentOpener, and DesktopOpener gives it to the desktop as a file URL.
 */
#include "app/ManualKey.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QUrl>
#include <cstdio>

namespace kinemo::app {

bool DesktopOpener::open(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString manualPath(const QString& programFolder, const QStringList& others) {
    // For a program in /usr/bin this resolves to /usr/share/doc/kinemo.
    const QDir installed(QDir(programFolder).filePath(QStringLiteral("../share/doc/kinemo")));
    QStringList candidates{installed.filePath(QStringLiteral("handbuch.html")),
                           installed.filePath(QStringLiteral("handbuch.md"))};
    candidates += others;
    for (const QString& c : candidates) {
        // canonicalFilePath resolves the ".." and any links, so the opener gets a plain absolute
        // path.
        if (QFileInfo(c).isFile()) return QFileInfo(c).canonicalFilePath();
    }
    return {};
}

ManualKey::ManualKey(DocumentOpener& opener, QString path, QObject* parent)
    : QObject(parent), opener_(opener), path_(std::move(path)) {}

bool ManualKey::eventFilter(QObject* watched, QEvent* event) {
    // Every other event passes on to the default filter.
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Held-key repeats, F1 with a modifier and every other key pass through, so one press opens
    // one viewer.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || key->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    if (path_.isEmpty()) {
        std::fprintf(stderr, "kinemo: das Handbuch (handbuch.html) ist nicht installiert.\n");
    } else if (!opener_.open(path_)) {
        std::fprintf(stderr, "kinemo: das Handbuch \"%s\" lässt sich nicht öffnen.\n",
                     qPrintable(path_));
    }
    // The press is consumed even when nothing opened; the reason goes to standard error.
    return true;
}

}  // namespace kinemo::app
