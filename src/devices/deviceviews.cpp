/*
 * Hands out the one process-wide TDeviceViews, made at first use.
 */
#include "devices/deviceviews.h"

TDeviceViews& TDeviceViews::Instance() {
    static TDeviceViews views;
    return views;
}
