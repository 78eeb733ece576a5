/*
 * Registers each device editor page under the name the device nodes give as their EditorClass, as
 * a factory that builds the page on the given parent.
 */
#include "devices/editors/devicepages.h"

#include "devices/editors/setupdisplay.h"
#include "devices/editors/setupdoorlock.h"
#include "devices/editors/setupprintbox.h"
#include "devices/editors/setuprow.h"

using namespace Qt::StringLiterals;

namespace {

// The page widget is built only when the factory is called.
template <class T> void RegisterPage(const QString& name) {
    TEditorClasses::Register(name, [](QWidget* parent) { return new T(parent); });
}

} // namespace

void RegisterDevicePages() {
    RegisterPage<TSetupPrintBox>(u"TSetupPrintBox"_s);
    RegisterPage<TSetupDisplay>(u"TSetupDisplay"_s);
    RegisterPage<TSetupRow>(u"TSetupRow"_s);
    RegisterPage<TSetupDoorLock>(u"TSetupDoorLock"_s);
    RegisterPage<TSetupDisplays>(u"TSetupDisplays"_s);
    RegisterPage<TSetupDoorLocks>(u"TSetupDoorLocks"_s);
}
