#include "windows/frmCueList.h"

#include "platform/Dialogs.h"
#include "platform/Twips_ui.h"
#include "show/CueListPanel.h"
#include "show/CueStore.h"
#include "state/Console.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTableView>

namespace lumi {

namespace {

// Turns the table's own cell colours into the view's backgrounds.
class CellColours : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
            const QVariant c = QIdentityProxyModel::data(index, CueTable::ColourRole);
            if (c.isNull())
                return {};
            if (role == Qt::ForegroundRole)
                return QBrush(Qt::black);
            return QBrush(QColor::fromRgb(c.toUInt()));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

constexpr double kGridTop = 840;

void setBoxColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Text, Qt::black);
    w->setPalette(p);
}

} // namespace

frmCueList::frmCueList(CueStore& store, CueListPanel& panel, Console& console, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), store_(store), panel_(panel), console_(console), dialogs_(dialogs)
{
    setObjectName("frmCueList");
    setWindowTitle(store_.text(CueStore::Text::Caption));

    // Menus.
    auto add = [this](QMenuBar* bar, const char* name, const QString& text, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(menuBar(), "mnuPrint", QStringLiteral("&Print"), [this] { mnuPrint_Click(); });
    add(menuBar(), "mnuDeleteCue", QStringLiteral("Delete Cue"), [this] { panel_.mnuDeleteCue_Click(); });
    QMenu* window = menuBar()->addMenu(QStringLiteral("Window"));
    window->setObjectName("mnuWindow");
    QAction* arrangeAction = window->addAction(QStringLiteral("Arrange All Windows"));
    arrangeAction->setObjectName("mnuArrange");
    arrangeAction->setShortcut(QKeySequence(Qt::Key_F2));
    arrangeAction->setShortcutContext(Qt::WindowShortcut);
    connect(arrangeAction, &QAction::triggered, this, [this] {
        if (arrange)
            arrange();
    });
    add(menuBar(), "mnuHelp", QStringLiteral("Help"), [this] { panel_.mnuHelp_Click(); });

    board_ = new QWidget(this);
    board_->setObjectName("board");
    setCentralWidget(board_);

    auto* label2 = new QLabel(QStringLiteral("Show:"), board_);
    label2->setObjectName("Label2");
    label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeTwips(label2, -15, 0, 525, 255);
    lblShowName_ = new QLabel(board_);
    lblShowName_->setObjectName("lblShowName");
    lblShowName_->setAccessibleName(QStringLiteral("Show name"));
    lblShowName_->setAccessibleDescription(QStringLiteral("name of the loaded show"));
    placeTwips(lblShowName_, 630, -15, 3015, 255);
    lblDate_ = new QLabel(board_);
    lblDate_->setObjectName("lblDate");
    lblDate_->setAccessibleName(QStringLiteral("Show date"));
    lblDate_->setAccessibleDescription(QStringLiteral("date of the show file"));
    placeTwips(lblDate_, 4260, 0, 1995, 195);
    label1_ = new QLabel(board_);
    label1_->setObjectName("Label1");
    QFont bold(QStringLiteral("MS Sans Serif"));
    bold.setPointSizeF(8.25);
    bold.setBold(true);
    label1_->setFont(bold);
    label1_->setAccessibleName(QStringLiteral("Cue list status"));
    label1_->setAccessibleDescription(QStringLiteral("selected or last loaded cue"));
    placeTwips(label1_, 0, 300, 6315, 255);

    txtSelected_ = new QLineEdit(board_);
    txtSelected_->setObjectName("txtSelected");
    txtSelected_->setAccessibleName(QStringLiteral("Selected cell"));
    setBoxColour(txtSelected_, Qt::white);
    placeTwips(txtSelected_, 0, 540, 6315, 315);

    grid_ = new QTableView(board_);
    grid_->setObjectName("MSFlexGrid1");
    grid_->setAccessibleName(QStringLiteral("Cue list"));
    colours_ = new CellColours(this);
    colours_->setSourceModel(&store_.table());
    grid_->setModel(colours_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setWordWrap(false);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(240));
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->setStyleSheet(QStringLiteral("QTableView { selection-background-color: rgb(255,255,0); selection-color: black; }"));
    placeTwips(grid_, 0, kGridTop, 6435, 6195);

    // Window load: the list laid out for the desk's faders, the window to the screen's edge.
    store_.labelGrid();
    sizeColumns();
    const QSizeF screen = screenSizeTwips();
    resize(twipsToPixelsX(screen.width() - pixelsToTwipsX(x())),
           twipsToPixelsY(screen.height() - pixelsToTwipsY(y()) - 500));

    // The cue store's texts.
    auto showText = [this](CueStore::Text which, const QString& text) {
        switch (which) {
        case CueStore::Text::Status: label1_->setText(text); break;
        case CueStore::Text::Caption: setWindowTitle(text); break;
        case CueStore::Text::ShowName: lblShowName_->setText(text); break;
        case CueStore::Text::ShowDate: lblDate_->setText(text); break;
        }
    };
    for (auto t : {CueStore::Text::Status, CueStore::Text::Caption, CueStore::Text::ShowName, CueStore::Text::ShowDate})
        showText(t, store_.text(t));
    connect(&store_, &CueStore::textChanged, this, showText);

    // The grid's cursor: moves by code show; moves by the operator leave the old cell.
    CueTable& table = store_.table();
    connect(&table, &CueTable::currentChanged, this, &frmCueList::showCurrent);
    connect(&table, &QAbstractItemModel::modelReset, this, &frmCueList::sizeColumns);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex&) {
                if (syncing_ || !now.isValid())
                    return;
                panel_.gridLeaveCell();
                syncing_ = true;
                store_.table().setCurrent(now.row() + 1, now.column());
                syncing_ = false;
            });
    connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& i) { panel_.gridClick(i.row() + 1, i.column()); });
    connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        syncing_ = true;
        store_.table().setCurrent(i.row() + 1, i.column());
        syncing_ = false;
        panel_.gridDblClick();
    });

    connect(&panel_, &CueListPanel::selectedTextShown, this, [this](const QString& text, bool focus) {
        txtSelected_->setText(text);
        if (focus) {
            txtSelected_->setFocus();
            txtSelected_->selectAll();
        }
    });
    connect(&panel_, &CueListPanel::selectedColourChanged, this, &frmCueList::showSelectedColour);
    connect(txtSelected_, &QLineEdit::textEdited, &panel_, &CueListPanel::txtSelectedChange);
    txtSelected_->installEventFilter(this);
    grid_->installEventFilter(this);
    showCurrent(table.currentRow(), table.currentColumn());
}

