#pragma once

// Registers the editor pages of the device nodes: the print box, the display, the display row
// and the door lock.
void RegisterDevicePages();
