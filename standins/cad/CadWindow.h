#pragma once

#include <QMainWindow>
#include <cstdint>

class QLabel;
class QLocalSocket;
class QTableWidget;
class QTimer;

namespace kinemo::standin {

class CadService;

// The CAD window: the active document's name, and the sixty axis cells of the spreadsheet,
// which it follows as a subscriber (the model will be drawn from them).
class CadWindow : public QMainWindow {
    Q_OBJECT
public:
    CadWindow(const QString& document, const QString& sheetSocket, CadService& service);
    ~CadWindow() override;
    void showCommand(std::int32_t command);

private:
    void connectToSheet();
    void readEvents();
    void lostSheet();

    QString sheetSocket_;
    CadService& service_;
    QLabel* link_ = nullptr;
    QTableWidget* cells_ = nullptr;
    QLocalSocket* socket_ = nullptr;
    QTimer* retry_ = nullptr;
    QByteArray pending_;
};

}  // namespace kinemo::standin
