#pragma once
// Settings > MIDI: the input and output ports, Learn, and the list of mappings with Delete.
// The window stays open beside the console (not modal) so that a control of the console
// can be touched while learning.

#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace lumi {

class Dialogs;
class MidiControl;

class frmMidi : public QWidget {
    Q_OBJECT
public:
    frmMidi(MidiControl& midi, Dialogs& dialogs, QWidget* parent = nullptr);

    // The operator's actions, also used by tests.
    void choosePorts(const QString& input, const QString& output);
    void learnClicked();
    void deleteClicked();
    // The mapping list's row texts: control, message, where the hardware fader is.
    QStringList rowText(int row) const;

private:
    void listPorts();
    void fillMappings();
    void showPickUp();
    void showState();

    MidiControl& midi_;
    Dialogs& dialogs_;
    QComboBox* cboInput_;
    QComboBox* cboOutput_;
    QLabel* lblStatus_;
    QPushButton* cmdLearn_;
    QLabel* lblLearn_;
    QTreeWidget* lstMappings_;
    QPushButton* cmdDelete_;
    QTimer pickUpTimer_;
    bool filling_ = false;
};

} // namespace lumi
