// How a screen reader meets the program's own widget classes, which Qt takes for anonymous panes.
#pragma once

// Idempotent; every such class calls it on construction.
void installAccessibleControls();
