/*
 * Builds the manual's viewing window only on first request, and shows the About box centred on the
 * screen's free area. The last topic passed to OpenManualTopic is remembered so that a click on a
 * status window can open it again, but only after the printer status has used the manual.
 */
#include "operator/formmainlobrana.h"

#include "engine/helpers.h"
#include "manual/formabout.h"
#include "manual/formhelp.h"

#include <QScreen>

using namespace Qt::StringLiterals;

// The manual: the viewing window built on first need, its contents, the About box, and the
// topic the status windows opened.

IManualTopics& TFormMainLobrana::ManualWindow() {
    if (!ManualForm)
        ManualForm = new TFormHelp(TFormHelp::TMode::Viewing, this);
    return *ManualForm;
}

// Returns null until ManualWindow has built the window once, so callers can check for it without
// building it.
IManualTopics* TFormMainLobrana::ManualWindowIfBuilt() const {
    return ManualForm;
}

void TFormMainLobrana::NapovedaExecute() {
    ManualWindow().OpenTopic(QString::fromUtf16(TFormHelp::ContentsTopic));
}

void TFormMainLobrana::ZobrazAboutExecute() {
    // The About box is built once and reused; each call resizes it to its contents before
    // centring.
    if (!About)
        About = new TFormAbout(this);
    About->adjustSize();
    const QRect desk = screen()->availableGeometry();
    About->move(CenteredStartIn(desk.left(), desk.width(), About->width()),
                CenteredStartIn(desk.top(), desk.height(), About->height()));
    About->show();
    About->raise();
}

void TFormMainLobrana::OpenManualTopic(const QString& name) {
    ManualTopic = name;
    Manual()->OpenTopic(name);
}

void TFormMainLobrana::StatusFrameClicked() {
    // ManualUsed is set by the printer status display, so clicks before any printer status do
    // nothing.
    if (ManualUsed)
        Manual()->OpenTopic(ManualTopic);
}
