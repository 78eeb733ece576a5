/*
 * Records and logs the opened manual topic; an empty name closes it.
 */
#include "operator/manualport.h"

void TLoggedManualTopics::OpenTopic(const QString& name) {
    Topic = name;
    Visible = !name.isEmpty();
    if (Visible)
        qInfo("Lobrana: manual topic \"%s\"", qPrintable(name));
    else
        qInfo("Lobrana: manual closed");
}