QAction* frmCueList::action(const QString& objectName) const { return findChild<QAction*>(objectName); }

void frmCueList::sizeColumns()
{
    QHeaderView* h = grid_->horizontalHeader();
    h->setDefaultSectionSize(twipsToPixelsX(400));
    h->setMinimumSectionSize(std::min(h->minimumSectionSize(), twipsToPixelsX(400)));
    const int widths[] = {500, 500, 3500};
    for (int c = 0; c < 3 && c < store_.table().columns(); ++c)
        h->resizeSection(c, twipsToPixelsX(widths[c]));
    for (int c = 3; c < store_.table().columns(); ++c)
        if (h->sectionSize(c) != h->defaultSectionSize())
            h->resizeSection(c, h->defaultSectionSize());
}

void frmCueList::showCurrent(int row, int column)
{
    if (syncing_)
        return;
    syncing_ = true;
    if (row >= 1)
        grid_->selectionModel()->setCurrentIndex(colours_->index(row - 1, column), QItemSelectionModel::ClearAndSelect);
    else
        grid_->selectionModel()->clearCurrentIndex();
    syncing_ = false;
}

void frmCueList::showSelectedColour(bool yellow)
{
    setBoxColour(txtSelected_, yellow ? QColor(255, 255, 0) : QColor(Qt::white));
}

void frmCueList::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    const double w = pixelsToTwipsX(width()) - 100;
    const double h = pixelsToTwipsY(height()) - 1500;
    if (w < 1 || h < 1)
        return; // too small: the grid keeps its size
    grid_->resize(twipsToPixelsX(w), twipsToPixelsY(h));
}

bool frmCueList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtSelected_ && event->type() == QEvent::KeyRelease) {
        panel_.txtSelectedKeyUp();
    } else if (watched == grid_ && event->type() == QEvent::KeyPress) {
        // By keyboard: Space selects the cell (as a click), Enter loads a cue or edits a cell.
        const auto* key = static_cast<QKeyEvent*>(event);
        const CueTable& t = store_.table();
        if (key->key() == Qt::Key_Space) {
            panel_.gridClick(t.currentRow(), t.currentColumn());
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (t.currentColumn() == 0)
                panel_.gridDblClick();
            else
                panel_.gridClick(t.currentRow(), t.currentColumn());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QString frmCueList::mnuPrint_Click(const QString& pdfFolder)
{
    const CueListing listing = cueListingLines(store_.table(), windowTitle());
    const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
    QString pdfPath;
    std::unique_ptr<QPrinter> printer;
    if (!defaultPrinter.isNull()) {
        printer = std::make_unique<QPrinter>(defaultPrinter, QPrinter::HighResolution);
    } else {
        // No printer on this machine: the listing becomes a PDF the operator can print later.
        QString folder = pdfFolder;
        if (folder.isEmpty())
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            folder = QDir::tempPath();
        pdfPath = QDir(folder).filePath(QStringLiteral("Cue Listing ")
                                        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"))
                                        + QStringLiteral(".pdf"));
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfPath);
    }
    printer->setDocName(windowTitle());

    QPainter p;
    if (!p.begin(printer.get())) {
        dialogs_.message(pdfPath.isEmpty() ? QStringLiteral("Could not print the cue listing.")
                                           : QStringLiteral("Could not write the cue listing to ")
                                                 + QDir::toNativeSeparators(pdfPath));
        return {};
    }
    const QRect page = p.viewport();
    int y = 0;
    auto printLine = [&](const QString& line) {
        const QFontMetrics fm(p.font(), printer.get());
        if (y + fm.height() > page.height() && y > 0) {
            printer->newPage();
            y = 0;
        }
        p.drawText(0, y + fm.ascent(), line);
        y += fm.lineSpacing();
    };
    for (const QString& line : listing.titleLines)
        printLine(line);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    courier.setPointSizeF(p.font().pointSizeF());
    p.setFont(courier);
    for (const QString& line : listing.lines)
        printLine(line);
    p.end();

    if (!pdfPath.isEmpty())
        dialogs_.message(QStringLiteral("No printer is set up. The cue listing was saved as ")
                         + QDir::toNativeSeparators(pdfPath));
    return pdfPath;
}

} // namespace lumi
