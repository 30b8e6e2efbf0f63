/*
 * Shows the soft patch held by SoftPatch and passes the operator's actions back to it. The
 * constructor builds the menus, the name and date labels, the edit box and a table view over the
 * patch table, seen through a proxy that paints each cell's own colour. SoftPatch's signals
 * refresh the texts, the grid's cursor and the edit box, while grid clicks, cursor moves, typing
 * and key releases are handed back to it. Rows cross between the two as 1-based numbers and go
 * back to 0-based for the view. syncing_ marks edit-box text set by code, so that it is not sent
 * back as the operator's typing.
 */
#include "windows/frmPatch.h"

#include "platform/Twips_ui.h"
#include "show/SoftPatch.h"
#include "state/Console.h"

#include <algorithm>
#include <QAction>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

namespace lumi {

namespace {

// The table's own cell colours as the view's backgrounds; the DMX channel column is the
// grid's fixed column.
class PatchColours : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Both colour roles come from the table's ColourRole. A cell holding 0xFF0000 gets a red
        // background and black text.
        if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
            const QVariant c = QIdentityProxyModel::data(index, PatchTable::ColourRole);
            if (c.isNull()) {
                // An uncoloured cell in the DMX channel column gets a fixed light grey. An
                // uncoloured Fader cell returns an empty value, so the view uses its own default
                // colours.
                if (role == Qt::BackgroundRole && index.column() == 0)
                    return QBrush(QColor(0xE0, 0xE0, 0xE0));
                return {};
            }
            // Every coloured cell gets black text, whatever its background.
            if (role == Qt::ForegroundRole)
                return QBrush(Qt::black);
            return QBrush(QColor::fromRgb(c.toUInt()));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

constexpr double kWidthTwips = 2700;
constexpr double kMinHeightTwips = 2200;

} // namespace

frmPatch::frmPatch(SoftPatch& patch, Console& console, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), patch_(patch), console_(console), dialogs_(dialogs)
{
    setObjectName("frmPatch");
    setWindowTitle(patch_.text(SoftPatch::Text::Caption));

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName("mnuFile");
    // Each action gets an object name so that action() can find it by that name, and its triggered
    // signal runs the given slot.
    auto add = [this](QMenu* menu, const char* name, const QString& text, auto slot) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
    };
    add(file, "mnuDefaultPatch", QStringLiteral("&Default Patch"), [this] { patch_.mnuDefaultPatch_Click(); });
    add(file, "mnuOpenPatch", QStringLiteral("&Open"), [this] { patch_.mnuOpenPatch_Click(); });
    add(file, "mnuSavePatch", QStringLiteral("&Save"), [this] { patch_.mnuSavePatch_Click(); });
    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    view->setObjectName("mnuView");
    QAction* faderList = view->addAction(QStringLiteral("Fader List"));
    faderList->setObjectName("mnuFaderList");
    // Print is an action on the menu bar itself, not an entry in a menu. It prints through
    // mnuPrintPatch_Click with the default target.
    QAction* print = menuBar()->addAction(QStringLiteral("&Print"));
    print->setObjectName("mnuPrintPatch");
    connect(print, &QAction::triggered, this, [this] { mnuPrintPatch_Click(); });

    board_ = new QWidget(this);
    setCentralWidget(board_);
    lblPatchName_ = new QLabel(board_);
    lblPatchName_->setObjectName("lblPatchName");
    lblPatchName_->setAccessibleDescription(QStringLiteral("Patch name"));
    placeTwips(lblPatchName_, 0, 0, 2595, 195);
    lblDate_ = new QLabel(board_);
    lblDate_->setObjectName("lblDate");
    lblDate_->setAccessibleDescription(QStringLiteral("Date the patch file was saved"));
    placeTwips(lblDate_, 0, 240, 2595, 255);
    txtSelected_ = new QLineEdit(board_);
    txtSelected_->setObjectName("txtSelected");
    txtSelected_->setAccessibleName(QStringLiteral("Fader number of the selected DMX channel"));
    placeTwips(txtSelected_, 0, 480, 2535, 285);
    // The filter lets eventFilter see the box's keys before the box does.
    txtSelected_->installEventFilter(this);

