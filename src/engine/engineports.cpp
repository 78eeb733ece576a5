/*
 * Implements the host used without a main window, and the ports holder that returns for each
 * engine port either the implementation set by the program's root or a built-in default. The
 * defaults live in one TDefaults block that the ports create and own. The default host and cameras
 * keep a pointer back to the ports, so they use whatever link is set at the time of each call. The
 * holder also keeps the single printer-state watcher.
 */
#include "engine/engineports.h"

#include "engine/commands.h"
#include "engine/stationmessage.h"

void TStandaloneHost::SetOpened(bool open) {
    // An unchanged state sends nothing and touches no device.
    if (open == Open)
        return;
    Open = open;
    // Without ports the new state is only kept.
    if (!Ports)
        return;
    // The state is announced to everyone before the print boxes reconfigure and the displays
    // redraw.
    EngineCommands::DistributeOpened(Ports->Link(), open);
    Ports->Devices().RestartConfiguration();
    Ports->Devices().RefreshDisplays();
}

namespace {

class TNoCameras final : public IEngineCameras {
public:
    explicit TNoCameras(TEnginePorts* ports) : Ports(ports) {}
    // Sends through the link set at the time of the call, not the link set at construction.
    void SendStates() override { Ports->Link().Distribute(StationMessage::NoCamera()); }
    void TakePhoto(int) override {}

private:
    TEnginePorts* Ports;
};

class TSilentTickets final : public IEngineTickets {
public:
    void RenderTicket(TSetupNode*, TCandidate*, bool) override {}
};

class TSilentAudio final : public IEngineAudio {
public:
    void PlayAlert(TSetupNode*, int, int) override {}
};

class TSilentLink final : public IQueueLink {
public:
    void Distribute(const QByteArray&) override {}
};

} // namespace

struct TEnginePorts::TDefaults {
    explicit TDefaults(TEnginePorts* ports) : Host(ports), Cameras(ports) {}
    TStandaloneHost Host;
    IEngineDevices Devices;
    TNoCameras Cameras;
    TSilentTickets Tickets;
    TSilentAudio Audio;
    TSilentLink Link;
    TSilentPrompt Prompt;
    IEngineHistory History;
};

// The host and the cameras receive this holder, so the defaults route through ports set later.
TEnginePorts::TEnginePorts() : Defaults(std::make_unique<TDefaults>(this)) {}

TEnginePorts::~TEnginePorts() = default;

IEngineHost& TEnginePorts::Host() {
    // Each accessor falls back to its default while no port is set, so it never returns a null
    // reference.
    return HostPort ? *HostPort : Defaults->Host;
}
IEngineDevices& TEnginePorts::Devices() {
    return DevicesPort ? *DevicesPort : Defaults->Devices;
}
IEngineCameras& TEnginePorts::Cameras() {
    return CamerasPort ? *CamerasPort : Defaults->Cameras;
}
IEngineTickets& TEnginePorts::Tickets() {
    return TicketsPort ? *TicketsPort : Defaults->Tickets;
}
IEngineAudio& TEnginePorts::Audio() {
    return AudioPort ? *AudioPort : Defaults->Audio;
}
IQueueLink& TEnginePorts::Link() {
    return LinkPort ? *LinkPort : Defaults->Link;
}
IUserPrompt& TEnginePorts::Prompt() {
    return PromptPort ? *PromptPort : Defaults->Prompt;
}

IEngineHistory& TEnginePorts::History() {
    return HistoryPort ? *HistoryPort : Defaults->History;
}

void TEnginePorts::PrinterStateChanged(TSetupNode* box) const {
    // A copy: the watcher may replace itself while it runs.
    if (auto watcher = PrinterWatcher)
        watcher(box);
}

void TEnginePorts::WatchPrinterStates(std::function<void(TSetupNode*)> watcher) {
    // Replaces any earlier watcher; an empty function stops all notifications.
    PrinterWatcher = std::move(watcher);
}
