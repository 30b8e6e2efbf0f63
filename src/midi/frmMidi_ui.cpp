/*
 * Builds the MIDI settings window and keeps it in step with MidiControl. The operator's choices
 * (ports, Learn, Delete) go to MidiControl as calls, and MidiControl's signals come back to refill
 * the port lists, the mapping list and the status labels. Mapping rows match MidiControl's
 * mappings by position, so row i, pickUp(i) and removeMapping(i) all mean the same mapping.
 */
#include "midi/frmMidi_ui.h"

#include "midi/MidiControl.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lumi {

namespace {
// Shown as the first entry of each port list with an empty name as its data, so choosing it hands
// an empty port name to MidiControl.
const QString kNone = QStringLiteral("(none)");
}

frmMidi::frmMidi(MidiControl& midi, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), midi_(midi), dialogs_(dialogs)
{
    setObjectName("frmMidi");
    setWindowTitle(QStringLiteral("MIDI"));
    auto* layout = new QVBoxLayout(this);

    auto* ports = new QFormLayout;
    cboInput_ = new QComboBox(this);
    cboInput_->setObjectName("cboMidiInput");
    cboInput_->setAccessibleName(QStringLiteral("MIDI input port"));
    cboOutput_ = new QComboBox(this);
    cboOutput_->setObjectName("cboMidiOutput");
    cboOutput_->setAccessibleName(QStringLiteral("MIDI output port"));
    auto* inLabel = new QLabel(QStringLiteral("&Input:"), this);
    inLabel->setBuddy(cboInput_);
    auto* outLabel = new QLabel(QStringLiteral("&Output:"), this);
    outLabel->setBuddy(cboOutput_);
    ports->addRow(inLabel, cboInput_);
    ports->addRow(outLabel, cboOutput_);
    layout->addLayout(ports);
    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName("lblMidiStatus");
    layout->addWidget(lblStatus_);

    auto* learnRow = new QHBoxLayout;
    cmdLearn_ = new QPushButton(QStringLiteral("&Learn"), this);
    cmdLearn_->setObjectName("cmdLearn");
    // Checkable so the button stays down while learning; showState sets both its checked state and
    // its text from MidiControl.
    cmdLearn_->setCheckable(true);
    auto* cmdRefresh = new QPushButton(QStringLiteral("&Refresh ports"), this);
    cmdRefresh->setObjectName("cmdRefreshPorts");
    learnRow->addWidget(cmdLearn_);
    learnRow->addWidget(cmdRefresh);
    learnRow->addStretch();
    layout->addLayout(learnRow);
    lblLearn_ = new QLabel(this);
    lblLearn_->setObjectName("lblLearn");
    lblLearn_->setWordWrap(true);
    layout->addWidget(lblLearn_);

    lstMappings_ = new QTreeWidget(this);
    lstMappings_->setObjectName("lstMappings");
    lstMappings_->setAccessibleName(QStringLiteral("MIDI mappings"));
    lstMappings_->setHeaderLabels({QStringLiteral("Console control"), QStringLiteral("MIDI message"), QStringLiteral("Hardware fader")});
    lstMappings_->setRootIsDecorated(false);
    lstMappings_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(lstMappings_, 1);
    // The Delete key on the list deletes the chosen mapping, as the button does.
    auto* deleteKey = new QAction(lstMappings_);
    deleteKey->setShortcut(QKeySequence::Delete);
    // WidgetShortcut fires only while the list itself has focus, so Delete typed in other widgets
    // of the window is left alone.
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    lstMappings_->addAction(deleteKey);
    connect(deleteKey, &QAction::triggered, this, &frmMidi::deleteClicked);

    auto* buttons = new QHBoxLayout;
    cmdDelete_ = new QPushButton(QStringLiteral("&Delete"), this);
    cmdDelete_->setObjectName("cmdDelete");
    auto* cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName("cmdClose");
    buttons->addWidget(cmdDelete_);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);
    resize(560, 420);

    // activated is emitted only for the operator's choice, not for setCurrentIndex, so refilling
    // the lists in listPorts never comes back here. Each combo changes only its own side and keeps
    // the port MidiControl already has for the other.
    connect(cboInput_, &QComboBox::activated, this, [this] {
        choosePorts(cboInput_->currentData().toString(), midi_.outputName());
    });
    connect(cboOutput_, &QComboBox::activated, this, [this] {
        choosePorts(midi_.inputName(), cboOutput_->currentData().toString());
    });
    connect(cmdRefresh, &QPushButton::clicked, this, &frmMidi::listPorts);
    connect(cmdLearn_, &QPushButton::clicked, this, &frmMidi::learnClicked);
    connect(cmdDelete_, &QPushButton::clicked, this, &frmMidi::deleteClicked);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(&midi_, &MidiControl::mappingsChanged, this, &frmMidi::fillMappings);
    connect(&midi_, &MidiControl::learnChanged, this, &frmMidi::showState);
    connect(&midi_, &MidiControl::portsChanged, this, &frmMidi::listPorts);
    // The hardware faders' places are shown at most ten times a second, however fast they move.
    pickUpTimer_.setSingleShot(true);
    pickUpTimer_.setInterval(100);
    connect(&pickUpTimer_, &QTimer::timeout, this, &frmMidi::showPickUp);
    connect(&midi_, &MidiControl::pickUpChanged, this, [this] {
        if (!pickUpTimer_.isActive())
            pickUpTimer_.start();
    });
    listPorts();
    fillMappings();
    showState();
}

