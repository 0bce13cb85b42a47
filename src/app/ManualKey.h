#pragma once

// F1 in any of the program's windows opens the manual in the desktop's viewer. One filter on
// the application catches the key, so no window gains a control or a handler for it.

#include <QObject>
#include <QString>
#include <QStringList>

namespace kinemo::app {

// Hands a file to the desktop, which opens it in the browser or viewer set up for its kind.
class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    virtual bool open(const QString& path) = 0;
};

class DesktopOpener : public DocumentOpener {
public:
    bool open(const QString& path) override;
};

// The manual to open: the one installed beside the program (bin/../share/doc/kinemo, as HTML
// or, built without pandoc, as Markdown), else the first of the others that exists (the
// build's and the source tree's), else empty.
QString manualPath(const QString& programFolder, const QStringList& others);

// Installed on the application: an F1 press without modifiers opens path, and goes no further.
class ManualKey : public QObject {
public:
    ManualKey(DocumentOpener& opener, QString path, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DocumentOpener& opener_;
    QString path_;
};

}  // namespace kinemo::app
