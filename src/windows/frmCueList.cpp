#include "windows/frmCueList.h"

#include "windows/ListingPrinter.h"

#include "platform/Dialogs.h"
#include "platform/Twips_ui.h"
#include "show/CueListPanel.h"
#include "show/CueStore.h"
#include "state/Console.h"

#include <algorithm>
#include <QAction>
#include <QCoreApplication>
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
#include <QScrollBar>
#include <QStyledItemDelegate>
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

// Paints every cell in its own colour, also the current one: the yellow of the cell being
// edited and the tint of a loaded cue are set in the table, and the selection only adds a
// frame in the highlight colour, so a tint is never hidden under a selection colour.
class CellPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem plain = option;
        const bool current = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        // Some styles fill a selected row before the cell is drawn: cover it with the cell's
        // own colour, so every style shows the same.
        painter->fillRect(option.rect, option.palette.brush(QPalette::Base));
        QStyledItemDelegate::paint(painter, plain, index);
        if (current) {
            painter->save();
            painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
            painter->restore();
        }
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
    defaultPrinter = systemDefaultPrinter;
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
    // F2 itself is the fader window's key, which works from every window of the console.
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
    placeTwips(label2, 0, 0, 600, 255);
    lblShowName_ = new QLabel(board_);
    lblShowName_->setObjectName("lblShowName");
    lblShowName_->setAccessibleDescription(QStringLiteral("Show name"));
    placeTwips(lblShowName_, 630, -15, 3015, 255);
    lblDate_ = new QLabel(board_);
    lblDate_->setObjectName("lblDate");
    lblDate_->setAccessibleDescription(QStringLiteral("Show date"));
    placeTwips(lblDate_, 4260, 0, 1995, 195);
    label1_ = new QLabel(board_);
    label1_->setObjectName("Label1");
    QFont bold(QStringLiteral("MS Sans Serif"));
    bold.setPointSizeF(8.25);
    bold.setBold(true);
    label1_->setFont(bold);
    label1_->setAccessibleDescription(QStringLiteral("Cue list status"));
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
    grid_->setItemDelegate(new CellPainter(grid_));
    grid_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    placeTwips(grid_, 0, kGridTop, 6435, 6195);

    // The fixed column: a second view of the same cells over the grid's left edge, showing
    // only the cue numbers, scrolled up and down with the grid and never sideways.
    fixed_ = new QTableView(grid_);
    fixed_->setObjectName("MSFlexGrid1_fixedColumn");
    fixed_->setAccessibleName(QStringLiteral("Cue numbers"));
    fixed_->setModel(colours_);
    fixed_->setSelectionModel(grid_->selectionModel());
    fixed_->setItemDelegate(new CellPainter(fixed_));
    fixed_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fixed_->setFocusPolicy(Qt::NoFocus);
    fixed_->setWordWrap(false);
    fixed_->verticalHeader()->hide();
    fixed_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fixed_->verticalHeader()->setDefaultSectionSize(grid_->verticalHeader()->defaultSectionSize());
    fixed_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fixed_->horizontalHeader()->setHighlightSections(false);
    fixed_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixed_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixed_->setFrameShape(QFrame::NoFrame);
    fixed_->setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid palette(mid); }"));
    connect(fixed_->verticalScrollBar(), &QAbstractSlider::valueChanged, grid_->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(grid_->verticalScrollBar(), &QAbstractSlider::valueChanged, fixed_->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section == 0) {
            fixed_->setColumnWidth(0, size);
            placeFixedColumn();
        }
    });
    connect(grid_->horizontalHeader(), &QHeaderView::geometriesChanged, this, &frmCueList::placeFixedColumn);
    fixed_->viewport()->installEventFilter(this);
    fixed_->show();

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
        case CueStore::Text::Caption:
            // The caption keeps its mark of unsaved changes.
            setWindowTitle(text + (console_.state().showModified != kFalse ? QStringLiteral(" *") : QString()));
            break;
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
    connect(&table, &QAbstractItemModel::columnsInserted, this, &frmCueList::sizeColumns);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex&) {
                keepBesideFixedColumn(now);
                if (syncing_ || !now.isValid())
                    return;
                // The table tells the panel that the old cell is left.
                syncing_ = true;
                store_.table().setCurrent(now.row() + 1, now.column());
                syncing_ = false;
            });
    for (QTableView* view : {grid_, fixed_}) {
        connect(view, &QTableView::clicked, this, [this](const QModelIndex& i) { panel_.gridClick(i.row() + 1, i.column()); });
        connect(view, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
            syncing_ = true;
            store_.table().setCurrent(i.row() + 1, i.column());
            syncing_ = false;
            panel_.gridDblClick();
        });
    }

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

