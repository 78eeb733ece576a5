/*
 * Desktop-only wiring: registers every subsystem's editor pages with the setup window and loads
 * Qt's own Czech texts.
 */
#include "app/wiring.h"

#include "audio/editors/setupaudiooutput.h"
#include "cameras/editors/setupcamera.h"
#include "devices/editors/devicepages.h"
#include "engine/editors/enginepages.h"
#include "screen/editors/setupscreen.h"
#include "tickets/designer/ticketpages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

void RegisterEditorPages() {
    RegisterAudioPages();
    RegisterEnginePages();
    RegisterCameraPages();
    // The screen page is registered under its class name, with a factory that creates it under the
    // given parent.
    TEditorClasses::Register(QStringLiteral("TSetupScreen"),
                             [](QWidget* parent) { return new TSetupScreen(parent); });
    RegisterDevicePages();
    RegisterTicketPages();
}

bool InstallCzechQtTexts(QCoreApplication& app) {
    // Parented to the application so that it lives as long as the application; when loading fails
    // it is deleted at once.
    auto* translator = new QTranslator(&app);
    // Looks for a file such as qt_cs_CZ.qm or qt_cs.qm in Qt's translations folder.
    if (!translator->load(QLocale(QLocale::Czech, QLocale::CzechRepublic), u"qt"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qInfo("Lobrana: no Czech translation of Qt's own texts is installed");
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
