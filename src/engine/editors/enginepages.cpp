/*
 * Fills the editor class registry with one factory for each engine page, keyed by the class name
 * that a setup node gives as its EditorClass. A page can be created by that name only after this
 * has run.
 */
#include "engine/editors/enginepages.h"

#include "engine/editors/setupbutton.h"
#include "engine/editors/setupconnect.h"
#include "engine/editors/setupqueue.h"
#include "engine/editors/setupqueues.h"
#include "engine/editors/setupstatistics.h"
#include "engine/editors/setuptimetable.h"

using namespace Qt::StringLiterals;

namespace {

// Each factory builds a new page of type T under the given parent widget.
template <class T> void RegisterPage(const QString& name) {
    TEditorClasses::Register(name, [](QWidget* parent) { return new T(parent); });
}

} // namespace

void RegisterEnginePages() {
    RegisterPage<TSetupConnect>(u"TSetupConnect"_s);
    RegisterPage<TSetupQueues>(u"TSetupQueues"_s);
    RegisterPage<TSetupQueue>(u"TSetupQueue"_s);
    RegisterPage<TSetupTimeTable>(u"TSetupTimeTable"_s);
    RegisterPage<TSetupStatistics>(u"TSetupStatistics"_s);
    RegisterPage<TSetupButton>(u"TSetupButton"_s);
    RegisterPage<TSetupButtons>(u"TSetupButtons"_s);
}