frmCueList::~frmCueList()
{
    // The grid and its header go after this window's own part, and hiding them on the way
    // out emits signals: none of them may reach this window any more.
    grid_->removeEventFilter(this);
    txtSelected_->removeEventFilter(this);
    fixed_->viewport()->removeEventFilter(this);
    disconnect(grid_->horizontalHeader(), nullptr, this, nullptr);
    disconnect(grid_->selectionModel(), nullptr, this, nullptr);
}

QAction* frmCueList::action(const QString& objectName) const { return findChild<QAction*>(objectName); }

void frmCueList::sizeColumns()
{
    QHeaderView* h = grid_->horizontalHeader();
    // A level column holds "100" (or "255" with DMX levels) whole, with the cell's padding.
    const int levelWidth = std::max(twipsToPixelsX(400), grid_->fontMetrics().horizontalAdvance(QStringLiteral("255")) + 12);
    h->setDefaultSectionSize(levelWidth);
    h->setMinimumSectionSize(std::min(h->minimumSectionSize(), levelWidth));
    const int widths[] = {500, 500, 3500};
    for (int c = 0; c < 3 && c < store_.table().columns(); ++c)
        h->resizeSection(c, twipsToPixelsX(widths[c]));
    for (int c = 3; c < store_.table().columns(); ++c)
        if (h->sectionSize(c) != h->defaultSectionSize())
            h->resizeSection(c, h->defaultSectionSize());
    if (!fixed_)
        return;
    // The fixed view shows column 0 only.
    for (int c = 1; c < store_.table().columns(); ++c)
        fixed_->setColumnHidden(c, true);
    fixed_->setColumnHidden(0, false);
    fixed_->setColumnWidth(0, grid_->columnWidth(0));
    placeFixedColumn();
}

void frmCueList::keepBesideFixedColumn(const QModelIndex& index)
{
    // A cell the cursor moves to must not lie under the cue numbers: scroll it out.
    if (!fixed_ || !index.isValid() || index.column() == 0)
        return;
    const int covered = fixed_->width() - grid_->visualRect(index).left();
    if (covered > 0)
        grid_->horizontalScrollBar()->setValue(grid_->horizontalScrollBar()->value() - covered);
}

void frmCueList::placeFixedColumn()
{
    if (!fixed_)
        return;
    const int frame = grid_->frameWidth();
    const int left = frame + (grid_->verticalHeader()->isVisible() ? grid_->verticalHeader()->width() : 0);
    fixed_->horizontalHeader()->setFixedHeight(grid_->horizontalHeader()->height());
    fixed_->setGeometry(left, frame, grid_->columnWidth(0) + 1,
                        grid_->viewport()->height() + grid_->horizontalHeader()->height());
    fixed_->verticalScrollBar()->setValue(grid_->verticalScrollBar()->value());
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
    // On a narrow cue list (a laptop's layout) the show's date keeps to the window's right
    // edge, whole; the show name beside it gives way.
    if (!lblDate_ || !lblShowName_)
        return;
    const int dateLeft = std::max(lblShowName_->x(), std::min(twipsToPixelsX(4260), width() - lblDate_->width() - 2));
    lblDate_->move(dateLeft, lblDate_->y());
    lblShowName_->resize(std::clamp(dateLeft - lblShowName_->x() - 4, 0, twipsToPixelsX(3015)), lblShowName_->height());
    const double w = pixelsToTwipsX(width()) - 100;
    const double h = pixelsToTwipsY(height()) - 1500;
    if (w < 1 || h < 1)
        return; // too small: the grid keeps its size
    grid_->resize(twipsToPixelsX(w), twipsToPixelsY(h));
    placeFixedColumn();
}

bool frmCueList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeFixedColumn();
    if (fixed_ && watched == fixed_->viewport() && event->type() == QEvent::Wheel) {
        // The wheel over the cue numbers scrolls the grid.
        QCoreApplication::sendEvent(grid_->viewport(), event);
        return true;
    }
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
    const CueListing lines = cueListingLines(store_.table(), windowTitle());
    Listing listing{{ListingPage{lines.titleLines, lines.lines}}, windowTitle(), QStringLiteral("cue listing"),
                    QStringLiteral("Cue Listing"), {}};
    return printListing(listing, dialogs_, {defaultPrinter, pdfFolder});
}

} // namespace lumi
