#pragma once

namespace lumi {
// Registers the help pages and the console's icon, which are compiled into the window
// library. Safe to call more than once.
void initDeskResources();
} // namespace lumi