    grid_ = new QTableView(board_);
    grid_->setObjectName("MSFlexGrid1");
    grid_->setAccessibleName(QStringLiteral("Soft patch: fader number of each DMX channel"));
    // The proxy belongs to this window. The view shows the patch table through it.
    auto* colours = new PatchColours(this);
    colours->setSourceModel(&patch_.table());
    grid_->setModel(colours);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(240));
    // Each column at least as wide as its heading ("DMX Channel", "Fader").
    for (int c = 0; c < 2; ++c)
        grid_->setColumnWidth(c, std::max(twipsToPixelsX(c == 0 ? 1100 : 1200), grid_->horizontalHeader()->sectionSizeHint(c)));
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place; a fader number is entered only through txtSelected_.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    placeTwips(grid_, 60, 780, 2115, 2955);

    // Refreshes the patch name, the date and the caption. It runs once now and again on every
    // textChanged from SoftPatch.
    auto showTexts = [this] {
        lblPatchName_->setText(patch_.text(SoftPatch::Text::PatchName));
        lblDate_->setText(patch_.text(SoftPatch::Text::Date));
        setWindowTitle(patch_.text(SoftPatch::Text::Caption));
    };
    showTexts();
    connect(&patch_, &SoftPatch::textChanged, this, showTexts);
    connect(&patch_.table(), &PatchTable::hiddenChanged, grid_, [this](bool hidden) { grid_->setVisible(!hidden); });
    connect(&patch_.table(), &PatchTable::currentChanged, this, &frmPatch::showCurrent);
    // The text is set under syncing_, so its textChanged is not reported as typing. The box then
    // turns yellow, takes the focus and selects its text, so the next keys replace it.
    connect(&patch_, &SoftPatch::selectedTextShown, this, [this](const QString& text) {
        syncing_ = true;
        txtSelected_->setText(text);
        syncing_ = false;
        QPalette p = txtSelected_->palette();
        p.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0x00));
        p.setColor(QPalette::Text, Qt::black);
        txtSelected_->setPalette(p);
        txtSelected_->selectAll();
        txtSelected_->setFocus();
    });
    // Only the text follows. The colour, the selection and the focus are left as they are.
    connect(&patch_, &SoftPatch::selectedTextFollowed, this, [this](const QString& text) {
        syncing_ = true;
        txtSelected_->setText(text);
        syncing_ = false;
    });
    // However the grid's cursor moves, the edit box edits the row it stands on.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // An invalid index, such as one from a cleared cursor, is ignored. The row goes to
                // SoftPatch 1-based; showCurrent subtracts the 1 again.
                if (current.isValid())
                    patch_.gridCurrentChanged(current.row() + 1, current.column());
            });
    connect(txtSelected_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!syncing_)
            patch_.txtSelectedChange(text);
    });
    connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // The cell being left is reported before the cell clicked.
        patch_.gridLeaveCell();
        patch_.gridClick(index.row() + 1, index.column());
    });

    // Height at least 2200 twips; the width is fixed.
    setFixedWidth(twipsToPixelsX(kWidthTwips));
    setMinimumHeight(twipsToPixelsY(kMinHeightTwips));
    // The window opens 4500 twips tall, above the 2200-twip minimum, and can then be resized only
    // in height.
    resize(twipsToPixelsX(kWidthTwips), twipsToPixelsY(4500));
}

// Searches this window's children by object name and returns nullptr when there is no match.
QAction* frmPatch::action(const QString& objectName) const { return findChild<QAction*>(objectName); }

// Takes a 1-based row from SoftPatch: row 1, column 1 becomes index (0, 1). A row or column
// outside the table gives an invalid index and changes nothing. Setting the current index also
// fires the selection model's currentChanged, so SoftPatch hears the same cell back through
// gridCurrentChanged.
void frmPatch::showCurrent(int row, int column)
{
    const QModelIndex i = grid_->model()->index(row - 1, column);
    if (!i.isValid())
        return;
    grid_->setCurrentIndex(i);
    grid_->scrollTo(i);
}

bool frmPatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtSelected_) {
        // The edit box is this window's cursor and always has the focus: Ctrl+Z undoes its
        // typing while it has some, then the desk's edits (Ctrl+Shift+Z likewise).
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->matches(QKeySequence::Undo) && !txtSelected_->isUndoAvailable())
                || (key->matches(QKeySequence::Redo) && !txtSelected_->isRedoAvailable()))
                return true; // not the box's: the desk's keys take it
        }
        // Tab moves to the next row like Enter; it does not leave the edit box.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Only a plain Tab is taken. It is reported here, on the press, and consumed, so the
            // focus never moves to another control.
            if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
                patch_.txtSelectedKeyUp(Qt::Key_Tab);
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeat releases are skipped, so a held key reports one key-up. Tab is skipped
            // here because its press was already reported.
            if (!key->isAutoRepeat() && key->key() != Qt::Key_Tab)
                patch_.txtSelectedKeyUp(key->key());
        }
    }
    // Every other event and object goes on to the default handling.
    return QMainWindow::eventFilter(watched, event);
}

void frmPatch::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The grid keeps its place, 60 twips from the left and 780 from the top. It stretches to 100
    // twips from the right edge and 60 from the bottom, and never shrinks below 1 pixel.
    const int w = board_->width() - twipsToPixelsX(100) - twipsToPixelsX(60);
    const int h = board_->height() - twipsToPixelsY(780) - twipsToPixelsY(60);
    grid_->resize(std::max(1, w), std::max(1, h));
}

QString frmPatch::mnuPrintPatch_Click(const PrintTarget& target)
{
    const QString caption = windowTitle();
    const QString name = console_.state().patchName;
    // The listing by DMX channel comes first, then the pages of the listing by fader. Both carry
    // the window's caption and the console's patch name.
    std::vector<ListingPage> pages{patchListingByDmx(patch_.table(), caption, name)};
    for (ListingPage& p : patchListingByFader(patch_.table(), caption, name, console_.numChannels()))
        pages.push_back(std::move(p));
    return printListing({std::move(pages), caption, QStringLiteral("patch listing"), QStringLiteral("Patch Listing"),
                         QStringLiteral("Verdana")},
                        dialogs_, target);
}

} // namespace lumi
