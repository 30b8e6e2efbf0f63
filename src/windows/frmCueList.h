#pragma once
// The cue list window: the cue table as a grid, the edit box above it, the show name and
// date, the status line, and the menus Print, Delete Cue, Window and Help. A view over the
// cue store and CueListPanel.

#include <QMainWindow>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QTableView;
class QIdentityProxyModel;
class QModelIndex;
class QPrinter;

namespace lumi {

class Console;
class CueListPanel;
class CueStore;
class Dialogs;

class frmCueList : public QMainWindow {
    Q_OBJECT
public:
    frmCueList(CueStore& store, CueListPanel& panel, Console& console, Dialogs& dialogs, QWidget* parent = nullptr);
    ~frmCueList() override;

    QTableView* grid() const { return grid_; }
    // The cue-number column, held in view over the grid while its other columns scroll.
    QTableView* fixedColumn() const { return fixed_; }
    QLineEdit* txtSelected() const { return txtSelected_; }
    QLabel* label1() const { return label1_; }
    QAction* action(const QString& objectName) const;

    // Prints the listing on the default printer; without one, writes a PDF into
    // pdfFolder (the documents folder when empty) and tells the operator where it went.
    // Returns the PDF's path, or empty when it went to a printer.
    QString mnuPrint_Click(const QString& pdfFolder = {});

    // The system's default printer, or null when the machine has none. Tests put a printer
    // of their own here, so that no test ever sends a job to a real printer.
    std::function<std::unique_ptr<QPrinter>()> defaultPrinter;

    // "Arrange All Windows" asks the desk.
    std::function<void()> arrange;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sizeColumns();
    void placeFixedColumn();
    void keepBesideFixedColumn(const QModelIndex& index);
    void showCurrent(int row, int column);
    void showSelectedColour(bool yellow);

    CueStore& store_;
    CueListPanel& panel_;
    Console& console_;
    Dialogs& dialogs_;
    QWidget* board_ = nullptr;
    QLabel* lblShowName_ = nullptr;
    QLabel* lblDate_ = nullptr;
    QLabel* label1_ = nullptr;
    QLineEdit* txtSelected_ = nullptr;
    QTableView* grid_ = nullptr;
    QTableView* fixed_ = nullptr;
    QIdentityProxyModel* colours_ = nullptr;
    bool syncing_ = false; // the cursor moved by code, not by the operator
};

} // namespace lumi
