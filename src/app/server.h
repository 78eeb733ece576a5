#pragma once

// The program without any window: the engine, the devices, tickets, announcements, cameras, the
// waiting-room screen and the station link, with its events in the log (the journal under
// systemd), until SIGTERM or SIGINT. Makes the application object itself (Qt Gui on the
// offscreen platform: tickets are drawn with fonts, but no display is needed). The first
// argument that is not an option names the configuration. Returns the exit status.
int RunServer(int& argc, char** argv);
