/*
 * Keeps one alert row's settings in its store subkey and turns a row into the list of files an
 * announcement plays. Load starts from Reset, so a missing subkey or value leaves the design
 * value. Files are stored relative to the program but held absolute in memory.
 */
#include "audio/queuealert.h"

#include "engine/helpers.h"
#include "store/registry.h"

#include <algorithm>

using namespace Qt::StringLiterals;

void TQueueAlert::Reset() {
    BeepAlert = BeepDesign;
    PlayAlert = false;
    PlayNumber = true;
    WavBefore = AbsoluteFromProgram(DefaultBefore());
    WavAfter = AbsoluteFromProgram(DefaultAfter());
    Volume = 45000;
}

QString TQueueAlert::DefaultBefore() const {
    // With the label "Vstoupí další", a numbered row gives "Zvuky/Vstoupí další před.WAV" and a
    // row without a number gives "Zvuky/Vstoupí další.WAV".
    return u"Zvuky/"_s + Label + (HasNumber ? u" před.WAV"_s : u".WAV"_s);
}

QString TQueueAlert::DefaultAfter() const {
    return u"Zvuky/"_s + Label + u" po.WAV"_s;
}

void TQueueAlert::Load(TRegistry& parent) {
    Reset();
    TRegistry key(parent.Store());
    if (!OpenSubkey(parent, Name, key))
        return;
    WavBefore = AbsoluteFromProgram(key.ReadString(u"Wav"_s, DefaultBefore()));
    if (HasNumber) {
        WavAfter = AbsoluteFromProgram(key.ReadString(u"WavAfter"_s, DefaultAfter()));
        PlayNumber = key.ReadBool(u"PlayNumber"_s, PlayNumber);
    }
    if (BeepEnabled)
        BeepAlert = key.ReadBool(u"BeepAlert"_s, BeepAlert);
    PlayAlert = key.ReadBool(u"PlayAlert"_s, PlayAlert);
    // A stored volume outside 0-65000 is pulled to the nearer end.
    Volume = std::clamp(key.ReadInteger(u"VolumeControl"_s, Volume), 0, 65000);
}

void TQueueAlert::Save(TRegistry& parent) const {
    TRegistry key(parent.Store());
    if (!OpenSubkey(parent, Name, key))
        return;
    key.WriteString(u"Wav"_s, RelativeToProgram(WavBefore));
    if (HasNumber) {
        key.WriteString(u"WavAfter"_s, RelativeToProgram(WavAfter));
        key.WriteBool(u"PlayNumber"_s, PlayNumber);
    }
    if (BeepEnabled)
        key.WriteBool(u"BeepAlert"_s, BeepAlert);
    key.WriteBool(u"PlayAlert"_s, PlayAlert);
    key.WriteInteger(u"VolumeControl"_s, Volume);
}

TMultiZvuk BuildSequence(const TQueueAlert& alert, const TSoundCardSetting& card,
                         const TDigitFiles& digits, int number, bool afterSelected) {
    TMultiZvuk z;
    TWavList& w = z.Wavs;
    w.Files[0] = alert.WavBefore;
    w.Count = 1;
    // These bounds keep the list within its five places: 999 takes the before file, three digits
    // and the after file. For 205 the files are before, digit 2, digit 0, digit 5, after, with
    // Count 5 and Selected 4 when afterSelected. For 0 or 1000 only the before file plays.
    if (alert.HasNumber && alert.PlayNumber && number >= 1 && number <= 999) {
        for (const QChar digit : QString::number(number))
            w.Files[size_t(w.Count++)] = digits[size_t(digit.digitValue())];
        w.Files[size_t(w.Count++)] = alert.WavAfter;
    }
    w.Selected = afterSelected ? w.Count - 1 : 0;
    z.SoundCard = card.Card;
    if (card.Card) {
        z.LeftLevel = card.LeftLevel();
        z.RightLevel = card.RightLevel();
        z.Volume = alert.Volume;
    }
    return z;
}
