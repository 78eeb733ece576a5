/*
 * Saves and restores the source's chosen list items and its frame rate as a map keyed by list
 * name. Settings stores the text of each kept list's current item, not its index. ApplySettings
 * looks each saved text up in the list as it stands now and selects it by index, then sets the
 * frame rate.
 */
#include "kamera/framesource.h"

using namespace Qt::StringLiterals;

namespace {

struct TKept {
    TFrameSource::TListKind Kind;
    QString Key;
};
const TKept KeptLists[] = {{TFrameSource::TListKind::Inputs, u"Input"_s},
                           {TFrameSource::TListKind::Standards, u"Standard"_s},
                           {TFrameSource::TListKind::Subtypes, u"Subtype"_s},
                           {TFrameSource::TListKind::Sizes, u"Size"_s}};

} // namespace

QVariantMap TFrameSource::Settings() const {
    QVariantMap settings;
    for (const TKept& kept : KeptLists) {
        const TList list = List(kept.Kind);
        // A Current of -1 or past the end writes no entry, so ApplySettings leaves that list as it
        // finds it.
        if (list.Current >= 0 && list.Current < list.Items.size())
            settings.insert(kept.Key, list.Items[list.Current]);
    }
    if (CanSetFrameRate())
        settings.insert(u"FrameRate"_s, FrameRate());
    return settings;
}

void TFrameSource::ApplySettings(const QVariantMap& settings) {
    // Input and standard first: they decide which pixel formats and sizes exist.
    for (const TKept& kept : KeptLists) {
        // The list is read again on each pass, because an earlier Select can replace its items.
        const TList list = List(kept.Kind);
        const int index = list.Items.indexOf(settings.value(kept.Key).toString());
        if (index >= 0 && index != list.Current)
            Select(kept.Kind, index);
    }
    bool ok = false;
    // A missing or non-numeric entry leaves ok false, and so does nothing, as does a rate of zero
    // or less.
    const double fps = settings.value(u"FrameRate"_s).toDouble(&ok);
    if (ok && fps > 0 && CanSetFrameRate())
        SetFrameRate(fps);
}
