// Feeds arbitrary bytes to the show file reader on a desk of 16 channels: a load may fail,
// but it must never read past its data or leave the desk inconsistent.
#include "platform/ScriptedDialogs.h"
#include "platform/SharedFileDialog.h"
#include "show/CueStore.h"
#include "show/ShowFile.h"
#include "show/SoftPatch.h"
#include "state/Console.h"
#include "state/RunTexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace lumi;

namespace {
struct Rig {
    Rig()
    {
        console.state().numChannels = 16;
        console.resetDesk();
        cues = new CueStore(console, run, dialogs);
        files = new SharedFileDialog(dialogs);
        patch = new SoftPatch(console, dialogs, *files);
        show = new ShowFile(console, *cues, *patch, dialogs, *files);
    }
    QTemporaryDir dir;
    Console console;
    RunTexts run;
    ScriptedDialogs dialogs;
    CueStore* cues;
    SharedFileDialog* files;
    SoftPatch* patch;
    ShowFile* show;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "showfile_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Rig rig;
    const QString path = rig.dir.filePath("f.shw");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    rig.console.state().showModified = kFalse;
    rig.console.state().patchPath.clear();
    rig.show->loadShow(path);
    rig.dialogs.clear();
    const ConsoleState& s = rig.console.state();
    if (s.numSubmasters < 0 || s.numSubmasters > kNamedSubmasters)
        abort();
    if (rig.cues->table().columns() != s.numChannels + 3)
        abort();
    return 0;
}
