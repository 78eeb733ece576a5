#pragma once

// Registers the editor pages of the engine's nodes: the connect node, the queues, one queue, the
// working hours, the statistics, the reason buttons and the list of the reason buttons.
void RegisterEnginePages();
