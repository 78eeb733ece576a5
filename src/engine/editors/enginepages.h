#pragma once

// Registers the editor pages of the engine's nodes: the connect node, the queues, one queue, the
// working hours, the statistics and the reason buttons.
void RegisterEnginePages();