void frmMidi::listPorts()
{
    filling_ = true;
    // Each list is rebuilt as (none), then every port found. A chosen port no longer listed is
    // kept as an extra entry marked not connected, so the selection still shows it. findData gives
    // -1 only when nothing matches, and std::max turns that into the (none) entry.
    auto fill = [](QComboBox* box, const QStringList& ports, const QString& chosen) {
        box->clear();
        box->addItem(kNone, QString());
        for (const QString& p : ports)
            box->addItem(p, p);
        if (!chosen.isEmpty() && box->findData(chosen) < 0)
            box->addItem(chosen + QStringLiteral(" (not connected)"), chosen);
        box->setCurrentIndex(std::max(0, box->findData(chosen)));
    };
    fill(cboInput_, midi_.inputPorts(), midi_.inputName());
    fill(cboOutput_, midi_.outputPorts(), midi_.outputName());
    filling_ = false;
    showState();
}

// Both names go to MidiControl together, and the lists are refilled right after so the combos show
// what MidiControl kept.
void frmMidi::choosePorts(const QString& input, const QString& output)
{
    midi_.setPorts(input, output);
    listPorts();
}

void frmMidi::showState()
{
    // For example, an input named X that is not connected yet reads "waiting for X".
    auto state = [](const QString& name, bool connected) {
        if (name.isEmpty())
            return QStringLiteral("none");
        return connected ? QStringLiteral("connected") : QStringLiteral("waiting for %1").arg(name);
    };
    lblStatus_->setText(QStringLiteral("Input: %1. Output: %2.")
                            .arg(state(midi_.inputName(), midi_.inputConnected()), state(midi_.outputName(), midi_.outputConnected())));
    const bool learning = midi_.learnState() != MidiControl::Learn::Off;
    // Clicking the checkable button toggles its checked state by itself; this puts it back to
    // MidiControl's learn state.
    cmdLearn_->setChecked(learning);
    cmdLearn_->setText(learning ? QStringLiteral("Stop &Learn") : QStringLiteral("&Learn"));
    lblLearn_->setText(midi_.learnText());
}

void frmMidi::learnClicked()
{
    // The same button starts and cancels learning; showState runs right away here as well as on
    // learnChanged.
    if (midi_.learnState() == MidiControl::Learn::Off)
        midi_.startLearn();
    else
        midi_.cancelLearn();
    showState();
}

void frmMidi::deleteClicked()
{
    // indexOfTopLevelItem gives -1 when no item is current, and the next check turns that into
    // doing nothing.
    const int row = lstMappings_->indexOfTopLevelItem(lstMappings_->currentItem());
    if (row < 0)
        return;
    const QStringList texts = rowText(row);
    if (dialogs_.message(QStringLiteral("Delete the mapping of %1 (%2)?").arg(texts.value(0), texts.value(1)), Buttons::YesNo)
        != Reply::Yes)
        return;
    // Only the index goes to MidiControl; the list is refilled by fillMappings on mappingsChanged,
    // not here.
    midi_.removeMapping(row);
}

void frmMidi::fillMappings()
{
    // The current row is kept by position across the rebuild and clamped to the new size. With row
    // 3 current and 3 rows left after a delete, row 2 becomes current; with none current (-1), row
    // 0 does.
    const int current = lstMappings_->indexOfTopLevelItem(lstMappings_->currentItem());
    lstMappings_->clear();
    for (const MidiMapping& m : midi_.mappings())
        new QTreeWidgetItem(lstMappings_, {describeMidiTarget(m.target, m.index), describeMidiMessage(m), QString()});
    const int rows = lstMappings_->topLevelItemCount();
    if (rows > 0)
        lstMappings_->setCurrentItem(lstMappings_->topLevelItem(std::clamp(current, 0, rows - 1)));
    // Only the button is disabled on an empty list; the Delete key still reaches deleteClicked,
    // which returns when there is no current item.
    cmdDelete_->setEnabled(rows > 0);
    showPickUp();
    showState();
}

void frmMidi::showPickUp()
{
    for (int i = 0; i < lstMappings_->topLevelItemCount(); ++i) {
        const MidiControl::PickUp p = midi_.pickUp(i);
        QString text;
        // A max of 0 leaves the cell empty and keeps the percent division away from zero. Hardware
        // 64, console 100 and max 127 give "at 50%, move up to 79%".
        if (p.max > 0) {
            auto percent = [&](int v) { return QString::number(qRound(100.0 * v / p.max)) + QLatin1Char('%'); };
            if (!p.known)
                text = QStringLiteral("not yet moved");
            else if (p.pickedUp)
                text = QStringLiteral("in control");
            else
                text = QStringLiteral("at %1, move %2 to %3 to pick up")
                           .arg(percent(p.hardware), p.hardware < p.console ? QStringLiteral("up") : QStringLiteral("down"),
                                percent(p.console));
        }
        lstMappings_->topLevelItem(i)->setText(2, text);
    }
}

QStringList frmMidi::rowText(int row) const
{
    QTreeWidgetItem* item = lstMappings_->topLevelItem(row);
    if (!item)
        return {};
    return {item->text(0), item->text(1), item->text(2)};
}

} // namespace lumi
