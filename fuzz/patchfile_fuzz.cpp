// Feeds arbitrary bytes to the patch file reader: a load may fail, but it must never read
// past its data, and the table keeps 512 entries.
#include "platform/ScriptedDialogs.h"
#include "platform/SharedFileDialog.h"
#include "show/QuotedFields.h"
#include "show/SoftPatch.h"
#include "state/Console.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace lumi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "patchfile_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    static Console console;
    static ScriptedDialogs dialogs;
    static SharedFileDialog files(dialogs);
    static SoftPatch patch(console, dialogs, files);
    if (console.state().numChannels == 0) {
        console.state().numChannels = 16;
        console.resetDesk();
    }
    const QString path = dir.filePath("f.patch");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    console.state().patchModified = kFalse;
    patch.loadPatchFile(path);
    dialogs.clear();
    if (patch.table().lastRow() < 1)
        abort();
    // The reader alone, straight from the bytes.
    FieldReader reader(decodeFieldText(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))));
    QString field;
    qsizetype last = -1;
    while (reader.hasData() && reader.next(&field)) {
        if (reader.position() <= last)
            abort(); // every field moves on
        last = reader.position();
    }
    return 0;
}
