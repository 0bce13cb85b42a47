#pragma once

#include <QMainWindow>

class QLabel;
class QTableWidget;
class QTableWidgetItem;

namespace kinemo::standin {

class Server;
class SheetService;

// The sheet as a grid: follows every change a few times a second, takes typed-in values.
class SheetWindow : public QMainWindow {
    Q_OBJECT
public:
    SheetWindow(SheetService& service, Server& server, const QString& registration);

private:
    void refresh();
    void edited(QTableWidgetItem* item);

    SheetService& service_;
    Server& server_;
    QTableWidget* grid_ = nullptr;
    QLabel* count_ = nullptr;
};

}  // namespace kinemo::standin
