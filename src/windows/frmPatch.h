#pragma once
// The soft patch window: the patch document as a two-column grid (DMX channel, fader
// number), the edit box above it, the patch name and date, and the menus File, View and
// Print. A view over SoftPatch.

#include "windows/ListingPrinter.h"

#include <QMainWindow>

class QLabel;
class QLineEdit;
class QTableView;

namespace lumi {

class Console;
class Dialogs;
class SoftPatch;

class frmPatch : public QMainWindow {
    Q_OBJECT
public:
    frmPatch(SoftPatch& patch, Console& console, Dialogs& dialogs, QWidget* parent = nullptr);

    QTableView* grid() const { return grid_; }
    QLineEdit* txtSelected() const { return txtSelected_; }
    QLabel* lblPatchName() const { return lblPatchName_; }
    QLabel* lblDate() const { return lblDate_; }
    QAction* action(const QString& objectName) const;

    // Prints both listings; the PDF's path when there was no printer.
    QString mnuPrintPatch_Click(const PrintTarget& target = {});

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCurrent(int row, int column);

    SoftPatch& patch_;
    Console& console_;
    Dialogs& dialogs_;
    QWidget* board_ = nullptr;
    QLabel* lblPatchName_ = nullptr;
    QLabel* lblDate_ = nullptr;
    QLineEdit* txtSelected_ = nullptr;
    QTableView* grid_ = nullptr;
    bool syncing_ = false; // the cursor or the edit box changed by code
};

} // namespace lumi
