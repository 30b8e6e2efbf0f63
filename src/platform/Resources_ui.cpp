#include "platform/Resources_ui.h"

#include <QtGlobal>

static void initCompiledResources()
{
    Q_INIT_RESOURCE(help);
    Q_INIT_RESOURCE(resources);
}

namespace lumi {
void initDeskResources()
{
    static const bool done = (initCompiledResources(), true);
    (void)done;
}
} // namespace lumi
