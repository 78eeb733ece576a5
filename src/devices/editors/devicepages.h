#pragma once

// Registers the editor pages of the device nodes: the print box, the display, the display row
// and the door lock, and the lists of the displays and of the door locks.
void RegisterDevicePages();
